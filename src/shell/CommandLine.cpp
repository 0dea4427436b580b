#include "shell/CommandLine.h"

#include <algorithm>
#include <charconv>

namespace ondrel {

bool ParsedArgs::Has(std::string_view name) const
{
    return std::any_of(options_.begin(), options_.end(), [&](const auto& o) { return o.first == name; });
}

std::optional<std::string> ParsedArgs::Value(std::string_view name) const
{
    for (auto it = options_.rbegin(); it != options_.rend(); ++it)
        if (it->first == name)
            return it->second;
    return std::nullopt;
}

std::vector<std::string> ParsedArgs::Values(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto& [n, v] : options_)
        if (n == name)
            values.push_back(v);
    return values;
}

void ParsedArgs::Add(std::string_view name, std::string value)
{
    options_.emplace_back(std::string(name), std::move(value));
}

ParseOutcome ParseArguments(std::span<const std::string> args, std::span<const OptionSpec> specs, ParseLimits limits)
{
    ParseOutcome out;
    ParsedArgs parsed;
    bool optionsEnded = false;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool isOption = !optionsEnded && a.size() > 1 && a[0] == '-';
        if (!isOption) {
            if (limits.stopAtPositional)
                break;
            parsed.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t eq = a.starts_with("--") ? a.find('=') : std::string::npos;
        const std::string_view name = std::string_view(a).substr(0, eq);
        const auto spec = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.name == name; });
        if (spec == specs.end()) {
            out.problem = "unknown option " + std::string(name);
            return out;
        }
        if (!spec->repeatable && parsed.Has(name)) {
            out.problem = std::string(name) + " given twice";
            return out;
        }
        if (spec->valueName.empty()) {
            if (eq != std::string::npos) {
                out.problem = std::string(name) + " takes no value";
                return out;
            }
            parsed.Add(name, "");
        } else if (eq != std::string::npos) {
            parsed.Add(name, a.substr(eq + 1));
        } else if (i + 1 < args.size()) {
            parsed.Add(name, args[++i]);
        } else {
            out.problem = std::string(name) + " needs " + std::string(spec->valueName);
            return out;
        }
    }
    if (parsed.positional.size() < limits.minPositional) {
        out.problem = "missing arguments";
        return out;
    }
    if (parsed.positional.size() > limits.maxPositional) {
        out.problem = "unexpected argument " + parsed.positional[limits.maxPositional];
        return out;
    }
    out.consumed = i;
    out.args = std::move(parsed);
    return out;
}

std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t lo, std::int64_t hi)
{
    std::int64_t v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        return std::nullopt;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (text.empty() || ec != std::errc() || end != last || v < lo || v > hi)
        return std::nullopt;
    return v;
}

} // namespace ondrel
