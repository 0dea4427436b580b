#pragma once
// Window tests that need the program's services: a fresh folder tree in a
// temporary folder with its settings and diagnostic log. Derived fixtures
// declare their windows after these members are set up and destroy them
// first (members of the derived class go before those of the base).
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace ondrel::testing {

class ShellServicesFixture : public ::testing::Test {
protected:
    // The tree below `root`, or below the temporary folder when empty.
    void CreateServices(const std::string& root = {})
    {
        ASSERT_TRUE(home.isValid());
        paths = OndrelPaths::Create(root.empty() ? home.path().toStdString() : root, "");
        ASSERT_TRUE(paths);
        settings = std::make_unique<Settings>(paths->SettingsFile());
        log = std::make_unique<Log>(paths->LogFile(), settings.get());
    }

    QTemporaryDir home;
    std::optional<OndrelPaths> paths;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Log> log;
};

} // namespace ondrel::testing
