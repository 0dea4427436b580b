#pragma once
// The measurement records. Three of them are file formats (measurement file,
// settings-history file, download-history file) stored as raw memory images,
// so every field offset and padding byte below is binding; the static_asserts
// at the end pin them at compile time.

#include <cstddef>
#include <cstdint>
#include <bit>
#include <type_traits>

namespace ondrel {

// Days since 1899-12-30 00:00, the time of day as the fraction; PC local time.
using TDateTime = double;

// One byte, 0 = false, 1 = true. Not a C++ bool: file bytes other than 0 or 1
// must read as "true" rather than be undefined behaviour.
struct Boolean {
    std::uint8_t value;
    constexpr operator bool() const { return value != 0; }
    constexpr Boolean& operator=(bool b)
    {
        value = b ? 1 : 0;
        return *this;
    }
};

// Length-prefixed text of N bytes of code page 932; bytes past the length are
// not significant. Use StoreString/ReadString (Cp932.h) to move text in and out.
template <std::size_t N>
struct StringN {
    std::uint8_t len;
    char chars[N];
};
using String04 = StringN<4>;
using String16 = StringN<16>;
using String32 = StringN<32>;
using String64 = StringN<64>;

struct TOndrelHead {
    String04 AppliVersion;
    std::uint8_t pad0[3];
    std::int32_t OndrelLength;
};

struct TSample {
    TDateTime Time;
    double Temp;
};

inline constexpr int kSampleSlots = 2049; // one more than the logger's memory
inline constexpr int kLoggerSamples = 2048;
inline constexpr std::int32_t kOndrelAllLength = 33176;

struct TOndrelAll {
    TOndrelHead headder;
    String32 MeasID;
    String64 Memo1;
    String64 Memo2;
    String16 ROMStr;
    String16 KataBan;
    std::uint8_t pad0[7];
    TDateTime StartTime;
    TDateTime ViewStartTime;
    TDateTime ViewEndTime;
    double TempHigh;
    double TempLow;
    std::int32_t MissionCnt;
    std::int32_t RealMissionCnt;
    std::int32_t Interval;
    Boolean TempHighSet;
    Boolean TempLowSet;
    Boolean RollOver;
    std::uint8_t pad1[1];
    std::int32_t RuisekiCnt;
    std::uint8_t pad2[4];
    double ProgramOffset;
    TDateTime ProgramDate;
    double RetrieveOffset;
    TDateTime RetrieveDate;
    double FirstOffset;
    TDateTime FirstDate;
    double LastMaxTemp;
    double LastMinTemp;
    String32 DataReadAppVer;
    Boolean TimeAdjusted;
    std::uint8_t pad3[6];
    TSample td[kSampleSlots];
    String04 EndDataMark;
    std::uint8_t pad4[3];
};

struct TSokuteiJouken {
    String32 MeasID;
    String64 Memo1;
    String64 Memo2;
    std::uint8_t pad0[5];
    TDateTime StartTime;
    std::int32_t Interval;
    Boolean RollOver;
    std::uint8_t pad1[3];
    double TempHigh;
    double TempLow;
    std::uint8_t TempHighB;
    std::uint8_t TempLowB;
    Boolean TempHighSet;
    Boolean TempLowSet;
    String04 PassWord;
    std::uint8_t pad2[3];
    std::int32_t Version;
    std::int32_t RuisekiCnt;
    std::uint8_t pad3[4];
};

struct TDownloadInfo {
    std::int32_t Version;
    String16 KataBan;
    std::uint8_t pad0[3];
    std::int32_t RealMissionCnt;
    String32 MeasID;
    String64 Memo1;
    String64 Memo2;
    std::uint8_t pad1[1];
    TDateTime StartTime;
    std::int32_t Interval;
    Boolean RollOver;
    std::uint8_t pad2[3];
    double AveTemp;
    double MaxTemp;
    double MinTemp;
    std::int32_t RuisekiCnt;
    std::uint8_t pad3[4];
};

struct TLastMaxMin {
    std::uint8_t MaxTempB;
    std::uint8_t MinTempB;
};

enum TOSType : int {
    OS_WinNT351,
    OS_WinNT40,
    OS_Win2000,
    OS_WinXP,
    OS_Win95,
    OS_Win98,
    OS_WinME,
    OS_Vista,
    OS_Win7,
    OS_Win8,
    OS_Win8_1,
    OS_Win10,
    OS_Next_Win10,
    OS_Unknown
};

// ---- byte layout, checked at compile time -------------------------------

static_assert(sizeof(Boolean) == 1 && sizeof(double) == 8, "records need 1-byte bools and IEEE doubles");
static_assert(sizeof(String04) == 5 && sizeof(String16) == 17 && sizeof(String32) == 33 && sizeof(String64) == 65);

static_assert(sizeof(TOndrelHead) == 12);
static_assert(offsetof(TOndrelHead, AppliVersion) == 0);
static_assert(offsetof(TOndrelHead, OndrelLength) == 8);

static_assert(sizeof(TSample) == 16);
static_assert(offsetof(TSample, Temp) == 8);

static_assert(sizeof(TOndrelAll) == kOndrelAllLength);
static_assert(offsetof(TOndrelAll, headder) == 0);
static_assert(offsetof(TOndrelAll, MeasID) == 12);
static_assert(offsetof(TOndrelAll, Memo1) == 45);
static_assert(offsetof(TOndrelAll, Memo2) == 110);
static_assert(offsetof(TOndrelAll, ROMStr) == 175);
static_assert(offsetof(TOndrelAll, KataBan) == 192);
static_assert(offsetof(TOndrelAll, StartTime) == 216);
static_assert(offsetof(TOndrelAll, ViewStartTime) == 224);
static_assert(offsetof(TOndrelAll, ViewEndTime) == 232);
static_assert(offsetof(TOndrelAll, TempHigh) == 240);
static_assert(offsetof(TOndrelAll, TempLow) == 248);
static_assert(offsetof(TOndrelAll, MissionCnt) == 256);
static_assert(offsetof(TOndrelAll, RealMissionCnt) == 260);
static_assert(offsetof(TOndrelAll, Interval) == 264);
static_assert(offsetof(TOndrelAll, TempHighSet) == 268);
static_assert(offsetof(TOndrelAll, TempLowSet) == 269);
static_assert(offsetof(TOndrelAll, RollOver) == 270);
static_assert(offsetof(TOndrelAll, RuisekiCnt) == 272);
static_assert(offsetof(TOndrelAll, ProgramOffset) == 280);
static_assert(offsetof(TOndrelAll, ProgramDate) == 288);
static_assert(offsetof(TOndrelAll, RetrieveOffset) == 296);
static_assert(offsetof(TOndrelAll, RetrieveDate) == 304);
static_assert(offsetof(TOndrelAll, FirstOffset) == 312);
static_assert(offsetof(TOndrelAll, FirstDate) == 320);
static_assert(offsetof(TOndrelAll, LastMaxTemp) == 328);
static_assert(offsetof(TOndrelAll, LastMinTemp) == 336);
static_assert(offsetof(TOndrelAll, DataReadAppVer) == 344);
static_assert(offsetof(TOndrelAll, TimeAdjusted) == 377);
static_assert(offsetof(TOndrelAll, td) == 384);
static_assert(offsetof(TOndrelAll, EndDataMark) == 33168);

static_assert(sizeof(TSokuteiJouken) == 224);
static_assert(offsetof(TSokuteiJouken, MeasID) == 0);
static_assert(offsetof(TSokuteiJouken, Memo1) == 33);
static_assert(offsetof(TSokuteiJouken, Memo2) == 98);
static_assert(offsetof(TSokuteiJouken, StartTime) == 168);
static_assert(offsetof(TSokuteiJouken, Interval) == 176);
static_assert(offsetof(TSokuteiJouken, RollOver) == 180);
static_assert(offsetof(TSokuteiJouken, TempHigh) == 184);
static_assert(offsetof(TSokuteiJouken, TempLow) == 192);
static_assert(offsetof(TSokuteiJouken, TempHighB) == 200);
static_assert(offsetof(TSokuteiJouken, TempLowB) == 201);
static_assert(offsetof(TSokuteiJouken, TempHighSet) == 202);
static_assert(offsetof(TSokuteiJouken, TempLowSet) == 203);
static_assert(offsetof(TSokuteiJouken, PassWord) == 204);
static_assert(offsetof(TSokuteiJouken, Version) == 212);
static_assert(offsetof(TSokuteiJouken, RuisekiCnt) == 216);

static_assert(sizeof(TDownloadInfo) == 240);
static_assert(offsetof(TDownloadInfo, Version) == 0);
static_assert(offsetof(TDownloadInfo, KataBan) == 4);
static_assert(offsetof(TDownloadInfo, RealMissionCnt) == 24);
static_assert(offsetof(TDownloadInfo, MeasID) == 28);
static_assert(offsetof(TDownloadInfo, Memo1) == 61);
static_assert(offsetof(TDownloadInfo, Memo2) == 126);
static_assert(offsetof(TDownloadInfo, StartTime) == 192);
static_assert(offsetof(TDownloadInfo, Interval) == 200);
static_assert(offsetof(TDownloadInfo, RollOver) == 204);
static_assert(offsetof(TDownloadInfo, AveTemp) == 208);
static_assert(offsetof(TDownloadInfo, MaxTemp) == 216);
static_assert(offsetof(TDownloadInfo, MinTemp) == 224);
static_assert(offsetof(TDownloadInfo, RuisekiCnt) == 232);

static_assert(sizeof(TLastMaxMin) == 2);

// Records are byte images: they must stay trivially copyable standard-layout
// types so that memcpy to and from a file buffer is well defined.
static_assert(std::is_trivially_copyable_v<TOndrelAll> && std::is_standard_layout_v<TOndrelAll>);
static_assert(std::is_trivially_copyable_v<TSokuteiJouken> && std::is_standard_layout_v<TSokuteiJouken>);
static_assert(std::is_trivially_copyable_v<TDownloadInfo> && std::is_standard_layout_v<TDownloadInfo>);
static_assert(std::endian::native == std::endian::little, "records are stored little-endian as in memory");

} // namespace ondrel
