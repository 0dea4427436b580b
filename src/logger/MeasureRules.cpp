#include "logger/MeasureRules.h"

#include "logger/Ds1921Protocol.h"
#include "logger/LoggerModels.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/NumberFormat.h"
#include "shell/Settings.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace ondrel {

namespace {

double Round1(double v)
{
    return std::round(v * 10.0) / 10.0;
}

// The integer of text, when all of it (trimmed) is one.
std::optional<long long> IntegerOf(const std::string& text)
{
    const std::string t = TrimText(text);
    if (t.empty() || t.size() > 18)
        return std::nullopt;
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size())
        return std::nullopt;
    for (std::size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9')
            return std::nullopt;
    return std::stoll(t);
}

std::string CutChars(const std::string& utf8, int maxChars)
{
    const QString s = QString::fromStdString(utf8);
    if (s.size() <= maxChars)
        return utf8;
    QString cut = s.left(maxChars);
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut.toStdString();
}

} // namespace

std::string TrimText(const std::string& text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.substr(b, e - b);
}

std::string NewMeasID(const std::string& name, const std::vector<std::string>& historyNames)
{
    std::string s = TrimText(name);
    const auto taken = [&](const std::string& candidate) {
        for (const std::string& h : historyNames)
            if (TrimText(h) == candidate)
                return true;
        return false;
    };
    // Each round raises the number or appends one, so the loop ends after at
    // most one round per history entry.
    for (std::size_t round = 0; round <= historyNames.size() && taken(s); ++round) {
        bool raised = false;
        if (!s.empty() && s.back() == ')') {
            for (std::size_t i = s.size() - 1; i-- > 0;) {
                if (s[i] != '(')
                    continue;
                const auto n = IntegerOf(s.substr(i + 1, s.size() - 1 - (i + 1)));
                if (n) {
                    s = s.substr(0, i) + "(" + std::to_string(*n + 1) + ")";
                    raised = true;
                    break;
                }
            }
        }
        if (!raised)
            s += "(2)";
    }
    return CutChars(s, kMeasIdMaxChars);
}

bool LoggerLooksSound(std::int32_t ruisekiCnt, double lastMaxTemp, double lastMinTemp, double tempZero,
                      std::uint8_t lastMaxB, std::uint8_t lastMinB)
{
    return ruisekiCnt != 0 || (lastMaxTemp == tempZero && lastMinTemp == tempZero)
           || (lastMaxB == kFreshLifetimeByte && lastMinB == kFreshLifetimeByte);
}

std::array<double, 256> AlarmList(double tempResolution, double tempZero, int tempUnit)
{
    std::array<double, 256> list{};
    for (int k = 0; k < 256; ++k)
        list[static_cast<std::size_t>(k)] =
            Round1(DisplayTemp(ByteDataToTemp(static_cast<std::uint8_t>(255 - k), tempResolution, tempZero), tempUnit));
    return list;
}

std::optional<std::uint8_t> AlarmByteOf(double t, double tempResolution, double tempZero, int tempUnit,
                                        std::array<double, 2>* nearest)
{
    const std::array<double, 256> list = AlarmList(tempResolution, tempZero, tempUnit);
    const double want = Round1(t);
    for (int k = 0; k < 256; ++k)
        if (std::abs(list[static_cast<std::size_t>(k)] - want) < 1e-9)
            return static_cast<std::uint8_t>(255 - k);
    if (nearest) {
        // The list falls from entry 0 (byte 255) to entry 255 (byte 0).
        double lower = list.back(), higher = list.front();
        for (double v : list) {
            if (v < want && v > lower)
                lower = v;
            if (v > want && v < higher)
                higher = v;
        }
        *nearest = {lower, higher};
    }
    return std::nullopt;
}

TDateTime PickerStartAfter(TDateTime now)
{
    const double minutes = std::round((now + kPickerLeadSeconds / 86400.0) * kMinutesPerDay);
    return minutes / kMinutesPerDay;
}

std::optional<MeasureRefusal> CheckMeasureRequest(const MeasureRequest& r, const MeasureLogger& logger, TDateTime now)
{
    if (!LoggerLooksSound(logger.ruisekiCnt, logger.lastMaxTemp, logger.lastMinTemp, logger.tempZero, logger.lastMaxB,
                          logger.lastMinB))
        return MeasureRefusal{kRefuseUnsoundText, MeasureField::None};
    if (auto refusal = CheckRequestFields(r, now))
        return refusal;
    if (logger.panelID != logger.romStr)
        return MeasureRefusal{"サーモクロン(" + logger.panelID + ")ではありません。\r確認してください。",
                              MeasureField::None};
    return std::nullopt;
}

std::optional<MeasureRefusal> CheckRequestFields(const MeasureRequest& r, TDateTime now)
{
    if (TrimText(r.name).empty())
        return MeasureRefusal{kRefuseNoNameText, MeasureField::Name};
    if (r.highSet && r.lowSet && r.lowB > r.highB)
        return MeasureRefusal{kRefuseAlarmOrderText, MeasureField::High};
    const TDateTime start = TruncToMinute(r.start);
    if (start < now + kMinStartLeadSeconds / 86400.0)
        return MeasureRefusal{kRefuseTooSoonText, MeasureField::Minute};
    double delay = std::round((start - TruncToMinute(now)) * kMinutesPerDay);
    if (delay > 1)
        delay -= 1;
    if (delay > kMaxStartDelayMinutes)
        return MeasureRefusal{kRefuseTooLateText, MeasureField::Date};
    return std::nullopt;
}

