#include "logger/usb/LibusbTransport.h"

#include "logger/usb/Ds2490.h"

#include <libusb.h>

namespace ondrel {

namespace {

UsbStatus StatusOf(int rc)
{
    switch (rc) {
    case LIBUSB_SUCCESS: return UsbStatus::Ok;
    case LIBUSB_ERROR_TIMEOUT: return UsbStatus::Timeout;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND: return UsbStatus::NoDevice;
    case LIBUSB_ERROR_PIPE: return UsbStatus::Stall;
    case LIBUSB_ERROR_BUSY: return UsbStatus::Busy;
    case LIBUSB_ERROR_ACCESS: return UsbStatus::Access;
    default: return UsbStatus::Error;
    }
}

unsigned int Millis(UsbTransport::Timeout t)
{
    return t.count() <= 0 ? 1u : static_cast<unsigned int>(t.count());
}

// The library's context, ended when the last opener and transport let go.
using Context = std::shared_ptr<libusb_context>;

class LibusbTransport final : public UsbTransport {
public:
    LibusbTransport(Context context, libusb_device_handle* handle, bool detached)
        : context_(std::move(context)), handle_(handle), detached_(detached)
    {}
    ~LibusbTransport() override
    {
        libusb_release_interface(handle_, ds2490::kInterface);
        if (detached_)
            libusb_attach_kernel_driver(handle_, ds2490::kInterface);
        libusb_close(handle_);
    }

    UsbStatus control(std::uint8_t request, std::uint16_t value, std::uint16_t index, Timeout timeout) override
    {
        const int rc =
            libusb_control_transfer(handle_, ds2490::kRequestType, request, value, index, nullptr, 0, Millis(timeout));
        return rc >= 0 ? UsbStatus::Ok : StatusOf(rc);
    }
    UsbTransfer bulkOut(std::span<const std::uint8_t> data, Timeout timeout) override
    {
        return transfer(ds2490::kEpDataOut, const_cast<std::uint8_t*>(data.data()), data.size(), timeout, false);
    }
    UsbTransfer bulkIn(std::span<std::uint8_t> data, Timeout timeout) override
    {
        return transfer(ds2490::kEpDataIn, data.data(), data.size(), timeout, false);
    }
    UsbTransfer interruptIn(std::span<std::uint8_t> data, Timeout timeout) override
    {
        return transfer(ds2490::kEpStatus, data.data(), data.size(), timeout, true);
    }
    UsbStatus resetDevice() override
    {
        const int rc = libusb_reset_device(handle_);
        if (rc != LIBUSB_SUCCESS)
            return StatusOf(rc);
        // A port reset drops the alternate setting.
        return StatusOf(libusb_set_interface_alt_setting(handle_, ds2490::kInterface, ds2490::kAltSetting));
    }

private:
    UsbTransfer transfer(std::uint8_t endpoint, std::uint8_t* data, std::size_t size, Timeout timeout, bool interrupt)
    {
        int moved = 0;
        const int length = static_cast<int>(size);
        const int rc = interrupt ? libusb_interrupt_transfer(handle_, endpoint, data, length, &moved, Millis(timeout))
                                 : libusb_bulk_transfer(handle_, endpoint, data, length, &moved, Millis(timeout));
        return {StatusOf(rc), moved};
    }

    Context context_;
    libusb_device_handle* handle_;
    bool detached_;
};

std::string Failed(const char* step, int rc)
{
    return std::string(step) + ": " + libusb_error_name(rc);
}

UsbOpenResult Open(const Context& context, int number)
{
    UsbOpenResult result;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context.get(), &list);
    libusb_device* found = nullptr;
    int seen = 0;
    for (ssize_t i = 0; i < count && !found; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(list[i], &d) == LIBUSB_SUCCESS && d.idVendor == ds2490::kVendorId
            && d.idProduct == ds2490::kProductId && ++seen == number)
            found = libusb_ref_device(list[i]);
    }
    if (count >= 0)
        libusb_free_device_list(list, 1);
    if (!found) {
        result.status = UsbStatus::NoDevice;
        result.reason = seen == 0 ? "no USB adapter (DS2490) is plugged in"
                                  : "only " + std::to_string(seen) + " USB adapter(s) (DS2490) are plugged in";
        return result;
    }
    libusb_device_handle* handle = nullptr;
    int rc = libusb_open(found, &handle);
    libusb_unref_device(found);
    if (rc != LIBUSB_SUCCESS) {
        result.status = StatusOf(rc);
        result.reason = Failed("the USB adapter cannot be opened", rc)
                        + (rc == LIBUSB_ERROR_ACCESS ? " (is the adapter's udev rule installed?)" : "");
        return result;
    }
    bool detached = false;
    if (libusb_kernel_driver_active(handle, ds2490::kInterface) == 1) {
        rc = libusb_detach_kernel_driver(handle, ds2490::kInterface);
        detached = rc == LIBUSB_SUCCESS;
    }
    int configuration = 0;
    if (libusb_get_configuration(handle, &configuration) == LIBUSB_SUCCESS && configuration != 1)
        libusb_set_configuration(handle, 1);
    rc = libusb_claim_interface(handle, ds2490::kInterface);
    if (rc == LIBUSB_SUCCESS) {
        rc = libusb_set_interface_alt_setting(handle, ds2490::kInterface, ds2490::kAltSetting);
        if (rc != LIBUSB_SUCCESS)
            libusb_release_interface(handle, ds2490::kInterface);
    }
    if (rc != LIBUSB_SUCCESS) {
        if (detached)
            libusb_attach_kernel_driver(handle, ds2490::kInterface);
        libusb_close(handle);
        result.status = StatusOf(rc);
        result.reason = Failed("the USB adapter's interface cannot be claimed", rc);
        return result;
    }
    result.transport = std::make_unique<LibusbTransport>(context, handle, detached);
    result.status = UsbStatus::Ok;
    return result;
}

} // namespace

UsbOpener LibusbDs2490Opener(int number)
{
    // Made at the first call, kept while the opener lives (a context per
    // open would start and stop the library's event thread at every poll).
    auto context = std::make_shared<Context>();
    return [context, number]() -> UsbOpenResult {
        if (!*context) {
            libusb_context* made = nullptr;
            if (const int rc = libusb_init(&made); rc != LIBUSB_SUCCESS) {
                // No USB on this machine: no adapter can be there.
                return {nullptr, UsbStatus::NoDevice,
                        Failed("no USB adapter (DS2490) can be reached: USB not available", rc)};
            }
            *context = Context(made, libusb_exit);
        }
        return Open(*context, number);
    };
}

} // namespace ondrel
