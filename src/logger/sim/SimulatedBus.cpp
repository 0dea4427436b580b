#include "logger/sim/SimulatedBus.h"

#include <algorithm>

namespace ondrel {

namespace {
constexpr std::uint8_t kReadRom = 0x33;
constexpr std::uint8_t kMatchRom = 0x55;
constexpr std::uint8_t kSearchRom = 0xF0;
constexpr std::uint8_t kConditionalSearch = 0xEC;
constexpr std::uint8_t kSkipRom = 0xCC;
constexpr std::uint8_t kOverdriveSkipRom = 0x3C;
constexpr std::uint8_t kOverdriveMatchRom = 0x69;
} // namespace

bool SimulatedDevice::resetPulse(BusSpeed speed)
{
    if (speed == BusSpeed::Overdrive && speed_ == BusSpeed::Standard)
        return false; // far shorter than a standard-speed device's reset
    speed_ = speed;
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
        // A refill that added nothing ends the transmission too.
        if (tx_.empty() && (!refillTx(tx_) || tx_.empty())) {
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
        case kOverdriveSkipRom:
            // Every device that takes it goes to overdrive; the function
            // command follows at overdrive speed.
            speed_ = BusSpeed::Overdrive;
            [[fallthrough]];
        case kSkipRom:
            phase_ = Phase::Function;
            onSelected();
            return;
        case kOverdriveMatchRom:
            // The ROM follows at overdrive speed; devices that do not match
            // stay in overdrive, idle until a reset.
            speed_ = BusSpeed::Overdrive;
            phase_ = Phase::MatchRom;
            matchIndex_ = 0;
            matchOk_ = true;
            return;
        default: // unknown ROM commands: stay off the bus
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
    removals_.push_back({device, bytes_ + n, UINT64_MAX});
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

void SimulatedBus::forceResetAnswer(BusReset answer, int n)
{
    forcedAnswer_ = answer;
    forcedResets_ = n;
}

void SimulatedBus::corruptSlotAt(std::uint64_t n)
{
    corruptSlot_ = slots_ + n;
}

void SimulatedBus::corruptSeenByteAt(std::uint64_t n, std::uint8_t xorMask)
{
    seenCorruptAt_ = bytes_ + n;
    seenMask_ = xorMask;
}

void SimulatedBus::removeDeviceAfterSlots(const SimulatedDevice* device, std::uint64_t n)
{
    removals_.push_back({device, UINT64_MAX, slots_ + n});
}

bool SimulatedBus::setSpeed(BusSpeed speed)
{
    speed_ = speed;
    return true;
}

bool SimulatedBus::strongPullUp(std::chrono::microseconds duration)
{
    wireMicros_ += static_cast<double>(duration.count());
    return true;
}

BusReset SimulatedBus::reset()
{
    wireMicros_ += speed_ == BusSpeed::Standard ? kStandardResetMicros : kOverdriveResetMicros;
    const std::int64_t now = clock_ ? clock_() : 0;
    bool presence = false;
    for (auto& d : devices_) {
        if (clock_)
            d->advanceTo(now);
    }
    if (forcedResets_ > 0) {
        --forcedResets_;
        // A shorted line resets nobody; a lost presence pulse still resets
        // the devices, the master just does not see them answer.
        if (forcedAnswer_ != BusReset::Short)
            for (auto& d : devices_)
                d->resetPulse(speed_);
        return forcedAnswer_;
    }
    for (auto& d : devices_)
        presence = d->resetPulse(speed_) || presence;
    return presence ? BusReset::Presence : BusReset::NoPresence;
}

bool SimulatedBus::slot(bool bit, bool deviceBit)
{
    dropRemovedDevices();
    wireMicros_ += speed_ == BusSpeed::Standard ? kStandardSlotMicros : kOverdriveSlotMicros;
    // A device at the other speed neither drives nor samples these slots.
    bool devicesLevel = true;
    for (auto& d : devices_)
        if (d->speed() == speed_)
            devicesLevel = d->slotOutput() && devicesLevel;
    for (auto& d : devices_)
        if (d->speed() == speed_)
            d->slotSample(devicesLevel && deviceBit);
    bool wire = devicesLevel && bit;
    if (corruptSlot_ && *corruptSlot_ == slots_) {
        wire = !wire;
        corruptSlot_.reset();
    }
    ++slots_;
    return wire;
}

int SimulatedBus::touchBit(bool bit)
{
    return slot(bit, bit) ? 1 : 0;
}

void SimulatedBus::dropRemovedDevices()
{
    for (auto it = removals_.begin(); it != removals_.end();) {
        if (bytes_ >= it->atByte || slots_ >= it->atSlot) {
            detach(it->device);
            it = removals_.erase(it);
        } else {
            ++it;
        }
    }
}

std::uint8_t SimulatedBus::byteSlots(std::uint8_t byte)
{
    if (clock_ && clockEveryBytes_ > 0 && bytes_ % clockEveryBytes_ == 0) {
        const std::int64_t now = clock_();
        for (auto& d : devices_)
            d->advanceTo(now);
    }
    std::uint8_t seen = byte;
    if (seenCorruptAt_ && *seenCorruptAt_ == bytes_) {
        seen ^= seenMask_;
        seenCorruptAt_.reset();
    }
    std::uint8_t got = 0;
    for (int i = 0; i < 8; ++i)
        if (slot((byte >> i) & 1, (seen >> i) & 1))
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
