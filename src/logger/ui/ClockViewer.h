#pragma once
// The clock comparison window: the logger's clock as the last poll read it
// beside the PC's, and their difference in seconds.

#include "shell/OndrelConst.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;

namespace ondrel {

class TFormOndrelTmex;

class TFormClockViewer : public QWidget {
    Q_OBJECT

public:
    // dateFormat: the chosen date order's format; now: the present (null: the system clock).
    TFormClockViewer(const TFormOndrelTmex& monitor, std::string dateFormat, std::function<TDateTime()> now = {},
                     QWidget* parent = nullptr);

    QLabel* PanelDeviceTime;
    QLabel* PanelPCTime;
    QLabel* PanelDiffTime;
    QTimer TimerPCTokei;

    void TimerPCTokeiTimer();

private:
    const TFormOndrelTmex& FMonitor;
    std::string FYMDTimeFormat;
    std::function<TDateTime()> FNow;
};

} // namespace ondrel
