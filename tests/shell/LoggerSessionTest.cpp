// The logger actions' enabling rules.
#include "shell/LoggerSession.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ondrel {
namespace {

TEST(LoggerActions, EnablingRules)
{
    ShellActionInputs in;
    in.logger.present = true;
    in.logger.clockRunning = true;
    in.logger.hasSamples = true;
    in.settingsHistoryNotEmpty = true;
    in.downloadHistoryNotEmpty = true;
    auto e = ComputeLoggerActions(in);
    EXPECT_TRUE(e.environSettei && e.setteiHistory && e.downloadHistory && e.measureSettei && e.clockView && e.dataGet
                && e.haltTime);
    EXPECT_FALSE(e.measureStop);

    in.logger.missionRunning = true;
    e = ComputeLoggerActions(in);
    EXPECT_TRUE(e.measureStop);
    EXPECT_FALSE(e.haltTime);

    // A tool window or the progress panel blocks the settings side only.
    in.actionEnabled = false;
    e = ComputeLoggerActions(in);
    EXPECT_FALSE(e.environSettei || e.setteiHistory || e.measureSettei || e.clockView);
    EXPECT_TRUE(e.dataGet && e.downloadHistory && e.measureStop);

    in.downloadActionEnabled = false;
    e = ComputeLoggerActions(in);
    EXPECT_FALSE(e.dataGet || e.downloadHistory);

    ShellActionInputs none; // no logger, empty histories
    e = ComputeLoggerActions(none);
    EXPECT_TRUE(e.environSettei);
    EXPECT_FALSE(e.setteiHistory || e.downloadHistory || e.measureSettei || e.clockView || e.dataGet || e.measureStop
                 || e.haltTime);
}

} // namespace
} // namespace ondrel
