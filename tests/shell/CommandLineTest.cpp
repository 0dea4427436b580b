/*
 * Checks ParseArguments against one fixed option table, and ParseWholeNumber against bounds. Each
 * parse yields a ParseOutcome that holds either the parsed args (positionals, Value, Values, Has)
 * or a problem text, plus the count of arguments consumed when parsing stops early; the tests pin
 * the exact wording of every rejection.
 */
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

namespace ondrel {
namespace {

// Each spec gives the option, the name of its value (empty for a bare switch) and, for --tag, a
// third flag that lets it repeat, as the Values check shows.
constexpr OptionSpec kSpecs[] = {{"--unit", "0|1"}, {"--stop", ""}, {"-o", "FILE"}, {"--tag", "T", true}};

// Limits default to at most two positionals, which the third-argument case in ProblemsAreNamed
// relies on.
ParseOutcome Parse(std::vector<std::string> args, ParseLimits limits = {.maxPositional = 2})
{
    return ParseArguments(args, kSpecs, limits);
}

TEST(CommandLineTest, ValuesSwitchesAndPositionals)
{
    const ParseOutcome out = Parse({"a.thm", "--unit", "1", "--stop", "-o", "-", "--tag=x", "--tag", "y", "b"});
    ASSERT_TRUE(out.args) << out.problem;
    EXPECT_EQ(out.args->positional, (std::vector<std::string>{"a.thm", "b"}));
    EXPECT_EQ(out.args->Value("--unit"), "1");
    EXPECT_TRUE(out.args->Has("--stop"));
    EXPECT_EQ(out.args->Value("-o"), "-"); // a lone "-" is a value, not an option
    EXPECT_EQ(out.args->Values("--tag"), (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(out.args->Value("--missing"));
}

TEST(CommandLineTest, DoubleDashEndsOptions)
{
    const ParseOutcome out = Parse({"--", "--unit", "-x"});
    ASSERT_TRUE(out.args) << out.problem;
    EXPECT_EQ(out.args->positional, (std::vector<std::string>{"--unit", "-x"}));
}

TEST(CommandLineTest, ProblemsAreNamed)
{
    const struct {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--unit"}, "--unit needs 0|1"},
        {{"--unit", "0", "--unit", "1"}, "--unit given twice"},
        {{"--stop=1"}, "--stop takes no value"},
        {{"a", "b", "c"}, "unexpected argument c"},
    };
    for (const auto& c : cases) {
        const ParseOutcome out = Parse(c.args);
        EXPECT_FALSE(out.args);
        EXPECT_EQ(out.problem, c.problem);
    }
    EXPECT_EQ(Parse({}, {.minPositional = 1, .maxPositional = 1}).problem, "missing arguments");
}

TEST(CommandLineTest, StopsAtTheFirstPositionalWhenAsked)
{
    const std::vector<std::string> args{"--unit", "0", "view", "--stop"};
    const ParseOutcome out = ParseArguments(args, kSpecs, {.maxPositional = 9, .stopAtPositional = true});
    ASSERT_TRUE(out.args);
    // Parsing halts at view, the first positional, so only --unit and its value are consumed and
    // the later --stop is never read.
    EXPECT_EQ(out.consumed, 2u);
    EXPECT_FALSE(out.args->Has("--stop"));
}

TEST(CommandLineTest, WholeNumbers)
{
    EXPECT_EQ(ParseWholeNumber("255", 1, 255), 255);
    EXPECT_EQ(ParseWholeNumber("-5", -10, 10), -5);
    // All are rejected: the empty text, 256 and 0 outside 1..255, a plus sign, trailing space, hex
    // and a fraction.
    for (const char* bad : {"", "256", "0", "+3", "3 ", "0x10", "1.5"})
        EXPECT_FALSE(ParseWholeNumber(bad, 1, 255)) << bad;
}

} // namespace
} // namespace ondrel
