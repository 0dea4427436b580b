#include "logger/usb/UsbTmexDriver.h"

#include "logger/TmexBackends.h"

#include <charconv>

namespace ondrel {

UsbTmexDriver::UsbTmexDriver(UsbOpener opener, Ds2490BusOptions options)
    : LinkTmexDriver(std::make_unique<Ds2490Bus>(options)), opener_(std::move(opener))
{
    // The base owns the bus; keep a typed handle to attach adapters to it.
    usbBus_ = static_cast<Ds2490Bus*>(&transport());
}

UsbStatus UsbTmexDriver::open()
{
    if (usbBus_->gone())
        usbBus_->detach(); // closes what is left of the unplugged adapter
    if (usbBus_->attached())
        return UsbStatus::Ok;
    UsbOpenResult opened = opener_();
    if (opened.status != UsbStatus::Ok || !opened.transport) {
        openProblem_ = opened.reason.empty() ? UsbStatusText(opened.status) : opened.reason;
        return opened.status == UsbStatus::Ok ? UsbStatus::Error : opened.status;
    }
    if (!usbBus_->attach(std::move(opened.transport))) {
        const bool gone = usbBus_->gone();
        usbBus_->detach();
        openProblem_ = "the USB adapter (DS2490) did not take its settings";
        return gone ? UsbStatus::NoDevice : UsbStatus::Error;
    }
    openProblem_.clear();
    return UsbStatus::Ok;
}

TmexResult UsbTmexDriver::sessionStarting()
{
    switch (open()) {
    case UsbStatus::Ok: return kResultSuccess;
    case UsbStatus::Busy: return kResultPortBusy; // another program has the adapter
    case UsbStatus::NoDevice:
    case UsbStatus::Access: return kResultNoDevice; // the load message tells why
    default: return kTmexAdapterError;
    }
}

void UsbTmexDriver::sessionEnded()
{
    if (usbBus_->gone())
        usbBus_->detach();
}

TmexDriverLoad LoadUsbDriver(UsbOpener opener)
{
    auto driver = std::make_unique<UsbTmexDriver>(std::move(opener));
    TmexDriverLoad load;
    // The adapter may be plugged in later: the driver loads either way, and
    // the message says why no session finds anything until then.
    if (driver->open() != UsbStatus::Ok)
        load.message = driver->openProblem();
    load.driver = std::move(driver);
    load.result = kResultSuccess;
    return load;
}

TmexDriverLoad LoadUsbBackend(std::string_view argument, TmexDriverOptions&)
{
    int number = 1;
    if (!argument.empty()) {
        const auto [end, ec] = std::from_chars(argument.data(), argument.data() + argument.size(), number);
        if (ec != std::errc() || end != argument.data() + argument.size() || number < 1 || number > 127) {
            TmexDriverLoad load;
            load.message = "unknown USB port \"usb:" + std::string(argument) + "\" (use usb or usb:N, N from 1)";
            return load;
        }
    }
    return LoadUsbDriver(LibusbDs2490Opener(number));
}

} // namespace ondrel
