#pragma once
// A simulated DS1921 on its own bus with a hand-driven clock, and the
// master-side byte sequences the tests speak to it.

#include "logger/sim/Ds1921Device.h"
#include "logger/OneWireCrc.h"
#include "logger/OneWireLink.h"
#include "logger/sim/SimStateFile.h"
#include "logger/sim/SimulatedBus.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ondrel::test {

// 2024-03-01 09:00:30 in Tokyo (a Friday).
inline constexpr std::int64_t kT0 = 1709251230;

struct SimRig {
    std::int64_t now = kT0;
    SimulatedBus bus{[this] { return now; }};
    OneWireLink link{bus};
    std::shared_ptr<Ds1921Device> dev;

    explicit SimRig(const SimState& state = NewSimState(Ds1921Model::G, 0x123456789, kT0))
    {
        dev = MakeDevice(state);
        bus.attach(dev);
        link.reset();
    }

    const Ds1921Device::Memory& mem() const { return dev->memory(); }

    // Moves the clock on and lets the device see it (at a reset).
    void advance(std::int64_t seconds)
    {
        now += seconds;
        link.reset();
    }

    void writeScratchpad(std::uint16_t address, const std::vector<std::uint8_t>& data)
    {
        link.skipRom();
        std::vector<std::uint8_t> frame{0x0F, static_cast<std::uint8_t>(address & 0xFF),
                                        static_cast<std::uint8_t>(address >> 8)};
        frame.insert(frame.end(), data.begin(), data.end());
        link.block(frame);
    }

    struct Scratchpad {
        std::uint16_t ta = 0;
        std::uint8_t es = 0;
        std::vector<std::uint8_t> data; // from the target offset to the end
        bool crcOk = false;
    };
    Scratchpad readScratchpad()
    {
        link.skipRom();
        std::vector<std::uint8_t> frame(1 + 3 + 32 + 2, 0xFF);
        frame[0] = 0xAA;
        link.block(frame);
        Scratchpad s;
        s.ta = static_cast<std::uint16_t>(frame[1] | (frame[2] << 8));
        s.es = frame[3];
        const std::size_t n = 32 - (s.ta & 0x1F);
        s.data.assign(frame.begin() + 4, frame.begin() + 4 + static_cast<std::ptrdiff_t>(n));
        const std::uint16_t crc = static_cast<std::uint16_t>(frame[4 + n] | (frame[5 + n] << 8));
        s.crcOk = static_cast<std::uint16_t>(~crc) == Crc16(std::span<const std::uint8_t>(frame.data(), 4 + n));
        return s;
    }

    // Copy Scratchpad with the given authorisation; the last byte read back
    // (0xAA/0x55 when copied, 0xFF when refused).
    std::uint8_t copyScratchpad(std::uint16_t ta, std::uint8_t es)
    {
        link.skipRom();
        std::vector<std::uint8_t> frame{
            0x55, static_cast<std::uint8_t>(ta & 0xFF), static_cast<std::uint8_t>(ta >> 8), es, 0xFF, 0xFF, 0xFF, 0xFF};
        link.block(frame);
        return frame.back();
    }

    // Write, read back, copy: true when the device showed the copy done.
    bool write(std::uint16_t address, const std::vector<std::uint8_t>& data)
    {
        writeScratchpad(address, data);
        const Scratchpad s = readScratchpad();
        const std::uint8_t r = copyScratchpad(s.ta, s.es);
        return r == 0xAA || r == 0x55;
    }

    std::vector<std::uint8_t> readMemory(std::uint16_t address, std::size_t n)
    {
        link.skipRom();
        std::vector<std::uint8_t> frame(3 + n, 0xFF);
        frame[0] = 0xF0;
        frame[1] = static_cast<std::uint8_t>(address & 0xFF);
        frame[2] = static_cast<std::uint8_t>(address >> 8);
        link.block(frame);
        return {frame.begin() + 3, frame.end()};
    }

    void clearMemory()
    {
        write(Ds1921Device::kControl, {Ds1921Device::kEmclr});
        link.skipRom();
        link.touchByte(0x3C);
    }

    // Clears memory and starts a mission the way the application does.
    bool startMission(std::uint8_t rate, std::uint16_t delay, std::uint8_t control, std::uint8_t low = 0,
                      std::uint8_t high = 0xFF)
    {
        clearMemory();
        return write(Ds1921Device::kLowThreshold, {low, high})
               && write(Ds1921Device::kControl, {control, 0, 0, 0, static_cast<std::uint8_t>(delay & 0xFF),
                                                 static_cast<std::uint8_t>(delay >> 8), 0})
               && write(Ds1921Device::kSampleRate, {rate});
    }
};

} // namespace ondrel::test
