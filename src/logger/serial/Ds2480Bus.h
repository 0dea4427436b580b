#pragma once
// The DS2480B serial 1-Wire line driver as a OneWireBus: resets, bits and
// search passes in command mode, bytes and blocks in data mode, the strong
// pull-up as a pulse, standard (flexible) and overdrive speed, over any
// SerialLine. Every answer is checked; an answer that does not fit, a byte
// that does not come or a vanished device is an adapter error, and the
// adapter is calibrated afresh (break, timing byte) before the next use.

#include "logger/OneWireBus.h"
#include "logger/serial/Ds2480Codec.h"
#include "logger/serial/SerialLine.h"

#include <memory>
#include <string>

namespace ondrel {

struct Ds2480Options {
    // The baud rate after calibration (9600, 19200, 57600 or 115200); when
    // the adapter does not follow, the bus stays at 9600.
    int baud = 115200;
    // Flexible speed with the slew rate, write-1 low time and sample offset
    // below, instead of the fixed standard speed: a 67 µs write-1 and 65 µs
    // write-0 slot, as the DS1921G asks (the fixed standard slot is 60 µs),
    // and slower edges for long lines.
    ds2480::CalibrationOptions timing;
    // Added to the time the bytes need on the line before an answer counts
    // as lost.
    std::chrono::milliseconds answerMargin{400};
};

enum class AdapterState {
    Closed,       // no line
    Uncalibrated, // a line, not (or no longer) calibrated
    Ready,        // calibrated and in step with the adapter
    NoAnswer,     // the adapter did not answer the calibration
    Gone,         // the device vanished
};

class Ds2480Bus : public OneWireBus {
public:
    explicit Ds2480Bus(Ds2480Options options = {});
    ~Ds2480Bus() override;

    // Takes the line (a fresh port) and calibrates the adapter on it.
    AdapterState attach(std::unique_ptr<SerialLine> line);
    // Brings the adapter back to 9600 baud and lets the line go.
    void detach();
    // Break, timing byte, parameters, check, then the baud rate change.
    AdapterState calibrate();

    AdapterState state() const { return state_; }
    // Ready and in step right now (a vanished device shows here without a
    // command sent); recalibrates when an error put it out of step.
    bool usable();
    bool ready() const { return state_ == AdapterState::Ready; }
    int baud() const;
    // Whether the last calibration had to fall back to 9600 baud.
    bool baudFellBack() const { return baudFellBack_; }
    // Why the adapter is not ready (empty when it is).
    const std::string& lastError() const { return error_; }
    SerialLine* line() { return line_.get(); }

    BusReset reset() override;
    int touchBit(bool bit) override;
    int touchByte(std::uint8_t byte) override;
    int block(std::span<std::uint8_t> data) override;
    bool strongPullUp(std::chrono::microseconds duration) override;
    bool setSpeed(BusSpeed speed) override;
    SearchPass searchPass(const std::array<std::uint8_t, 8>& directions) override;

    BusSpeed speed() const { return speed_; }
    // The last reset's answer, as the adapter gave it.
    ds2480::ResetAnswer lastResetAnswer() const { return lastReset_; }

private:
    ds2480::Speed speedBits() const;
    // Nothing arrived that nobody asked for (else: out of step).
    bool inStep();
    // An error: the adapter is out of step (or gone) until calibrated again.
    void fail(LineStatus status, const std::string& what);
    bool send(const std::vector<std::uint8_t>& bytes);
    bool receive(std::span<std::uint8_t> answer, std::chrono::milliseconds extra = {});
    std::chrono::milliseconds answerTimeout(std::size_t bytes) const;
    // Data bytes over the bus in data mode, answers in place; the count
    // answered (short when bytes were lost) or -1 when the adapter vanished.
    int exchange(std::span<std::uint8_t> data);
    bool checkCalibration();
    bool changeBaud(int baud);

    Ds2480Options options_;
    std::unique_ptr<SerialLine> line_;
    AdapterState state_ = AdapterState::Closed;
    ds2480::ModeTracker mode_;
    BusSpeed speed_ = BusSpeed::Standard;
    bool baudFellBack_ = false;
    ds2480::ResetAnswer lastReset_ = ds2480::ResetAnswer::NoPresence;
    std::string error_;
};

} // namespace ondrel
