#pragma once
// The logger session of one ondrel-cli command: the event loop the worker
// hands its results over through, the environment when the command needs
// it (settings, log, histories), and the session monitor on the chosen port.

#include "CliCommand.h"

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <string>

namespace ondrel {
class OndrelEnvironment;
class TFormOndrelTmex;
} // namespace ondrel

namespace ondrel::cli {

inline constexpr int kExitWriteFailed = 74; // as sysexits' EX_IOERR: the logger was not written
// as sysexits' EX_TEMPFAIL: the logger's undownloaded samples could not be
// saved, so it was neither cleared nor started
inline constexpr int kExitArchiveFailed = 75;
inline constexpr int kExitPassWord = 77; // as sysexits' EX_NOPERM: password missing or wrong

class CliLogger {
public:
    ~CliLogger();
    // The session, or null with exitCode set (and the reason on stderr).
    // needEnvironment: open the folder tree even when --port is given.
    static std::unique_ptr<CliLogger> Open(const CliContext& context, bool needEnvironment, int& exitCode);

    // Open and a full read of the logger (exitCode 69 when none answered).
    static std::unique_ptr<CliLogger> OpenAndRead(const CliContext& context, bool needEnvironment, int& exitCode);

    TFormOndrelTmex& monitor() { return *monitor_; }
    OndrelEnvironment* environment() { return env_.get(); }
    // A full read; false (and the reason on stderr) when no logger answered.
    bool ReadLogger();
    // Ends the session and brings a simulated logger's file up to the
    // present; kExitOk, or the exit code of the failure.
    int Close();

private:
    CliLogger() = default;
    std::unique_ptr<OndrelEnvironment> env_;
    std::string portText_;
    bool loaded_ = false;
    std::optional<QCoreApplication> app_;
    int argc_ = 1;
    char name_[11] = "ondrel-cli";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<TFormOndrelTmex> monitor_;
};

// The lines of standard input the password options ask for, in order; never
// echoed, logged or traced. nullopt when input ended early.
std::optional<std::string> ReadSecretLine();

} // namespace ondrel::cli
