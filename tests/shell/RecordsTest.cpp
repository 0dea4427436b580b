// Text fields of the records: the storing and reading rules through CP932.
#include "shell/Cp932.h"
#include "shell/OndrelConst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <string>

using namespace ondrel;

namespace {

struct StoreCase {
    const char* name;
    std::string text;     // UTF-8 stored into a String32
    int expectedLength;   // length byte after storing
    std::string readBack; // what reading gives
};

class StringStoreTest : public ::testing::TestWithParam<StoreCase> {};

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

TEST_P(StringStoreTest, KeepsFirstNBytesOfCp932)
{
    const StoreCase& c = GetParam();
    String32 field;
    std::memset(&field, 0xCC, sizeof field); // stale bytes must not leak through
    StoreString(field, c.text);
    EXPECT_EQ(field.len, c.expectedLength);
    EXPECT_EQ(ReadString(field), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringStoreTest,
    ::testing::Values(StoreCase{"empty", "", 0, ""}, StoreCase{"ascii", "Freezer 3", 9, "Freezer 3"},
                      StoreCase{"japanese", "冷蔵庫A", 7, "冷蔵庫A"}, StoreCase{"halfwidth_kana", "ｷｬﾝｾﾙ", 5, "ｷｬﾝｾﾙ"},
                      // 32 double-byte characters are 64 bytes: only the first 16 survive.
                      StoreCase{"double_byte_overflow", Repeat("温", 32), 32, Repeat("温", 16)},
                      // An odd cut splits a character: the stray lead byte reads as U+FFFD.
                      StoreCase{"split_character", "a" + Repeat("度", 16), 32, "a" + Repeat("度", 15) + "\xEF\xBF\xBD"},
                      StoreCase{"ascii_overflow", Repeat("x", 40), 32, Repeat("x", 32)},
                      // Characters CP932 has no code for are stored as '?'.
                      StoreCase{"unmappable",
                                "a\xF0\x9F\x98\x80"
                                "b",
                                3, "a?b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StringN, ReadingIgnoresBytesPastLengthAndCapsDamagedLength)
{
    String04 s;
    std::memcpy(&s,
                "\x02"
                "ABCD",
                5);
    EXPECT_EQ(ReadString(s), "AB");
    EXPECT_FALSE(StringEquals(s, "ABCD"));

    s.len = 200; // a damaged file: never read past the field
    EXPECT_EQ(ReadString(s), "ABCD");
}

TEST(StringN, EqualityComparesLengthAndCharacters)
{
    String04 mark{};
    StoreString(mark, " END");
    EXPECT_TRUE(StringEquals(mark, " END"));
    EXPECT_EQ(std::memcmp(&mark, "\x04 END", 5), 0);

    mark.len = 3;
    EXPECT_FALSE(StringEquals(mark, " END"));
    EXPECT_TRUE(StringEquals(mark, " EN"));
}

TEST(Cp932, ConvertsBothWaysAndCountsBytes)
{
    EXPECT_EQ(Utf8ToCp932("℃"), "\x81\x8E");
    EXPECT_EQ(Cp932ToUtf8("\x81\x8E"), "℃");
    EXPECT_EQ(Cp932Length("ﾟF"), 2u); // half-width kana is one byte
    EXPECT_EQ(Cp932Length("サーモクロン"), 12u);
}

// ASCII text skips the converter: every byte below 0x80, alone and in a
// text, must read as the code page's own tables say, both ways.
TEST(Cp932, AsciiIsTheSameInBothCodes)
{
    auto viaIconv = [](const char* to, const char* from, const std::string& in) {
        iconv_t cd = iconv_open(to, from);
        EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
        std::string out(in.size() * 4 + 4, '\0');
        char* src = const_cast<char*>(in.data());
        char* dst = out.data();
        std::size_t srcLeft = in.size(), dstLeft = out.size();
        EXPECT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<std::size_t>(-1));
        iconv_close(cd);
        out.resize(out.size() - dstLeft);
        return out;
    };
    std::string all;
    for (int c = 0; c < 0x80; ++c) {
        const std::string one(1, static_cast<char>(c));
        all += one;
        EXPECT_EQ(Utf8ToCp932(one), viaIconv("CP932", "UTF-8", one)) << c;
        EXPECT_EQ(Cp932ToUtf8(one), viaIconv("UTF-8", "CP932", one)) << c;
        EXPECT_EQ(Cp932Length(one), 1u) << c;
    }
    EXPECT_EQ(Utf8ToCp932(all), viaIconv("CP932", "UTF-8", all));
    EXPECT_EQ(Cp932ToUtf8(all), viaIconv("UTF-8", "CP932", all));
    EXPECT_EQ(Utf8ToCp932("12:30 2009/08/10"), "12:30 2009/08/10");
    // One byte above ASCII takes the converter for the whole text.
    EXPECT_EQ(Utf8ToCp932("20.5 ℃"), "20.5 \x81\x8E");
    EXPECT_EQ(Cp932ToUtf8("20.5 \x81\x8E"), "20.5 ℃");
}

TEST(Records, BooleanReadsAnyNonZeroByteAsTrue)
{
    Boolean b{};
    EXPECT_FALSE(b);
    b.value = 2; // as a damaged file may hold
    EXPECT_TRUE(b);
    b = false;
    EXPECT_EQ(b.value, 0);
    b = true;
    EXPECT_EQ(b.value, 1);
}
