/*
 * Pins down the shared text, rounding, elapsed-time, spreadsheet and path helpers with
 * table-driven cases. The fixed-width helpers keep the rightmost characters when a number is too
 * wide. The rounding helpers differ in how they break ties and how they absorb floating-point
 * error. ExpandLongPath is checked against real files and a directory symlink in a temporary
 * directory, so every spelling of one file must resolve to the same canonical text.
 */
#include "shell/DateTime.h"
#include "shell/OndrelCommon.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace ondrel;
namespace fs = std::filesystem;

TEST(FixedWidthText, IntToStrRight)
{
    struct Case {
        long long n;
        int w;
        const char* expected;
    };
    // A number too wide for w keeps its last w characters and loses its sign: -12345 in width 4
    // gives 2345.
    const std::vector<Case> cases = {
        {12345, 4, "2345"},  {5, 4, "   5"}, {-5, 4, "  -5"}, {1234, 4, "1234"},
        {-12345, 4, "2345"}, {0, 1, "0"},    {7, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntToStrRight(c.n, c.w), c.expected) << c.n << "," << c.w;
}

TEST(FixedWidthText, IntToStrZero)
{
    struct Case {
        long long n;
        int w;
        const char* expected;
    };
    // The sign takes one place and zeros fill in after it: -12345 in width 3 is a minus plus the
    // last two digits, 45, and width 1 leaves only the minus. The smallest long long ends in 808.
    const std::vector<Case> cases = {
        {-5, 3, "-05"}, {5, 3, "005"}, {12345, 3, "345"}, {-12345, 3, "-45"},
        {0, 2, "00"},   {-5, 1, "-"},  {9, 0, ""},        {std::numeric_limits<long long>::min(), 4, "-808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntToStrZero(c.n, c.w), c.expected) << c.n << "," << c.w;
}

TEST(FixedWidthText, FormatSignedPutsPlusUnlessMinus)
{
    EXPECT_EQ(FormatSigned("0.0", 0), "+0.0");
    EXPECT_EQ(FormatSigned("0.0", 0.5), "+0.5");
    // Rounding -1.25 to one decimal gives -1.3, so this formatter rounds halves away from zero,
    // unlike RoundDigits below.
    EXPECT_EQ(FormatSigned("0.0", -1.25), "-1.3");
    EXPECT_EQ(FormatSigned("0.0", -0.04), "+0.0"); // rounds to an unsigned zero
    EXPECT_EQ(FormatSigned("", 80), "+80");
    EXPECT_EQ(FormatSigned("", -40), "-40");
    EXPECT_EQ(FormatSigned("", 176), "+176");
}

// Widths are in CP932 bytes: kanji count two, half-width katakana one, while
// in UTF-8 both take three bytes.
TEST(FixedWidthText, PadBytesCountsCp932Bytes)
{
    EXPECT_EQ(PadBytes("abc", 5), "abc  ");
    EXPECT_EQ(PadBytes("冷蔵庫", 8), "冷蔵庫  ");
    EXPECT_EQ(PadBytes("ｻｰﾓ", 5), "ｻｰﾓ  ");
    // Two kanji at two bytes each plus A make 5 bytes, so width 5 is already met; longer text is
    // never cut, as abcdef shows.
    EXPECT_EQ(PadBytes("温度A", 5), "温度A");
    EXPECT_EQ(PadBytes("abcdef", 3), "abcdef");
    EXPECT_EQ(PadBytes("", 2), "  ");
}

TEST(FixedWidthText, QuoteDoesNotDoubleInnerQuotes)
{
    EXPECT_EQ(Quote("abc"), "\"abc\"");
    EXPECT_EQ(Quote("a\"b"), "\"a\"b\"");
    EXPECT_EQ(Quote(""), "\"\"");
}

TEST(Rounding, RoundDigitsHalvesToEven)
{
    struct Case {
        double x;
        int n;
        double expected;
    };
    // n is the number of decimals plus one, so n=0 rounds to tens: 25 goes to 20 and 35 to 40,
    // with ties going to the even digit. 0.15 reaching 0.2 shows that ties are judged on the
    // decimal value, even though its double lies just below the half.
    const std::vector<Case> cases = {
        {20.25, 2, 20.2}, {20.75, 2, 20.8}, {-20.25, 2, -20.2}, {-20.75, 2, -20.8}, {0.25, 2, 0.2},
        {0.15, 2, 0.2},   {20.26, 2, 20.3}, {20.2, 2, 20.2},    {98.6, 2, 98.6},    {-40.0, 2, -40.0},
        {2.5, 1, 2.0},    {3.5, 1, 4.0},    {-2.5, 1, -2.0},    {1.125, 3, 1.12},   {1.375, 3, 1.38},
        {25, 0, 20},      {35, 0, 40},      {34.9, 0, 30},      {-25, 0, -20},      {-26, 0, -30},
    };
    // Exact equality: a value must come back as the double its text reads as,
    // so that 202 tenths compare equal to 20.2 and print as "20.2".
    for (const auto& c : cases)
        EXPECT_EQ(RoundDigits(c.x, c.n), c.expected) << c.x << "," << c.n;
    EXPECT_TRUE(std::isnan(RoundDigits(std::nan(""), 2)));
}

TEST(Rounding, TruncSafeToleratesFloatingPointError)
{
    struct Case {
        double x;
        int expected;
    };
    // A value within the run of nines below the next integer counts as that integer; a true
    // fraction such as 2.5 truncates toward zero.
    const std::vector<Case> cases = {
        {2.999999999999996, 3},
        {2.5, 2},
        {-2.9999999999999996, -3},
        {-2.5, -2},
        {0.0, 0},
        {-0.0, 0},
        {0.3 / 0.1, 3}, // 2.9999999999999996
        {7.0, 7},
        // The run of nines is 15 minus the integer digits long.
        {2.9999999999999, 2},       // 13 nines: below the run of 14
        {2.99999999999999, 3},      // 14 nines
        {123456.99999999, 123456},  // 8 nines: below the run of 9
        {123456.999999999, 123457}, // 9 nines
        {2147483647.0, 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TruncSafe(c.x), c.expected) << c.x;
}

TEST(Rounding, TruncSafeConversionErrorsGiveZero)
{
    EXPECT_EQ(TruncSafe(std::nan("")), 0);
    EXPECT_EQ(TruncSafe(std::numeric_limits<double>::infinity()), 0);
    // Results outside int range, such as 1e10 and -3e9, give 0, just as NaN and infinity do.
    EXPECT_EQ(TruncSafe(1e10), 0);
    EXPECT_EQ(TruncSafe(-3e9), 0);
    EXPECT_EQ(TruncSafe(1e300), 0);
}

TEST(Rounding, RoundSafeHalvesAwayFromZero)
{
    struct Case {
        double x;
        int expected;
    };
    // Halves go away from zero, and 1.4999999999999996 is taken as 1.5 and so rounds to 2.
    const std::vector<Case> cases = {
        {2.5, 3},       {-2.5, -3}, {2.4999, 2}, {-2.4999, -2}, {0.0, 0}, {-0.4, 0}, {0.5, 1}, {1.4999999999999996, 2},
        {1234.5, 1235},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundSafe(c.x), c.expected) << c.x;
}

TEST(Elapsed, ElapsedTextDaysAndClock)
{
    const TDateTime t0 = *TryEncodeDateTime(2024, 1, 31, 23, 50, 0, 0);
    struct Case {
        TDateTime d;
        const char* expected;
    };
    // The day count is four characters wide, blank when zero, and followed by hh:nn; it keeps only
    // its last four digits, so 12345 days shows as 2345.
    const std::vector<Case> cases = {
        {1 + 2.0 / 24 + 3 * kOneMinute, "   1 02:03"},    {45 * kOneMinute, "     00:45"},  {0, "     00:00"},
        {10 + 23.0 / 24 + 59 * kOneMinute, "  10 23:59"}, {12345 + 1.0 / 24, "2345 01:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElapsedText(t0, t0 + c.d), c.expected) << c.expected;
}

// 2880 one-minute steps add up to a hair below two days; the day count must
// agree with the clock, which rounds to the millisecond.
TEST(Elapsed, ElapsedTextDayCountAgreesWithClock)
{
    const TDateTime t0 = *TryEncodeDateTime(2024, 1, 31, 10, 0, 0, 0);
    EXPECT_EQ(ElapsedText(t0, t0 + 2.0 - 1e-11), "   2 00:00");
    EXPECT_EQ(ElapsedText(t0, t0 + 1.0 - 1e-11), "   1 00:00");
    TDateTime t = t0;
    // Summing 2880 kOneMinute values drifts just below two days; the expected text shows that the
    // day part follows the millisecond-rounded clock.
    for (int i = 0; i < 2880; ++i)
        t += kOneMinute;
    EXPECT_EQ(ElapsedText(t0, t), "   2 00:00");
}

TEST(Spreadsheet, ColumnName)
{
    struct Case {
        int n;
        const char* expected;
    };
    // The columns form bijective base 26: 27 is AA and 703 is AAA, while zero and negative numbers
    // give empty text.
    const std::vector<Case> cases = {
        {1, "A"},   {2, "B"},    {26, "Z"},   {27, "AA"},   {52, "AZ"}, {53, "BA"}, {78, "BZ"},
        {79, "CA"}, {701, "ZY"}, {702, "ZZ"}, {703, "AAA"}, {0, ""},    {-3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColumnName(c.n), c.expected) << c.n;
}

TEST(Spreadsheet, RangeNameAndGcd)
{
    EXPECT_EQ(RangeName(1, 8, 1, 1), "A1:H1");
    EXPECT_EQ(RangeName(1, 5, 2, 2050), "A2:E2050");
    EXPECT_EQ(RangeName(27, 53, 3, 4), "AA3:BA4");

    EXPECT_EQ(Gcd(12, 18), 6);
    EXPECT_EQ(Gcd(18, 12), 6);
    EXPECT_EQ(Gcd(7, 5), 1);
    EXPECT_EQ(Gcd(60, 1440), 60);
    EXPECT_EQ(Gcd(255, 255), 255);
}

TEST(FileNames, SanitizeFileNameReplacesReservedCharacters)
{
    // Each reserved character maps to a full-width counterpart, with backslash going to the yen
    // sign and the double quote to a right single quote; all other text, multi-byte included, is
    // kept.
    EXPECT_EQ(SanitizeFileName("a<b>\"c\""), "a＜b＞’c’");
    EXPECT_EQ(SanitizeFileName("\\/*?:<>|\"[]"), "￥／＊？：＜＞｜’［］");
    EXPECT_EQ(SanitizeFileName("冷蔵庫:1/2"), "冷蔵庫：1／2");
    EXPECT_EQ(SanitizeFileName("計測 2024.thm"), "計測 2024.thm");
    EXPECT_EQ(SanitizeFileName(""), "");
}

TEST(FileNames, ModelDisplayName)
{
    struct Case {
        const char* model;
        const char* shown;
    };
    // Known models get a trailing #, and the G model's F50 also shortens to F5; matching is
    // case-sensitive, and unknown text passes through.
    const std::vector<Case> cases = {
        {"DS1921G-F50", "DS1921G-F5#"},
        {"DS1921H-F5", "DS1921H-F5#"},
        {"DS1921Z-F5", "DS1921Z-F5#"},
        {"DS1921L-F50", "DS1921L-F50#"},
        {"DS1921L-F51", "DS1921L-F51#"},
        {"DS1921L-F52", "DS1921L-F52#"},
        {"DS1921L-F53", "DS1921L-F53#"},
        // Unknown texts are shown as they stand.
        {"DS1921X-F99", "DS1921X-F99"},
        {"ds1921g-f50", "ds1921g-f50"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelDisplayName(c.model), c.shown) << c.model;
}

class ExpandLongPathTest : public ::testing::Test {
protected:
    // Builds data/sub/a.thm and a directory symlink named link pointing to data/sub; file_ is the
    // canonical path that every spelling must resolve to.
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        root_ = fs::path(tmp_.path().toStdString());
        fs::create_directories(root_ / "data" / "sub");
        std::ofstream(root_ / "data" / "sub" / "a.thm") << "x";
        fs::create_directory_symlink(root_ / "data" / "sub", root_ / "link");
        file_ = fs::canonical(root_ / "data" / "sub" / "a.thm").string();
    }

    QTemporaryDir tmp_;
    fs::path root_;
    std::string file_;
};

TEST_F(ExpandLongPathTest, SpellingsOfOneFileGiveOneText)
{
    const std::vector<fs::path> spellings = {
        root_ / "data" / "sub" / "a.thm", root_ / "link" / "a.thm",
        root_ / "data" / "." / "sub" / ".." / "sub" / "a.thm",
        root_ / "link" / ".." / "sub" / "a.thm", // ".." of the link's target
    };
    for (const auto& p : spellings)
        EXPECT_EQ(ExpandLongPath(p.string()), file_) << p;
}

TEST_F(ExpandLongPathTest, RelativePathIsMadeAbsolute)
{
    const fs::path saved = fs::current_path();
    fs::current_path(root_ / "data");
    const std::string relative = ExpandLongPath("sub/a.thm");
    const std::string viaLink = ExpandLongPath("../link/a.thm");
    fs::current_path(saved);
    EXPECT_EQ(relative, file_);
    EXPECT_EQ(viaLink, file_);
}

TEST_F(ExpandLongPathTest, MissingTailIsKeptAfterResolvedPrefix)
{
    const std::string dir = fs::canonical(root_ / "data" / "sub").string();
    // When the tail of a path doesn't exist, that tail is kept verbatim after the canonical form
    // of the existing prefix; a trailing slash is dropped.
    EXPECT_EQ(ExpandLongPath((root_ / "link" / "new" / "x.csv").string()), dir + "/new/x.csv");
    EXPECT_EQ(ExpandLongPath((root_ / "link" / "b.thm").string()), dir + "/b.thm");
    EXPECT_EQ(ExpandLongPath((root_ / "link").string() + "/"), dir);
}

TEST(ExpandLongPath, OneCharacterOrLessGivesEmpty)
{
    // An input of one character or less comes back empty, even the root, while // gives /.
    EXPECT_EQ(ExpandLongPath(""), "");
    EXPECT_EQ(ExpandLongPath("a"), "");
    EXPECT_EQ(ExpandLongPath("/"), "");
    EXPECT_EQ(ExpandLongPath("//"), "/");
}
