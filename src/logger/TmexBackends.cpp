#include "logger/TmexBackends.h"

namespace ondrel {

namespace {

// A port whose adapter cannot be reached: no session ever opens.
class NoAdapterTmexDriver final : public TmexDriver {
public:
    TmexSession TMExtendedStartSession(std::int16_t, std::int16_t, void*) override { return kResultNoDevice; }
    TmexResult TMSetup(TmexSession) override { return kTmexInvalidSession; }
    TmexResult TMFamilySearchSetup(TmexSession, TmexStateBuffer&, std::int16_t) override { return kTmexInvalidSession; }
    TmexResult TMNext(TmexSession, TmexStateBuffer&) override { return kTmexInvalidSession; }
    TmexResult TMRom(TmexSession, TmexStateBuffer&, TmexRom&) override { return kTmexInvalidSession; }
    TmexResult TMEndSession(TmexSession) override { return kTmexInvalidSession; }
    TmexResult TMExtendedReadPage(TmexSession, TmexStateBuffer&, int, std::uint8_t*, std::int16_t) override
    {
        return kTmexInvalidSession;
    }
    TmexResult TMStrongAccess(TmexSession, TmexStateBuffer&) override { return kTmexInvalidSession; }
    TmexResult TMAccess(TmexSession, TmexStateBuffer&) override { return kTmexInvalidSession; }
    TmexResult TMBlockStream(TmexSession, std::uint8_t*, std::int16_t) override { return kTmexInvalidSession; }
    TmexResult TMTouchByte(TmexSession, std::int16_t) override { return kTmexInvalidSession; }
    TmexResult TMTouchReset(TmexSession) override { return kTmexInvalidSession; }
};

// Without their backends the adapters behave as an adapter that is not
// plugged in: the driver is there, every session finds nothing. The program
// keeps running (files can still be opened) and says why.
TmexDriverLoad NoAdapter(std::string message)
{
    TmexDriverLoad load;
    load.driver = std::make_unique<NoAdapterTmexDriver>();
    load.result = kResultSuccess;
    load.message = std::move(message);
    return load;
}

constexpr TmexBackend kBackends[] = {
    {"sim:", LoadSimulatedBackend},
    {"usb", LoadUsbBackend},
    {"usb:", LoadUsbBackend},
    {"serial:", LoadSerialBackend},
};

} // namespace

TmexDriverLoad LoadSerialBackend(std::string_view, TmexDriverOptions&)
{
    return NoAdapter("no serial adapter (DS2480B) can be used: this build has no serial backend");
}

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
