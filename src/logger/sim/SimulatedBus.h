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

    // The reset pulse; returns whether the device shows presence.
    bool resetPulse();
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

    std::uint64_t bytesMoved() const { return bytes_; }

    BusReset reset() override;
    int touchBit(bool bit) override;
    int touchByte(std::uint8_t byte) override;
    int block(std::span<std::uint8_t> data) override;
    bool strongPullUp(std::chrono::microseconds duration) override { return true; }

private:
    bool slot(bool bit);
    std::uint8_t byteSlots(std::uint8_t byte);

    Clock clock_;
    std::vector<std::shared_ptr<SimulatedDevice>> devices_;
    std::uint64_t bytes_ = 0;
    struct Removal {
        const SimulatedDevice* device;
        std::uint64_t atByte;
    };
    std::vector<Removal> removals_;
    std::optional<std::uint64_t> corruptAt_;
    std::uint8_t corruptMask_ = 0;
    std::optional<std::size_t> truncateTo_;
};

} // namespace ondrel
