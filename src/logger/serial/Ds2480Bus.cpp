#include "logger/serial/Ds2480Bus.h"

#include <algorithm>
#include <cstdio>

namespace ondrel {

using namespace std::chrono_literals;
using namespace ondrel::ds2480;

namespace {

std::string Hex(std::uint8_t b)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", b);
    return text;
}

// Between the last byte written at one rate and the change to another:
// the bytes go out (or, on a pseudo-terminal, whose far end reads the rate
// when it takes the bytes, are taken by the far end even on a loaded host).
constexpr auto kRateSettle = 100ms;

// How long a stray byte may still be under way after the timing byte.
constexpr auto kStrayWindow = 20ms;
constexpr int kStrayReads = 10;

} // namespace

Ds2480Bus::Ds2480Bus(Ds2480Options options) : options_(options) {}

Ds2480Bus::~Ds2480Bus()
{
    detach();
}

AdapterState Ds2480Bus::attach(std::unique_ptr<SerialLine> line)
{
    detach();
    line_ = std::move(line);
    state_ = line_ ? AdapterState::Uncalibrated : AdapterState::Closed;
    return calibrate();
}

void Ds2480Bus::detach()
{
    if (line_ && state_ == AdapterState::Ready && line_->baud() != kCalibrationBaud) {
        // Leave the adapter where the next program starts: 9600 baud.
        std::vector<std::uint8_t> out;
        mode_.toCommand(out);
        out.push_back(ConfigWrite(Param::BaudRate, 0));
        if (line_->write(out, 100ms) == LineStatus::Ok)
            line_->waitSent(100ms);
    }
    line_.reset();
    state_ = AdapterState::Closed;
}

int Ds2480Bus::baud() const
{
    return line_ ? line_->baud() : 0;
}

Speed Ds2480Bus::speedBits() const
{
    if (speed_ == BusSpeed::Overdrive)
        return Speed::Overdrive;
    return options_.timing.flexible ? Speed::Flexible : Speed::Standard;
}

void Ds2480Bus::fail(LineStatus status, const std::string& what)
{
    error_ = what;
    if (line_ && status != LineStatus::Ok) {
        const std::string cause = line_->lastError();
        if (!cause.empty())
            error_ += " (" + cause + ")";
    }
    state_ = status == LineStatus::Gone ? AdapterState::Gone : AdapterState::Uncalibrated;
    mode_.resetToCommand();
}

