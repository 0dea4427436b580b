// ondrel-cli start --at: the start minute "YYYY-MM-DD HH:MM". A minute it
// takes is one that exists and reads back as the same text.
#include "FuzzTarget.h"

#include "logger/MeasureRules.h"
#include "shell/DateTime.h"

#include <string_view>

ONDREL_FUZZ_TARGET(StartMinute)
{
    using namespace ondrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto t = ParseStartMinute(text))
        FUZZ_CHECK(FormatDateTime("yyyy-mm-dd hh:nn", *t) == text);
    return 0;
}
