#include "logger/usb/UsbTransport.h"

namespace ondrel {

const char* UsbStatusText(UsbStatus status)
{
    switch (status) {
    case UsbStatus::Ok: return "ok";
    case UsbStatus::Timeout: return "timed out";
    case UsbStatus::NoDevice: return "device gone";
    case UsbStatus::Stall: return "request refused (stall)";
    case UsbStatus::Busy: return "held by another program or driver";
    case UsbStatus::Access: return "permission denied";
    case UsbStatus::Error: break;
    }
    return "USB error";
}

} // namespace ondrel
