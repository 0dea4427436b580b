#pragma once
// The program's shared services, created once at start in this order: the
// folder tree (with the settings-file migration), the settings, the log.
// The GUI and the CLI both start with OndrelEnvironment::Create and pass the
// services on to whoever needs them.

#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"

#include <memory>
#include <string>

namespace ondrel {

class OndrelEnvironment {
public:
    // Builds the tree from $ONDREL_HOME (or the XDG data folder) and the
    // running executable. Null on failure, with a message for the user in
    // errorText; the program cannot run without its folders.
    static std::unique_ptr<OndrelEnvironment> Create(std::string* errorText = nullptr);
    // The same on a tree that already exists.
    static std::unique_ptr<OndrelEnvironment> Create(OndrelPaths paths);

    ~OndrelEnvironment();
    OndrelEnvironment(const OndrelEnvironment&) = delete;
    OndrelEnvironment& operator=(const OndrelEnvironment&) = delete;

    const OndrelPaths& paths() const { return paths_; }
    Settings& settings() { return settings_; }
    Log& log() { return log_; }

private:
    explicit OndrelEnvironment(OndrelPaths paths);

    OndrelPaths paths_;
    Settings settings_;
    Log log_;
};

} // namespace ondrel
