// Test entry point: pins the time zone (local-time arithmetic is part of the
// records) and runs every test inside a Qt application object without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#ifdef ONDREL_TEST_WIDGETS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QGuiApplication>
using TestApp = QGuiApplication;
#endif

int main(int argc, char** argv)
{
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
