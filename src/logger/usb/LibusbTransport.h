#pragma once
// The DS2490 on a real USB bus through libusb-1.0: the n-th adapter with the
// id 04FA:2490 is opened, the kernel's own 1-Wire driver detached from it,
// interface 0 claimed in alternate setting 3; closing gives the interface
// back and lets the kernel driver have the adapter again.

#include "logger/usb/UsbTransport.h"

namespace ondrel {

// Opens the number-th adapter (1 for the first found) at each call. One
// libusb context serves all calls of the opener and the transports it made.
UsbOpener LibusbDs2490Opener(int number);

} // namespace ondrel
