#pragma once
// The 1-Wire bus of a DS2490 USB adapter: each slot, byte, block, reset and
// pull-up is a vendor request, answered through the status packets of the
// interrupt endpoint and the bulk pipes. A stuck adapter is halted and
// flushed, then reset; an unplugged one fails every call at once, so no
// caller ever waits on a device that is gone.

#include "logger/OneWireBus.h"
#include "logger/usb/Ds2490.h"
#include "logger/usb/UsbTransport.h"

#include <memory>
#include <optional>

namespace ondrel {

struct Ds2490BusOptions {
    // Standard speed as the adapter's flexible speed (slew-rate limited
    // edges for long lines) instead of its regular speed.
    bool flexibleSpeed = false;
    UsbTransport::Timeout transferTimeout{1000};
    UsbTransport::Timeout statusTimeout{100}; // one interrupt packet
    // Status packets read while waiting for the adapter to finish a command
    // before it counts as stuck (the adapter sends one every millisecond;
    // a strong pull-up adds its duration).
    int maxStatusPolls = 250;
};

class Ds2490Bus : public OneWireBus {
public:
    static constexpr std::size_t kBlockChunk = 64; // one bulk packet, half a FIFO
    static constexpr int kSilentPolls = 3;         // status timeouts in a row: the adapter is lost

    explicit Ds2490Bus(Ds2490BusOptions options = {}) : options_(options) {}

    // Takes an opened adapter and brings it to a known state (device reset,
    // speed, pull-up off). False when the adapter did not take the settings.
    bool attach(std::unique_ptr<UsbTransport> transport);
    std::unique_ptr<UsbTransport> detach();
    bool attached() const { return transport_ != nullptr; }
    // The adapter went away (unplugged) or stopped answering (a control
    // request or the status pipe timed out): every call fails at once until
    // a new attach.
    bool gone() const { return gone_; }
    // Times the adapter was found stuck and recovered (or tried to be).
    int recoveries() const { return recoveries_; }
    // Result error bits of the last command (NRS, SH, CMP …).
    std::uint8_t lastErrorBits() const { return lastErrors_; }

    BusReset reset() override;
    int touchBit(bool bit) override;
    int touchByte(std::uint8_t byte) override;
    int block(std::span<std::uint8_t> data) override;
    bool strongPullUp(std::chrono::microseconds duration) override;
    bool setSpeed(BusSpeed speed) override;
    // The adapter's own ROM search (SEARCH ACCESS with a reset first): up to
    // `devices` ROMs from `start` on (all zeros: from the beginning). Null
    // when the adapter failed; NRS in lastErrorBits() when nobody answered.
    std::optional<ds2490::SearchAnswer> searchAccess(const std::array<std::uint8_t, 8>& start, std::uint8_t devices,
                                                     std::uint8_t searchCommand = 0xF0);
    BusSpeed speed() const { return speed_; }

private:
    bool usable() const { return transport_ && !gone_; }
    bool note(UsbStatus status);
    bool send(const ds2490::Command& command);
    // Waits until the adapter is idle with at least `dataIn` bytes on EP3;
    // the collected result codes, or nullopt when it failed or stuck.
    std::optional<std::uint8_t> waitIdle(std::size_t dataIn, int extraPolls = 0);
    bool readIn(std::span<std::uint8_t> data);
    bool configure();
    void recover();
    int singleIo(const ds2490::Command& command);

    Ds2490BusOptions options_;
    std::unique_ptr<UsbTransport> transport_;
    bool gone_ = false;
    BusSpeed speed_ = BusSpeed::Standard;
    int recoveries_ = 0;
    std::uint8_t lastErrors_ = 0;
    std::size_t lastDataIn_ = 0; // EP3 bytes when the adapter was last idle
};

} // namespace ondrel
