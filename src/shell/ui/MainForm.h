#pragma once
// The main window: an MDI frame with the program's menus, actions, tool bar,
// status bar, logger status panel and progress panel. It keeps the table of
// data windows and the recent-file list, opens and saves measurement files,
// and owns the environment window while it is open.

#include "shell/DataWindowTable.h"
#include "shell/LoggerSession.h"
#include "shell/MessageService.h"
#include "shell/RecentFiles.h"
#include "view/ui/DataFormHost.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>

#include <optional>
#include <QUrl>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QAction;
class QFrame;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QToolBar;

class QDialog;

namespace ondrel {
class Log;
class TMyPrinter;
class OndrelPaths;
class Settings;
} // namespace ondrel

namespace ondrel::ui {

class TFormEnviron;
class TfrmExcelMany;

// The start-up error, posted by the main window to itself.
inline constexpr int WM_KIDOU_ERROR = 0x0504;
inline constexpr QEvent::Type kKidouErrorEvent = static_cast<QEvent::Type>(QEvent::User + WM_KIDOU_ERROR);

// The download that fills an empty record for OndrelDatafrm: the steps
// between "is this mission already shown" and "put it in a window" (stop a
// running mission, progress panel, read, download history, lifetime
// extremes). Supplied by the logger side.
class DataDownload {
public:
    virtual ~DataDownload() = default;
    // The logger's current mission, for recognising it on screen.
    virtual LoggerMissionIdentity CurrentMission() const = 0;
    // Fills record; false when the download failed or was abandoned (any
    // message has been shown).
    virtual bool Download(TOndrelAll& record) = 0;
    // The last download could not be kept in the download history: the
    // program ends once the record is on screen, through the normal close.
    virtual bool ProgramEnding() const { return false; }
};

class TMainForm : public QMainWindow, public DataFormHost {
    Q_OBJECT

public:
    struct Services {
        const OndrelPaths* paths = nullptr;
        Settings* settings = nullptr;
        Log* log = nullptr; // may be null
        MessageService* messages = nullptr;
        LoggerSession* session = nullptr; // null: no logger is ever seen
        // Opens a document with the desktop's application (manual, log).
        std::function<bool(const QUrl&)> openUrl;
        TMyPrinter* printer = nullptr; // null: the program's printer object
        // Shows the print dialog and the preview modally; tests drive them here.
        std::function<int(QDialog&)> execModal;
        // The port text the session monitor runs on (the connection check
        // reports what the monitor sees there); empty: the settings' port.
        std::string loggerPort;
    };

    // openFileName: the file named on the command line (gOpenFileName).
    explicit TMainForm(Services services, std::string openFileName = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- data window host ---
    MessageService& Messages() override { return *FMessages; }
    Log* DiagnosticLog() override { return FLog; }
    const Settings& CurrentSettings() const override { return *FSettings; }
    void DataFormEditGrafEnable(int activeGrafPage, bool editBackOrg, const bool* fileActions) override;
    void DataFormSaveRequested(TfrmData* form) override;
    void DataFormDestroyed(int frmID) override;
    void DataFormStatusText(const char* utf8Text) override;

    // --- properties ---
    int ActiveGrafPage() const { return FActiveGrafPage; }
    void SetActiveGrafPage(int page) { FActiveGrafPage = page; }
    bool ActionEnabled() const;
    bool DownloaActionEnabled() const;
    void SetPBPosition(int n);
    const std::string& ErrorMsg() const { return FErrorMsg; }

    // --- progress panel ---
    void ProgressBarDisp(const std::string& text);
    void ProgressBarOff(int minMillis);
    bool ProgressBarVisible() const;

    // --- shared message boxes, with the main window's caption by default ---
    int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags);
    bool ConfirmWithLogger(const std::string& text, const std::string& caption, unsigned flags, QAction* action);
    std::string Caption() const;

