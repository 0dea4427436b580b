// The decoders of what the logger's memory holds: the register page, the
// clock fields, the date records and the counters. The input is raw memory.
#include "FuzzTarget.h"

#include "logger/Ds1921Protocol.h"

#include <array>
#include <cmath>

ONDREL_FUZZ_TARGET(LoggerPages)
{
    using namespace ondrel;
    std::array<std::uint8_t, 64> page{};
    std::copy(data, data + std::min<std::size_t>(size, page.size()), page.begin());

    const Ds1921Registers regs = DecodeRegisterPage(page.data());
    FUZZ_CHECK(std::isfinite(regs.realTime) && std::isfinite(regs.missionTime));
    FUZZ_CHECK(regs.missionCount >= 0 && regs.missionCount < (1 << 24));

    TDateTime date = 0;
    double offset = 0;
    if (DecodeDateRecord(page.data() + 32, date, offset))
        FUZZ_CHECK(std::isfinite(date) && std::isfinite(offset));

    const TDateTime clock = DecodeLoggerClock(page[0], page[1], page[2], page[4], page[5], page[6]);
    FUZZ_CHECK(std::isfinite(clock));
    if (clock != 0) {
        // A clock the logger can hold encodes and decodes to itself (to the second).
        const auto regsOf = EncodeLoggerClock(clock);
        const TDateTime again = DecodeLoggerClock(regsOf[0], regsOf[1], regsOf[2], regsOf[4], regsOf[5], regsOf[6]);
        FUZZ_CHECK(std::fabs(again - clock) < 1.0 / 86400.0);
    }
    (void)ReadCounter24(page.data() + 40);
    (void)FromBcd(page[63]);
    return 0;
}
