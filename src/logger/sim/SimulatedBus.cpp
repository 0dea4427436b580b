#include "logger/sim/SimulatedBus.h"

#include <algorithm>

namespace ondrel {

namespace {
constexpr std::uint8_t kReadRom = 0x33;
constexpr std::uint8_t kMatchRom = 0x55;
constexpr std::uint8_t kSearchRom = 0xF0;
constexpr std::uint8_t kConditionalSearch = 0xEC;
constexpr std::uint8_t kSkipRom = 0xCC;
} // namespace

bool SimulatedDevice::resetPulse()
{
    const bool partial = phase_ == Phase::Function && !transmitting_ && rxBits_ > 0;
    phase_ = Phase::RomCommand;
    rxByte_ = 0;
    rxBits_ = 0;
    transmitting_ = false;
    tx_.clear();
    txBits_ = 0;
    onReset(partial);
    return true;
}

void SimulatedDevice::send(const std::vector<std::uint8_t>& bytes, bool thenListen)
{
    tx_.insert(tx_.end(), bytes.begin(), bytes.end());
    transmitting_ = true;
    listenAfterTx_ = thenListen;
}

void SimulatedDevice::goIdle()
{
    phase_ = Phase::Idle;
    transmitting_ = false;
    tx_.clear();
    txBits_ = 0;
}

bool SimulatedDevice::slotOutput()
{
    switch (phase_) {
    case Phase::Idle: return true;
    case Phase::Search: {
        const bool mine = (rom_[searchBit_ / 8] >> (searchBit_ % 8)) & 1;
        if (searchStep_ == 0)
            return mine;
        if (searchStep_ == 1)
            return !mine;
        return true;
    }
    default: break;
    }
    if (!transmitting_)
        return true;
    if (txBits_ == 0) {
        if (tx_.empty() && !refillTx(tx_)) {
            transmitting_ = false;
            if (!listenAfterTx_)
                phase_ = Phase::Idle;
            return true;
        }
        txByte_ = tx_.front();
        tx_.pop_front();
        txBits_ = 8;
    }
    return txByte_ & 1;
}

void SimulatedDevice::slotSample(bool wire)
{
    if (phase_ == Phase::Idle)
        return;
    if (phase_ == Phase::Search) {
        if (searchStep_ < 2) {
            ++searchStep_;
            return;
        }
        const bool mine = (rom_[searchBit_ / 8] >> (searchBit_ % 8)) & 1;
        if (wire != mine) {
            goIdle();
            return;
        }
        searchStep_ = 0;
        if (++searchBit_ == 64) {
            phase_ = Phase::Function;
            onSelected();
        }
        return;
    }
    if (transmitting_ && txBits_ > 0) {
        txByte_ >>= 1;
        --txBits_;
        return;
    }
    if (transmitting_)
        return; // ran dry in this slot
    rxByte_ |= static_cast<std::uint8_t>((wire ? 1 : 0) << rxBits_);
    if (++rxBits_ == 8) {
        const std::uint8_t byte = rxByte_;
        rxByte_ = 0;
        rxBits_ = 0;
        onByte(byte);
    }
}

void SimulatedDevice::onByte(std::uint8_t byte)
{
    switch (phase_) {
    case Phase::RomCommand:
        switch (byte) {
        case kReadRom:
            phase_ = Phase::Function;
            send(std::vector<std::uint8_t>(rom_.begin(), rom_.end()), true);
            onSelected();
            return;
        case kMatchRom:
            phase_ = Phase::MatchRom;
            matchIndex_ = 0;
            matchOk_ = true;
            return;
        case kConditionalSearch:
            if (!alarmCondition()) {
                goIdle();
                return;
            }
            [[fallthrough]];
        case kSearchRom:
            phase_ = Phase::Search;
            searchBit_ = 0;
            searchStep_ = 0;
            return;
        case kSkipRom:
            phase_ = Phase::Function;
            onSelected();
            return;
        default: // overdrive and unknown ROM commands: not supported, stay off the bus
            goIdle();
            return;
        }
    case Phase::MatchRom:
        matchOk_ = matchOk_ && byte == rom_[static_cast<std::size_t>(matchIndex_)];
        if (++matchIndex_ == 8) {
            if (matchOk_) {
                phase_ = Phase::Function;
                onSelected();
            } else {
                goIdle();
            }
        }
        return;
    case Phase::Function: onFunctionByte(byte); return;
    default: return;
    }
}

void SimulatedBus::attach(std::shared_ptr<SimulatedDevice> device)
{
    devices_.push_back(std::move(device));
}

void SimulatedBus::detach(const SimulatedDevice* device)
{
    std::erase_if(devices_, [device](const auto& d) { return d.get() == device; });
}

void SimulatedBus::removeDeviceAfterBytes(const SimulatedDevice* device, std::uint64_t n)
{
    removals_.push_back({device, bytes_ + n});
}

void SimulatedBus::corruptByteAt(std::uint64_t n, std::uint8_t xorMask)
{
    corruptAt_ = bytes_ + n;
    corruptMask_ = xorMask;
}

void SimulatedBus::truncateNextBlock(std::size_t bytes)
{
    truncateTo_ = bytes;
}

BusReset SimulatedBus::reset()
{
    const std::int64_t now = clock_ ? clock_() : 0;
    bool presence = false;
    for (auto& d : devices_) {
        if (clock_)
            d->advanceTo(now);
        presence = d->resetPulse() || presence;
    }
    return presence ? BusReset::Presence : BusReset::NoPresence;
}

bool SimulatedBus::slot(bool bit)
{
    bool wire = bit;
    for (auto& d : devices_)
        wire = d->slotOutput() && wire;
    for (auto& d : devices_)
        d->slotSample(wire);
    return wire;
}

int SimulatedBus::touchBit(bool bit)
{
    return slot(bit) ? 1 : 0;
}

std::uint8_t SimulatedBus::byteSlots(std::uint8_t byte)
{
    for (auto it = removals_.begin(); it != removals_.end();) {
        if (bytes_ >= it->atByte) {
            detach(it->device);
            it = removals_.erase(it);
        } else {
            ++it;
        }
    }
    std::uint8_t got = 0;
    for (int i = 0; i < 8; ++i)
        if (slot((byte >> i) & 1))
            got |= static_cast<std::uint8_t>(1u << i);
    if (corruptAt_ && *corruptAt_ == bytes_) {
        got ^= corruptMask_;
        corruptAt_.reset();
    }
    ++bytes_;
    return got;
}

int SimulatedBus::touchByte(std::uint8_t byte)
{
    return byteSlots(byte);
}

int SimulatedBus::block(std::span<std::uint8_t> data)
{
    std::size_t n = data.size();
    if (truncateTo_) {
        n = std::min(n, *truncateTo_);
        truncateTo_.reset();
    }
    for (std::size_t i = 0; i < n; ++i)
        data[i] = byteSlots(data[i]);
    return static_cast<int>(n);
}

} // namespace ondrel
