// Whatever a DS2490 (or something claiming to be one) answers, the USB
// driver ends its session with the documented result codes: no crash, no
// endless wait, no page taken without its CRC.
#include "FuzzTarget.h"
#include "UsbAnswerTape.h"

#include "logger/TmexResult.h"

#include <algorithm>

ONDREL_FUZZ_TARGET(Ds2490Answers)
{
    using namespace ondrel;
    const auto session = fuzz::RunUsbSession([data, size] {
        UsbOpenResult r;
        r.transport = std::make_unique<fuzz::TapeTransport>(data, size);
        r.status = UsbStatus::Ok;
        return r;
    });
    constexpr TmexResult allowed[] = {
        1, 0, kResultShortTransfer, kResultNoDevice, kResultVerifyFailed, kTmexAdapterError, 32};
    for (std::size_t i = 0; i < session.results.size(); ++i) {
        const TmexResult r = session.results[i];
        // The block (index 10) and the touched byte (11) answer counts and bytes.
        if (i == 10)
            FUZZ_CHECK(r == kTmexAdapterError || (r >= 0 && r <= 70));
        else if (i == 17) // the adapter's search: ROMs found (at most those asked for) or failed
            FUZZ_CHECK(r >= -1 && r <= 3);
        else if (i == 11)
            FUZZ_CHECK(r == kTmexAdapterError || (r >= 0 && r <= 0xFF));
        else
            FUZZ_CHECK(std::find(std::begin(allowed), std::end(allowed), r) != std::end(allowed));
    }
    return 0;
}
