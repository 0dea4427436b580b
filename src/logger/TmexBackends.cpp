#include "logger/TmexBackends.h"

namespace ondrel {

namespace {

constexpr TmexBackend kBackends[] = {
    {"sim:", LoadSimulatedBackend},
    {"usb", LoadUsbBackend},
    {"usb:", LoadUsbBackend},
    {"serial:", LoadSerialBackend},
};

} // namespace

std::span<const TmexBackend> TmexBackends()
{
    return kBackends;
}

TmexDriverLoad LoadTmexDriver(std::string_view portText, TmexDriverOptions options)
{
    for (const TmexBackend& backend : TmexBackends()) {
        const bool takesArgument = backend.prefix.ends_with(':');
        if (takesArgument ? portText.starts_with(backend.prefix) : portText == backend.prefix)
            return backend.load(portText.substr(backend.prefix.size()), options);
    }
    TmexDriverLoad load;
    load.message = "unknown port \"" + std::string(portText) + "\" (use sim:FILE, usb, usb:N or serial:DEVICE)";
    return load;
}

} // namespace ondrel
