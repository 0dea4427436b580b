#include "logger/sim/Ds2480bEmulator.h"

namespace ondrel {

namespace {

constexpr std::uint8_t kDataMode = 0xE1;    // command mode: switch to data mode
constexpr std::uint8_t kCommandMode = 0xE3; // data mode: switch to command mode (twice: an E3h data byte)
constexpr std::uint8_t kStopPulse = 0xF1;   // command mode: terminate a pulse
constexpr unsigned kRates[4] = {9600, 19200, 57600, 115200};
// SPUD value codes in microseconds; code 6 "must not be used", code 7 lasts
// until terminated (0 here).
constexpr std::int64_t kPullUpMicros[8] = {16'400, 65'500, 131'000, 262'000, 524'000, 1'048'000, 0, 0};
constexpr unsigned kResetBaud = 4800;

} // namespace

Ds2480bEmulator::Ds2480bEmulator(OneWireBus& bus) : bus_(bus)
{
    masterReset();
}

void Ds2480bEmulator::masterReset()
{
    mode_ = Mode::Command;
    calibrating_ = true;
    pendingE3_ = false;
    searchOn_ = false;
    pullUpArmed_ = false;
    speed_ = WireSpeed::Standard;
    // Interpretation: the power-on value codes are 000 for every parameter
    // but PPD (512 µs) and SPUD (524 ms), code 100; LOAD is taken as 100
    // (3.0 mA) too. A host that cares writes them after calibration.
    config_ = {0, 0, 4, 4, 0, 0, 4, 0};
    bus_.setSpeed(BusSpeed::Standard);
}

unsigned Ds2480bEmulator::baud() const
{
    return kRates[config_[kRbr] & 3];
}

bool Ds2480bEmulator::hostHears(const Line& line) const
{
    return line.baud == baud() && !invertedPolarity();
}

std::chrono::microseconds Ds2480bEmulator::pullUpDuration() const
{
    return std::chrono::microseconds(kPullUpMicros[config_[kSpud]]);
}

std::vector<std::uint8_t> Ds2480bEmulator::receive(std::span<const std::uint8_t> bytes, const Line& line)
{
    std::vector<std::uint8_t> out;
    line_ = line;
    for (const std::uint8_t b : bytes) {
        // The datasheet's software master reset: start polarity where the
        // stop bit belongs, made by a NUL at 4800 bit/s or by a character
        // with space parity. Interpretation: space parity resets at any rate.
        if ((line.baud == kResetBaud && b == 0x00) || line.spaceParity) {
            masterReset();
            continue;
        }
        // Interpretation: a byte at another bit rate, or any byte while the
        // chip listens with inverted polarity (RBR codes 1xx, which a host
        // UART cannot produce), arrives as framing errors and is dropped
        // without an answer. Only a master reset recovers from a rate the
        // host cannot reach.
        if (line.baud != baud() || invertedPolarity())
            continue;
        if (calibrating_) {
            // The first byte after a master reset times the host's bits (the
            // datasheet asks for a reset command, C1h, at 9600 bit/s).
            // Interpretation: it only calibrates: no 1-Wire reset and no
            // answer, whatever its value; hosts flush after it.
            calibrating_ = false;
            continue;
        }
        if (mode_ == Mode::Data)
            dataByte(b, out);
        else
            commandByte(b, out);
    }
    return out;
}

void Ds2480bEmulator::sendAnswer(std::vector<std::uint8_t>& out, std::uint8_t answer) const
{
    // Sent at the chip's rate of this moment: lost on a host line of
    // another rate.
    if (hostHears(line_))
        out.push_back(answer);
}

void Ds2480bEmulator::dataByte(std::uint8_t b, std::vector<std::uint8_t>& out)
{
    if (pendingE3_) {
        pendingE3_ = false;
        if (b != kCommandMode) {
            // A single E3h switched to command mode: this byte is a command.
            mode_ = Mode::Command;
            commandByte(b, out);
            return;
        }
        // E3h twice: one E3h data byte on the wire.
    } else if (b == kCommandMode) {
        pendingE3_ = true;
        return;
    }
    if (searchOn_) {
        sendAnswer(out, searchByte(b));
    } else {
        const int got = bus_.touchByte(b);
        sendAnswer(out, static_cast<std::uint8_t>(got < 0 ? 0xFF : got));
    }
    // Armed strong pull-up: after every byte in data mode.
    if (pullUpArmed_)
        pullUp();
}

// Four ROM bits per byte of the search accelerator: host bit 2n+1 is the
// direction to take where devices disagree (bit 2n is not used); answer bit
// 2n is the discrepancy flag and bit 2n+1 the direction taken. Each ROM bit
// is a triplet on the wire: two read slots (bit, complement), one write.
std::uint8_t Ds2480bEmulator::searchByte(std::uint8_t b)
{
    std::uint8_t answer = 0;
    for (int n = 0; n < 4; ++n) {
        const bool wanted = (b >> (2 * n + 1)) & 1;
        const int id = bus_.touchBit(true);
        const int complement = bus_.touchBit(true);
        bool discrepancy = false;
        bool taken = false;
        if (id == 0 && complement == 0) { // devices with both values
            discrepancy = true;
            taken = wanted;
        } else if (id != complement) {
            taken = id == 1;
        } else {
            // Interpretation: both slots read 1 (nobody answering) is flagged
            // as a discrepancy and the chip writes a 1; the host sees a ROM
            // of all ones with every flag set.
            discrepancy = true;
            taken = true;
        }
        bus_.touchBit(taken);
        answer |= static_cast<std::uint8_t>((discrepancy ? 1 : 0) << (2 * n));
        answer |= static_cast<std::uint8_t>((taken ? 1 : 0) << (2 * n + 1));
    }
    return answer;
}

void Ds2480bEmulator::commandByte(std::uint8_t b, std::vector<std::uint8_t>& out)
{
    if (b & 0x80)
        communication(b, out);
    else
        configuration(b, out);
}

void Ds2480bEmulator::applySpeed(int ss)
{
    // Speed codes: 00 standard, 01 flexible (standard timing with a
    // controlled slew rate), 10 overdrive. Interpretation: 11, which the
    // pulse commands carry, leaves the speed as it is.
    switch (ss) {
    case 0: speed_ = WireSpeed::Standard; break;
    case 1: speed_ = WireSpeed::Flexible; break;
    case 2: speed_ = WireSpeed::Overdrive; break;
    default: return;
    }
    bus_.setSpeed(speed_ == WireSpeed::Overdrive ? BusSpeed::Overdrive : BusSpeed::Standard);
}

void Ds2480bEmulator::pullUp()
{
    // The chip holds the pull-up for the SPUD time (or until F1h, for code
    // 111); the simulated bus books the wire time at once, so the answer is
    // not delayed in real time.
    bus_.strongPullUp(pullUpDuration());
}

void Ds2480bEmulator::communication(std::uint8_t b, std::vector<std::uint8_t>& out)
{
    // Mode switch and pulse stop are codes of their own.
    if (b == kDataMode) {
        mode_ = Mode::Data;
        return;
    }
    if (b == kStopPulse || b == kCommandMode) {
        // F1h ends a running pulse; pulses here end before the next byte
        // arrives, so there is nothing to end. E3h in command mode keeps
        // command mode. Neither has an answer.
        return;
    }
    // Interpretation: bit 0 of every command is 1; a byte with bit 0 clear
    // is no command of the datasheet and is ignored without an answer.
    if (!(b & 0x01))
        return;
    const int function = (b >> 5) & 3;
    const int ss = (b >> 2) & 3;
    const bool bit4 = (b >> 4) & 1;
    const bool bit1 = (b >> 1) & 1;
    switch (function) {
    case 0: { // single bit: 100V SSP1, answer 100V SS and the bit read twice
        applySpeed(ss);
        const int got = bus_.touchBit(bit4);
        // Interpretation: with P the pull-up follows the slot and the one
        // answer byte is all the host gets.
        if (bit1)
            pullUp();
        sendAnswer(out, static_cast<std::uint8_t>((b & 0xFC) | (got > 0 ? 0x03 : 0x00)));
        return;
    }
    case 1: // search accelerator on (H = bit 4) or off; no answer
        applySpeed(ss);
        searchOn_ = bit4;
        return;
    case 2: { // 1-Wire reset: answer 110 RRR rr (RRR the chip revision)
        applySpeed(ss);
        std::uint8_t rr = kResetNoPresence;
        switch (bus_.reset()) {
        case BusReset::Presence: rr = kResetPresence; break;
        case BusReset::Short: rr = kResetShort; break;
        // Interpretation: an alarming presence (10) needs a device that
        // signals an interrupt during the reset; the bus only says
        // presence or not, so 10 is never answered.
        case BusReset::NoPresence:
        case BusReset::AdapterError: rr = kResetNoPresence; break;
        }
        sendAnswer(out, static_cast<std::uint8_t>(0xC0 | (kChipRevision << 2) | rr));
        return;
    }
    case 3: // pulse: 111T 11Q1 (T 12 V programming pulse, Q arm the pull-up after every byte)
        if (ss != 3) {
            // Interpretation: pulse-function codes without speed bits 11
            // other than E1h, E3h and F1h are undefined and ignored.
            return;
        }
        pullUpArmed_ = bit1;
        // Interpretation: the adapter has no 12 V programming supply (no
        // device on this bus needs one); a programming pulse takes its time
        // without touching the line. A 5 V pulse is the strong pull-up.
        if (!bit4)
            pullUp();
        // Interpretation: the answer echoes bits 7-2 with bits 1-0 as 0.
        sendAnswer(out, static_cast<std::uint8_t>(b & 0xFC));
        return;
    }
}

void Ds2480bEmulator::configuration(std::uint8_t b, std::vector<std::uint8_t>& out)
{
    if (!(b & 0x01))
        return; // bit 0 of a configuration command is 1 (see communication())
    const int code = (b >> 4) & 7;
    const int value = (b >> 1) & 7;
    if (code == 0) {
        // Read: 0000 ppp1 answers 0000 vvv0. Interpretation: reading
        // parameter 000 (no parameter) answers value 000.
        sendAnswer(out, static_cast<std::uint8_t>(value == 0 ? 0 : config_[static_cast<std::size_t>(value)] << 1));
        return;
    }
    // Write: 0ppp vvv1 answers the same byte with bit 0 cleared.
    // Interpretation: an RBR write takes effect before the answer is sent, so
    // the answer goes out at the new rate (a host that has not switched yet
    // loses it; it reads the parameter back at the new rate to be sure).
    config_[static_cast<std::size_t>(code)] = value;
    sendAnswer(out, static_cast<std::uint8_t>(b & 0xFE));
}

} // namespace ondrel
