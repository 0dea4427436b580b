#pragma once
// Measurement files built by code: the offsets of every layout as published
// for the file format, an encoder that places a record's fields at them, a
// fully set sample record and a plain series of samples.
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/OndrelConst.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

namespace ondrel::test {

constexpr int kNo = -1;

// The offsets of each layout, as published for the file format.
struct LayoutSpec {
    const char* version;
    int view; // ViewStartTime, ViewEndTime (stored but not read by older layouts)
    int tempHigh, tempLow, missionCnt, realMissionCnt, interval, flags;
    int ruisekiCnt;
    int program;    // ProgramOffset, ProgramDate, RetrieveOffset, RetrieveDate
    int first;      // FirstOffset, FirstDate
    int lastMaxMin; // LastMaxTemp, LastMinTemp
    int appVer;     // DataReadAppVer; TimeAdjusted 33 bytes further
    int td, endMark, length;
    bool samplesRequired;
};

inline const LayoutSpec kSpecs[] = {
    {"01.0", kNo, 224, 232, 240, 244, 248, 252, kNo, kNo, kNo, kNo, kNo, 256, 33040, 33048, true},
    {"01.4", 224, 240, 248, 256, 260, 264, 268, kNo, kNo, kNo, kNo, kNo, 272, 33056, 33064, true},
    {"01.5", 224, 240, 248, 256, 260, 264, 268, 272, kNo, kNo, kNo, kNo, 280, 33064, 33072, true},
    {"01.6", 224, 240, 248, 256, 260, 264, 268, 272, 280, kNo, kNo, kNo, 312, 33096, 33104, true},
    {"01.7", 224, 240, 248, 256, 260, 264, 268, 272, 280, 312, kNo, kNo, 328, 33112, 33120, false},
    {"01.8", 224, 240, 248, 256, 260, 264, 268, 272, 280, 312, 328, kNo, 344, 33128, 33136, false},
    {"01.9", 224, 240, 248, 256, 260, 264, 268, 272, 280, 312, 328, 344, 384, 33168, 33176, false},
};

using Bytes = std::vector<std::uint8_t>;

template <typename T>
inline void Put(Bytes& b, int offset, const T& value)
{
    std::memcpy(b.data() + offset, &value, sizeof value);
}

template <std::size_t N>
StringN<N> Text(std::string_view utf8)
{
    StringN<N> s;
    StoreString(s, utf8);
    return s;
}

inline TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return TryEncodeDateTime(y, mo, d, h, mi, s, ms).value();
}

// A record with every byte zero, padding included: the state a reader or a
// download starts from.
inline std::unique_ptr<TOndrelAll> ZeroedRecord()
{
    auto r = std::make_unique<TOndrelAll>();
    std::memset(r.get(), 0, sizeof(TOndrelAll));
    return r;
}

// A data set as a download leaves it, with every field set and the view
// period wider than the samples. Sample times carry seconds to be truncated.
inline std::unique_ptr<TOndrelAll> SampleRecord(int count)
{
    auto r = std::make_unique<TOndrelAll>();
    r->headder.AppliVersion = Text<4>("01.9");
    r->headder.OndrelLength = kOndrelAllLength;
    r->MeasID = Text<32>("倉庫A 冷蔵室");
    r->Memo1 = Text<64>("メモ一行目");
    r->Memo2 = Text<64>("memo 2");
    r->ROMStr = Text<16>("2C00000012345621");
    r->KataBan = Text<16>("DS1921G-F50");
    r->StartTime = At(2024, 5, 1, 10, 0, 0, 0);
    r->ViewStartTime = 1.0;
    r->ViewEndTime = 99999.0;
    r->TempHigh = 30.5;
    r->TempLow = -10.25;
    r->MissionCnt = 2100;
    r->RealMissionCnt = count;
    r->Interval = 10;
    r->TempHighSet = true;
    r->TempLowSet = false;
    r->RollOver = true;
    r->RuisekiCnt = 12345;
    r->ProgramOffset = -0.375;
    r->ProgramDate = At(2024, 4, 30, 9, 15, 2, 0);
    r->RetrieveOffset = -0.5;
    r->RetrieveDate = At(2024, 5, 3, 8, 0, 0, 0);
    r->FirstOffset = -0.25;
    r->FirstDate = At(2020, 1, 2, 3, 4, 5, 0);
    r->LastMaxTemp = 35.5;
    r->LastMinTemp = -12.0;
    r->DataReadAppVer = Text<32>("2.2.8.49");
    r->TimeAdjusted = true;
    for (int i = 0; i < kSampleSlots; ++i) {
        r->td[i].Time = r->StartTime + i * 10 * kOneMinute + 42.4 / 86400.0;
        r->td[i].Temp = 20.0 + i * 0.5;
    }
    r->EndDataMark = Text<4>(" END");
    return r;
}

