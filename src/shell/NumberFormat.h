#pragma once
// Number texts as the program shows, prints and exports them: "." is the
// decimal separator and "," the thousands separator whatever the process
// locale says, so screen, files and paper agree on every machine.
//
// A double is first taken to its decimal value of 15 significant digits (the
// digits FloatToStr shows); formats with a fixed number of decimals then round
// that decimal value half away from zero. So a double that reads 0.15 gives
// "0.2" with one decimal, and 2.675 gives "2.68" with two. A result that
// rounds to zero never carries a minus sign ("0.0" for -0.04, "0" for -0.0).

#include <string>
#include <string_view>

namespace ondrel {

// Picture formats: '0' a digit always shown, '#' a digit shown when
// significant, '.' the decimal point, ',' (anywhere before the point)
// thousands grouping; text in single or double quotes and any other character
// is copied before or after the number. Examples: "0", "0.0", "0.000", "#,##0",
// "#,##0.0", "0.0#". An empty pattern gives FloatToStr(x). Values of 1e18 and
// above in magnitude are written as FloatToStr(x); NaN and infinities as
// "NAN", "INF" and "-INF".
std::string FormatFloat(std::string_view pattern, double x);
// The same, always through the 15-digit decimal value; FormatFloat takes a
// shortcut for values already on the picture's decimal grid.
std::string FormatFloatByDecimal(std::string_view pattern, double x);

// The "%.Nn" format: thousands separators and exactly `decimals` decimals
// (FormatN(0, 2048) is "2,048").
std::string FormatN(int decimals, double x);

// The "%.Nf" format: exactly `decimals` decimals, no grouping.
std::string FormatFixed(int decimals, double x);

// The "%Nd" format: n right-aligned in `width` characters, never cut.
std::string FormatIntWidth(long long n, int width);

// The general float format: at most 15 significant digits, trailing zeros
// dropped; fixed notation while the value has at most 15 integer digits and
// is at least 0.0001 in magnitude, otherwise "d.dddE[-]x" with the shortest
// exponent ("1E20", "1E-5", "1.23456789012346E17").
std::string FloatToStr(double x);

} // namespace ondrel
