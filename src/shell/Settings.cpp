#include "shell/Settings.h"

#include "shell/IniFile.h"
#include "shell/Log.h"

namespace ondrel {

namespace {

constexpr std::array<int, kEnvironmentCount> kMaxValue = {1, 1, 2, kMaxSerialPort, 1};

bool ValidIndex(int index)
{
    return index >= 0 && index < kEnvironmentCount;
}

std::string RecentKey(int n)
{
    return "No." + std::to_string(n);
}

} // namespace

int ValidEnvironmentValue(int index, int value)
{
    if (!ValidIndex(index) || value < 0 || value > kMaxValue[std::size_t(index)])
        return 0;
    return value;
}

double DisplayTemp(double celsius, int unit)
{
    return unit == 1 ? celsius * 1.8 + 32.0 : celsius;
}

double TempDiffFactor(int unit)
{
    return unit == 1 ? 1.8 : 1.0;
}

const char* UnitText(int unit)
{
    return unit == 1 ? "ﾟF" : "℃";
}

const char* DisplayDateFormat(int order)
{
    switch (order) {
    case 1: return "MM/dd/yyyy";
    case 2: return "dd/MM/yyyy";
    default: return "yyyy/MM/dd";
    }
}

const char* ExcelDateFormat(int order)
{
    switch (order) {
    case 1: return "mm/dd/yyyy";
    case 2: return "dd/mm/yyyy";
    default: return "yyyy/mm/dd";
    }
}

std::string PortName(int port)
{
    return port == 0 ? std::string("USBポート") : "シリアルポート" + std::to_string(port);
}

Settings::Settings(std::string iniFile, Log* log) : file_(std::move(iniFile)), log_(log) {}

void Settings::IniAccess(bool Write)
{
    LogOf(log_).LogWrite("IniAccess begin");
    auto ini = IniFile::Open(file_);
    if (!Write) {
        for (int i = 0; i < kEnvironmentCount; ++i)
            values_[std::size_t(i)] = ValidEnvironmentValue(
                i, IniReadInteger(ini.get(), kEnvironmentSection, kEnvironmentKeys[std::size_t(i)], 0));
        // Only an explicit 0 turns overdrive off: the fallback to standard
        // speed keeps a download sound either way.
        overdrive_ = IniReadInteger(ini.get(), kEnvironmentSection, kOverdriveKey, 1) != 0;
        return;
    }
    IniFile::Entries entries;
    for (int i = 0; i < kEnvironmentCount; ++i)
        entries.emplace_back(kEnvironmentKeys[std::size_t(i)], std::to_string(values_[std::size_t(i)]));
    entries.emplace_back(kOverdriveKey, overdrive_ ? "1" : "0");
    bool stored = ini && ini->WriteEntries(kEnvironmentSection, entries);
    if (!stored)
        LogOf(log_).LogWriteAlways("IniAccess write error: " + file_);
}

int Settings::Value(int index) const
{
    return ValidIndex(index) ? values_[std::size_t(index)] : 0;
}

void Settings::SetValue(int index, int value)
{
    if (ValidIndex(index))
        values_[std::size_t(index)] = ValidEnvironmentValue(index, value);
}

void Settings::SetValues(const EnvironmentValues& values)
{
    for (int i = 0; i < kEnvironmentCount; ++i)
        SetValue(i, values[std::size_t(i)]);
}

std::string Settings::RecentFile(int n) const
{
    if (n < 0 || n >= kRecentFileCount)
        return {};
    auto ini = IniFile::Open(file_);
    return IniReadString(ini.get(), kHistorySection, RecentKey(n), "");
}

void Settings::SetRecentFile(int n, const std::string& path)
{
    if (n < 0 || n >= kRecentFileCount)
        return;
    auto ini = IniFile::Open(file_);
    IniWriteString(ini.get(), kHistorySection, RecentKey(n), path);
}

std::string Settings::ExcelLastFile() const
{
    auto ini = IniFile::Open(file_);
    return IniReadString(ini.get(), kExcelSection, kExcelLastFileKey, "");
}

void Settings::SetExcelLastFile(const std::string& path)
{
    auto ini = IniFile::Open(file_);
    IniWriteString(ini.get(), kExcelSection, kExcelLastFileKey, path);
}

int Settings::OldHistoryCopyFlag() const
{
    auto ini = IniFile::Open(file_);
    return IniReadInteger(ini.get(), kOldHistorySection, kOldHistoryCopyKey, 0);
}

void Settings::SetOldHistoryCopyFlag(int flag)
{
    auto ini = IniFile::Open(file_);
    IniWriteInteger(ini.get(), kOldHistorySection, kOldHistoryCopyKey, flag);
}

} // namespace ondrel
