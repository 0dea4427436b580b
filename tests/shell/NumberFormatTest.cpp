#include "shell/NumberFormat.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ondrel;

namespace {

struct PatternCase {
    const char* pattern;
    double x;
    const char* expected;
};

struct ValueCase {
    double x;
    const char* expected;
};

void ExpectFormats(const std::vector<PatternCase>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.pattern, c.x), c.expected) << c.pattern << " " << c.x;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(FormatFloat, PicturePatterns)
{
    const std::vector<PatternCase> cases = {
        {"0", 0, "0"},
        {"0", 7, "7"},
        {"0.0", 0, "0.0"},
        {"0.0", 20.2, "20.2"},
        {"0.0", -12.5, "-12.5"},
        {"0.00", 3, "3.00"},
        {"0.000", 0.5, "0.500"},
        {"0.0", 0.04, "0.0"},
        {"00.0", 5.25, "05.3"},
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1.234, "1.23"},
        {"0.0#", 1, "1.0"},
        {"#,##0", 0, "0"},
        {"#,##0", 999, "999"},
        {"#,##0", 1000, "1,000"},
        {"#,##0", 2048, "2,048"},
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0", -1234567, "-1,234,567"},
        {"#,##0.0", 1234.56, "1,234.6"},
        {"#,##0.0", 0.25, "0.3"},
        // Text around the number is kept, quoted or not.
        {"0.0'℃'", 20.2, "20.2℃"},
        {"0.0 日間", 14.2222, "14.2 日間"},
        {"\"[\"0\"]\"", 5, "[5]"},
        // The empty pattern is the general format.
        {"", 20.25, "20.25"},
    };
    ExpectFormats(cases);
}

// Halves go away from zero on the decimal value a user reads, not on the
// binary value: 0.15 is stored as 0.1499999999999999944… yet must show as 0.2,
// like every other place that shows 0.15.
TEST(FormatFloat, RoundsDecimalHalvesAwayFromZero)
{
    const std::vector<PatternCase> cases = {
        {"0", 0.5, "1"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 1.49, "1"},
        {"0.0", 20.25, "20.3"},
        {"0.0", -20.25, "-20.3"},
        {"0.0", 0.15, "0.2"},
        {"0.0", 0.05, "0.1"},
        {"0.00", 2.675, "2.68"},
        {"0.00", 1.005, "1.01"},
        {"0.0", 9.95, "10.0"},
        {"0.0", 99.96, "100.0"},
        {"#,##0", 999.5, "1,000"},
        {"#,##0", -999999.5, "-1,000,000"},
        // Only 15 significant digits take part.
        {"0.0", 2.0000000000000004, "2.0"},
        {"0", 0.49999999999999994, "1"},
        {"0.0", 20.249999999999996, "20.3"},
        {"0", 0.4999999999999, "0"},
    };
    ExpectFormats(cases);
}

// A value that rounds to zero is printed without a sign: "-0.0" would be read
// as a temperature below zero, and FormatSigned would then give "-0.0" rather
// than "+0.0".
TEST(FormatFloat, ZeroAfterRoundingHasNoMinus)
{
    const std::vector<PatternCase> cases = {
        {"0", -0.0, "0"},       {"0.0", -0.0, "0.0"},        {"0", -0.4, "0"},
        {"0.0", -0.04, "0.0"},  {"0.00", -0.004999, "0.00"}, {"#,##0", -0.3, "0"},
        {"0.0", -0.05, "-0.1"},
    };
    ExpectFormats(cases);
}

TEST(FormatFloat, HugeAndNonFiniteValues)
{
    EXPECT_EQ(FormatFloat("#,##0", 123456789012345678.0), "123,456,789,012,346,000");
    EXPECT_EQ(FormatFloat("0", 1e20), "1E20");
    EXPECT_EQ(FormatFloat("0.0", -1e18), "-1E18");
    EXPECT_EQ(FormatFloat("0.0", std::nan("")), "NAN");
    EXPECT_EQ(FormatFloat("0.0", kInf), "INF");
    EXPECT_EQ(FormatFloat("0.0", -kInf), "-INF");
}

