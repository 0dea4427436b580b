#include "shell/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace ondrel {
namespace {

constexpr int kPrecision = 15;

// value = (negative ? -1 : 1) × 0.d1d2d3… × 10^exponent; no trailing zeros in
// digits; an empty digit string is zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

void StripTrailingZeros(Decimal& d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty()) {
        d.exponent = 0;
        d.negative = false; // no "-0"
    }
}

// Keeps the first `keep` digits, rounding half away from zero on what is cut.
void RoundDigitsAt(Decimal& d, int keep)
{
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        StripTrailingZeros(d);
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[static_cast<std::size_t>(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    StripTrailingZeros(d);
}

// The decimal value of a finite x with 15 significant digits.
Decimal ToDecimal(double x)
{
    Decimal d;
    d.negative = std::signbit(x);
    if (x == 0) {
        d.negative = false;
        return d;
    }
    // 40 correctly rounded digits are as good as the exact expansion for the
    // half-away-from-zero decision at digit 15; to_chars ignores the locale.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 39);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            d.digits.push_back(text[i]);
    d.exponent = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
    RoundDigitsAt(d, kPrecision);
    return d;
}

char DigitAt(const Decimal& d, int index)
{
    return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(index)] : '0';
}

std::string NonFinite(double x)
{
    if (std::isnan(x))
        return "NAN";
    return x < 0 ? "-INF" : "INF";
}

struct Picture {
    std::string prefix;
    std::string suffix;
    int minIntDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool thousands = false;
};

Picture ParsePicture(std::string_view pattern)
{
    Picture p;
    bool seenPlaceholder = false;
    bool seenPoint = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        switch (c) {
        case '0':
        case '#':
            seenPlaceholder = true;
            if (seenPoint) {
                ++p.maxDecimals;
                if (c == '0')
                    p.minDecimals = p.maxDecimals;
            } else if (c == '0') {
                ++p.minIntDigits;
            }
            continue;
        case '.':
            if (!seenPoint) {
                seenPoint = true;
                seenPlaceholder = true;
                continue;
            }
            break;
        case ',':
            if (!seenPoint) {
                p.thousands = true;
                continue;
            }
            break;
        case '\'':
        case '"': {
            const std::size_t end = pattern.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? pattern.size() : end;
            (seenPlaceholder ? p.suffix : p.prefix).append(pattern.substr(i + 1, stop - i - 1));
            i = stop;
            continue;
        }
        default: break;
        }
        (seenPlaceholder ? p.suffix : p.prefix).push_back(c);
    }
    return p;
}

std::string GroupThousands(const std::string& digits)
{
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// The number of a picture from its integer and decimal digits.
std::string Assemble(const Picture& p, bool negative, std::string integer, std::string fraction)
{
    if (static_cast<int>(integer.size()) < p.minIntDigits)
        integer.insert(0, static_cast<std::size_t>(p.minIntDigits) - integer.size(), '0');
    if (p.thousands)
        integer = GroupThousands(integer);
    while (static_cast<int>(fraction.size()) > p.minDecimals && fraction.back() == '0')
        fraction.pop_back();

    std::string out = negative ? "-" : "";
    out += p.prefix;
    out += integer;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    out += p.suffix;
    return out;
}

// x as k steps of 10^-decimals when it lies within a thousandth of a step of
// such a grid point, the common case (a temperature in tenths under "0.0").
// With at most 4 decimals and 9 integer digits the 15-digit decimal value of
// x is then strictly within half a step of k / 10^decimals (it is within
// 5e-7 of x, and x·10^decimals is within 3e-3 of k even after the product's
// own rounding), so rounding it to the picture gives exactly k.
std::optional<long long> OnDecimalGrid(double x, int decimals)
{
    static constexpr double kSteps[] = {1e0, 1e1, 1e2, 1e3, 1e4};
    if (decimals > 4 || !(std::fabs(x) < 1e9))
        return std::nullopt;
    const double t = x * kSteps[decimals];
    const double k = std::nearbyint(t);
    if (!(std::fabs(t - k) < 1e-3))
        return std::nullopt;
    return static_cast<long long>(k);
}

} // namespace

std::string FormatFloat(std::string_view pattern, double x)
{
    if (!std::isfinite(x) || pattern.empty() || std::fabs(x) >= 1e18)
        return FormatFloatByDecimal(pattern, x);
    const Picture p = ParsePicture(pattern);
    const std::optional<long long> k = OnDecimalGrid(x, p.maxDecimals);
    if (!k)
        return FormatFloatByDecimal(pattern, x);
    // |k| with maxDecimals of its digits after the point; an integer part of
    // zero has no digit, as the decimal value gives it.
    const std::size_t decimals = static_cast<std::size_t>(p.maxDecimals);
    std::string digits = std::to_string(*k < 0 ? -*k : *k);
    if (digits.size() <= decimals)
        digits.insert(0, decimals + 1 - digits.size(), '0');
    std::string integer = digits.substr(0, digits.size() - decimals);
    if (integer == "0")
        integer.clear();
    return Assemble(p, *k != 0 && std::signbit(x), std::move(integer), digits.substr(digits.size() - decimals));
}

std::string FormatFloatByDecimal(std::string_view pattern, double x)
{
    if (!std::isfinite(x))
        return NonFinite(x);
    if (pattern.empty() || std::fabs(x) >= 1e18)
        return FloatToStr(x);

    const Picture p = ParsePicture(pattern);
    Decimal d = ToDecimal(x);
    RoundDigitsAt(d, d.exponent + p.maxDecimals);

    std::string integer;
    for (int i = 0; i < d.exponent; ++i)
        integer.push_back(DigitAt(d, i));
    std::string fraction;
    for (int i = 0; i < p.maxDecimals; ++i)
        fraction.push_back(DigitAt(d, d.exponent + i));
    return Assemble(p, d.negative, std::move(integer), std::move(fraction));
}

std::string FormatN(int decimals, double x)
{
    std::string pattern = "#,##0";
    if (decimals > 0)
        pattern += "." + std::string(static_cast<std::size_t>(decimals), '0');
    return FormatFloat(pattern, x);
}

std::string FormatFixed(int decimals, double x)
{
    std::string pattern = "0";
    if (decimals > 0)
        pattern += "." + std::string(static_cast<std::size_t>(decimals), '0');
    return FormatFloat(pattern, x);
}

std::string FormatIntWidth(long long n, int width)
{
    std::string text = std::to_string(n);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

std::string FloatToStr(double x)
{
    if (!std::isfinite(x))
        return NonFinite(x);
    const Decimal d = ToDecimal(x);
    if (d.digits.empty())
        return "0";

    std::string out = d.negative ? "-" : "";
    if (d.exponent > kPrecision || d.exponent < -3) {
        out.push_back(d.digits[0]);
        if (d.digits.size() > 1)
            out += "." + d.digits.substr(1);
        out += "E" + std::to_string(d.exponent - 1);
        return out;
    }
    if (d.exponent <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-d.exponent), '0') + d.digits;
        return out;
    }
    for (int i = 0; i < d.exponent; ++i)
        out.push_back(DigitAt(d, i));
    if (static_cast<int>(d.digits.size()) > d.exponent)
        out += "." + d.digits.substr(static_cast<std::size_t>(d.exponent));
    return out;
}

} // namespace ondrel
