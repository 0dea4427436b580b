#include "shell/Paths.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ondrel {

namespace {

std::string Join(const std::string& folder, const char* name)
{
    return (fs::path(folder) / name).string();
}

// Creates one folder of the tree if missing; an existing non-folder is an error.
bool EnsureFolder(const std::string& folder, bool withParents, std::string* errorText)
{
    std::error_code ec;
    if (withParents)
        fs::create_directories(folder, ec);
    else
        fs::create_directory(folder, ec);
    if (!ec && !fs::is_directory(folder, ec) && !ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec)
        return true;
    if (errorText)
        *errorText = "フォルダを作成できません。\n" + folder + "\n" + ec.message();
    return false;
}

// Copies an older settings file into the tree. Copies to a temporary name
// first and links it into place, so a half-copied file never appears under
// the real name and an existing settings file is never overwritten.
bool MigrateSettingsFile(const std::string& programFile, const std::string& iniFile)
{
    if (programFile.empty())
        return false;
    std::error_code ec;
    if (fs::exists(iniFile, ec) || ec)
        return false;
    fs::path oldIni = fs::path(programFile).replace_extension(".ini");
    if (!fs::is_regular_file(oldIni, ec))
        return false;

    std::string temp = iniFile + ".migrate";
    fs::remove(temp, ec);
    if (!fs::copy_file(oldIni, temp, fs::copy_options::none, ec))
        return false;
    bool linked = ::link(temp.c_str(), iniFile.c_str()) == 0;
    fs::remove(temp, ec);
    return linked;
}

} // namespace

std::string OndrelPaths::DataRootFromEnvironment()
{
    const char* home = std::getenv("ONDREL_HOME");
    if (home && *home)
        return home;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

std::string OndrelPaths::RunningProgramFile()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath().toStdString();
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::optional<OndrelPaths> OndrelPaths::Create(std::string* errorText)
{
    return Create(DataRootFromEnvironment(), RunningProgramFile(), errorText);
}

std::optional<OndrelPaths> OndrelPaths::Create(const std::string& dataRoot, const std::string& programFile,
                                               std::string* errorText)
{
    if (dataRoot.empty()) {
        if (errorText)
            *errorText = "データフォルダが見つかりません。";
        return std::nullopt;
    }

    OndrelPaths p;
    p.dataRoot_ = dataRoot;
    p.makerFolder_ = Join(dataRoot, "Zantri");
    p.programData_ = Join(p.makerFolder_, "Ondrel");
    p.cfgFolder_ = Join(p.programData_, "OndrelCfg");
    p.tddFolder_ = Join(p.programData_, "OndrelTdd");
    p.logFolder_ = Join(p.programData_, "log");
    p.iniFile_ = Join(p.programData_, "Ondrel.ini");
    p.logFile_ = Join(p.logFolder_, "Ondrel.log");
    p.programFile_ = programFile;
    p.programFolder_ = programFile.empty() ? std::string() : fs::path(programFile).parent_path().string();

    // The data root itself may be missing on a fresh account (~/.local/share).
    if (!EnsureFolder(p.dataRoot_, true, errorText))
        return std::nullopt;
    for (const std::string* folder : {&p.makerFolder_, &p.programData_, &p.cfgFolder_, &p.tddFolder_, &p.logFolder_}) {
        if (!EnsureFolder(*folder, false, errorText))
            return std::nullopt;
    }

    p.migrated_ = MigrateSettingsFile(p.programFile_, p.iniFile_);
    return p;
}

} // namespace ondrel