// FormatFloat's shortcut for values on the picture's decimal grid gives what
// the 15-digit decimal value gives: grid points, their neighbours a few ulps
// and a few thousandths of a step away, halves, and the edges of the range
// the shortcut takes.
TEST(FormatFloat, ShortcutMatchesTheDecimalRule)
{
    const char* patterns[] = {"0",       "0.0",  "0.00", "0.000", "0.0000", "0.00000", "#,##0",
                              "#,##0.0", "0.0#", "00.0", "#.0",   "#",      "0.0'℃'",  "#,##0.00"};
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<long long> steps(-2'000'000'000'000LL, 2'000'000'000'000LL);
    std::uniform_int_distribution<int> small(-3000, 3000);
    std::vector<double> values = {0.0,   -0.0, 0.05,       -0.05,        0.15,        2.675,
                                  1.005, 9.95, 99.96,      999999999.0,  999999999.9, -999999999.9,
                                  1e9,   -1e9, 1e9 - 0.05, 123456789.25, 0.00049,     -0.00049};
    for (int i = 0; i < 6000; ++i) {
        const double scale = std::pow(10.0, i % 6);
        const long long k = i % 3 == 0 ? small(rng) : steps(rng) % (i % 2 ? 100000 : 10'000'000'000'000LL);
        const double grid = static_cast<double>(k) / scale;
        values.push_back(grid);
        values.push_back(std::nextafter(grid, 1e300));
        values.push_back(std::nextafter(grid, -1e300));
        values.push_back(grid + (small(rng) * 1e-6) / scale);
        values.push_back((static_cast<double>(k) + 0.5) / scale);
        // Any magnitude, with the fraction digits it happens to have, and
        // its neighbours on the grids of 0 to 5 decimals.
        const double any = std::ldexp(1.0 + (steps(rng) % 1000000) / 1e6, i % 70 - 25);
        values.push_back(any);
        const double grid5 = std::round(any * std::pow(10.0, i % 6)) / std::pow(10.0, i % 6);
        values.push_back(grid5);
        values.push_back(std::nextafter(grid5, 0.0));
    }
    for (const double x : values)
        for (const char* pattern : patterns)
            ASSERT_EQ(FormatFloat(pattern, x), FormatFloatByDecimal(pattern, x))
                << pattern << " " << std::setprecision(17) << x;
}

TEST(FormatN, ThousandsAndDecimals)
{
    EXPECT_EQ(FormatN(0, 2048), "2,048");
    EXPECT_EQ(FormatN(0, 0), "0");
    EXPECT_EQ(FormatN(0, 700000), "700,000");
    EXPECT_EQ(FormatN(0, 999999.5), "1,000,000");
    EXPECT_EQ(FormatN(0, -0.4), "0");
    EXPECT_EQ(FormatN(1, 1234.45), "1,234.5");
    EXPECT_EQ(FormatN(1, 12), "12.0");
}

TEST(FormatFixed, DecimalsWithoutGrouping)
{
    EXPECT_EQ(FormatFixed(1, 10 * 2048 / 1440.0), "14.2");
    EXPECT_EQ(FormatFixed(1, 255 * 2048 / 1440.0), "362.7");
    EXPECT_EQ(FormatFixed(1, 12345.67), "12345.7");
    EXPECT_EQ(FormatFixed(1, -0.04), "0.0");
    EXPECT_EQ(FormatFixed(0, 2.5), "3");
    EXPECT_EQ(FormatFixed(2, 0.001), "0.00");
}

TEST(FormatIntWidth, RightAlignsWithoutCutting)
{
    EXPECT_EQ(FormatIntWidth(5, 3), "  5");
    EXPECT_EQ(FormatIntWidth(80, 3), " 80");
    EXPECT_EQ(FormatIntWidth(-5, 3), " -5");
    EXPECT_EQ(FormatIntWidth(-40, 3), "-40");
    EXPECT_EQ(FormatIntWidth(1234, 3), "1234");
    EXPECT_EQ(FormatIntWidth(0, 0), "0");
}

TEST(FloatToStr, GeneralFormat)
{
    const std::vector<ValueCase> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {20.25, "20.25"},
        {-40, "-40"},
        {30.5, "30.5"},
        {176, "176"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {0.0001, "0.0001"},
        {-0.00012, "-0.00012"},
        {1e-5, "1E-5"},
        {-1.5e-7, "-1.5E-7"},
        {1e14, "100000000000000"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {999999999999999.9, "1E15"},
        {1e20, "1E20"},
        {123456789012345678.0, "1.23456789012346E17"},
        {0.9999999999999999, "1"},
        {1.7976931348623157e308, "1.79769313486232E308"},
        {5e-324, "4.94065645841247E-324"},
        {std::nan(""), "NAN"},
        {kInf, "INF"},
        {-kInf, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.x), c.expected) << c.expected;
}

// The text of a value read back gives the value again whenever it has at most
// 15 significant digits, which is what the files that store these texts need.
TEST(FloatToStr, ReadsBackToTheSameDouble)
{
    for (const double x : {20.2, -40.5, 86.36, 0.1, 1234.5678, 1e-4, 3.14159265358979, 2.5e-9}) {
        const std::string text = FloatToStr(x);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, x) << text;
    }
}
