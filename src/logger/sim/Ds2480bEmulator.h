#pragma once
// A DS2480B serial 1-Wire line driver in software: the bytes a host sends
// down the serial line go in, the chip's answers come out, and the 1-Wire
// side is a bus (the simulated loggers). No I/O here: the pseudo-terminal
// server (PtyAdapterServer) feeds it, tests feed it byte strings.
//
// Built from the chip's datasheet. Where the datasheet left a point open
// the choice is written at the place, marked "Interpretation:".

#include "logger/OneWireBus.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace ondrel {

class Ds2480bEmulator {
public:
    enum class Mode { Command, Data };
    // The 1-Wire speed of the communication commands (bits 3-2).
    enum class WireSpeed { Standard, Flexible, Overdrive };

    // Configuration parameter codes (bits 6-4 of a configuration command).
    enum Parameter : int { kPdsrc = 1, kPpd = 2, kSpud = 3, kW1ld = 4, kDsoW0rt = 5, kLoad = 6, kRbr = 7 };

    // What the chip's UART sees of the host's line: the host's bit rate and
    // whether it sends with space parity (the ninth bit a 0 where the stop
    // bit belongs).
    struct Line {
        unsigned baud = 9600;
        bool spaceParity = false;
    };

    // Reset answer bits 1-0.
    static constexpr std::uint8_t kResetShort = 0x00, kResetPresence = 0x01, kResetAlarmingPresence = 0x02,
                                  kResetNoPresence = 0x03;
    // The chip revision in bits 4-2 of every reset answer.
    static constexpr std::uint8_t kChipRevision = 3;

    // Powered on: command mode, 9600 bit/s, waiting for the calibration byte.
    explicit Ds2480bEmulator(OneWireBus& bus);

    // The bytes the host sent on a line of this format; returns the answers
    // the host hears on that line (at most one per byte sent, in order): an
    // answer the chip sends at another rate is lost.
    std::vector<std::uint8_t> receive(std::span<const std::uint8_t> bytes, const Line& line);
    std::vector<std::uint8_t> receive(std::span<const std::uint8_t> bytes) { return receive(bytes, Line{baud()}); }

    // Power-on or a break on the line: back to 9600 bit/s, command mode,
    // default parameters; the next byte calibrates the timing.
    void masterReset();

    // Whether a host listening on this line understands what the chip sends
    // (same bit rate, normal polarity).
    bool hostHears(const Line& line) const;

    Mode mode() const { return mode_; }
    bool awaitingCalibration() const { return calibrating_; }
    bool searchAccelerator() const { return searchOn_; }
    bool strongPullUpArmed() const { return pullUpArmed_; }
    WireSpeed wireSpeed() const { return speed_; }
    // The value code of a parameter (1..7).
    int parameter(int code) const { return config_[static_cast<std::size_t>(code & 7)]; }
    // The bit rate the chip's UART runs at now.
    unsigned baud() const;
    bool invertedPolarity() const { return (config_[kRbr] & 4) != 0; }
    // The strong pull-up duration the SPUD parameter selects (0: until
    // terminated).
    std::chrono::microseconds pullUpDuration() const;

private:
    void commandByte(std::uint8_t b, std::vector<std::uint8_t>& out);
    void dataByte(std::uint8_t b, std::vector<std::uint8_t>& out);
    void communication(std::uint8_t b, std::vector<std::uint8_t>& out);
    void configuration(std::uint8_t b, std::vector<std::uint8_t>& out);
    std::uint8_t searchByte(std::uint8_t b);
    void applySpeed(int ss);
    void sendAnswer(std::vector<std::uint8_t>& out, std::uint8_t answer) const;
    void pullUp();

    OneWireBus& bus_;
    Mode mode_ = Mode::Command;
    bool calibrating_ = true;
    bool pendingE3_ = false; // data mode: an E3h seen, its meaning decided by the next byte
    bool searchOn_ = false;
    bool pullUpArmed_ = false;
    WireSpeed speed_ = WireSpeed::Standard;
    std::array<int, 8> config_{};
    Line line_; // the host's line during receive()
};

} // namespace ondrel
