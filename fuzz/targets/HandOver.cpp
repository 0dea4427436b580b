// The record a second start sends to the running program, as bytes from a
// socket: every record decoded encodes back to the same bytes.
#include "FuzzTarget.h"

#include "shell/HandOverMessage.h"

ONDREL_FUZZ_TARGET(HandOver)
{
    using namespace ondrel;
    QByteArray buffer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (int n = 0; n < 64; ++n) {
        const qsizetype before = buffer.size();
        bool bad = false;
        const auto message = DecodeHandOver(buffer, bad);
        if (bad || !message) {
            FUZZ_CHECK(!(bad && message));
            break;
        }
        FUZZ_CHECK(buffer.size() < before);
        QByteArray again = EncodeHandOver(message->first, message->second);
        bool againBad = false;
        const auto round = DecodeHandOver(again, againBad);
        FUZZ_CHECK(round && *round == *message && again.isEmpty());
    }
    return 0;
}
