#include "shell/OndrelCommon.h"

#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/NumberFormat.h"

#include <QStandardPaths>

#include <array>
#include <climits>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

namespace ondrel {
namespace {

std::string LastChars(std::string text, int w)
{
    const std::size_t width = w > 0 ? static_cast<std::size_t>(w) : 0;
    if (text.size() > width)
        text.erase(0, text.size() - width);
    return text;
}

// Exact halves to the even neighbour, independent of the FPU rounding mode.
double RoundHalfEven(double v)
{
    const double lower = std::floor(v);
    const double diff = v - lower;
    if (diff > 0.5)
        return lower + 1;
    if (diff < 0.5)
        return lower;
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

} // namespace

std::string IntToStrRight(long long n, int w)
{
    std::string text = std::to_string(n);
    if (static_cast<int>(text.size()) < w)
        text.insert(0, static_cast<std::size_t>(w) - text.size(), ' ');
    return LastChars(std::move(text), w);
}

std::string IntToStrZero(long long n, int w)
{
    // Through unsigned so that LLONG_MIN has an absolute value too.
    const unsigned long long magnitude =
        n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    std::string text = std::to_string(magnitude);
    if (static_cast<int>(text.size()) < w)
        text.insert(0, static_cast<std::size_t>(w) - text.size(), '0');
    text = LastChars(std::move(text), w);
    if (n < 0 && !text.empty())
        text[0] = '-';
    return text;
}

std::string FormatSigned(std::string_view format, double x)
{
    std::string text = FormatFloat(format, x);
    if (text.empty() || text[0] != '-')
        text.insert(0, "+");
    return text;
}

std::string PadBytes(std::string_view s, int w)
{
    std::string out(s);
    const long long missing = static_cast<long long>(w) - static_cast<long long>(Cp932Length(s));
    if (missing > 0)
        out.append(static_cast<std::size_t>(missing), ' ');
    return out;
}

std::string Quote(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    out += s;
    out += '"';
    return out;
}

namespace {

// 10^k exactly, from a table for the small k that rounding uses per point.
double Pow10(int k)
{
    static constexpr double kTable[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11};
    return k >= 0 && k < static_cast<int>(std::size(kTable)) ? kTable[k] : std::pow(10.0, k);
}

} // namespace

double RoundDigits(double x, int n)
{
    if (!std::isfinite(x))
        return x;
    // Scale by an exact power of ten and divide back rather than multiply by
    // its inverse, so 202 tenths come back as the double nearest 20.2 (the
    // same value a text "20.2" reads as), not 20.200000000000003.
    const int k = n - 1;
    if (k >= 0) {
        const double scale = Pow10(k);
        return RoundHalfEven(x * scale) / scale;
    }
    const double scale = Pow10(-k);
    return RoundHalfEven(x / scale) * scale;
}

int TruncSafeByText(double x)
{
    if (!std::isfinite(x))
        return 0;
    const std::string text = FormatFloat("0.000000000000000", std::fabs(x));
    const std::size_t point = text.find('.');
    if (point == std::string::npos || point == 0)
        return 0; // exponent form: out of range
    const std::string integer = text.substr(0, point);
    const std::string decimals = text.substr(point + 1);
    const int nines = 15 - static_cast<int>(integer.size());
    long long value = 0;
    for (const char c : integer) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            return 0;
    }
    // The decimals as text against a run of nines: "999999999999996" is not
    // below "99999999999999", so 2.999999999999996 counts as 3.
    if (nines > 0 && decimals.compare(std::string(static_cast<std::size_t>(nines), '9')) >= 0)
        ++value;
    if (value > INT_MAX)
        return 0;
    return static_cast<int>(std::signbit(x) ? -value : value);
}

int TruncSafe(double x)
{
    if (!std::isfinite(x))
        return 0;
    // The same rule with numbers, for every value whose fraction is clearly
    // on one side of the run of nines the text compares against; values near
    // it (and out of range) take the text. Drawing calls this per point.
    const double a = std::fabs(x);
    if (a < 2147483647.0) {
        const double whole = std::floor(a);
        const double frac = a - whole; // exact below 2^52
        // Most values: a fraction below 0.999 is far from the run of nines
        // for any whole part of up to ten digits (see below: the threshold
        // less the margin is above 0.99997e15).
        if (frac < 0.999) {
            const int value = static_cast<int>(whole);
            return std::signbit(x) ? -value : value;
        }
        int digits = 1;
        for (double p = 10.0; p <= whole; p *= 10.0)
            ++digits;
        // The text keeps 15 significant digits, so its decimals are frac
        // rounded to 15 − digits places, and the value counts one up when
        // all of those are nines: about where frac · 1e15 passes
        // 1e15 − 1.5 · 10^digits. Within 10^digits of that, the text decides.
        const double scaled = frac * 1e15;
        const double unit = Pow10(digits);
        const double threshold = 1e15 - 1.5 * unit;
        const double margin = 4.0 + unit;
        long long value = static_cast<long long>(whole);
        if (scaled < threshold - margin || scaled > threshold + margin) {
            if (scaled > threshold)
                ++value;
            if (value > INT_MAX)
                return 0;
            return static_cast<int>(std::signbit(x) ? -value : value);
        }
    }
    return TruncSafeByText(x);
}

int RoundSafe(double x)
{
    return x >= 0 ? TruncSafe(x + 0.5) : TruncSafe(x - 0.5);
}

std::string ElapsedText(TDateTime t0, TDateTime t1)
{
    const double d = t1 - t0;
    // Whole days from the same millisecond rounding the time of day uses, so
    // a difference a hair below 2 days reads "   2 00:00" and not "   1 00:00".
    long long days = 0;
    if (std::isfinite(d) && std::fabs(d) < 3.0e6)
        days = std::llround(d * static_cast<double>(kMSecsPerDay)) / kMSecsPerDay;
    std::string out = days != 0 ? IntToStrRight(days, 4) : std::string(4, ' ');
    out += ' ';
    out += FormatDateTime("hh:nn", d);
    return out;
}

std::string ColumnName(int n)
{
    std::string out;
    while (n > 0) {
        const int rest = (n - 1) % 26;
        out.insert(out.begin(), static_cast<char>('A' + rest));
        n = (n - 1) / 26;
    }
    return out;
}

std::string RangeName(int c1, int c2, int r1, int r2)
{
    return ColumnName(c1) + std::to_string(r1) + ":" + ColumnName(c2) + std::to_string(r2);
}

long long Gcd(long long a, long long b)
{
    while (b != 0) {
        const long long r = a % b;
        a = b;
        b = r;
    }
    return a;
}

std::string SanitizeFileName(std::string_view s)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kMap{{
        {"\\", "￥"},
        {"/", "／"},
        {"*", "＊"},
        {"?", "？"},
        {":", "："},
        {"<", "＜"},
        {">", "＞"},
        {"|", "｜"},
        {"\"", "’"},
        {"[", "［"},
        {"]", "］"},
    }};
    std::string out;
    out.reserve(s.size());
    // Every target is one ASCII byte and no replacement contains another
    // target, so one pass gives the same text as replacing in turn.
    for (const char c : s) {
        bool replaced = false;
        for (const auto& [from, to] : kMap) {
            if (c == from[0]) {
                out += to;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += c;
    }
    return out;
}

std::string ExpandLongPath(std::string_view p)
{
    namespace fs = std::filesystem;
    if (p.size() <= 1)
        return {};
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(p), ec);
    if (ec)
        return {};
    // weakly_canonical resolves the existing leading part on disk (links,
    // "..") and normalises the rest lexically.
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec)
        resolved = path.lexically_normal();
    std::string out = resolved.string();
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string DocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

std::string ModelDisplayName(std::string_view model)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kNames{{
        {"DS1921G-F50", "DS1921G-F5#"},
        {"DS1921H-F5", "DS1921H-F5#"},
        {"DS1921Z-F5", "DS1921Z-F5#"},
        {"DS1921L-F50", "DS1921L-F50#"},
        {"DS1921L-F51", "DS1921L-F51#"},
        {"DS1921L-F52", "DS1921L-F52#"},
        {"DS1921L-F53", "DS1921L-F53#"},
    }};
    for (const auto& [name, shown] : kNames)
        if (model == name)
            return std::string(shown);
    // Downloads only produce the models above; any other text comes from a
    // damaged or foreign file and is shown as it stands, so the user sees
    // what the file holds rather than a blank or a guessed model.
    return std::string(model);
}

} // namespace ondrel
