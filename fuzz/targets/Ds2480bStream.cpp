// What a host may send down the serial line to the emulated DS2480B, with
// a simulated logger on its 1-Wire side. Input: byte 0 picks the logger
// (bit 0: fresh or with a mission), byte 1 marks which 16-byte chunks come
// at a wrong bit rate (bit n: chunk n, at 4800 bit/s for even n, 19200 for
// odd: a master reset or framing errors); the rest is the host's stream.
#include "FuzzTarget.h"

#include "logger/sim/Ds2480bEmulator.h"
#include "logger/sim/SimStateFile.h"

#include <algorithm>

namespace {

constexpr std::int64_t kNow = 1714550400; // time stands still: nothing is sampled

ondrel::SimState LoggerState(bool mission)
{
    using namespace ondrel;
    SimState state = NewSimState(Ds1921Model::G, 0x2468ACE, kNow);
    if (mission) { // running, once a minute: the registers refuse writes
        state.memory[Ds1921Device::kSampleRate] = 1;
        state.memory[Ds1921Device::kStatus] = Ds1921Device::kMip;
    }
    return state;
}

// Where a memory function may change the logger: general memory and the
// registers (copy), alarm stamps and histogram (clear memory).
bool Writable(std::size_t a)
{
    return a < 0x280 || (a >= 0x800 && a < 0x880);
}

} // namespace

ONDREL_FUZZ_TARGET(Ds2480bStream)
{
    using namespace ondrel;
    if (size < 2)
        return 0;
    static const SimState kStates[2] = {LoggerState(false), LoggerState(true)};
    const SimState& state = kStates[data[0] & 1];
    const std::uint8_t wrongRate = data[1];
    data += 2;
    size -= 2;

    SimulatedBus bus([] { return kNow; });
    const auto logger = MakeDevice(state);
    bus.attach(logger);
    const Ds1921Device::Memory before = logger->memory();
    Ds2480bEmulator chip(bus);

    for (std::size_t at = 0, chunk = 0; at < size; at += 16, ++chunk) {
        const std::size_t n = std::min<std::size_t>(16, size - at);
        Ds2480bEmulator::Line line{chip.baud()};
        if (chunk < 8 && (wrongRate >> chunk) & 1)
            line.baud = chunk % 2 == 0 ? 4800 : 19200;
        const auto answers = chip.receive(std::span<const std::uint8_t>(data + at, n), line);
        // One answer byte at most for each byte sent.
        FUZZ_CHECK(answers.size() <= n);
        FUZZ_CHECK(chip.baud() == 9600 || chip.baud() == 19200 || chip.baud() == 57600 || chip.baud() == 115200);
    }

    const Ds1921Device::Memory& after = logger->memory();
    if (logger->changeCount() == 0)
        FUZZ_CHECK(after == before);
    for (std::size_t a = 0; a < after.size(); ++a)
        if (!Writable(a))
            FUZZ_CHECK(after[a] == before[a]);
    return 0;
}
