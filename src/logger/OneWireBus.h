#pragma once
// Transport level of the 1-Wire stack: what an adapter does on the wire.
// Implemented by the simulated bus today and by the serial (DS2480B) and USB
// (DS2490) adapters later; everything above (search, selection, CRCs,
// timing bookkeeping) lives in OneWireLink and works the same on all of them.

#include <chrono>
#include <cstdint>
#include <span>

namespace ondrel {

enum class BusReset {
    Presence,     // at least one device answered the reset pulse
    NoPresence,   // the bus is idle, nobody there
    Short,        // the line stayed low
    AdapterError, // the adapter itself did not answer
};

class OneWireBus {
public:
    virtual ~OneWireBus() = default;

    virtual BusReset reset() = 0;
    // One time slot: writes bit (true = a read slot) and returns the level
    // sampled, or a negative value when the adapter failed.
    virtual int touchBit(bool bit) = 0;
    // Eight time slots, least significant bit first; the byte read back or a
    // negative value when the adapter failed.
    virtual int touchByte(std::uint8_t byte) = 0;
    // Touches every byte of data in place. Returns how many bytes crossed the
    // bus (fewer than data.size() when the adapter cut the block short) or a
    // negative value when the adapter failed.
    virtual int block(std::span<std::uint8_t> data) = 0;
    // Holds the line high with the strong pull-up for the given time (powers
    // a parasitic device through a copy or conversion). False on failure.
    virtual bool strongPullUp(std::chrono::microseconds duration) = 0;
};

} // namespace ondrel
