#pragma once
// Transport level of the 1-Wire stack: what an adapter does on the wire.
// Implemented by the simulated bus today and by the serial (DS2480B) and USB
// (DS2490) adapters later; everything above (search, selection, CRCs,
// timing bookkeeping) lives in OneWireLink and works the same on all of them.

#include <array>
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

// Speed of the time slots and reset pulses the adapter drives.
enum class BusSpeed { Standard, Overdrive };

// One Search ROM pass run by the adapter itself (a search accelerator).
// Bit n of a ROM array is bit n % 8 of byte n / 8.
struct SearchPass {
    enum class Outcome { Done, Unsupported, AdapterError };
    Outcome outcome = Outcome::Unsupported;
    std::array<std::uint8_t, 8> rom{};           // the branch taken at every bit
    std::array<std::uint8_t, 8> discrepancies{}; // devices disagreed at that bit
    bool failed = false;                         // nobody took part to the last bit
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
    // Switches the speed of the following resets and slots. False when the
    // adapter cannot drive that speed (the speed is then unchanged).
    virtual bool setSpeed(BusSpeed speed) { return speed == BusSpeed::Standard; }
    // After the reset and the Search ROM byte: the 64 triplets of one pass in
    // one go, taking directions' bit n where the devices disagree at bit n.
    // An adapter without an accelerator answers Unsupported and the link
    // walks the triplets with touchBit.
    virtual SearchPass searchPass(const std::array<std::uint8_t, 8>& directions) { return {}; }
};

} // namespace ondrel
