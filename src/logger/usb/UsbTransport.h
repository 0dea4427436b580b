#pragma once
// What the DS2490 link needs of a USB device: vendor control requests, the
// two bulk pipes, the interrupt pipe with the status packets and a port
// reset, each with a timeout. The link never calls libusb itself, so an
// emulated adapter can stand in for the real one.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace ondrel {

enum class UsbStatus {
    Ok,
    Timeout,  // nothing within the timeout
    NoDevice, // the device went away (unplugged)
    Stall,    // the endpoint stalled (the adapter refused the request)
    Busy,     // another program or driver holds the interface
    Access,   // no permission to open the device
    Error,    // any other failure of the USB stack
};

const char* UsbStatusText(UsbStatus status);

struct UsbTransfer {
    UsbStatus status = UsbStatus::Error;
    int length = 0; // bytes moved (also on a timeout, when some moved)
};

class UsbTransport {
public:
    using Timeout = std::chrono::milliseconds;

    virtual ~UsbTransport() = default;

    // A vendor request to the device without a data stage (bmRequestType 0x40).
    virtual UsbStatus control(std::uint8_t request, std::uint16_t value, std::uint16_t index, Timeout timeout) = 0;
    virtual UsbTransfer bulkOut(std::span<const std::uint8_t> data, Timeout timeout) = 0;
    virtual UsbTransfer bulkIn(std::span<std::uint8_t> data, Timeout timeout) = 0;
    // One packet of the interrupt endpoint (the adapter's status).
    virtual UsbTransfer interruptIn(std::span<std::uint8_t> data, Timeout timeout) = 0;
    // A USB port reset of the device (the last resort of error recovery).
    virtual UsbStatus resetDevice() = 0;
};

struct UsbOpenResult {
    std::unique_ptr<UsbTransport> transport; // null when status is not Ok
    UsbStatus status = UsbStatus::Error;     // NoDevice: no such adapter plugged in
    std::string reason;                      // why not, for the user
};

// Opens the adapter (the real one through libusb, or an emulated one).
using UsbOpener = std::function<UsbOpenResult()>;

} // namespace ondrel