std::optional<TDateTime> ParseStartMinute(std::string_view text)
{
    // Fixed layout: digits at every place but 4, 7 (dashes), 10 (blank), 13 (colon).
    if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':')
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    const auto y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2), mi = number(14, 2);
    if (!y || !mo || !d || !h || !mi || *h > 23 || *mi > 59 || *y < 1900)
        return std::nullopt;
    return TryEncodeDateTime(*y, *mo, *d, *h, *mi, 0, 0);
}

std::optional<double> ParseTemperature(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    double value = 0, scale = 0;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && scale == 0) {
            scale = 1;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                scale /= 10;
                value += (c - '0') * scale;
            }
            if (value > 1000)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    return negative ? -value : value;
}

TSokuteiJouken MakeConditions(const MeasureRequest& r, std::int32_t ruisekiCnt)
{
    TSokuteiJouken s{};
    s.RuisekiCnt = ruisekiCnt;
    s.Version = 1;
    StoreString(s.MeasID, TrimText(r.name));
    StoreString(s.Memo1, TrimText(r.memo1));
    StoreString(s.Memo2, TrimText(r.memo2));
    s.StartTime = TruncToMinute(r.start);
    s.Interval = r.interval;
    s.RollOver = r.rollOver;
    s.TempHighSet = r.highSet;
    s.TempHighB = r.highSet ? r.highB : 0;
    s.TempHigh = r.high;
    s.TempLowSet = r.lowSet;
    s.TempLowB = r.lowSet ? r.lowB : 0;
    s.TempLow = r.low;
    StoreString(s.PassWord, r.passWord);
    return s;
}

bool PassWordTextValid(const std::string& passWord)
{
    const QString chars = QString::fromStdString(passWord);
    if (chars.isEmpty() || chars.size() > kPassWordMaxChars)
        return false;
    for (const QChar c : chars)
        if (c.unicode() >= 0x80 || !c.isLetterOrNumber())
            return false;
    return true;
}

std::string TempRangeText(const std::string& kataBan, int rangeLow, int rangeHigh, int tempUnit)
{
    double low = rangeLow, high = rangeHigh;
    if (kataBan == "DS1921G-F50") {
        low = -40;
        high = 80;
    }
    if (low == 0 && high == 0)
        return {};
    const auto end = [tempUnit](double celsius) {
        std::string t = FloatToStr(DisplayTemp(celsius, tempUnit));
        if (t.empty() || t[0] != '-')
            t = "+" + t;
        return t + UnitText(tempUnit);
    };
    return end(low) + " ～ " + end(high);
}

std::string TempResolutionText(double tempResolution, int tempUnit)
{
    return FormatFloat("0.0", Round1(tempResolution * TempDiffFactor(tempUnit))) + UnitText(tempUnit);
}

CounterColour RuisekiCounterColour(std::int32_t ruisekiCnt, int blinkCount)
{
    if (ruisekiCnt < 500000)
        return CounterColour::WindowText;
    if (ruisekiCnt < 700000)
        return CounterColour::Blue;
    return blinkCount % 2 != 0 ? CounterColour::Red : CounterColour::WindowText;
}

std::string CountText(std::int32_t n)
{
    return FormatN(0, n) + "回";
}

std::string RecordablePeriodText(int interval, int memoryCnt)
{
    return FormatFixed(1, static_cast<double>(interval) * memoryCnt / kMinutesPerDay) + " 日間";
}

std::string RollOverNoteText(int memoryCnt)
{
    return "(計測終了直前の " + FormatN(0, memoryCnt) + " データを回収)";
}

bool LifeAlertDue(TDateTime firstDate, TDateTime now)
{
    if (firstDate <= 0)
        return false;
    // Five years on, the day kept where the month has it (29 February → 28).
    DateTimeFields f = DecodeDateTime(firstDate);
    f.Year += 5;
    f.Day = std::min(f.Day, DaysInMonth(f.Year, f.Month));
    const std::optional<TDateTime> due = TryEncodeDateTime(f);
    return due && now > *due;
}

TDateTime RunningMissionStart(TDateTime realTime, int delay, std::int32_t missionCnt, TDateTime missionTime)
{
    return missionCnt < 1 ? realTime + (delay + 1) * kOneMinute : missionTime;
}

int HighListEntry(const std::array<double, 256>& list, double previous)
{
    // The list falls from entry 0: the last entry still at or above wins.
    int pick = 0;
    for (int k = 0; k < 256; ++k)
        if (list[static_cast<std::size_t>(k)] >= Round1(previous) - 1e-9)
            pick = k;
    return pick;
}

int LowListEntry(const std::array<double, 256>& list, double previous)
{
    for (int k = 0; k < 256; ++k)
        if (list[static_cast<std::size_t>(k)] <= Round1(previous) + 1e-9)
            return k;
    return 255;
}

} // namespace ondrel
