#pragma once
// The rules of a mission set-up, shared by the settings window and the
// command line: the unique name against the settings history, the alarm
// list of a model, the checks before a start in their order with their
// messages, and the conditions written to the logger.

#include "shell/OndrelConst.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel {

inline constexpr int kMeasIdMaxChars = 32;
inline constexpr int kMemoMaxChars = 64;
inline constexpr int kPassWordMaxChars = 4;
inline constexpr int kMaxStartDelayMinutes = 65535;
inline constexpr int kMinStartLeadSeconds = 70;
inline constexpr int kPickerLeadSeconds = 130;
inline constexpr std::uint8_t kFreshLifetimeByte = 0x55;

inline constexpr const char* kRefuseUnsoundText = "設定できません。サーモクロンに異常があります。";
inline constexpr const char* kRefuseNoNameText = "測定名称を入力してください。";
inline constexpr const char* kRefuseAlarmOrderText = "上限温度は下限温度より高くしてください。";
inline constexpr const char* kRefuseTooSoonText = "計測開始時刻は、現在より７０秒以上先の時刻を指定してください。";
inline constexpr const char* kRefuseTooLateText = "測定開始日時は45日以内で設定してください。";
inline constexpr const char* kSwapPromptText = "サーモクロンを交換してください。";

// Leading and trailing blanks and control characters removed.
std::string TrimText(const std::string& text);

// name made unique against the names in the settings history: "Room" →
// "Room(2)" → "Room(3)"; "Room(3)" → "Room(4)"; at most 32 characters.
std::string NewMeasID(const std::string& name, const std::vector<std::string>& historyNames);

// The logger is fit for a new mission: it has logged before, or its
// lifetime temperatures are both at the model's zero, or both lifetime bytes
// still hold a new logger's 0x55.
bool LoggerLooksSound(std::int32_t ruisekiCnt, double lastMaxTemp, double lastMinTemp, double tempZero,
                      std::uint8_t lastMaxB, std::uint8_t lastMinB);

// The alarm list of a model: entry k is byte 255 − k, its temperature in the
// display unit rounded to 0.1.
std::array<double, 256> AlarmList(double tempResolution, double tempZero, int tempUnit);
// The byte whose list temperature equals t (display unit, to 0.1); when none
// does, nullopt and the two nearest allowed values in `nearest` (lower, higher).
std::optional<std::uint8_t> AlarmByteOf(double t, double tempResolution, double tempZero, int tempUnit,
                                        std::array<double, 2>* nearest = nullptr);

// The start pickers' time when the chosen one is less than 70 s ahead: the
// present plus 130 s, to the nearest minute.
TDateTime PickerStartAfter(TDateTime now);

// What the user asked for, in the window's fields or the command's options.
struct MeasureRequest {
    std::string name, memo1, memo2;
    TDateTime start = 0; // truncated to the minute by the check
    int interval = 5;    // 1-255 minutes
    bool rollOver = false;
    bool highSet = false, lowSet = false;
    std::uint8_t highB = 0, lowB = 0;
    double high = 0, low = 0; // display unit, as listed
    std::string passWord;     // empty: none
};

// The logger as the checks see it.
struct MeasureLogger {
    std::string panelID; // the logger the window was opened for
    std::string romStr;  // the one attached now
    std::int32_t ruisekiCnt = 0;
    double lastMaxTemp = 0, lastMinTemp = 0, tempZero = 0;
    std::uint8_t lastMaxB = 0, lastMinB = 0;
};

enum class MeasureField { None, Name, High, Minute, Date };

struct MeasureRefusal {
    std::string message;
    MeasureField focus = MeasureField::None;
};

// The checks before a start, in their order; the first that fails.
std::optional<MeasureRefusal> CheckMeasureRequest(const MeasureRequest& request, const MeasureLogger& logger,
                                                  TDateTime now);
// Only the checks of the request itself (name, alarm order, start time),
// for a start whose loggers are checked one by one elsewhere.
std::optional<MeasureRefusal> CheckRequestFields(const MeasureRequest& request, TDateTime now);

// "YYYY-MM-DD HH:MM" as a local time; nullopt for any other text or a date
// that does not exist.
std::optional<TDateTime> ParseStartMinute(std::string_view text);
// A temperature such as "25", "-10.5" or "+3.0"; nullopt for anything else
// (no exponent, no blanks, at most one decimal point, within ±1000).
std::optional<double> ParseTemperature(std::string_view text);

// The conditions written to the logger and to the settings history.
TSokuteiJouken MakeConditions(const MeasureRequest& request, std::int32_t ruisekiCnt);

// --- what the settings window shows of the logger and the conditions ---

// A new password: 1 to 4 half-width letters or digits (the logger keeps it
// in its CP932 page and the prompt compares it byte for byte).
bool PassWordTextValid(const std::string& passWord);

// The measuring range, "-40℃ ～ +80℃"; empty when both ends are 0. The
// model "DS1921G-F50" reads -40 to 80 whatever its table says.
std::string TempRangeText(const std::string& kataBan, int rangeLow, int rangeHigh, int tempUnit);
// The resolution, "0.5℃" (×1.8 in °F).
std::string TempResolutionText(double tempResolution, int tempUnit);

// The sample counter's colour: the window text below 500000, blue below
// 700000, and from there red on every second call (blinkCount odd).
enum class CounterColour { WindowText, Blue, Red };
CounterColour RuisekiCounterColour(std::int32_t ruisekiCnt, int blinkCount);

// "2,048回".
std::string CountText(std::int32_t n);
// The recordable period of an interval: "14.2 日間" for 10 minutes.
std::string RecordablePeriodText(int interval, int memoryCnt);
// The roll-over note: "(計測終了直前の 2,048 データを回収)".
std::string RollOverNoteText(int memoryCnt);

// The logger is near its end of life: first used more than 60 months ago.
bool LifeAlertDue(TDateTime firstDate, TDateTime now);

// The start a running logger was given: its clock plus the delay (and one
// minute) while nothing was logged yet, else the mission's start.
TDateTime RunningMissionStart(TDateTime realTime, int delay, std::int32_t missionCnt, TDateTime missionTime);

// The entry the high list keeps when it is rebuilt: the lowest temperature
// at or above `previous`, entry 0 when none. The low list keeps the highest
// temperature at or below `previous`, the last entry when none.
int HighListEntry(const std::array<double, 256>& list, double previous);
int LowListEntry(const std::array<double, 256>& list, double previous);

} // namespace ondrel
