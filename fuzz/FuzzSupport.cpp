#include "FuzzTarget.h"

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace ondrel::fuzz {

std::map<std::string, TargetFunction>& Targets();

bool Register(const char* name, TargetFunction run)
{
    Targets()[name] = run;
    return true;
}

std::map<std::string, TargetFunction>& Targets()
{
    static std::map<std::string, TargetFunction> targets;
    return targets;
}

const std::string& ScratchFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "ondrel-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        // Removed when the process ends normally; a crash leaves it for a look.
        static const std::string keep = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(keep, ec);
        });
        return pattern;
    }();
    return folder;
}

void EnsureGuiApplication()
{
    if (QGuiApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ondrel-fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

} // namespace ondrel::fuzz
