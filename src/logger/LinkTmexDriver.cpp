#include "logger/LinkTmexDriver.h"

#include "logger/OneWireCrc.h"

namespace ondrel {

namespace {

TmexResult LinkResult(LinkStatus s)
{
    switch (s) {
    case LinkStatus::Ok: return kResultSuccess;
    case LinkStatus::NoPresence: return kResultNoDevice;
    case LinkStatus::ShortTransfer: return kResultShortTransfer;
    case LinkStatus::CrcMismatch: return kResultVerifyFailed;
    case LinkStatus::AdapterError: break;
    }
    return kTmexAdapterError;
}

} // namespace

LinkTmexDriver::LinkTmexDriver(std::unique_ptr<OneWireBus> bus) : bus_(std::move(bus)), link_(*bus_) {}

TmexSession LinkTmexDriver::TMExtendedStartSession(std::int16_t, std::int16_t, void*)
{
    if (open_ != 0 || portHeld())
        return kResultPortBusy;
    if (const TmexResult opened = sessionStarting(); opened != kResultSuccess)
        return opened;
    open_ = nextHandle_++;
    if (nextHandle_ <= 0)
        nextHandle_ = 1;
    runOpen_ = false;
    overdriveFailed_ = false;
    return open_;
}

TmexResult LinkTmexDriver::TMSetup(TmexSession session)
{
    if (!isOpen(session))
        return kTmexInvalidSession;
    standardSpeed();
    const LinkStatus s = link_.reset();
    return s == LinkStatus::AdapterError ? kTmexAdapterError : kResultSuccess;
}

TmexResult LinkTmexDriver::TMFamilySearchSetup(TmexSession session, TmexStateBuffer& state, std::int16_t family)
{
    if (!isOpen(session))
        return kTmexInvalidSession;
    OneWireLink::searchFamily(state.search, static_cast<std::uint8_t>(family & 0xFF));
    return kResultSuccess;
}

TmexResult LinkTmexDriver::TMNext(TmexSession session, TmexStateBuffer& state)
{
    if (!isOpen(session))
        return kTmexInvalidSession;
    standardSpeed();
    const LinkStatus s = link_.searchNext(state.search);
    if (s == LinkStatus::Ok) {
        state.current = state.search.rom;
        state.haveCurrent = true;
        return kResultSuccess;
    }
    return s == LinkStatus::AdapterError ? kTmexAdapterError : 0;
}

TmexResult LinkTmexDriver::TMRom(TmexSession session, TmexStateBuffer& state, TmexRom& rom)
{
    if (!isOpen(session))
        return kTmexInvalidSession;
    if (rom[0] == 0) {
        for (std::size_t i = 0; i < 8; ++i)
            rom[i] = state.haveCurrent ? state.current[i] : 0;
        return kResultSuccess;
    }
    RomCode code{};
    for (std::size_t i = 0; i < 8; ++i) {
        if (rom[i] < 0 || rom[i] > 0xFF)
            return kTmexBadArgument;
        code[i] = static_cast<std::uint8_t>(rom[i]);
    }
    if (Crc8(code) != 0)
        return kTmexBadArgument;
    state.current = code;
    state.haveCurrent = true;
    return kResultSuccess;
}

TmexResult LinkTmexDriver::TMEndSession(TmexSession session)
{
    if (!isOpen(session))
        return kTmexInvalidSession;
    standardSpeed();
    open_ = 0;
    runOpen_ = false;
    sessionEnded();
    return kResultSuccess;
}

TmexResult LinkTmexDriver::TMExtendedReadPage(TmexSession session, TmexStateBuffer& state, int page,
                                              std::uint8_t* buffer, std::int16_t)
{
    if (!isOpen(session))
        return kTmexInvalidSession;
    if (page < 0 || page > 255 || buffer == nullptr)
        return kTmexBadArgument;
    if (!state.haveCurrent)
        return kResultNoDevice;
    const bool continueRun =
        runOpen_ && page == runNextPage_ && runRom_ == state.current && link_.operationCount() == runOperations_;
    runOpen_ = false;
    std::array<std::uint8_t, 32> data;
    LinkStatus s;
    if (continueRun) {
        s = link_.readPageNext(data);
    } else {
        s = selectForRead(state.current);
        if (s == LinkStatus::Ok)
            s = link_.readPageStart(page, data);
    }
    if (s != LinkStatus::Ok && link_.speed() == BusSpeed::Overdrive) {
        // Overdrive let this page down: the page again, and the rest of the
        // session, at standard speed (whose reset also brings the device back).
        overdriveFailed_ = true;
        standardSpeed();
        s = link_.matchRom(state.current);
        if (s == LinkStatus::Ok)
            s = link_.readPageStart(page, data);
    }
    if (s != LinkStatus::Ok)
        return LinkResult(s);
    std::copy(data.begin(), data.end(), buffer);
    runOpen_ = page < 255;
    runNextPage_ = page + 1;
    runRom_ = state.current;
    runOperations_ = link_.operationCount();
    return static_cast<TmexResult>(data.size());
}

LinkStatus LinkTmexDriver::selectForRead(const RomCode& rom)
{
    if (!overdriveAllowed_ || overdriveFailed_ || adapterRefusesOverdrive_) {
        standardSpeed();
        return link_.matchRom(rom);
    }
    // Still in overdrive with this device since the last page: a reset at
    // overdrive and Match ROM reach it.
    if (link_.speed() == BusSpeed::Overdrive && overdriveRom_ == rom)
        return link_.matchRom(rom);
    // Ask the adapter before the device is told to change speed.
    if (!link_.setSpeed(BusSpeed::Overdrive)) {
        adapterRefusesOverdrive_ = true;
        return link_.matchRom(rom);
    }
    overdriveRom_ = rom;
    return link_.overdriveMatchRom(rom);
}

TmexResult LinkTmexDriver::TMStrongAccess(TmexSession session, TmexStateBuffer& state)
{
    if (!isOpen(session))
        return kTmexInvalidSession;
    standardSpeed();
    if (!state.haveCurrent)
        return kResultNoDevice;
    return LinkResult(link_.verifyRom(state.current));
}

TmexResult LinkTmexDriver::TMAccess(TmexSession session, TmexStateBuffer& state)
{
    if (!isOpen(session))
        return kTmexInvalidSession;
    standardSpeed();
    if (!state.haveCurrent)
        return kResultNoDevice;
    return LinkResult(link_.matchRom(state.current));
}

TmexResult LinkTmexDriver::TMBlockStream(TmexSession session, std::uint8_t* buffer, std::int16_t length)
{
    if (!isOpen(session))
        return kTmexInvalidSession;
    standardSpeed();
    if (length < 0 || (buffer == nullptr && length > 0))
        return kTmexBadArgument;
    const int moved = link_.block(std::span<std::uint8_t>(buffer, static_cast<std::size_t>(length)));
    return moved < 0 ? kTmexAdapterError : static_cast<TmexResult>(moved);
}

TmexResult LinkTmexDriver::TMTouchByte(TmexSession session, std::int16_t byte)
{
    if (!isOpen(session))
        return kTmexInvalidSession;
    standardSpeed();
    const int got = link_.touchByte(static_cast<std::uint8_t>(byte & 0xFF));
    return got < 0 ? kTmexAdapterError : static_cast<TmexResult>(got);
}

void LinkTmexDriver::SetByteTrace(ByteTraceSink sink)
{
    link_.setTracer(sink ? std::make_shared<ByteTrace>(std::move(sink)) : nullptr);
}

TmexResult LinkTmexDriver::TMTouchReset(TmexSession session)
{
    if (!isOpen(session))
        return kTmexInvalidSession;
    standardSpeed();
    return LinkResult(link_.reset());
}

} // namespace ondrel