std::chrono::milliseconds Ds2480Bus::answerTimeout(std::size_t bytes) const
{
    // Each byte: ten bits on the serial line plus at most about a
    // millisecond on the 1-Wire bus (twelve slots of a search step); then a
    // margin for a busy host (a loaded machine may not run the reading
    // thread, or the far end of a pseudo-terminal, for a while).
    const int rate = std::max(baud(), 1200);
    const auto perByte = std::chrono::microseconds(10'000'000 / rate + 1'000);
    return options_.answerMargin
           + std::chrono::duration_cast<std::chrono::milliseconds>(perByte * static_cast<long>(bytes));
}

bool Ds2480Bus::send(const std::vector<std::uint8_t>& bytes)
{
    const LineStatus s = line_->write(bytes, answerTimeout(bytes.size()));
    if (s != LineStatus::Ok) {
        fail(s, "the adapter takes no bytes");
        return false;
    }
    return true;
}

bool Ds2480Bus::receive(std::span<std::uint8_t> answer, std::chrono::milliseconds extra)
{
    const LineRead r = line_->readExact(answer, answerTimeout(answer.size()) + extra);
    if (r.status != LineStatus::Ok) {
        fail(r.status, r.status == LineStatus::Gone ? "the adapter vanished"
                                                    : "the adapter did not answer (" + std::to_string(r.bytes) + " of "
                                                          + std::to_string(answer.size()) + " bytes)");
        return false;
    }
    return true;
}

bool Ds2480Bus::checkCalibration()
{
    // A pseudo-terminal's far end never sees a break: E3h takes a peer left
    // in data mode back to command mode and 71h sets it to 9600 baud, sent
    // at the rate the line has now. A real adapter is reset by the break that
    // follows, whatever these bytes did to it.
    const std::vector<std::uint8_t> escape{kCommandMode, ConfigWrite(Param::BaudRate, 0)};
    const std::vector<std::uint8_t> timing{kTimingByte};
    if (!send(escape))
        return false;
    // A pseudo-terminal has no transmitter to drain: the far end reads the
    // line's rate when it takes the bytes, so give it time to take them.
    line_->waitSent(100ms);
    line_->pause(kRateSettle);
    if (LineStatus s = line_->setBaud(kCalibrationBaud); s != LineStatus::Ok) {
        fail(s, "the port does not take 9600 baud");
        return false;
    }
    if (LineStatus s = line_->sendBreak(); s != LineStatus::Ok) {
        fail(s, "no break on the line");
        return false;
    }
    line_->pause(2ms);
    line_->discardInput();
    // The timing byte: calibration only, no 1-Wire activity, no answer.
    if (!send(timing))
        return false;
    line_->waitSent(100ms);
    line_->pause(4ms);
    // Whatever a peer that took the timing byte as a reset answers is no
    // part of the conversation.
    for (int i = 0; i < kStrayReads; ++i) {
        std::uint8_t stray[16];
        const LineRead r = line_->readSome(stray, kStrayWindow);
        if (r.status == LineStatus::Gone) {
            fail(r.status, "the adapter vanished");
            return false;
        }
        if (r.status != LineStatus::Ok)
            break;
    }
    mode_.resetToCommand();
    speed_ = BusSpeed::Standard;

    const std::vector<std::uint8_t> check = CalibrationCheck(options_.timing);
    if (!send(check))
        return false;
    std::vector<std::uint8_t> answers(check.size());
    const LineRead r = line_->readExact(answers, answerTimeout(answers.size()));
    if (r.status == LineStatus::Gone) {
        fail(r.status, "the adapter vanished");
        return false;
    }
    if (r.status != LineStatus::Ok) {
        error_ =
            r.bytes == 0 ? "no DS2480B answered the calibration" : "the adapter answered the calibration only in part";
        state_ = AdapterState::NoAnswer;
        return false;
    }
    if (!CalibrationAnswersOk(options_.timing, check, answers)) {
        std::string got;
        for (std::uint8_t b : answers)
            got += (got.empty() ? "" : " ") + Hex(b);
        error_ = "the answers to the calibration (" + got + ") are not a DS2480B's";
        state_ = AdapterState::NoAnswer;
        return false;
    }
    state_ = AdapterState::Ready;
    error_.clear();
    return true;
}

bool Ds2480Bus::changeBaud(int baud)
{
    const auto code = BaudCode(baud);
    if (!code) {
        error_ = "the adapter has no baud rate " + std::to_string(baud);
        return false;
    }
    std::vector<std::uint8_t> out;
    mode_.toCommand(out);
    const std::uint8_t command = ConfigWrite(Param::BaudRate, *code);
    out.push_back(command);
    if (!send(out))
        return false;
    // The adapter answers at the new rate: that answer is lost (or garbled)
    // at ours, so the rate is read back once both sides switched.
    line_->waitSent(100ms);
    line_->pause(kRateSettle);
    if (LineStatus s = line_->setBaud(baud); s != LineStatus::Ok) {
        fail(s, "the port does not take " + std::to_string(baud) + " baud");
        return false;
    }
    line_->pause(5ms);
    line_->discardInput();
    if (!send({ConfigRead(Param::BaudRate)}))
        return false;
    std::uint8_t answer = 0;
    if (!receive(std::span(&answer, 1)))
        return false;
    // The echo of the change may still have been under way: it comes first.
    if (ConfigWriteAnswerOk(command, answer) && !receive(std::span(&answer, 1)))
        return false;
    const auto read = DecodeConfigRead(answer);
    if (!read || *read != *code) {
        fail(LineStatus::Ok,
             "the adapter did not take " + std::to_string(baud) + " baud (answered " + Hex(answer) + ")");
        return false;
    }
    return true;
}

AdapterState Ds2480Bus::calibrate()
{
    if (!line_) {
        state_ = AdapterState::Closed;
        return state_;
    }
    baudFellBack_ = false;
    // One more try when the first calibration finds no answer (a byte lost
    // while the adapter woke up).
    if (!checkCalibration()) {
        if (state_ == AdapterState::Gone)
            return state_;
        // An adapter that missed the break (a pseudo-terminal's far end) may
        // still run at the faster rate: the escape goes out at that rate.
        if (options_.baud != kCalibrationBaud)
            line_->setBaud(options_.baud);
        if (!checkCalibration())
            return state_;
    }
    if (options_.baud != kCalibrationBaud && !changeBaud(options_.baud)) {
        if (state_ == AdapterState::Gone)
            return state_;
        // Back to 9600: the break resets the adapter's rate too.
        baudFellBack_ = true;
        if (!checkCalibration())
            return state_;
    }
    return state_;
}

bool Ds2480Bus::inStep()
{
    // Between operations nothing may be waiting: a byte that came anyway
    // would be read as the answer to the next command.
    std::uint8_t stray[16];
    const LineRead r = line_->readSome(stray, std::chrono::milliseconds(0));
    if (r.status == LineStatus::Gone) {
        fail(r.status, "the adapter vanished");
        return false;
    }
    if (r.status == LineStatus::Ok && r.bytes > 0) {
        fail(LineStatus::Ok, "the adapter sent bytes nobody asked for");
        return false;
    }
    return true;
}

bool Ds2480Bus::usable()
{
    if (state_ == AdapterState::Ready)
        return inStep();
    // Out of step after an error: calibrate afresh. An adapter that did not
    // answer, or vanished, is tried again only when a session opens.
    if (state_ == AdapterState::Uncalibrated && line_)
        return calibrate() == AdapterState::Ready;
    return false;
}

BusReset Ds2480Bus::reset()
{
    if (!usable()) {
        // A reset starts a conversation: an adapter found out of step just
        // now (bytes nobody asked for) is calibrated afresh before it.
        if (state_ != AdapterState::Uncalibrated || !usable())
            return BusReset::AdapterError;
    }
    std::vector<std::uint8_t> out;
    mode_.toCommand(out);
    out.push_back(ResetCommand(speedBits()));
    std::uint8_t answer = 0;
    if (!send(out) || !receive(std::span(&answer, 1)))
        return BusReset::AdapterError;
    lastReset_ = DecodeReset(answer);
    switch (lastReset_) {
    case ResetAnswer::Short: return BusReset::Short;
    case ResetAnswer::Presence:
    case ResetAnswer::AlarmingPresence: return BusReset::Presence;
    case ResetAnswer::NoPresence: return BusReset::NoPresence;
    case ResetAnswer::Garbled: break;
    }
    fail(LineStatus::Ok, "the adapter's answer to a reset (" + Hex(answer) + ") is no reset answer");
    return BusReset::AdapterError;
}

int Ds2480Bus::touchBit(bool bit)
{
    if (!usable())
        return -1;
    std::vector<std::uint8_t> out;
    mode_.toCommand(out);
    const std::uint8_t command = BitCommand(bit, speedBits());
    out.push_back(command);
    std::uint8_t answer = 0;
    if (!send(out) || !receive(std::span(&answer, 1)))
        return -1;
    const int level = DecodeBit(command, answer);
    if (level < 0)
        fail(LineStatus::Ok, "the adapter's answer to a bit (" + Hex(answer) + ") is no bit answer");
    return level;
}

int Ds2480Bus::touchByte(std::uint8_t byte)
{
    std::uint8_t data = byte;
    const int moved = block(std::span(&data, 1));
    if (moved < 0)
        return moved;
    return moved == 1 ? data : -1;
}

int Ds2480Bus::block(std::span<std::uint8_t> data)
{
    if (!usable())
        return -1;
    return exchange(data);
}

int Ds2480Bus::exchange(std::span<std::uint8_t> data)
{
    if (data.empty())
        return 0;
    // The adapter buffers one byte while it works on the one before. At
    // 9600 baud a byte takes longer on the serial line than on the 1-Wire
    // bus, so bytes may stream; faster, at most two are under way at once.
    const std::size_t window = baud() <= kCalibrationBaud ? 64 : 2;
    std::size_t sent = 0, got = 0;
    while (got < data.size()) {
        const std::size_t upto = std::min(data.size(), got + window);
        if (sent < upto) {
            std::vector<std::uint8_t> out;
            mode_.toData(out);
            AppendData(out, data.subspan(sent, upto - sent));
            if (!send(out))
                return -1;
            sent = upto;
        }
        // Answers land in place: the bytes they answer are already sent.
        const LineRead r = line_->readSome(data.subspan(got, sent - got), answerTimeout(sent - got));
        got += r.bytes;
        if (r.status == LineStatus::Gone) {
            fail(r.status, "the adapter vanished");
            return -1;
        }
        if (r.status != LineStatus::Ok) {
            // Bytes were lost on the way: the block is short, and the adapter
            // is out of step until calibrated again.
            fail(r.status,
                 "the adapter answered " + std::to_string(got) + " of " + std::to_string(data.size()) + " bytes");
            return static_cast<int>(got);
        }
    }
    return static_cast<int>(got);
}

bool Ds2480Bus::strongPullUp(std::chrono::microseconds duration)
{
    if (!usable())
        return false;
    const std::uint8_t code = PullUpCode(duration);
    std::vector<std::uint8_t> out;
    mode_.toCommand(out);
    const std::uint8_t config = ConfigWrite(Param::StrongPullUp, code);
    out.push_back(config);
    out.push_back(PulseCommand());
    if (!send(out))
        return false;
    std::uint8_t answers[2] = {};
    if (code == kPullUpInfinite) {
        // The host ends the pulse: F1h, then the pulse's answer comes.
        if (!receive(std::span(answers, 1)))
            return false;
        line_->pause(duration);
        if (!send({kStopPulse}) || !receive(std::span(answers + 1, 1)))
            return false;
    } else {
        const auto pulse = std::chrono::duration_cast<std::chrono::milliseconds>(PullUpDuration(code)) + 1ms;
        if (!receive(answers, pulse))
            return false;
    }
    if (!ConfigWriteAnswerOk(config, answers[0]) || !PulseAnswerOk(answers[1])) {
        fail(LineStatus::Ok,
             "the adapter's answers to a strong pull-up (" + Hex(answers[0]) + " " + Hex(answers[1]) + ") do not fit");
        return false;
    }
    return true;
}

bool Ds2480Bus::setSpeed(BusSpeed speed)
{
    if (speed == speed_)
        return true;
    if (!usable())
        return false;
    // The speed bits of a search accelerator command (switching it off, no
    // answer) set the speed of the data mode's slots; resets and single bits
    // carry the speed in every command.
    const BusSpeed old = speed_;
    speed_ = speed;
    std::vector<std::uint8_t> out;
    mode_.toCommand(out);
    out.push_back(SearchAcceleratorCommand(false, speedBits()));
    if (!send(out)) {
        speed_ = old;
        return false;
    }
    return true;
}

SearchPass Ds2480Bus::searchPass(const std::array<std::uint8_t, 8>& directions)
{
    SearchPass pass;
    pass.outcome = SearchPass::Outcome::AdapterError;
    if (!usable())
        return pass;
    std::vector<std::uint8_t> on;
    mode_.toCommand(on);
    on.push_back(SearchAcceleratorCommand(true, speedBits()));
    if (!send(on))
        return pass;
    std::array<std::uint8_t, 16> answer = EncodeSearch(directions);
    const int moved = exchange(answer);
    if (moved != static_cast<int>(answer.size())) // exchange() said why
        return pass;
    std::vector<std::uint8_t> off;
    mode_.toCommand(off);
    off.push_back(SearchAcceleratorCommand(false, speedBits()));
    if (!send(off))
        return pass;
    const SearchPassBits bits = DecodeSearch(answer);
    pass.outcome = SearchPass::Outcome::Done;
    pass.rom = bits.rom;
    pass.discrepancies = bits.discrepancies;
    pass.failed = bits.failed;
    return pass;
}

} // namespace ondrel
