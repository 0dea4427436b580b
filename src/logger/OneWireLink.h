#pragma once
// The 1-Wire link: reset and presence, bit/byte/block I/O, ROM search, ROM
// selection and the memory read with a CRC-16 per page, over any OneWireBus.
// It is the one choke point of the stack: every byte that crosses the bus
// passes the trace callback here, and the link keeps the tally of resets,
// time slots and strong pull-ups from which the wire time is modelled.

#include "logger/OneWireBus.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace ondrel {

using RomCode = std::array<std::uint8_t, 8>; // family code first, CRC-8 last

enum class LinkStatus {
    Ok,
    NoPresence,    // reset without presence, or the device did not follow the search
    ShortTransfer, // the adapter moved fewer bytes than asked
    CrcMismatch,   // a page arrived with a wrong CRC-16
    AdapterError,  // adapter failure or shorted bus
};

// Wire time per event, in microseconds. Standard speed: a reset is 480 µs
// low plus the 480 µs presence window; a time slot is the 65 µs the DS1921G
// asks for (60 µs low/sample window plus recovery). Overdrive: 70 µs low
// plus a 48 µs presence window, a 10 µs slot (8–16 µs allowed). A byte is
// eight slots.
struct WireTiming {
    double resetMicros = 960.0;
    double slotMicros = 65.0;
    double overdriveResetMicros = 118.0;
    double overdriveSlotMicros = 10.0;
};

struct WireTally {
    std::uint64_t resets = 0;    // at standard speed
    std::uint64_t timeSlots = 0; // bit time slots at standard speed, eight per byte
    std::uint64_t overdriveResets = 0;
    std::uint64_t overdriveTimeSlots = 0;
    std::uint64_t bytes = 0; // bytes moved as bytes or in blocks, at either speed
    std::uint64_t strongPullUps = 0;
    double pullUpMicros = 0.0;

    double wireMicros(const WireTiming& t = {}) const
    {
        return static_cast<double>(resets) * t.resetMicros + static_cast<double>(timeSlots) * t.slotMicros
               + static_cast<double>(overdriveResets) * t.overdriveResetMicros
               + static_cast<double>(overdriveTimeSlots) * t.overdriveSlotMicros + pullUpMicros;
    }
};

// The state of the ROM search algorithm between calls.
struct SearchState {
    RomCode rom{};
    int lastDiscrepancy = 0;
    bool lastDevice = false;
};

// Sees everything that crosses the bus: every reset and every byte, a block
// or a single byte as one transfer (sent and received of equal length).
class LinkTracer {
public:
    virtual ~LinkTracer() = default;
    virtual void traceReset(LinkStatus status) = 0;
    virtual void traceTransfer(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> received) = 0;
};

class OneWireLink {
public:
    static constexpr std::uint8_t kReadRom = 0x33;
    static constexpr std::uint8_t kMatchRom = 0x55;
    static constexpr std::uint8_t kSearchRom = 0xF0;
    static constexpr std::uint8_t kSkipRom = 0xCC;
    static constexpr std::uint8_t kReadMemoryCrc = 0xA5;
    // Put the devices that take them in overdrive until a standard-speed reset.
    static constexpr std::uint8_t kOverdriveSkipRom = 0x3C;
    static constexpr std::uint8_t kOverdriveMatchRom = 0x69;

    explicit OneWireLink(OneWireBus& bus) : bus_(bus) {}

    // Raw I/O, counted and traced.
    LinkStatus reset();
    int touchBit(bool bit);
    int touchByte(std::uint8_t byte);
    int block(std::span<std::uint8_t> data);
    bool strongPullUp(std::chrono::microseconds duration);
    // Switches the adapter's speed; false (speed unchanged) when it cannot.
    bool setSpeed(BusSpeed speed);
    BusSpeed speed() const { return speed_; }

    // Search (the standard algorithm with discrepancy tracking). Starts over
    // when state is fresh; fills state.rom with the next device in ROM order.
    // Ok: found one (state.rom valid, CRC-8 checked); NoPresence: no (more) device.
    LinkStatus searchNext(SearchState& state);
    // Prepares state so that searchNext finds devices of one family first.
    static void searchFamily(SearchState& state, std::uint8_t family);

    // Reset + Match ROM: the device with this ROM is selected if it is there.
    LinkStatus matchRom(const RomCode& rom);
    // Reset + Search ROM along one ROM: Ok only when a device with exactly
    // this ROM took part in every bit, and it is then selected.
    LinkStatus verifyRom(const RomCode& rom);
    LinkStatus skipRom();
    // Standard-speed reset, Overdrive Match ROM, then the ROM at overdrive:
    // the device with this ROM is selected and in overdrive, the link too.
    // The adapter must drive overdrive (AdapterError when it refuses, with
    // the link back at standard speed). Later selections of the device use
    // matchRom at overdrive until a standard-speed reset.
    LinkStatus overdriveMatchRom(const RomCode& rom);

    // Read Memory with CRC on the selected device. readPageStart sends the
    // command and the page's address; readPageNext continues the stream with
    // the following page. A page whose CRC fails is an error, never data.
    LinkStatus readPageStart(int page, std::span<std::uint8_t, 32> out);
    LinkStatus readPageNext(std::span<std::uint8_t, 32> out);

    const WireTally& tally() const { return tally_; }
    void resetTally() { tally_ = {}; }
    // Counts every bus operation; a caller sees whether anything else crossed
    // the bus since its last operation (a page run stays open only if not).
    std::uint64_t operationCount() const { return operations_; }

    // The one tracer of everything that crosses the bus (null: none).
    void setTracer(std::shared_ptr<LinkTracer> tracer) { tracer_ = std::move(tracer); }

private:
    // One Search ROM pass by the adapter's accelerator, counted (Unsupported
    // when the adapter has none).
    SearchPass acceleratedPass(const RomCode& directions);
    std::uint64_t& slotsAtSpeed()
    {
        return speed_ == BusSpeed::Standard ? tally_.timeSlots : tally_.overdriveTimeSlots;
    }

    OneWireBus& bus_;
    WireTally tally_;
    std::uint64_t operations_ = 0;
    BusSpeed speed_ = BusSpeed::Standard;
    std::shared_ptr<LinkTracer> tracer_;
};

} // namespace ondrel
