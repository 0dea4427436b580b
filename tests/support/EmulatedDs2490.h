#pragma once
// A DS2490 USB adapter in software, played from its datasheet: the vendor
// requests, the 128-byte EP2/EP3 FIFOs, the status packet with its result
// codes on EP1, and a simulated 1-Wire bus behind it. It keeps its own
// table of the protocol's numbers on purpose (it plays the hardware and
// must not share the host's mistakes). Faults: unplugging (now or after a
// number of transfers), a command that never finishes, an overflowed EP0.
//
// Datasheet points as played here:
// - COMM commands run at once (IM); the result codes of a command go into
//   the next status packet only and are cleared by it.
// - Result codes only on an error unless NTF is set (then 0x00 without one).
// - 1-WIRE RESET changes the speed only with SE set and speed change enabled.
// - BLOCK I/O with fewer bytes in EP2 than asked, or no room in EP3, waits
//   (the adapter shows busy) until it is halted, flushed or reset.
// - A command the adapter does not know stalls the control pipe.
// - The strong pull-up of PULSE only happens with the pull-up enabled.

#include "logger/sim/SimulatedBus.h"
#include "logger/usb/LibusbTransport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace ondrel::test {

class EmulatedDs2490 : public std::enable_shared_from_this<EmulatedDs2490> {
public:
    struct Request {
        std::uint8_t request;
        std::uint16_t value;
        std::uint16_t index;
    };

    explicit EmulatedDs2490(std::shared_ptr<SimulatedBus> bus) : bus_(std::move(bus)) { powerOn(); }

    SimulatedBus& bus() { return *bus_; }

    // What a UsbOpener gives: a handle on the adapter, or NoDevice while it
    // is unplugged.
    UsbOpenResult Open()
    {
        UsbOpenResult r;
        if (!plugged_) {
            r.status = UsbStatus::NoDevice;
            r.reason = "no USB adapter (DS2490) is plugged in";
            return r;
        }
        ++opens_;
        r.transport = std::make_unique<Handle>(shared_from_this(), generation_);
        r.status = UsbStatus::Ok;
        return r;
    }

    // --- faults ---
    void Unplug()
    {
        plugged_ = false;
        ++generation_; // handles opened before stay dead after a replug
    }
    void PlugIn()
    {
        plugged_ = true;
        powerOn();
    }
    // Unplugged once n more transfers (control, bulk or interrupt) were made.
    void UnplugAfterTransfers(std::uint64_t n) { unplugAt_ = transfers_ + n; }
    // The n-th COMM command from now (0: the next) never finishes; with
    // onlyReset a halt and flush do not free it, a device reset does.
    void StickCommand(std::uint64_t n = 0, bool onlyReset = false)
    {
        stickAt_ = comms_ + n;
        stickNeedsReset_ = onlyReset;
    }
    // The EP0 FIFO overflowed: requests are lost until a device reset.
    void OverflowEp0() { ep0Full_ = true; }
    // The adapter's firmware hangs: every transfer times out (until thawed).
    void Freeze(bool frozen = true) { frozen_ = frozen; }

    // --- what the host did ---
    bool plugged() const { return plugged_; }
    std::uint64_t transfers() const { return transfers_; }
    std::uint64_t transfersWhileUnplugged() const { return deadTransfers_; }
    std::uint64_t transfersWhileFrozen() const { return frozenTransfers_; }
    int opens() const { return opens_; }
    int deviceResets() const { return deviceResets_; }
    int halts() const { return halts_; }
    int portResets() const { return portResets_; }
    int pulses() const { return pulses_; }
    std::uint8_t pullUpDuration() const { return spuDuration_; }
    std::uint8_t speedCode() const { return speed_; }
    bool stuck() const { return stuck_; }
    const std::vector<Request>& requests() const { return requests_; }

private:
    // The datasheet's numbers, kept here apart from the host's.
    static constexpr std::uint8_t kControl = 0, kComm = 1, kMode = 2;
    static constexpr std::size_t kFifo = 128;
    static constexpr std::uint8_t kNrs = 0x01, kSh = 0x02, kIdle = 0x20, kHalt = 0x10, kSpua = 0x01, kEp0f = 0x80;

