#include "shell/Environment.h"

namespace ondrel {

std::unique_ptr<OndrelEnvironment> OndrelEnvironment::Create(std::string* errorText)
{
    auto paths = OndrelPaths::Create(errorText);
    if (!paths)
        return nullptr;
    return Create(std::move(*paths));
}

std::unique_ptr<OndrelEnvironment> OndrelEnvironment::Create(OndrelPaths paths)
{
    return std::unique_ptr<OndrelEnvironment>(new OndrelEnvironment(std::move(paths)));
}

OndrelEnvironment::OndrelEnvironment(OndrelPaths paths)
    : paths_(std::move(paths)), settings_(paths_.SettingsFile()), log_(paths_.LogFile(), &settings_)
{
    settings_.AttachLog(&log_);
    // Callers start with the stored values; the switch is still off while
    // they are read, so this reading is not logged.
    settings_.IniAccess(false);
}

OndrelEnvironment::~OndrelEnvironment()
{
    settings_.AttachLog(nullptr);
}

} // namespace ondrel
