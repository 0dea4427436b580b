// The simulated logger's state file: whatever parses must give a logger the
// simulator can run and a file that reads back to the same state.
#include "FuzzTarget.h"

#include "logger/sim/Ds1921Device.h"
#include "logger/sim/SimStateFile.h"

#include <string_view>

ONDREL_FUZZ_TARGET(SimStateFile)
{
    using namespace ondrel;
    SimState state;
    if (const IoResult parsed = ParseSimState(std::string_view(reinterpret_cast<const char*>(data), size), state);
        !parsed.ok) {
        FUZZ_CHECK(!parsed.reason.empty());
        return 0;
    }
    const auto device = MakeDevice(state);
    FUZZ_CHECK(device);
    const std::string text = SerializeSimState(state);
    SimState again;
    FUZZ_CHECK(ParseSimState(text, again).ok);
    FUZZ_CHECK(SerializeSimState(again) == text);
    return 0;
}
