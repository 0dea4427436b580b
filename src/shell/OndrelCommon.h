#pragma once
// Small shared routines: fixed-width number texts, the rounding that screen,
// files and print must agree on, elapsed-time text, spreadsheet addressing,
// file names and paths, and model display names. Minute arithmetic on
// TDateTime lives in DateTime.h. Texts are UTF-8.

#include "shell/OndrelConst.h"

#include <string>
#include <string_view>

namespace ondrel {

// n as decimal text, blanks in front up to w characters; a longer text keeps
// its last w characters (IntToStrRight(12345, 4) is "2345").
std::string IntToStrRight(long long n, int w);

// |n| with zeros in front up to w characters (a longer text keeps its last w
// characters); for n < 0 the first character then becomes "-"
// (IntToStrZero(-5, 3) is "-05").
std::string IntToStrZero(long long n, int w);

// x in the number format (NumberFormat.h; "" is the general format) with "+"
// in front unless the text begins with "-" (FormatSigned("0.0", 0) is "+0.0").
std::string FormatSigned(std::string_view format, double x);

// s followed by blanks up to w bytes of code page 932; never shortened.
std::string PadBytes(std::string_view s, int w);

// s between double quotes; quotes inside are left as they are.
std::string Quote(std::string_view s);

// x rounded to n - 1 decimals with exact halves going to the even neighbour:
// n = 2 gives tenths (20.25 -> 20.2, 20.75 -> 20.8), n = 0 tens.
double RoundDigits(double x, int n);

// Integer part of x that tolerates floating-point error (2.999999999999996
// gives 3, 2.5 gives 2). NaN, infinities and results outside int give 0.
int TruncSafe(double x);
// The rule as first written, on the 15-decimal text: what TruncSafe's
// arithmetic must agree with (it falls back on it near the edge).
int TruncSafeByText(double x);
// Halves away from zero through TruncSafe.
int RoundSafe(double x);

// Whole days of t1 - t0 right-aligned in four characters (four blanks when
// there are none), a blank and the hours and minutes "hh:nn":
// one day 2:03 gives "   1 02:03", 45 minutes "     00:45".
std::string ElapsedText(TDateTime t0, TDateTime t1);

// Spreadsheet column letters, bijective base 26: 1 "A", 26 "Z", 27 "AA",
// 702 "ZZ", 703 "AAA". n < 1 gives "".
std::string ColumnName(int n);
// ColumnName(c1) r1 ":" ColumnName(c2) r2; (1, 8, 1, 1) gives "A1:H1".
std::string RangeName(int c1, int c2, int r1, int r2);
// Greatest common divisor by Euclid's algorithm.
long long Gcd(long long a, long long b);

// Characters a file name cannot hold replaced by full-width look-alikes.
std::string SanitizeFileName(std::string_view s);

// The absolute, normalised form of p in which the part that exists is
// resolved to the file system's own name for it (symbolic links followed,
// "." and ".." removed), so two spellings of one existing file give the same
// text; the part that does not exist is appended unchanged. A text of one
// character or less gives "".
std::string ExpandLongPath(std::string_view p);

// The user's documents folder.
std::string DocumentsFolder();

// The model text as shown and exported ("DS1921G-F50" -> "DS1921G-F5#").
std::string ModelDisplayName(std::string_view model);

} // namespace ondrel
