// ondrel-cli's option parser: the input is the argument list, NUL-separated;
// its first byte picks the limits.
#include "FuzzTarget.h"

#include "shell/CommandLine.h"

#include <vector>

ONDREL_FUZZ_TARGET(CommandLine)
{
    using namespace ondrel;
    if (size == 0)
        return 0;
    static constexpr OptionSpec kSpecs[] = {
        {"--port", "PORT"}, {"-o", "OUT"}, {"--width", "N"}, {"--unit", "UNIT", true}, {"--force", ""}, {"-h", ""},
    };
    ParseLimits limits;
    limits.minPositional = data[0] & 3;
    limits.maxPositional = (data[0] >> 2) & 7;
    limits.stopAtPositional = data[0] & 0x80;
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(current);

    const ParseOutcome outcome = ParseArguments(args, kSpecs, limits);
    FUZZ_CHECK(outcome.consumed <= args.size());
    if (outcome.args) {
        FUZZ_CHECK(outcome.problem.empty());
        if (!limits.stopAtPositional) {
            FUZZ_CHECK(outcome.args->positional.size() >= limits.minPositional);
            FUZZ_CHECK(outcome.args->positional.size() <= limits.maxPositional);
        }
        if (const auto width = outcome.args->Value("--width")) {
            if (const auto v = ParseWholeNumber(*width, 1, 20000))
                FUZZ_CHECK(*v >= 1 && *v <= 20000);
        }
    } else {
        FUZZ_CHECK(!outcome.problem.empty());
    }
    return 0;
}
