#pragma once
// The DS2490 on a real USB bus through libusb-1.0: the n-th adapter with the
// id 04FA:2490 is opened, the kernel's own 1-Wire driver detached from it,
// interface 0 claimed in alternate setting 3; closing gives the interface
// back and lets the kernel driver have the adapter again.

#include "logger/usb/UsbTransport.h"

#include <memory>
#include <string>

namespace ondrel {

struct UsbOpenResult {
    std::unique_ptr<UsbTransport> transport; // null when status is not Ok
    UsbStatus status = UsbStatus::Error;     // NoDevice: no such adapter plugged in
    std::string reason;                      // why not, for the user
};

// number: 1 for the first adapter found, 2 for the second …
UsbOpenResult OpenLibusbDs2490(int number);

} // namespace ondrel