    // --- data windows and recent files ---
    void OndrelDatafrm(const std::string& FileName, const TOndrelAll& Data);
    bool SameDataFrm(int slot, const std::string& FileName) const;
    void RecentItemUpdate(const std::string& Path);
    void SetExcelManySaveEnabled();
    TfrmData* DataFormAt(int slot) const { return DataForm.At(slot); }
    int DataFormCount() const { return DataForm.UsedCount(); }
    const RecentFiles& Recent() const { return FRecent; }
    QAction* RecentItem(int i) const { return FRecentItem.at(i); }

    // --- files ---
    void DataFileOpen(const std::string& FileName);
    // recentIndex: the recent-file item clicked, or -1 for the open action.
    void actFileOpenExecute(int recentIndex = -1);
    void actFileSaveExecute();
    void actPrintExecute(); // PrintCommand.cpp
    bool SDCanClose(const std::string& chosen, const std::string& title, const std::string& defaultExt);
    // A second instance handed over a file.
    bool OnCopyData(unsigned dwData, const std::string& path);
    // Runs one of the five file commands unless one of them is running.
    bool RunFileAction(const std::function<void()>& body);
    bool FileActionRunning() const { return FFileActionBusy; }

    // --- exports (ExportCommands.cpp) ---
    void actCsvSaveExecute();
    void actExcelSaveExecute();
    void ActExcelManySaveExecute();
    // Shows the combined export's dialog and returns its result (exec() by
    // default; tests answer it without a modal loop).
    void SetExcelManyRunner(std::function<int(TfrmExcelMany&)> runner) { FExcelManyRunner = std::move(runner); }
    // Where the combined and history workbooks go: the documents folder
    // unless set.
    void SetExportFolder(std::string folder) { FExportFolder = std::move(folder); }
    // The name a save dialog settles on: the default extension added unless
    // the name already ends in it.
    static std::string WithDefaultExt(const std::string& name, const std::string& ext);

    // --- other commands ---
    void ActHelpTorisetuExecute();
    void ActHelpAboutExecute();
    void ActEnvironSetteiExecute();
    void ActDataGetExecute();
    void AppException(const std::string& message);

    // The enabling rules: run whenever an input of them changes.
    void updateActions();

    // Hooks for the parts built elsewhere.
    void SetDataDownload(DataDownload* download) { FDownload = download; }
    void SetSession(LoggerSession* session);
    void SetActionHandler(QAction* action, std::function<void()> handler);
    // Removes the action's handler and gives it back (to re-attach it after
    // a command that must not start twice).
    std::function<void()> TakeActionHandler(QAction* action);
    void SetHistoryNotEmpty(std::function<bool()> settings, std::function<bool()> download);
    // Tool windows of other parts register here so the enabling rules see them.
    QPointer<QWidget> FormMeasure;
    QPointer<QWidget> FormHistory;
    QPointer<QWidget> FormDownloadHistory;
    QPointer<QWidget> FormClockViewer;
    TFormEnviron* FormEnviron() const;

    // Dialog state (initial folders, proposed names) of the four file dialogs.
    FileDialogRequest OpenDialog;
    FileDialogRequest SD;
    FileDialogRequest SaveDialogCsv;
    FileDialogRequest SaveDialogExl;

    QMdiArea* MdiArea() const { return FMdiArea; }
    // Places a new MDI child at its designed size (as far as the work area
    // allows), offset from the child placed before it and wholly visible.
    // Cascade returns every child to that size.
    // `at`: a place of its own (moved to the top left when it does not fit).
    void PlaceNewSubWindow(QMdiSubWindow* sub, QSize designedFrameSize, std::optional<QPoint> at = std::nullopt);
    // The frame size of a sub-window whose content is `client`.
    static QSize FrameSizeFor(const QMdiSubWindow* sub, QSize client);
    QLabel* PanelState() const { return FPanelState; }
    QFrame* PanelPB() const { return FPanelPB; }
    QAction* action(const char* name) const;

