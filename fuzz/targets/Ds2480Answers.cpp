// Random DS2480B answers through an in-memory serial line into the serial
// backend (codec, bus, link, driver): no crash, no hang, every result a
// result code. The answer stream's format is in Ds2480Scenario.h.
#include "FuzzTarget.h"

#include "Ds2480Scenario.h"

#include "logger/serial/Ds2480Codec.h"

ONDREL_FUZZ_TARGET(Ds2480Answers)
{
    using namespace ondrel;
    fuzz::AnswerStream stream(data, size);
    fuzz::RunDs2480Scenario([&](std::span<const std::uint8_t>, int) { return stream.next(); }, [] {},
                            [](bool ok, const char* what) {
                                if (!ok)
                                    fuzz::CheckFailed(what, __FILE__, __LINE__);
                            });

    // The pure readers on the raw bytes.
    for (std::size_t i = 0; i < size; ++i) {
        const auto reset = ds2480::DecodeReset(data[i]);
        FUZZ_CHECK(reset == ds2480::ResetAnswer::Garbled || (data[i] & 0xC0) == 0xC0);
        const int bit = ds2480::DecodeBit(0x95, data[i]);
        FUZZ_CHECK(bit >= -1 && bit <= 1);
        if (const auto v = ds2480::DecodeConfigRead(data[i]))
            FUZZ_CHECK(*v < 8);
    }
    if (size >= 16) {
        const ds2480::SearchPassBits pass = ds2480::DecodeSearch(std::span<const std::uint8_t, 16>(data, 16));
        // Re-encoding the branches taken gives back the odd bits of the answer.
        const auto again = ds2480::EncodeSearch(pass.rom);
        for (int i = 0; i < 16; ++i)
            FUZZ_CHECK(again[i] == (data[i] & 0xAA));
    }
    return 0;
}