// What a plain series record is made of; the defaults suit most windows.
struct SeriesSpec {
    std::string_view measId = "冷蔵庫A";
    std::string_view kataBan = "DS1921G-F50";
    int interval = 10; // minutes
    TDateTime start = At(2009, 8, 8, 10, 0, 0, 0);
    double secondsPast = 0.0; // added to every sample time
};

// A zeroed record with `count` samples every `interval` minutes from
// `start`, temperature `temp(i)`, the view period covering them all.
template <typename TempOf>
std::unique_ptr<TOndrelAll> SeriesRecord(int count, TempOf temp, const SeriesSpec& spec = {})
{
    auto r = ZeroedRecord();
    StoreString(r->MeasID, spec.measId);
    StoreString(r->KataBan, spec.kataBan);
    r->Interval = spec.interval;
    r->RuisekiCnt = -1;
    r->StartTime = spec.start;
    r->RealMissionCnt = r->MissionCnt = count;
    for (int i = 0; i < count; ++i) {
        r->td[i].Time = r->StartTime + static_cast<double>(i) * spec.interval * kOneMinute + spec.secondsPast / 86400.0;
        r->td[i].Temp = temp(i);
    }
    r->ViewStartTime = r->StartTime;
    r->ViewEndTime = count > 0 ? r->td[count - 1].Time : r->StartTime;
    return r;
}

inline std::unique_ptr<TOndrelAll> SeriesRecord(const std::vector<double>& temps, const SeriesSpec& spec = {})
{
    return SeriesRecord(
        static_cast<int>(temps.size()), [&temps](int i) { return temps[i]; }, spec);
}

// Places the fields of `src` at the offsets of `layout`, leaving out what the
// layout does not have. Unused bytes are zero.
inline Bytes Encode(const LayoutSpec& L, const TOndrelAll& src)
{
    Bytes b(L.length, 0);
    Put(b, 0, Text<4>(L.version));
    Put(b, 8, std::int32_t(L.length));
    Put(b, 12, src.MeasID);
    Put(b, 45, src.Memo1);
    Put(b, 110, src.Memo2);
    Put(b, 175, src.ROMStr);
    Put(b, 192, src.KataBan);
    Put(b, 216, src.StartTime);
    if (L.view != kNo) {
        Put(b, L.view, src.ViewStartTime);
        Put(b, L.view + 8, src.ViewEndTime);
    }
    Put(b, L.tempHigh, src.TempHigh);
    Put(b, L.tempLow, src.TempLow);
    Put(b, L.missionCnt, src.MissionCnt);
    Put(b, L.realMissionCnt, src.RealMissionCnt);
    Put(b, L.interval, src.Interval);
    Put(b, L.flags, src.TempHighSet);
    Put(b, L.flags + 1, src.TempLowSet);
    Put(b, L.flags + 2, src.RollOver);
    if (L.ruisekiCnt != kNo)
        Put(b, L.ruisekiCnt, src.RuisekiCnt);
    if (L.program != kNo) {
        Put(b, L.program, src.ProgramOffset);
        Put(b, L.program + 8, src.ProgramDate);
        Put(b, L.program + 16, src.RetrieveOffset);
        Put(b, L.program + 24, src.RetrieveDate);
    }
    if (L.first != kNo) {
        Put(b, L.first, src.FirstOffset);
        Put(b, L.first + 8, src.FirstDate);
    }
    if (L.lastMaxMin != kNo) {
        Put(b, L.lastMaxMin, src.LastMaxTemp);
        Put(b, L.lastMaxMin + 8, src.LastMinTemp);
    }
    if (L.appVer != kNo) {
        Put(b, L.appVer, src.DataReadAppVer);
        Put(b, L.appVer + 33, src.TimeAdjusted);
    }
    Put(b, L.td, src.td);
    Put(b, L.endMark, src.EndDataMark);
    return b;
}

inline void PrintTo(const LayoutSpec& spec, std::ostream* os)
{
    *os << spec.version;
}

} // namespace ondrel::test
