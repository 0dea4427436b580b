#pragma once
// A development aid for looking at the program under a virtual X server:
// with ONDREL_SCREENSHOT_DIR set, once the main window is up the screen is
// written to PNG files there (each tab of the active data window, the
// environment window; with ONDREL_SCREENSHOT_ANSWERS also a download walked
// through as a user would) and the program ends.

#include <QString>

namespace ondrel::ui {
class TMainForm;
}

void ScheduleScreenshotTour(ondrel::ui::TMainForm& w, const QString& dir);
