#include "logger/ui/ClockViewer.h"

#include "logger/MissionControl.h"
#include "logger/OndrelTmexMonitor.h"
#include "shell/DateTime.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace ondrel {

TFormClockViewer::TFormClockViewer(const TFormOndrelTmex& monitor, std::string dateFormat,
                                   std::function<TDateTime()> now, QWidget* parent)
    : QWidget(parent), FMonitor(monitor), FYMDTimeFormat(std::move(dateFormat) + " hh:nn:ss"), FNow(std::move(now))
{
    setWindowTitle(QString::fromUtf8("時差確認"));
    auto* grid = new QGridLayout(this);
    const auto panel = [this] {
        auto* p = new QLabel(this);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setMinimumWidth(180);
        return p;
    };
    PanelDeviceTime = panel();
    PanelPCTime = panel();
    PanelDiffTime = panel();
    grid->addWidget(new QLabel(QString::fromUtf8("サーモクロンの時刻"), this), 0, 0);
    grid->addWidget(PanelDeviceTime, 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("ＰＣの時刻"), this), 1, 0);
    grid->addWidget(PanelPCTime, 1, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("時間差"), this), 2, 0);
    grid->addWidget(PanelDiffTime, 2, 1);
    auto* close = new QPushButton(QString::fromUtf8("閉じる"), this);
    grid->addWidget(close, 3, 1, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, [this] {
        if (QWidget* sub = parentWidget())
            sub->close();
        else
            this->close();
    });
    TimerPCTokei.setInterval(200);
    connect(&TimerPCTokei, &QTimer::timeout, this, &TFormClockViewer::TimerPCTokeiTimer);
    TimerPCTokei.start();
}

void TFormClockViewer::TimerPCTokeiTimer()
{
    // Without a logger the panels keep their last values.
    if (FMonitor.ROMStr().empty())
        return;
    const TDateTime now = FNow ? FNow() : Now();
    const TDateTime device = FMonitor.RealTime();
    PanelDeviceTime->setText(QString::fromStdString(FormatDateTime(FYMDTimeFormat, device)));
    PanelPCTime->setText(QString::fromStdString(FormatDateTime(FYMDTimeFormat, now)));
    PanelDiffTime->setText(QString::number(ClockDifferenceSeconds(now, device)) + QString::fromUtf8(" 秒"));
}

} // namespace ondrel
