#pragma once
// The USB backend: the TMEX-shaped driver over a DS2490's bus. The adapter is
// opened when a session starts and kept open between sessions; once it is
// unplugged the session in progress fails at its next transfer, and the
// following session start looks for the adapter afresh (-10 while absent).

#include "logger/LinkTmexDriver.h"
#include "logger/usb/Ds2490Bus.h"
#include "logger/usb/LibusbTransport.h"

#include <string>

namespace ondrel {

class UsbTmexDriver : public LinkTmexDriver {
public:
    // opener: opens the adapter (the real one through libusb, or an
    // emulated one); called at a session start while none is attached.
    explicit UsbTmexDriver(UsbOpener opener, Ds2490BusOptions options = {});

    Ds2490Bus& bus() { return *usbBus_; }
    // Why the last attempt to open the adapter failed (empty: it worked).
    const std::string& openProblem() const { return openProblem_; }
    // Opens the adapter now; the result of the attempt.
    UsbStatus open();

protected:
    TmexResult sessionStarting() override;
    void sessionEnded() override;

private:
    UsbOpener opener_;
    Ds2490Bus* usbBus_;
    std::string openProblem_;
};

// "usb" is the first adapter, "usb:N" the N-th (N from 1).
TmexDriverLoad LoadUsbDriver(UsbOpener opener);

} // namespace ondrel