    // Actions, as named in the menus' table.
    QAction* actFileOpen = nullptr;
    QAction* actFileClose = nullptr;
    QAction* actFileSave = nullptr;
    QAction* ActExcelSave = nullptr;
    QAction* ActExcelManySave = nullptr;
    QAction* actCsvSave = nullptr;
    QAction* actSetteiHistory = nullptr;
    QAction* actDownloadHistory = nullptr;
    QAction* actPrint = nullptr;
    QAction* actFileExit = nullptr;
    QAction* actEditBack = nullptr;
    QAction* actEditOrg = nullptr;
    QAction* actEditFormatAxis = nullptr;
    QAction* WindowCascade = nullptr;
    QAction* WindowTileHorizontal = nullptr;
    QAction* WindowTileVertical = nullptr;
    QAction* WindowMinimizeAll = nullptr;
    QAction* WindowArrangeAll = nullptr;
    QAction* ActMeasureSettei = nullptr;
    QAction* ActMeasureCheck = nullptr;
    QAction* actMeasureStop = nullptr;
    QAction* ActDataGet = nullptr;
    QAction* ActEnvironSettei = nullptr;
    QAction* ActClockView = nullptr;
    QAction* ActHaltTime = nullptr;
    QAction* ActHelpTorisetu = nullptr;
    QAction* ActHelpAbout = nullptr;

signals:
    // The start-up error was shown and the window closed: the program ends.
    void startupFailed();
    // The command-line file has been dealt with after the first showing.
    void formShown();

protected:
    void customEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createPanels();
    void initDialogs();
    void MSGKidouError();
    void FormShow();
    void logWrite(const std::string& text) const;
    void placePanels();
    void tileWindows(Qt::Orientation orientation);
    void cascadeWindows();
    void arrangeIcons();
    void editScale(int tag);
    void fillWindowMenu();
    QMdiSubWindow* subWindowOf(QWidget* form) const;
    void bringToFront(TfrmData* form);
    TfrmData* createDataForm(int slot, const TOndrelAll& record);
    int slotOf(const TfrmData* form) const;
    bool dispatch(QAction* action);

    const OndrelPaths* FPaths;
    Settings* FSettings;
    Log* FLog;
    MessageService* FMessages;
    LoggerSession* FSession;
    NoLoggerSession FNoSession;
    std::function<bool(const QUrl&)> FOpenUrl;
    std::string FLoggerPort;
    TMyPrinter* FPrinter;
    std::function<int(QDialog&)> FExecModal;
    DataDownload* FDownload = nullptr;

    std::string gOpenFileName;
    std::string FErrorMsg;
    std::string FSDFile;
    int FActiveGrafPage = 0;
    bool FFileActionBusy = false;
    bool FShown = false;
    QElapsedTimer FPBStart;

    DataWindowTable<TfrmData> DataForm;
    RecentFiles FRecent;
    std::array<QAction*, kRecentFileCount> FRecentItem{};

    QMdiArea* FMdiArea = nullptr;
    QMenu* FFileMenu = nullptr;
    QMenu* FWindowMenu = nullptr;
    QToolBar* FToolBar = nullptr;
    QLabel* FPanelState = nullptr;
    QFrame* FPanelPB = nullptr;
    QLabel* FPanel1 = nullptr;
    QProgressBar* FPB = nullptr;
    QPointer<QMdiSubWindow> FEnvironWindow;
    QPointer<QMdiSubWindow> FLastPlaced; // the child placed last, for the next one's offset
    std::map<QAction*, std::function<void()>> FHandlers;
    std::function<int(TfrmExcelMany&)> FExcelManyRunner;
    std::string FExportFolder;
    std::function<bool()> FSettingsHistoryNotEmpty;
    std::function<bool()> FDownloadHistoryNotEmpty;
};

} // namespace ondrel::ui
