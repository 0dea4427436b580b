#pragma once
// The main window's mission actions: the stop ("計測停止(&S)"), the clock
// halt ("内蔵時計の停止(&H)") and the clock comparison ("時差確認(&C)"), and
// the password prompt the monitor runs before it stops or halts a protected
// mission.

namespace ondrel {
class TFormOndrelTmex;
}

namespace ondrel::ui {

class TMainForm;
class DataDownloadBinding;

class MissionBinding {
public:
    // Installs its handlers for its lifetime; the main window, the monitor
    // and the download binding (whose StopProc the stop runs) must outlive it.
    MissionBinding(TMainForm& mainForm, TFormOndrelTmex& monitor, DataDownloadBinding& download);
    ~MissionBinding();

    void actMeasureStopExecute();
    void ActHaltTimeExecute();
    void ActClockViewExecute();

private:
    TMainForm& FMainForm;
    TFormOndrelTmex& FMonitor;
    DataDownloadBinding& FDownload;
};

} // namespace ondrel::ui