    class Handle final : public UsbTransport {
    public:
        Handle(std::shared_ptr<EmulatedDs2490> device, int generation) : d_(std::move(device)), gen_(generation) {}
        UsbStatus control(std::uint8_t request, std::uint16_t value, std::uint16_t index, Timeout) override
        {
            if (!live())
                return UsbStatus::NoDevice;
            return frozen() ? UsbStatus::Timeout : d_->control(request, value, index);
        }
        UsbTransfer bulkOut(std::span<const std::uint8_t> data, Timeout) override
        {
            if (!live())
                return {UsbStatus::NoDevice, 0};
            return frozen() ? UsbTransfer{UsbStatus::Timeout, 0} : d_->bulkOut(data);
        }
        UsbTransfer bulkIn(std::span<std::uint8_t> data, Timeout) override
        {
            if (!live())
                return {UsbStatus::NoDevice, 0};
            return frozen() ? UsbTransfer{UsbStatus::Timeout, 0} : d_->bulkIn(data);
        }
        UsbTransfer interruptIn(std::span<std::uint8_t> data, Timeout) override
        {
            if (!live())
                return {UsbStatus::NoDevice, 0};
            return frozen() ? UsbTransfer{UsbStatus::Timeout, 0} : d_->status(data);
        }
        UsbStatus resetDevice() override
        {
            if (!live())
                return UsbStatus::NoDevice;
            if (frozen())
                return UsbStatus::Timeout;
            ++d_->portResets_;
            d_->powerOn();
            return UsbStatus::Ok;
        }

    private:
        bool live() { return d_->count() && d_->generation_ == gen_; }
        bool frozen()
        {
            if (d_->frozen_)
                ++d_->frozenTransfers_;
            return d_->frozen_;
        }
        std::shared_ptr<EmulatedDs2490> d_;
        int gen_;
    };

    // Counts a transfer; false when the device is (now) gone.
    bool count()
    {
        if (plugged_ && unplugAt_ && transfers_ >= *unplugAt_) {
            unplugAt_.reset();
            Unplug();
        }
        if (!plugged_) {
            ++deadTransfers_;
            return false;
        }
        ++transfers_;
        return true;
    }

    void powerOn()
    {
        ep2_.clear();
        ep3_.clear();
        results_.clear();
        stuck_ = halted_ = ep0Full_ = false;
        stuckCommand_ = 0;
        speed_ = 0;
        speedChange_ = false;
        pulseEnable_ = 0;
        spuDuration_ = 0x20;      // 512 ms
        results_.push_back(0xA5); // a device detected at power-on
    }

    UsbStatus control(std::uint8_t request, std::uint16_t value, std::uint16_t index)
    {
        requests_.push_back({request, value, index});
        if (ep0Full_ && !(request == kControl && value == 0))
            return UsbStatus::Ok; // the setup packet is lost
        switch (request) {
        case kControl: return controlCommand(value);
        case kMode: return modeCommand(value, index);
        case kComm: return commCommand(value, index);
        default: return UsbStatus::Stall;
        }
    }

    UsbStatus controlCommand(std::uint16_t code)
    {
        switch (code) {
        case 0x0000: // reset device
            ++deviceResets_;
            powerOn();
            results_.clear();
            return UsbStatus::Ok;
        case 0x0001:                                        // start execution
        case 0x0002: halted_ = false; return UsbStatus::Ok; // resume
        case 0x0003:                                        // halt when idle
        case 0x0004:                                        // halt when done
            ++halts_;
            halted_ = true;
            if (stuck_ && !stickNeedsReset_) {
                stuck_ = false; // the hanging command is abandoned
                stuckCommand_ = 0;
            }
            return UsbStatus::Ok;
        case 0x0007: // flush the command FIFO
            if (!stuck_)
                stuckCommand_ = 0;
            return UsbStatus::Ok;
        case 0x0008: ep3_.clear(); return UsbStatus::Ok; // receive buffer
        case 0x0009: ep2_.clear(); return UsbStatus::Ok; // transmit buffer
        default: return UsbStatus::Stall;
        }
    }

    UsbStatus modeCommand(std::uint16_t code, std::uint16_t setting)
    {
        switch (code) {
        case 0x0000: pulseEnable_ = static_cast<std::uint8_t>(setting & 0x03); return UsbStatus::Ok;
        case 0x0001: speedChange_ = setting != 0; return UsbStatus::Ok;
        case 0x0002:
            if (setting > 2)
                return UsbStatus::Stall;
            speed_ = static_cast<std::uint8_t>(setting);
            bus_->setSpeed(speed_ == 2 ? BusSpeed::Overdrive : BusSpeed::Standard);
            return UsbStatus::Ok;
        case 0x0003: spuDuration_ = static_cast<std::uint8_t>(setting); return UsbStatus::Ok;
        case 0x0004:
        case 0x0005:
        case 0x0006:
        case 0x0007: return UsbStatus::Ok; // timing settings: the simulated bus has no analogue side
        default: return UsbStatus::Stall;
        }
    }

