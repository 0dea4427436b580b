#pragma once
// The program's folder tree. Everything the program stores lives below
// <data root>/Zantri/Ondrel; nothing else in the program builds a path into
// that tree. The data root is $ONDREL_HOME when set (tests always set it),
// otherwise the per-user XDG data folder.
//
// All paths are UTF-8 std::strings (native on Linux).

#include <optional>
#include <string>

namespace ondrel {

class OndrelPaths {
public:
    // Builds the tree for the running program: the data root from the
    // environment, the program file from the running executable.
    // On failure returns nullopt and, if errorText is given, a message for the
    // user naming the folder that could not be created.
    static std::optional<OndrelPaths> Create(std::string* errorText = nullptr);

    // The same with both inputs given (tests, tools). programFile may be
    // empty: no migration then.
    static std::optional<OndrelPaths> Create(const std::string& dataRoot, const std::string& programFile,
                                             std::string* errorText = nullptr);

    // $ONDREL_HOME when set and non-empty, else the XDG data folder.
    static std::string DataRootFromEnvironment();
    // Full path of the running executable; empty when it cannot be found.
    static std::string RunningProgramFile();

    const std::string& DataRoot() const { return dataRoot_; }
    const std::string& MakerFolder() const { return makerFolder_; }         // …/Zantri
    const std::string& ProgramDataFolder() const { return programData_; }   // …/Zantri/Ondrel
    const std::string& SettingsHistoryFolder() const { return cfgFolder_; } // …/OndrelCfg
    const std::string& DownloadHistoryFolder() const { return tddFolder_; } // …/OndrelTdd
    const std::string& LogFolder() const { return logFolder_; }             // …/log
    const std::string& SettingsFile() const { return iniFile_; }            // …/Ondrel.ini
    const std::string& LogFile() const { return logFile_; }                 // …/log/Ondrel.log

    // The executable and its folder (manual, old settings history, migration).
    const std::string& ProgramFile() const { return programFile_; }
    const std::string& ProgramFolder() const { return programFolder_; }

    // True when this start copied an older settings file next to the
    // executable into the tree.
    bool MigratedSettingsFile() const { return migrated_; }

private:
    OndrelPaths() = default;

    std::string dataRoot_;
    std::string makerFolder_;
    std::string programData_;
    std::string cfgFolder_;
    std::string tddFolder_;
    std::string logFolder_;
    std::string iniFile_;
    std::string logFile_;
    std::string programFile_;
    std::string programFolder_;
    bool migrated_ = false;
};

} // namespace ondrel
