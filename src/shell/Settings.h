#pragma once
// The settings file's contents and the five environment settings with the
// values derived from them (display temperature, unit text, date formats,
// port name).
//
// A Settings object belongs to the window thread. The worker thread gets a
// copy of the five values (EnvironmentValues) and the free functions below
// derive what it needs from that copy.

#include <array>
#include <string>

namespace ondrel {

class Log;

// The five environment settings, index 0..4.
enum EnvironmentIndex : int {
    kLanguage = 0,           // 0 Japanese, 1 English
    kTempUnit = 1,           // 0 °C, 1 °F
    kDateOrder = 2,          // 0 y/m/d, 1 m/d/y, 2 d/m/y
    kCommPort = 3,           // 0 USB adapter, n ≥ 1 serial adapter on port n
    kProcessingAnalysis = 4, // diagnostic log: 0 off, 1 on
};
inline constexpr int kEnvironmentCount = 5;
inline constexpr int kMaxSerialPort = 100;
inline constexpr int kRecentFileCount = 10;

using EnvironmentValues = std::array<int, kEnvironmentCount>;

// Section and key names of the settings file.
inline constexpr const char* kEnvironmentSection = "環境設定";
inline constexpr std::array<const char*, kEnvironmentCount> kEnvironmentKeys = {
    "表示言語選択", "温度単位選択", "年月日表示選択", "通信ポート選択", "ProcessingAnalysis"};
// Beside the five: whether the logger is read in overdrive when the adapter
// and the logger can (1 on, 0 off; anything but 0 counts as on).
inline constexpr const char* kOverdriveKey = "オーバードライブ選択";
inline constexpr const char* kHistorySection = "履歴"; // keys "No.0" … "No.9"
inline constexpr const char* kExcelSection = "EXCEL";
inline constexpr const char* kExcelLastFileKey = "LAST_FILE";
inline constexpr const char* kOldHistorySection = "OLD_HISTORY";
inline constexpr const char* kOldHistoryCopyKey = "COPY_FLG";

// A value outside the range of its setting becomes 0 (Japanese, °C,
// year/month/day, USB port, log off): a hand-edited or damaged file must not
// make the program show Fahrenheit by accident or log without being asked.
int ValidEnvironmentValue(int index, int value);

// Derived values; unit, order and port are environment values.
double DisplayTemp(double celsius, int unit); // ×1.8+32 for unit 1
double TempDiffFactor(int unit);              // 1.8 for unit 1, else 1
const char* UnitText(int unit);               // "℃" or "ﾟF"
const char* DisplayDateFormat(int order);     // "yyyy/MM/dd", "MM/dd/yyyy", "dd/MM/yyyy"
const char* ExcelDateFormat(int order);       // the same with "mm" for the month
std::string PortName(int port);               // "USBポート", "シリアルポート" + n

class Settings {
public:
    // iniFile: full path of Ondrel.ini. log: may be null (nothing logged).
    explicit Settings(std::string iniFile, Log* log = nullptr);

    void AttachLog(Log* log) { log_ = log; }
    const std::string& FileName() const { return file_; }

    // Write = false: read the five values from the file (missing or invalid
    // values become 0) and the overdrive switch (missing: on); Write = true:
    // store all five and the overdrive switch.
    void IniAccess(bool Write);

    int Value(int index) const;
    void SetValue(int index, int value); // kept in range, not stored
    const EnvironmentValues& Values() const { return values_; }
    void SetValues(const EnvironmentValues& values);

    // Conveniences over the free functions with this object's values.
    double DisplayTemp(double celsius) const { return ondrel::DisplayTemp(celsius, values_[kTempUnit]); }
    double TempDiffFactor() const { return ondrel::TempDiffFactor(values_[kTempUnit]); }
    const char* UnitText() const { return ondrel::UnitText(values_[kTempUnit]); }
    const char* DateFormat() const { return ondrel::DisplayDateFormat(values_[kDateOrder]); }
    const char* ExcelDateFormat() const { return ondrel::ExcelDateFormat(values_[kDateOrder]); }
    std::string PortName() const { return ondrel::PortName(values_[kCommPort]); }
    bool LogSwitch() const { return values_[kProcessingAnalysis] != 0; }
    bool OverdriveSelect() const { return overdrive_; }
    void SetOverdriveSelect(bool on) { overdrive_ = on; } // not stored

    // Other entries of the settings file, read and written straight through.
    // n is 0..9, 0 the newest; other n read empty and are not written.
    std::string RecentFile(int n) const;
    void SetRecentFile(int n, const std::string& path);
    std::string ExcelLastFile() const;
    void SetExcelLastFile(const std::string& path);
    int OldHistoryCopyFlag() const;
    void SetOldHistoryCopyFlag(int flag);

private:
    std::string file_;
    Log* log_;
    EnvironmentValues values_{};
    bool overdrive_ = true;
};

} // namespace ondrel