    UsbStatus commCommand(std::uint16_t value, std::uint16_t index)
    {
        const std::uint8_t code = value & 0xF6;
        constexpr std::uint8_t known[] = {0x12, 0x20, 0x30, 0x42, 0x52, 0x74, 0xF4};
        if (std::find(std::begin(known), std::end(known), code) == std::end(known))
            return UsbStatus::Stall;
        const bool stickNow = stickAt_ && comms_ == *stickAt_;
        ++comms_;
        if (stickNow)
            stickAt_.reset();
        if (stuck_ || halted_ || stickNow) {
            stuck_ = true; // waits behind (or as) the command that hangs
            stuckCommand_ = value;
            return UsbStatus::Ok;
        }
        std::uint8_t errors = 0;
        if ((value & 0x0100) && code != 0x42) // RST: a reset first
            errors |= resetBus(false, 0);
        switch (code) {
        case 0x12: spuDuration_ = static_cast<std::uint8_t>(index); break; // set duration (pull-up)
        case 0x42: errors |= resetBus((value & 0x0008) != 0, index); break;
        case 0x20: {
            const int bit = bus_->touchBit((value & 0x0008) != 0);
            if (bit < 0)
                errors |= kSh;
            else
                ep3_.push_back(static_cast<std::uint8_t>(bit & 1));
            break;
        }
        case 0x52: {
            const int got = bus_->touchByte(static_cast<std::uint8_t>(index));
            if (got < 0)
                errors |= kSh;
            else
                ep3_.push_back(static_cast<std::uint8_t>(got));
            break;
        }
        case 0x74:
            if (ep2_.size() < index || ep3_.size() + index > kFifo) {
                stuck_ = true; // waits for data (or room) that never comes
                stuckCommand_ = value;
                return UsbStatus::Ok;
            } else {
                std::vector<std::uint8_t> data(ep2_.begin(), ep2_.begin() + index);
                ep2_.erase(ep2_.begin(), ep2_.begin() + index);
                const int moved = bus_->block(data);
                if (moved < 0)
                    errors |= kSh;
                for (int i = 0; i < moved; ++i)
                    ep3_.push_back(data[static_cast<std::size_t>(i)]);
            }
            break;
        case 0xF4:
            if (ep2_.size() < 8) {
                stuck_ = true; // waits for the start ROM
                stuckCommand_ = value;
                return UsbStatus::Ok;
            }
            if (!(errors & (kNrs | kSh)))
                errors |= searchAccess(static_cast<std::uint8_t>(index & 0xFF), index >> 8, (value & 0x4000) != 0);
            else
                ep2_.erase(ep2_.begin(), ep2_.begin() + 8);
            break;
        case 0x30:
            if (pulseEnable_ & 0x02) {
                ++pulses_;
                bus_->strongPullUp(std::chrono::milliseconds(16 * (spuDuration_ ? spuDuration_ : 1)));
            }
            break;
        }
        if ((value & 0x1000) && (pulseEnable_ & 0x02)) // SPU after the command
            ++pulses_;
        if (!(value & 0x0200) && (errors || (value & 0x0400)))
            results_.push_back(errors);
        if (errors && (value & 0x0800)) { // F: clear the buffers
            ep2_.clear();
            ep3_.clear();
        }
        return UsbStatus::Ok;
    }

