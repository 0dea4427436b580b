#include "shell/Cp932.h"
#include "shell/OndrelConst.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ondrel;

TEST(StringN, StoresAndReadsJapaneseThroughCp932)
{
    String32 s{};
    StoreString(s, "冷蔵庫A");
    EXPECT_EQ(s.len, 8);   // six bytes for three kanji/kana, wait: 3 double-byte + 1
    EXPECT_EQ(ReadString(s), "冷蔵庫A");
}
