#pragma once
// Each shell test runs in a fresh data root: $ONDREL_HOME points into a
// temporary folder for the test's lifetime.

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace ondrel::test {

class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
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

    std::string Home() const { return dir_.path().toStdString(); }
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

private:
    QTemporaryDir dir_;
    std::optional<std::string> oldHome_;
};

} // namespace ondrel::test
