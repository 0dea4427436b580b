#include "logger/OneWireLink.h"

#include "logger/OneWireCrc.h"

#include <vector>

namespace ondrel {

LinkStatus OneWireLink::reset()
{
    ++operations_;
    ++(speed_ == BusSpeed::Standard ? tally_.resets : tally_.overdriveResets);
    LinkStatus status = LinkStatus::AdapterError;
    switch (bus_.reset()) {
    case BusReset::Presence: status = LinkStatus::Ok; break;
    case BusReset::NoPresence: status = LinkStatus::NoPresence; break;
    case BusReset::Short:
    case BusReset::AdapterError: break;
    }
    if (tracer_)
        tracer_->traceReset(status);
    return status;
}

int OneWireLink::touchBit(bool bit)
{
    ++operations_;
    ++slotsAtSpeed();
    return bus_.touchBit(bit);
}

int OneWireLink::touchByte(std::uint8_t byte)
{
    ++operations_;
    const int got = bus_.touchByte(byte);
    if (got >= 0) {
        slotsAtSpeed() += 8;
        ++tally_.bytes;
        if (tracer_) {
            const std::uint8_t received = static_cast<std::uint8_t>(got);
            tracer_->traceTransfer(std::span(&byte, 1), std::span(&received, 1));
        }
    }
    return got;
}

int OneWireLink::block(std::span<std::uint8_t> data)
{
    ++operations_;
    std::vector<std::uint8_t> sent;
    if (tracer_)
        sent.assign(data.begin(), data.end());
    const int moved = bus_.block(data);
    if (moved > 0) {
        slotsAtSpeed() += 8u * static_cast<unsigned>(moved);
        tally_.bytes += static_cast<unsigned>(moved);
        if (tracer_) {
            const auto n = static_cast<std::size_t>(moved);
            tracer_->traceTransfer(std::span<const std::uint8_t>(sent.data(), n), data.first(n));
        }
    }
    return moved;
}

bool OneWireLink::strongPullUp(std::chrono::microseconds duration)
{
    ++operations_;
    ++tally_.strongPullUps;
    tally_.pullUpMicros += static_cast<double>(duration.count());
    return bus_.strongPullUp(duration);
}

bool OneWireLink::setSpeed(BusSpeed speed)
{
    if (speed == speed_)
        return true;
    ++operations_;
    if (!bus_.setSpeed(speed))
        return false;
    speed_ = speed;
    return true;
}

void OneWireLink::searchFamily(SearchState& state, std::uint8_t family)
{
    state = {};
    state.rom[0] = family;
    state.lastDiscrepancy = 64;
}

SearchPass OneWireLink::acceleratedPass(const RomCode& directions)
{
    ++operations_;
    SearchPass pass = bus_.searchPass(directions);
    if (pass.outcome == SearchPass::Outcome::Done)
        slotsAtSpeed() += 3 * 64;
    return pass;
}

LinkStatus OneWireLink::searchNext(SearchState& state)
{
    if (state.lastDevice) {
        state = {};
        return LinkStatus::NoPresence;
    }
    if (LinkStatus s = reset(); s != LinkStatus::Ok) {
        state = {};
        return s;
    }
    if (touchByte(kSearchRom) < 0)
        return LinkStatus::AdapterError;

    RomCode rom = state.rom;
    int lastZero = 0;
    // The branch to take at each discrepancy: the earlier choice below the
    // last discrepancy, the 1 branch at it, the 0 branch above it.
    RomCode directions{};
    for (int bit = 1; bit < state.lastDiscrepancy && bit <= 64; ++bit)
        directions[(bit - 1) / 8] |= static_cast<std::uint8_t>(rom[(bit - 1) / 8] & (1u << ((bit - 1) % 8)));
    if (state.lastDiscrepancy >= 1 && state.lastDiscrepancy <= 64)
        directions[(state.lastDiscrepancy - 1) / 8] |=
            static_cast<std::uint8_t>(1u << ((state.lastDiscrepancy - 1) % 8));

    const SearchPass pass = acceleratedPass(directions);
    if (pass.outcome == SearchPass::Outcome::AdapterError)
        return LinkStatus::AdapterError;
    if (pass.outcome == SearchPass::Outcome::Done) {
        if (pass.failed) { // nobody took part to the end
            state = {};
            return LinkStatus::NoPresence;
        }
        rom = pass.rom;
        for (int bit = 1; bit <= 64; ++bit) {
            const std::uint8_t mask = static_cast<std::uint8_t>(1u << ((bit - 1) % 8));
            if ((pass.discrepancies[(bit - 1) / 8] & mask) && !(rom[(bit - 1) / 8] & mask))
                lastZero = bit;
        }
    } else {
        for (int bit = 1; bit <= 64; ++bit) {
            const int idBit = touchBit(true);
            const int cmpBit = touchBit(true);
            if (idBit < 0 || cmpBit < 0)
                return LinkStatus::AdapterError;
            if (idBit == 1 && cmpBit == 1) { // nobody took part any more
                state = {};
                return LinkStatus::NoPresence;
            }
            const int byteIndex = (bit - 1) / 8;
            const std::uint8_t mask = static_cast<std::uint8_t>(1u << ((bit - 1) % 8));
            bool direction;
            if (idBit != cmpBit) {
                direction = idBit == 1;
            } else {
                direction = (directions[byteIndex] & mask) != 0;
                if (!direction)
                    lastZero = bit;
            }
            if (direction)
                rom[byteIndex] |= mask;
            else
                rom[byteIndex] &= static_cast<std::uint8_t>(~mask);
            if (touchBit(direction) < 0)
                return LinkStatus::AdapterError;
        }
    }
    if (rom[0] == 0 || Crc8(rom) != 0) { // a garbled search is no device
        state = {};
        return LinkStatus::NoPresence;
    }
    state.rom = rom;
    state.lastDiscrepancy = lastZero;
    state.lastDevice = lastZero == 0;
    return LinkStatus::Ok;
}

LinkStatus OneWireLink::matchRom(const RomCode& rom)
{
    if (LinkStatus s = reset(); s != LinkStatus::Ok)
        return s;
    std::array<std::uint8_t, 9> frame{kMatchRom};
    std::copy(rom.begin(), rom.end(), frame.begin() + 1);
    const int moved = block(frame);
    if (moved < 0)
        return LinkStatus::AdapterError;
    return moved == static_cast<int>(frame.size()) ? LinkStatus::Ok : LinkStatus::ShortTransfer;
}

LinkStatus OneWireLink::verifyRom(const RomCode& rom)
{
    if (LinkStatus s = reset(); s != LinkStatus::Ok)
        return s;
    if (touchByte(kSearchRom) < 0)
        return LinkStatus::AdapterError;
    // With an accelerator: taking this ROM's branch at every discrepancy, the
    // pass must follow this ROM to the end.
    const SearchPass pass = acceleratedPass(rom);
    if (pass.outcome == SearchPass::Outcome::AdapterError)
        return LinkStatus::AdapterError;
    if (pass.outcome == SearchPass::Outcome::Done)
        return !pass.failed && pass.rom == rom ? LinkStatus::Ok : LinkStatus::NoPresence;
    for (int bit = 0; bit < 64; ++bit) {
        const bool mine = (rom[bit / 8] >> (bit % 8)) & 1;
        const int idBit = touchBit(true);
        const int cmpBit = touchBit(true);
        if (idBit < 0 || cmpBit < 0)
            return LinkStatus::AdapterError;
        // Somebody still taking part must show this ROM's bit.
        if ((mine && cmpBit != 0) || (!mine && idBit != 0))
            return LinkStatus::NoPresence;
        if (touchBit(mine) < 0)
            return LinkStatus::AdapterError;
    }
    return LinkStatus::Ok;
}

LinkStatus OneWireLink::skipRom()
{
    if (LinkStatus s = reset(); s != LinkStatus::Ok)
        return s;
    return touchByte(kSkipRom) < 0 ? LinkStatus::AdapterError : LinkStatus::Ok;
}

LinkStatus OneWireLink::overdriveMatchRom(const RomCode& rom)
{
    setSpeed(BusSpeed::Standard);
    if (LinkStatus s = reset(); s != LinkStatus::Ok)
        return s;
    // The command goes at standard speed; the device listens at overdrive
    // from the next slot on.
    if (touchByte(kOverdriveMatchRom) < 0 || !setSpeed(BusSpeed::Overdrive))
        return LinkStatus::AdapterError;
    RomCode frame = rom;
    const int moved = block(frame);
    if (moved < 0)
        return LinkStatus::AdapterError;
    return moved == static_cast<int>(frame.size()) ? LinkStatus::Ok : LinkStatus::ShortTransfer;
}

LinkStatus OneWireLink::readPageStart(int page, std::span<std::uint8_t, 32> out)
{
    const auto address = static_cast<std::uint16_t>(page * 32);
    std::array<std::uint8_t, 3 + 32 + 2> frame;
    frame.fill(0xFF);
    frame[0] = kReadMemoryCrc;
    frame[1] = static_cast<std::uint8_t>(address & 0xFF);
    frame[2] = static_cast<std::uint8_t>(address >> 8);
    const std::uint16_t seed = Crc16(std::span<const std::uint8_t>(frame.data(), 3));
    const int moved = block(frame);
    if (moved < 0)
        return LinkStatus::AdapterError;
    if (moved != static_cast<int>(frame.size()))
        return LinkStatus::ShortTransfer;
    const std::span<const std::uint8_t> data(frame.data() + 3, 32);
    const std::uint16_t sentCrc = static_cast<std::uint16_t>(frame[35] | (frame[36] << 8));
    if (static_cast<std::uint16_t>(~sentCrc) != Crc16(data, seed))
        return LinkStatus::CrcMismatch;
    std::copy(data.begin(), data.end(), out.begin());
    return LinkStatus::Ok;
}

LinkStatus OneWireLink::readPageNext(std::span<std::uint8_t, 32> out)
{
    std::array<std::uint8_t, 32 + 2> frame;
    frame.fill(0xFF);
    const int moved = block(frame);
    if (moved < 0)
        return LinkStatus::AdapterError;
    if (moved != static_cast<int>(frame.size()))
        return LinkStatus::ShortTransfer;
    const std::span<const std::uint8_t> data(frame.data(), 32);
    const std::uint16_t sentCrc = static_cast<std::uint16_t>(frame[32] | (frame[33] << 8));
    if (static_cast<std::uint16_t>(~sentCrc) != Crc16(data))
        return LinkStatus::CrcMismatch;
    std::copy(data.begin(), data.end(), out.begin());
    return LinkStatus::Ok;
}

} // namespace ondrel
