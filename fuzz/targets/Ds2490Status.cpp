// The DS2490's status packet from its interrupt endpoint: any bytes decode
// without harm, and what decodes encodes back to the same packet.
#include "FuzzTarget.h"

#include "logger/usb/Ds2490.h"

#include <span>

ONDREL_FUZZ_TARGET(Ds2490Status)
{
    using namespace ondrel;
    const std::span<const std::uint8_t> packet(data, size);
    const auto status = ds2490::DecodeStatus(packet);
    if (!status) {
        FUZZ_CHECK(size < ds2490::kStatusSize);
        return 0;
    }
    FUZZ_CHECK(status->results.size() <= ds2490::kMaxResults);
    FUZZ_CHECK(status->results.size() == std::min(size - ds2490::kStatusSize, ds2490::kMaxResults));
    const std::vector<std::uint8_t> again = ds2490::EncodeStatus(*status);
    FUZZ_CHECK(again.size() == ds2490::kStatusSize + status->results.size());
    for (std::size_t i = 0; i < again.size(); ++i)
        if (i != 7 && i != 14 && i != 15) // reserved bytes are not kept
            FUZZ_CHECK(again[i] == packet[i]);
    const BusReset outcome = ds2490::ResetOutcome(status->errorBits());
    FUZZ_CHECK(outcome != BusReset::AdapterError);
    return 0;
}