    // SEARCH ACCESS as played here: at every discrepancy the search takes
    // the start ROM's bit; the start of the next search is the ROM found
    // with its last 0-taken discrepancy set to 1 and the bits above it
    // cleared. With RTS that start follows the ROMs when devices remain. A
    // search that ends before the number asked for is no error (an EOS
    // result would, with F, flush the ROMs found).
    std::uint8_t searchAccess(std::uint8_t command, int devices, bool rts)
    {
        std::array<std::uint8_t, 8> start;
        std::copy_n(ep2_.begin(), 8, start.begin());
        ep2_.erase(ep2_.begin(), ep2_.begin() + 8);
        for (int d = 0; d < devices; ++d) {
            if (d > 0 && resetBus(false, 0) != 0)
                return 0;
            bus_->touchByte(command);
            std::array<std::uint8_t, 8> rom{};
            int lastZero = -1;
            for (int bit = 0; bit < 64; ++bit) {
                const int a = bus_->touchBit(true), b = bus_->touchBit(true);
                if (a && b)
                    return d == 0 ? kNrs : 0; // nobody takes part
                bool dir = a != 0;
                if (!a && !b) {
                    dir = (start[bit / 8] >> (bit % 8)) & 1;
                    if (!dir)
                        lastZero = bit;
                }
                if (dir)
                    rom[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
                bus_->touchBit(dir);
            }
            ep3_.insert(ep3_.end(), rom.begin(), rom.end());
            if (lastZero < 0)
                return 0; // that was the last device
            start = rom;
            start[lastZero / 8] |= static_cast<std::uint8_t>(1u << (lastZero % 8));
            for (int bit = lastZero + 1; bit < 64; ++bit)
                start[bit / 8] &= static_cast<std::uint8_t>(~(1u << (bit % 8)));
        }
        if (rts)
            ep3_.insert(ep3_.end(), start.begin(), start.end());
        return 0;
    }

    std::uint8_t resetBus(bool applySpeed, std::uint16_t speed)
    {
        if (applySpeed && speedChange_ && speed <= 2) {
            speed_ = static_cast<std::uint8_t>(speed);
            bus_->setSpeed(speed_ == 2 ? BusSpeed::Overdrive : BusSpeed::Standard);
        }
        switch (bus_->reset()) {
        case BusReset::Presence: return 0;
        case BusReset::NoPresence: return kNrs;
        case BusReset::Short:
        case BusReset::AdapterError: break;
        }
        return kSh;
    }

    UsbTransfer bulkOut(std::span<const std::uint8_t> data)
    {
        const std::size_t room = kFifo - ep2_.size();
        const std::size_t n = std::min(room, data.size());
        ep2_.insert(ep2_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        return {n == data.size() ? UsbStatus::Ok : UsbStatus::Timeout, static_cast<int>(n)};
    }

    UsbTransfer bulkIn(std::span<std::uint8_t> data)
    {
        if (ep3_.empty())
            return {UsbStatus::Timeout, 0}; // the endpoint NAKs until the timeout
        const std::size_t n = std::min({data.size(), ep3_.size(), std::size_t{64}});
        std::copy_n(ep3_.begin(), n, data.begin());
        ep3_.erase(ep3_.begin(), ep3_.begin() + static_cast<std::ptrdiff_t>(n));
        return {UsbStatus::Ok, static_cast<int>(n)};
    }

    UsbTransfer status(std::span<std::uint8_t> out)
    {
        std::vector<std::uint8_t> p(16, 0);
        p[0] = static_cast<std::uint8_t>(((pulseEnable_ & 0x02) ? 0x01 : 0) | ((pulseEnable_ & 0x01) ? 0x02 : 0)
                                         | (speedChange_ ? 0x04 : 0));
        p[1] = speed_;
        p[2] = spuDuration_;
        p[8] = static_cast<std::uint8_t>((stuck_ ? 0 : kIdle) | (halted_ ? kHalt : 0) | (ep0Full_ ? kEp0f : 0));
        p[9] = static_cast<std::uint8_t>(stuckCommand_ & 0xFF);
        p[10] = static_cast<std::uint8_t>(stuckCommand_ >> 8);
        p[11] = stuck_ ? 2 : 0;
        p[12] = static_cast<std::uint8_t>(ep2_.size());
        p[13] = static_cast<std::uint8_t>(ep3_.size());
        p.insert(p.end(), results_.begin(), results_.end());
        results_.clear();
        const std::size_t n = std::min(out.size(), p.size());
        std::copy_n(p.begin(), n, out.begin());
        return {UsbStatus::Ok, static_cast<int>(n)};
    }

    std::shared_ptr<SimulatedBus> bus_;
    bool plugged_ = true;
    int generation_ = 0;
    std::optional<std::uint64_t> unplugAt_;
    std::uint64_t transfers_ = 0, deadTransfers_ = 0, comms_ = 0;
    std::optional<std::uint64_t> stickAt_;
    bool stickNeedsReset_ = false;
    bool stuck_ = false, halted_ = false, ep0Full_ = false, speedChange_ = false, frozen_ = false;
    std::uint64_t frozenTransfers_ = 0;
    std::uint16_t stuckCommand_ = 0;
    std::uint8_t speed_ = 0, pulseEnable_ = 0, spuDuration_ = 0x20;
    std::deque<std::uint8_t> ep2_, ep3_;
    std::vector<std::uint8_t> results_;
    int opens_ = 0, deviceResets_ = 0, halts_ = 0, portResets_ = 0, pulses_ = 0;
    std::vector<Request> requests_;
};

} // namespace ondrel::test
