#pragma once
// The one environment fixture of the tests. TempHomeTest: a fresh data root
// for the test's lifetime ($ONDREL_HOME points into a temporary folder, so
// nothing reaches the user's files). ShellServicesFixture: in addition the
// program's services on that root, a folder tree with its settings and
// diagnostic log; derived fixtures declare their windows after these members
// and destroy them first (members of the derived class go before those of
// the base).
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace ondrel::test {

class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        if (const char* old = std::getenv("ONDREL_HOME"))
            oldHome_ = old;
        setenv("ONDREL_HOME", Home().c_str(), 1);
    }
    void TearDown() override
    {
        if (oldHome_)
            setenv("ONDREL_HOME", oldHome_->c_str(), 1);
        else
            unsetenv("ONDREL_HOME");
    }

    std::string Home() const { return home.path().toStdString(); }
    std::string InHome(const std::string& relative) const { return Home() + "/" + relative; }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteFile(const std::string& path, const std::string& content)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        ASSERT_TRUE(out.good()) << path;
    }

    QTemporaryDir home;

private:
    std::optional<std::string> oldHome_;
};

class ShellServicesFixture : public TempHomeTest {
protected:
    // The tree below `root`, or below the temporary folder when empty.
    void CreateServices(const std::string& root = {})
    {
        ASSERT_TRUE(home.isValid());
        paths = OndrelPaths::Create(root.empty() ? Home() : root, "");
        ASSERT_TRUE(paths);
        settings = std::make_unique<Settings>(paths->SettingsFile());
        log = std::make_unique<Log>(paths->LogFile(), settings.get());
    }

    std::optional<OndrelPaths> paths;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Log> log;
};

} // namespace ondrel::test
