// ondrel-cli start --high/--low: a temperature such as "-10.5". A value it
// takes is the number the text spells (as strtod reads it), within ±1000,
// and never a negative zero.
#include "FuzzTarget.h"

#include "logger/MeasureRules.h"

#include <cmath>
#include <cstdlib>
#include <string>

ONDREL_FUZZ_TARGET(Temperature)
{
    using namespace ondrel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto t = ParseTemperature(text);
    if (!t)
        return 0;
    FUZZ_CHECK(std::isfinite(*t) && std::abs(*t) <= 1000.0);
    FUZZ_CHECK(*t != 0 || !std::signbit(*t));
    FUZZ_CHECK(text.find_first_not_of("+-.0123456789") == std::string::npos);
    char* end = nullptr;
    const double read = std::strtod(text.c_str(), &end);
    FUZZ_CHECK(end == text.c_str() + text.size());
    FUZZ_CHECK(read == *t);
    return 0;
}
