#pragma once
// A 1-Wire bus in software: devices hang on it and answer slot by slot, the
// wire being the AND of the master's level and every device's. Faults are
// injected here, below the link, so the whole stack sees them as it would
// see a real bus misbehave.

#include "logger/OneWireBus.h"
#include "logger/OneWireLink.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ondrel {

// A device on the simulated bus. This base is a complete ROM-only device
// (ROM commands, search, match, skip); loggers add a memory-function layer
// by overriding the protected hooks.
class SimulatedDevice {
public:
    explicit SimulatedDevice(const RomCode& rom) : rom_(rom) {}
    virtual ~SimulatedDevice() = default;

    const RomCode& rom() const { return rom_; }

    // The reset pulse at the bus's speed; returns whether the device shows
    // presence. A standard-speed reset brings every device back to standard
    // speed; an overdrive reset is too short for a device at standard speed.
    bool resetPulse(BusSpeed speed = BusSpeed::Standard);
    // Overdrive Skip / Match ROM put the device in overdrive until a
    // standard-speed reset; it then takes part only in overdrive slots.
    BusSpeed speed() const { return speed_; }
    // The level the device drives in the coming slot (true: released).
    bool slotOutput();
    // The level on the wire in that slot.
    void slotSample(bool wire);

    // Brings the device's clock up to the given time (Unix seconds).
    virtual void advanceTo(std::int64_t unixSeconds) {}

protected:
    // Reset seen; partialByte: the master stopped in the middle of a byte
    // it was writing in the function phase.
    virtual void onReset(bool partialByte) {}
    virtual void onSelected() {}
    // A byte the master wrote after the device was selected.
    virtual void onFunctionByte(std::uint8_t byte) { goIdle(); }
    // Whether the device answers a Conditional Search.
    virtual bool alarmCondition() const { return false; }
    // Called when the transmit queue runs dry; may append more to send.
    virtual bool refillTx(std::deque<std::uint8_t>& queue) { return false; }

    // Sends bytes; when they (and the refills) are done the device goes idle
    // (reads as 1s) or, with thenListen, takes the master's bytes again.
    void send(const std::vector<std::uint8_t>& bytes, bool thenListen = false);
    void goIdle();

private:
    enum class Phase { Idle, RomCommand, MatchRom, Search, Function };
    void onByte(std::uint8_t byte);

    RomCode rom_;
    BusSpeed speed_ = BusSpeed::Standard;
    Phase phase_ = Phase::Idle;
    std::uint8_t rxByte_ = 0;
    int rxBits_ = 0;
    bool transmitting_ = false;
    bool listenAfterTx_ = false;
    std::deque<std::uint8_t> tx_;
    std::uint8_t txByte_ = 0;
    int txBits_ = 0;
    int searchBit_ = 0;
    int searchStep_ = 0;
    int matchIndex_ = 0;
    bool matchOk_ = true;
};

class SimulatedBus : public OneWireBus {
public:
    using Clock = std::function<std::int64_t()>; // Unix seconds

    // clock: brings every device up to date at each reset (null: never).
    explicit SimulatedBus(Clock clock = {}) : clock_(std::move(clock)) {}

    void attach(std::shared_ptr<SimulatedDevice> device);
    void detach(const SimulatedDevice* device);
    const std::vector<std::shared_ptr<SimulatedDevice>>& devices() const { return devices_; }

    // Faults, counted in bytes from the moment they are set:
    // the device drops off the bus once n more bytes have crossed it;
    void removeDeviceAfterBytes(const SimulatedDevice* device, std::uint64_t n);
    // the n-th byte from now (0: the next) is read back with xorMask applied;
    void corruptByteAt(std::uint64_t n, std::uint8_t xorMask = 0x01);
    // the next block moves only this many bytes.
    void truncateNextBlock(std::size_t bytes);

    // the next n resets answer this way whatever the devices do (a short
    // circuit, a presence pulse lost on the line);
    void forceResetAnswer(BusReset answer, int n = 1);
    // the n-th slot from now (bits of search passes and of bytes alike)
    // reads back inverted;
    void corruptSlotAt(std::uint64_t n);
    // the devices see the n-th byte the master writes from now with xorMask
    // applied (a flipped command or address bit), the master reads its own
    // byte back as it sent it;
    void corruptSeenByteAt(std::uint64_t n, std::uint8_t xorMask);
    // the device drops off the bus after n more time slots (also in the
    // middle of a byte).
    void removeDeviceAfterSlots(const SimulatedDevice* device, std::uint64_t n);
    // The devices' clock is consulted every this many bytes as well as at
    // every reset (0: at resets only), so that time runs on during a long read.
    void setClockEveryBytes(std::uint64_t n) { clockEveryBytes_ = n; }

    std::uint64_t bytesMoved() const { return bytes_; }
    std::uint64_t slotsMoved() const { return slots_; }
    BusSpeed speed() const { return speed_; }
    // Modelled wire time of everything that crossed the bus, in microseconds,
    // each reset and slot counted at the speed it ran at.
    double wireMicros() const { return wireMicros_; }

    // Wire time per event. Standard: 480 µs low plus the 480 µs presence
    // window, a 65 µs slot. Overdrive: 70 µs low plus a 48 µs presence
    // window, a 10 µs slot (8–16 µs allowed).
    static constexpr double kStandardResetMicros = 960.0, kStandardSlotMicros = 65.0;
    static constexpr double kOverdriveResetMicros = 118.0, kOverdriveSlotMicros = 10.0;

    BusReset reset() override;
    int touchBit(bool bit) override;
    int touchByte(std::uint8_t byte) override;
    int block(std::span<std::uint8_t> data) override;
    bool strongPullUp(std::chrono::microseconds duration) override;
    bool setSpeed(BusSpeed speed) override;

private:
    bool slot(bool bit, bool deviceBit);
    std::uint8_t byteSlots(std::uint8_t byte);
    void dropRemovedDevices();

    Clock clock_;
    std::vector<std::shared_ptr<SimulatedDevice>> devices_;
    std::uint64_t bytes_ = 0;
    struct Removal {
        const SimulatedDevice* device;
        std::uint64_t atByte;
        std::uint64_t atSlot;
    };
    std::vector<Removal> removals_;
    std::optional<std::uint64_t> corruptAt_;
    std::uint8_t corruptMask_ = 0;
    std::optional<std::size_t> truncateTo_;
    BusSpeed speed_ = BusSpeed::Standard;
    double wireMicros_ = 0.0;
    std::uint64_t slots_ = 0;
    BusReset forcedAnswer_ = BusReset::Presence;
    int forcedResets_ = 0;
    std::optional<std::uint64_t> corruptSlot_;
    std::optional<std::uint64_t> seenCorruptAt_;
    std::uint8_t seenMask_ = 0;
    std::uint64_t clockEveryBytes_ = 0;
};

} // namespace ondrel
