#pragma once
// The backends LoadTmexDriver chooses from, one row each, keyed by the
// beginning of the port text. A backend lives in its own folder or file and
// knows nothing of missions; adding one is a row here and its load function.

#include "logger/TmexDriver.h"

#include <span>
#include <string_view>

namespace ondrel {

struct TmexBackend {
    // "sim:" takes the rest of the port text as its argument; a prefix without
    // the colon ("usb") must be the whole port text.
    std::string_view prefix;
    TmexDriverLoad (*load)(std::string_view argument, TmexDriverOptions& options);
};

std::span<const TmexBackend> TmexBackends();

// The rows' load functions.
TmexDriverLoad LoadSimulatedBackend(std::string_view stateFile, TmexDriverOptions& options); // logger/sim
TmexDriverLoad LoadUsbBackend(std::string_view number, TmexDriverOptions& options);    // logger/usb
TmexDriverLoad LoadSerialBackend(std::string_view device, TmexDriverOptions& options); // logger/serial

} // namespace ondrel
