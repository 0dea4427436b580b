#pragma once
// One parser for command-line options, shared by every ondrel-cli command:
// a command declares its options as a table and gets back its positional
// arguments and the option values, or one line saying what is wrong.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrel {

struct OptionSpec {
    std::string_view name;      // "--unit", "-o"
    std::string_view valueName; // empty: a switch that takes no value
    bool repeatable = false;    // may be given more than once
};

class ParsedArgs {
public:
    std::vector<std::string> positional;

    bool Has(std::string_view name) const;
    // The value of an option (the last one of a repeatable option).
    std::optional<std::string> Value(std::string_view name) const;
    std::vector<std::string> Values(std::string_view name) const;

    void Add(std::string_view name, std::string value);

private:
    std::vector<std::pair<std::string, std::string>> options_; // in the order given
};

struct ParseLimits {
    std::size_t minPositional = 0;
    std::size_t maxPositional = 0;
    // Stop at the first positional argument and leave the rest unread (for
    // options that come before a command name); `consumed` tells how far.
    bool stopAtPositional = false;
};

struct ParseOutcome {
    std::optional<ParsedArgs> args; // empty when the arguments are wrong
    std::string problem;            // one line, e.g. "--unit needs a value"
    std::size_t consumed = 0;       // arguments read
};

// "--name value" and "--name=value" both give a value; "--" ends the options;
// a lone "-" is a positional argument (standard input or output).
ParseOutcome ParseArguments(std::span<const std::string> args, std::span<const OptionSpec> specs, ParseLimits limits);

// A whole decimal number in lo..hi, nothing else around it.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t lo, std::int64_t hi);

} // namespace ondrel
