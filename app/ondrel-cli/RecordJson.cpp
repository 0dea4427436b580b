#include "RecordJson.h"

#include "shell/Cp932.h"

#include <algorithm>

namespace ondrel::cli {

void WriteOndrelAllMembers(JsonWriter& json, const TOndrelAll& r)
{
    json.Key("headder")
        .BeginObject(true)
        .Key("AppliVersion")
        .String(ReadString(r.headder.AppliVersion))
        .Key("OndrelLength")
        .Integer(r.headder.OndrelLength)
        .EndObject();
    json.Key("MeasID").String(ReadString(r.MeasID));
    json.Key("Memo1").String(ReadString(r.Memo1));
    json.Key("Memo2").String(ReadString(r.Memo2));
    json.Key("ROMStr").String(ReadString(r.ROMStr));
    json.Key("KataBan").String(ReadString(r.KataBan));
    json.Key("StartTime").Number(r.StartTime);
    json.Key("ViewStartTime").Number(r.ViewStartTime);
    json.Key("ViewEndTime").Number(r.ViewEndTime);
    json.Key("TempHigh").Number(r.TempHigh);
    json.Key("TempLow").Number(r.TempLow);
    json.Key("MissionCnt").Integer(r.MissionCnt);
    json.Key("RealMissionCnt").Integer(r.RealMissionCnt);
    json.Key("Interval").Integer(r.Interval);
    json.Key("TempHighSet").Bool(r.TempHighSet);
    json.Key("TempLowSet").Bool(r.TempLowSet);
    json.Key("RollOver").Bool(r.RollOver);
    json.Key("RuisekiCnt").Integer(r.RuisekiCnt);
    json.Key("ProgramOffset").Number(r.ProgramOffset);
    json.Key("ProgramDate").Number(r.ProgramDate);
    json.Key("RetrieveOffset").Number(r.RetrieveOffset);
    json.Key("RetrieveDate").Number(r.RetrieveDate);
    json.Key("FirstOffset").Number(r.FirstOffset);
    json.Key("FirstDate").Number(r.FirstDate);
    json.Key("LastMaxTemp").Number(r.LastMaxTemp);
    json.Key("LastMinTemp").Number(r.LastMinTemp);
    json.Key("DataReadAppVer").String(ReadString(r.DataReadAppVer));
    json.Key("TimeAdjusted").Bool(r.TimeAdjusted);
    json.Key("td").BeginArray();
    const int count = std::clamp(r.RealMissionCnt, 0, kSampleSlots);
    for (int i = 0; i < count; ++i)
        json.BeginObject(true).Key("Time").Number(r.td[i].Time).Key("Temp").Number(r.td[i].Temp).EndObject();
    json.EndArray();
    json.Key("EndDataMark").String(ReadString(r.EndDataMark));
}

} // namespace ondrel::cli
