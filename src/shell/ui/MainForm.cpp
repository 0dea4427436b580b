#include "shell/ui/MainForm.h"

#include "histories/MeasurementFile.h"
#include "logger/DoctorFactGatherer.h"
#include "logger/OndrelTmexMonitor.h"
#include "shell/Cp932.h"
#include "shell/Log.h"
#include "shell/Manual.h"
#include "shell/OndrelCommon.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/ui/AboutBox.h"
#include "shell/ui/EnvironForm.h"
#include "shell/Fonts.h"
#include "view/ui/DataForm.h"
#include "view/ui/FormatAxisForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <cstring>
#include <filesystem>

namespace ondrel::ui {

namespace {

constexpr const char* kThmFilter = "サーモクロン計測データ(*.thm)|*.thm";
constexpr const char* kThmExt = "thm";
constexpr const char* kOpenTitle = "サーモクロン計測データを読込";
constexpr const char* kSaveTitle = "サーモクロン計測データを保存";
constexpr int kPanelStateWidth = 420;
constexpr int kPanelStateHeight = 28;
constexpr int kPanelPBWidth = 433;
constexpr int kPanelPBHeight = 89;
constexpr int kPanel1Height = 24;
constexpr int kPBWidth = 400;
constexpr int kPBHeight = 25;

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string folderOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

std::string baseNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// Folder of a remembered file, or the documents folder when there is none
// or it no longer exists.
std::string initialFolder(const std::string& file)
{
    std::string dir = file.empty() ? std::string() : folderOf(file);
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec))
        dir = DocumentsFolder();
    return dir;
}

// The name the save dialogs settle on: the default extension is added unless
// the name already ends in it (any letter case).
std::string withDefaultExt(const std::string& name, const std::string& ext)
{
    if (ext.empty())
        return name;
    const std::string current = std::filesystem::path(name).extension().string();
    if (QString::fromStdString(current).compare(q("." + ext), Qt::CaseInsensitive) == 0)
        return name;
    return name + "." + ext;
}

void setHint(QAction* a, const QString& hint)
{
    const int bar = hint.indexOf(QLatin1Char('|'));
    const QString shortHint = bar < 0 ? hint : hint.left(bar);
    const QString longHint = bar < 0 ? hint : hint.mid(bar + 1);
    a->setToolTip(shortHint);
    a->setStatusTip(longHint);
}

// Tool-bar pictures of the window commands: frames laid out as the command
// lays out the windows.
QIcon windowLayoutIcon(const std::vector<QRect>& frames)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    for (const QRect& r : frames) {
        p.fillRect(r, Qt::white);
        p.setPen(QColor(0, 0, 128));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.fillRect(QRect(r.left(), r.top(), r.width(), 3), QColor(0, 0, 128));
    }
    return QIcon(pm);
}

QIcon letterIcon(const QString& letter, const QColor& colour)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(QRect(1, 1, 14, 14), colour);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, letter);
    return QIcon(pm);
}

QString menuEscaped(const std::string& path)
{
    return q(path).replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

namespace {

// Gives the keyboard back when a modal window closes: to the modal window
// still open beneath it, else to the main window. A window manager does this
// on its own; without one (a bare X server, a kiosk session) nothing would be
// active and no shortcut would work until the user clicks a window.
class FocusReturn : public QObject {
public:
    explicit FocusReturn(QWidget* main) : QObject(main), main_(main) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            const auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && w->isModal() && w != main_)
                QTimer::singleShot(0, main_, [main = main_] {
                    if (QApplication::activeWindow() || !main->isVisible() || main->isMinimized())
                        return;
                    QWidget* target = QApplication::activeModalWidget();
                    (target ? target : main)->activateWindow();
                });
        }
        return false;
    }

private:
    QWidget* main_;
};

} // namespace

TMainForm::TMainForm(Services services, std::string openFileName, QWidget* parent)
    : QMainWindow(parent), FPaths(services.paths), FSettings(services.settings), FLog(services.log),
      FMessages(services.messages), FSession(services.session ? services.session : &FNoSession),
      FOpenUrl(std::move(services.openUrl)), FLoggerPort(std::move(services.loggerPort)), FPrinter(services.printer),
      FExecModal(std::move(services.execModal)), gOpenFileName(std::move(openFileName))
{
    // FormCreate
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Ondrel"));
    resize(812, 594);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - rect().center());
    }

    FSettings->IniAccess(false);
    logWrite("MainForm.FormCreate begin ----------------------------------");
    LogOf(FLog).LogSystemInfo();

    setFont(GothicFont(12));
    FMdiArea = new QMdiArea(this);
    FMdiArea->setBackground(palette().brush(QPalette::Dark));
    FMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(FMdiArea);
    statusBar()->setSizeGripEnabled(true);

    createActions();
    createMenus();
    createToolBar();
    createPanels();
    OpenDialog.title = kOpenTitle;
    OpenDialog.filter = kThmFilter;
    OpenDialog.defaultExt = kThmExt;
    OpenDialog.mustExist = true;

    if (!FSession->HasWorker())
        FErrorMsg = "プログラム起動処理に失敗しました。";
    if (!FSession->DriverLoaded())
        FErrorMsg = "ドライバーがインストールされていません。";
    if (!FErrorMsg.empty()) {
        logWrite("FErrorMsg=" + FErrorMsg);
        QCoreApplication::postEvent(this, new QEvent(kKidouErrorEvent));
        return;
    }

    DataForm.ClearAll();
    initDialogs();
    RecentItemUpdate({});

    connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { updateActions(); });
    updateActions();
    new FocusReturn(this);
    logWrite("MainForm.FormCreate end");
}

TMainForm::~TMainForm()
{
    // The data windows report their destruction to this window: let them go
    // while it is still whole.
    if (FMdiArea) {
        const auto subs = FMdiArea->subWindowList();
        for (QMdiSubWindow* s : subs)
            delete s;
    }
}

void TMainForm::logWrite(const std::string& text) const
{
    LogOf(FLog).LogWrite(text);
}

std::string TMainForm::Caption() const
{
    return windowTitle().toStdString();
}

// ---------------------------------------------------------------- actions

void TMainForm::createActions()
{
    struct Row {
        QAction** slot;
        const char* name;
        const char* caption;    // what the menu item shows
        const char* ownCaption; // the action's own caption when it differs
        QKeySequence shortcut;
        bool enabled;
        int tag;
        const char* hint;
    };
    const Row rows[] = {
        {&actFileOpen, "actFileOpen", "開く(&O)", nullptr, QKeySequence(Qt::CTRL | Qt::Key_O), true, 0,
         "開く|ファイルを開く"},
        {&actFileClose, "actFileClose", "閉じる(&C)", nullptr, {}, true, 0, "閉じる|現在のファイルを閉じる"},
        {&actFileSave, "actFileSave", "名前を付けて保存", nullptr, QKeySequence(Qt::CTRL | Qt::Key_Z), false, 0,
         "名前を付けて保存|現在のデータを別名で保存"},
        {&ActExcelSave, "ActExcelSave", "Excelファイルに出力", "Excelファイルで保存",
         QKeySequence(Qt::CTRL | Qt::Key_E), false, 0, "Excelファイルに出力|現在のデータをExcelファイルに出力"},
        {&ActExcelManySave, "ActExcelManySave", "Excelファイルで同一グラフ上に表示",
         "Excelファイルで同一グラフ上に表示(保存)", QKeySequence(Qt::CTRL | Qt::Key_L), false, 0,
         "Excelファイルで同一グラフ上に表示|開いているデータをExcelファイルで同一グラフ上に表示"},
        {&actCsvSave, "actCsvSave", "CSVファイルに出力", "CSVファイルで保存", QKeySequence(Qt::CTRL | Qt::Key_S), false,
         0, "CSVファイルに出力|現在のデータをCSVファイルに出力"},
        {&actSetteiHistory,
         "actSetteiHistory",
         "設定入力履歴(&H)",
         nullptr,
         {},
         true,
         0,
         "設定履歴|設定履歴一覧の表示"},
        {&actDownloadHistory,
         "actDownloadHistory",
         "回収履歴(&D)",
         nullptr,
         {},
         true,
         0,
         "回収履歴|回収履歴一覧の表示"},
        {&actPrint, "actPrint", "印刷(&P)", nullptr, QKeySequence(Qt::CTRL | Qt::Key_P), false, 0, "印刷"},
        {&actFileExit, "actFileExit", "終了(&X)", nullptr, {}, true, 0, "終了|アプリケーションを終了"},
        {&actEditBack, "actEditBack", "やり直し(&Z)", nullptr, QKeySequence(Qt::CTRL | Qt::Key_Z), false, 1,
         "やり直し|グラフを１段階前のスケールに戻します"},
        {&actEditOrg, "actEditOrg", "最初からやり直し(&O)", nullptr, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z),
         false, 0, "最初からやり直し|グラフをフルースケール表示に戻します"},
        {&actEditFormatAxis, "actEditFormatAxis", "温度軸の書式(&F)", nullptr, {}, false, 0, "温度軸の書式設定"},
        {&WindowCascade, "WindowCascade", "重ねて表示(&C)(&C)", nullptr, {}, true, 0, "重ねて表示(&C)"},
        {&WindowTileHorizontal,
         "WindowTileHorizontal",
         "上下に並べて表示(&H)(&H)",
         nullptr,
         {},
         true,
         0,
         "上下に並べて表示(&H)"},
        {&WindowTileVertical,
         "WindowTileVertical",
         "左右に並べて表示(&V)(&V)",
         nullptr,
         {},
         true,
         0,
         "左右に並べて表示(&V)"},
        {&WindowMinimizeAll, "WindowMinimizeAll", "すべてを最小化(&M)", nullptr, {}, true, 0, "すべてを最小化"},
        {&WindowArrangeAll, "WindowArrangeAll", "すべて整列(&M)", nullptr, {}, true, 0, "すべて整列"},
        {&ActMeasureSettei, "ActMeasureSettei", "計測設定(&M)", nullptr, {}, true, 1, "計測条件設定|計測条件を設定"},
        {&ActMeasureCheck, "ActMeasureCheck", "設定内容確認(&C)", nullptr, {}, true, 0, "設定内容確認|計測条件の確認"},
        {&actMeasureStop, "actMeasureStop", "計測停止(&S)", nullptr, {}, false, 0, "計測停止|計測を停止"},
        {&ActDataGet, "ActDataGet", "データ回収(&D)", nullptr, {}, false, 0, "データ回収|サーモクロンデータの回収"},
        {&ActEnvironSettei, "ActEnvironSettei", "環境設定(&E)", nullptr, {}, true, 0, "ソフト環境の設定"},
        {&ActClockView, "ActClockView", "時差確認(&C)", nullptr, {}, true, 0, "PC時刻とロガー時刻との差の確認"},
        {&ActHaltTime, "ActHaltTime", "内蔵時計の停止(&H)", nullptr, {}, true, 0, "ロガーの内蔵時計を停止"},
        {&ActHelpTorisetu,
         "ActHelpTorisetu",
         "取扱説明書(&N)",
         nullptr,
         {},
         true,
         0,
         "取扱説明書|取扱説明書を表示します"},
        {&ActHelpAbout,
         "ActHelpAbout",
         "バージョン情報(&V)",
         nullptr,
         {},
         true,
         0,
         "バージョン情報|プログラムの情報，バージョン番号，および著作権を表示します"},
    };
    for (const Row& r : rows) {
        auto* a = new QAction(QString::fromUtf8(r.caption), this);
        a->setObjectName(QString::fromLatin1(r.name));
        if (r.ownCaption)
            a->setIconText(QString::fromUtf8(r.ownCaption));
        if (!r.shortcut.isEmpty())
            a->setShortcut(r.shortcut);
        a->setEnabled(r.enabled);
        a->setData(r.tag);
        setHint(a, QString::fromUtf8(r.hint));
        *r.slot = a;
        connect(a, &QAction::triggered, this, [this, a] { dispatch(a); });
    }
    // The menu item of the manual shows Ctrl+N; the action also answers Ctrl+M.
    ActHelpTorisetu->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::CTRL | Qt::Key_M)});
    // Ctrl+Z belongs to both save and one-step-back; save comes first, so the
    // zoom step takes the key only while save is unavailable.
    auto ctrlZ = [this](bool saveEnabled) {
        actEditBack->setShortcut(saveEnabled ? QKeySequence() : QKeySequence(Qt::CTRL | Qt::Key_Z));
    };
    connect(actFileSave, &QAction::enabledChanged, this, ctrlZ);
    ctrlZ(actFileSave->isEnabled());
    WindowMinimizeAll->setVisible(false);
    WindowArrangeAll->setVisible(false);

    FHandlers[actFileOpen] = [this] { actFileOpenExecute(-1); };
    FHandlers[actFileClose] = [this] { FMdiArea->closeActiveSubWindow(); };
    FHandlers[actFileSave] = [this] { actFileSaveExecute(); };
    FHandlers[actPrint] = [this] { actPrintExecute(); };
    FHandlers[actFileExit] = [this] { close(); };
    FHandlers[actCsvSave] = [this] { actCsvSaveExecute(); };
    FHandlers[ActExcelSave] = [this] { actExcelSaveExecute(); };
    FHandlers[ActExcelManySave] = [this] { ActExcelManySaveExecute(); };
    FHandlers[actEditBack] = [this] { editScale(actEditBack->data().toInt()); };
    FHandlers[actEditOrg] = [this] { editScale(actEditOrg->data().toInt()); };
    FHandlers[actEditFormatAxis] = [this] {
        if (TfrmData* form = DataForm.At(FActiveGrafPage))
            actEditFormatAxisExecute(this, *form, FSettings->Value(kTempUnit));
    };
    FHandlers[WindowCascade] = [this] { cascadeWindows(); };
    FHandlers[WindowTileHorizontal] = [this] { tileWindows(Qt::Vertical); };
    FHandlers[WindowTileVertical] = [this] { tileWindows(Qt::Horizontal); };
    FHandlers[WindowMinimizeAll] = [this] {
        for (QMdiSubWindow* s : FMdiArea->subWindowList())
            s->showMinimized();
    };
    FHandlers[WindowArrangeAll] = [this] { arrangeIcons(); };
    FHandlers[ActEnvironSettei] = [this] { ActEnvironSetteiExecute(); };
    FHandlers[ActDataGet] = [this] { ActDataGetExecute(); };
    FHandlers[ActHelpTorisetu] = [this] { ActHelpTorisetuExecute(); };
    FHandlers[ActHelpAbout] = [this] { ActHelpAboutExecute(); };
}

QAction* TMainForm::action(const char* name) const
{
    return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

bool TMainForm::dispatch(QAction* a)
{
    const auto it = FHandlers.find(a);
    if (it == FHandlers.end() || !it->second)
        return false;
    // A copy: a handler may detach itself from the table while it runs.
    const std::function<void()> handler = it->second;
    // The five file commands keep each other out while one of them runs.
    if (a == ActExcelSave || a == ActExcelManySave || a == actCsvSave || a == actPrint)
        return RunFileAction(handler);
    handler();
    return true;
}

void TMainForm::SetActionHandler(QAction* a, std::function<void()> handler)
{
    FHandlers[a] = std::move(handler);
}

std::function<void()> TMainForm::TakeActionHandler(QAction* a)
{
    std::function<void()> handler;
    if (const auto it = FHandlers.find(a); it != FHandlers.end()) {
        handler = std::move(it->second);
        FHandlers.erase(it);
    }
    return handler;
}

bool TMainForm::RunFileAction(const std::function<void()>& body)
{
    if (FFileActionBusy)
        return false;
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(FFileActionBusy);
    body();
    return true;
}

void TMainForm::createMenus()
{
    QMenuBar* bar = menuBar();
    auto addMenu = [bar](const char* title, const char* hint) {
        QMenu* m = bar->addMenu(QString::fromUtf8(title));
        m->menuAction()->setStatusTip(QString::fromUtf8(hint));
        return m;
    };
    FFileMenu = addMenu("ファイル(&F)", "ファイル関連のコマンド");
    FFileMenu->addActions({actFileOpen, actFileClose, actFileSave, ActExcelSave, ActExcelManySave, actCsvSave});
    FFileMenu->addSeparator();
    FFileMenu->addActions({actSetteiHistory, actDownloadHistory});
    FFileMenu->addSeparator();
    FFileMenu->addAction(actPrint);
    FFileMenu->addSeparator();
    FFileMenu->addAction(actFileExit);
    FFileMenu->addSeparator();

    QMenu* edit = addMenu("編集(&E)", "編集関連のコマンド");
    edit->addActions({actEditBack, actEditOrg});
    edit->addSeparator();
    edit->addAction(actEditFormatAxis);

    FWindowMenu = addMenu("ウィンドウ(&W)", "ウィンドウ関連のコマンド");
    connect(FWindowMenu, &QMenu::aboutToShow, this, &TMainForm::fillWindowMenu);
    fillWindowMenu();

    QMenu* measure = addMenu("計測設定(&M)", "計測条件関連のコマンド");
    measure->addActions({ActMeasureSettei, ActMeasureCheck});
    measure->addSeparator();
    measure->addAction(actMeasureStop);

    QMenu* data = addMenu("データ回収(&D)", "データ回収関連のコマンド");
    data->addAction(ActDataGet);

    QMenu* option = addMenu("オプション(&G)", "オプション関連のコマンド");
    option->addActions({ActEnvironSettei, ActClockView, ActHaltTime});

    QMenu* manual = bar->addMenu(QString::fromUtf8("取扱説明書(&N)"));
    manual->addAction(ActHelpTorisetu);
    QMenu* about = bar->addMenu(QString::fromUtf8("バージョン情報(&V)"));
    about->addAction(ActHelpAbout);
}

void TMainForm::fillWindowMenu()
{
    FWindowMenu->clear();
    FWindowMenu->addActions(
        {WindowCascade, WindowTileHorizontal, WindowTileVertical, WindowMinimizeAll, WindowArrangeAll});
    const auto subs = FMdiArea->subWindowList();
    if (subs.isEmpty())
        return;
    FWindowMenu->addSeparator();
    auto* group = new QActionGroup(FWindowMenu);
    for (int i = 0; i < subs.size(); ++i) {
        QMdiSubWindow* s = subs[i];
        QString text = s->windowTitle();
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        if (i < 9)
            text = QStringLiteral("&%1 %2").arg(i + 1).arg(text);
        QAction* a = FWindowMenu->addAction(text);
        a->setCheckable(true);
        a->setChecked(s == FMdiArea->activeSubWindow());
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, s] {
            if (s->isMinimized())
                s->showNormal();
            FMdiArea->setActiveSubWindow(s);
        });
    }
}

void TMainForm::createToolBar()
{
    FToolBar = addToolBar(QStringLiteral("ToolBar1"));
    FToolBar->setObjectName(QStringLiteral("ToolBar1"));
    FToolBar->setMovable(false);
    FToolBar->setFixedHeight(30);
    FToolBar->setIconSize(QSize(16, 16));
    QStyle* st = style();
    actFileOpen->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
    actFileSave->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    ActExcelSave->setIcon(letterIcon(QStringLiteral("X"), QColor(16, 124, 65)));
    actPrint->setIcon(letterIcon(QStringLiteral("P"), QColor(96, 96, 96)));
    actEditBack->setIcon(st->standardIcon(QStyle::SP_ArrowBack));
    actEditOrg->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
    WindowCascade->setIcon(windowLayoutIcon({QRect(0, 0, 11, 9), QRect(5, 6, 11, 10)}));
    WindowTileHorizontal->setIcon(windowLayoutIcon({QRect(0, 0, 16, 8), QRect(0, 8, 16, 8)}));
    WindowTileVertical->setIcon(windowLayoutIcon({QRect(0, 0, 8, 16), QRect(8, 0, 8, 16)}));
    FToolBar->addActions({actFileOpen, actFileSave, ActExcelSave, actPrint});
    FToolBar->addSeparator();
    FToolBar->addActions({actEditBack, actEditOrg});
    FToolBar->addSeparator();
    FToolBar->addActions({WindowCascade, WindowTileHorizontal, WindowTileVertical});
}

void TMainForm::createPanels()
{
    FPanelState = new QLabel(this);
    FPanelState->setObjectName(QStringLiteral("PanelState"));
    FPanelState->setFixedSize(kPanelStateWidth, kPanelStateHeight);
    FPanelState->setAlignment(Qt::AlignCenter);
    FPanelState->setFrameShape(QFrame::Panel);
    FPanelState->setFrameShadow(QFrame::Raised);
    FPanelState->setAutoFillBackground(true);
    FPanelState->setStyleSheet(QStringLiteral("QLabel { background-color: #A6CAF0; }"));
    FPanelState->setFont(GothicFont(13, true));
    FPanelState->hide();

    FPanelPB = new QFrame(this);
    FPanelPB->setObjectName(QStringLiteral("PanelPB"));
    FPanelPB->setFixedSize(kPanelPBWidth, kPanelPBHeight);
    FPanelPB->setFrameShape(QFrame::Panel);
    FPanelPB->setFrameShadow(QFrame::Raised);
    FPanelPB->setAutoFillBackground(true);
    FPanelPB->setStyleSheet(QStringLiteral("QFrame#PanelPB { background-color: #A6CAF0; }"));
    FPanel1 = new QLabel(FPanelPB);
    FPanel1->setObjectName(QStringLiteral("Panel1"));
    FPanel1->setGeometry(0, 0, kPanelPBWidth, kPanel1Height);
    FPanel1->setAlignment(Qt::AlignCenter);
    FPanel1->setAutoFillBackground(true);
    FPanel1->setStyleSheet(QStringLiteral("QLabel { background-color: #000080; color: white; }"));
    FPanel1->setFont(GothicFont(13, true));
    FPB = new QProgressBar(FPanelPB);
    FPB->setObjectName(QStringLiteral("PB"));
    FPB->setRange(0, 100);
    FPB->setTextVisible(false);
    FPB->setFixedSize(kPBWidth, kPBHeight);
    FPanelPB->hide();
    placePanels();
}

void TMainForm::placePanels()
{
    if (!FPanelState)
        return;
    const int top = menuBar()->isVisible() ? menuBar()->height() : 0;
    FPanelState->move(width() - kPanelStateWidth - 2, top + 1);
    FPanelState->raise();
    FPanelPB->move((width() - FPanelPB->width()) / 2, (height() - FPanelPB->height()) / 2);
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    placePanels();
}

void TMainForm::initDialogs()
{
    const std::string recent0 = FSettings->RecentFile(0);
    const std::string lastExcel = FSettings->ExcelLastFile();
    const std::string dir = initialFolder(recent0);
    const std::string dirExl = initialFolder(lastExcel);
    SD.initialDir = dir;
    OpenDialog.initialDir = dir;
    SaveDialogExl.initialDir = dirExl;
    SaveDialogExl.defaultExt = "xlsx";
    SaveDialogExl.filter = "エクセルファイル(*.xlsx)|*.xlsx";
    SaveDialogExl.title = "サーモクロン計測データをエクセルファイルに保存";
    logWrite("InitalDir=" + dir);
    logWrite("InitalDirExl=" + dirExl);
}

// ------------------------------------------------------- start and closing

void TMainForm::customEvent(QEvent* event)
{
    if (event->type() == kKidouErrorEvent) {
        MSGKidouError();
        return;
    }
    QMainWindow::customEvent(event);
}

void TMainForm::MSGKidouError()
{
    if (FErrorMsg.empty())
        return;
    hide();
    ShowMessageBox(FErrorMsg, Caption(), mb::OK | mb::ICONWARNING);
    close();
    emit startupFailed();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    placePanels();
    if (FShown || !FErrorMsg.empty())
        return;
    FShown = true;
    // After the window is on screen, so any message of the opening shows over it.
    QTimer::singleShot(0, this, &TMainForm::FormShow);
}

void TMainForm::FormShow()
{
    logWrite("gOpenFileName=" + gOpenFileName);
    if (!gOpenFileName.empty()) {
        actFileOpen->setEnabled(false);
        DataFileOpen(gOpenFileName);
        actFileOpen->setEnabled(true);
    }
    // A log switched on in an earlier run covers only the start of this one.
    FSettings->SetValue(kProcessingAnalysis, 0);
    FSettings->IniAccess(true);
    emit formShown();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (FErrorMsg.empty()) {
        // Each data window may ask to save its data; one that refuses keeps
        // the program open.
        FMdiArea->closeAllSubWindows();
        if (!FMdiArea->subWindowList().isEmpty()) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void TMainForm::AppException(const std::string& message)
{
    LogOf(FLog).LogWriteAlways("MainForm.AppException E.Message=" + message);
    ShowMessageBox(message, Caption(), mb::OK | mb::ICONERROR);
}

void TMainForm::SetSession(LoggerSession* session)
{
    FSession = session ? session : &FNoSession;
    updateActions();
}

// --------------------------------------------------------- progress panel

void TMainForm::ProgressBarDisp(const std::string& text)
{
    FPBStart.start();
    FPanel1->setText(q(text));
    FPanelPB->move((width() - FPanelPB->width()) / 2, (height() - FPanelPB->height()) / 2);
    FPB->move((FPanelPB->width() - FPB->width()) / 2,
              (FPanelPB->height() - FPB->height() - kPanel1Height) / 2 + kPanel1Height);
    FPanelPB->show();
    FPanelPB->raise();
    FPB->setValue(0);
    updateActions();
    QCoreApplication::processEvents();
}

void TMainForm::SetPBPosition(int n)
{
    FPB->setValue(std::clamp(n, 0, 100));
}

void TMainForm::ProgressBarOff(int minMillis)
{
    FPB->setValue(100);
    QCoreApplication::processEvents();
    while (FPBStart.isValid() && FPBStart.elapsed() < minMillis) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    FPanelPB->hide();
    updateActions();
}

bool TMainForm::ProgressBarVisible() const
{
    return FPanelPB && !FPanelPB->isHidden();
}

// ---------------------------------------------------------- message boxes

int TMainForm::ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    return FMessages->ShowMessageBox(text, caption, flags);
}

bool TMainForm::ConfirmWithLogger(const std::string& text, const std::string& caption, unsigned flags, QAction* a)
{
    return ondrel::ConfirmWithLogger(*FMessages, *FSession, FSettings->Value(kCommPort), text, caption, flags,
                                     [a] { return !a || a->isEnabled(); });
}

// -------------------------------------------------------- enabling rules

TFormEnviron* TMainForm::FormEnviron() const
{
    return FEnvironWindow ? qobject_cast<TFormEnviron*>(FEnvironWindow->widget()) : nullptr;
}

bool TMainForm::ActionEnabled() const
{
    return !FEnvironWindow && !FormMeasure && !FormHistory && !ProgressBarVisible();
}

bool TMainForm::DownloaActionEnabled() const
{
    return !FEnvironWindow && !FormDownloadHistory && !ProgressBarVisible();
}

void TMainForm::SetHistoryNotEmpty(std::function<bool()> settings, std::function<bool()> download)
{
    FSettingsHistoryNotEmpty = std::move(settings);
    FDownloadHistoryNotEmpty = std::move(download);
    updateActions();
}

void TMainForm::SetExcelManySaveEnabled()
{
    ActExcelManySave->setEnabled(DataForm.UsedCount() >= 2);
}

void TMainForm::updateActions()
{
    if (!FErrorMsg.empty())
        return;
    const LoggerActionState logger = FSession->ActionState();
    if (logger.settled) {
        ShellActionInputs in;
        in.actionEnabled = ActionEnabled();
        in.downloadActionEnabled = DownloaActionEnabled();
        in.settingsHistoryNotEmpty = FSettingsHistoryNotEmpty && FSettingsHistoryNotEmpty();
        in.downloadHistoryNotEmpty = FDownloadHistoryNotEmpty && FDownloadHistoryNotEmpty();
        in.logger = logger;
        const LoggerActionEnables e = ComputeLoggerActions(in);
        ActEnvironSettei->setEnabled(e.environSettei);
        actSetteiHistory->setEnabled(e.setteiHistory);
        actDownloadHistory->setEnabled(e.downloadHistory);
        ActMeasureSettei->setEnabled(e.measureSettei);
        ActMeasureCheck->setEnabled(e.measureSettei);
        ActClockView->setEnabled(e.clockView);
        ActDataGet->setEnabled(e.dataGet);
        actMeasureStop->setEnabled(e.measureStop);
        ActHaltTime->setEnabled(e.haltTime);
    }
    // Without an active window nothing is there to save, export or zoom.
    if (!FMdiArea->activeSubWindow()) {
        for (QAction* a : {actFileSave, ActExcelSave, actCsvSave, actPrint, actEditFormatAxis, actEditBack, actEditOrg})
            a->setEnabled(false);
    }
    SetExcelManySaveEnabled();
}

void TMainForm::DataFormEditGrafEnable(int activeGrafPage, bool editBackOrg, const bool* fileActions)
{
    FActiveGrafPage = activeGrafPage;
    actEditBack->setEnabled(editBackOrg);
    actEditOrg->setEnabled(editBackOrg);
    if (fileActions) {
        for (QAction* a : {actFileSave, ActExcelSave, actCsvSave, actPrint, actEditFormatAxis})
            a->setEnabled(*fileActions);
    }
}

// ------------------------------------------------------------ data windows

namespace {

// A data window's pages at 705 × 450 show the whole summary and the detail
// table's four columns.
constexpr QSize kDataFormClientSize(705, 450);
// Property of a sub-window: the size cascade gives it back.
constexpr const char* kDesignedSizeProperty = "ondrelDesignedSize";

// The offset of a child from the one before it: its title bar, so each
// caption stays readable.
int CascadeStep(const QMdiSubWindow* sub)
{
    return std::max(sub->contentsMargins().top(), 20);
}

} // namespace

QMdiSubWindow* TMainForm::subWindowOf(QWidget* form) const
{
    for (QWidget* w = form; w; w = w->parentWidget())
        if (auto* s = qobject_cast<QMdiSubWindow*>(w))
            return s;
    return nullptr;
}

int TMainForm::slotOf(const TfrmData* form) const
{
    for (int i = 1; i <= kDataFormSlots; ++i)
        if (DataForm.At(i) == form)
            return i;
    return 0;
}

void TMainForm::bringToFront(TfrmData* form)
{
    if (QMdiSubWindow* s = subWindowOf(form)) {
        if (s->isMinimized())
            s->showNormal();
        FMdiArea->setActiveSubWindow(s);
        s->raise();
    }
}

TfrmData* TMainForm::createDataForm(int slot, const TOndrelAll& record)
{
    auto* form = new TfrmData(*this, slot, record, nullptr);
    DataForm.Put(slot, form);
    QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(form);
    if (!sub)
        sub = FMdiArea->addSubWindow(form);
    else
        FMdiArea->addSubWindow(sub);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    PlaceNewSubWindow(sub, FrameSizeFor(sub, kDataFormClientSize));
    sub->show();
    FMdiArea->setActiveSubWindow(sub);
    return form;
}

QSize TMainForm::FrameSizeFor(const QMdiSubWindow* sub, QSize client)
{
    const QMargins m = sub->contentsMargins();
    return client.grownBy(m);
}

void TMainForm::PlaceNewSubWindow(QMdiSubWindow* sub, QSize designedFrameSize, std::optional<QPoint> at)
{
    sub->setProperty(kDesignedSizeProperty, designedFrameSize);
    const QRect area = FMdiArea->viewport()->rect();
    const QSize size = designedFrameSize.boundedTo(area.size());
    QPoint pos = at.value_or(QPoint(0, 0));
    if (!at && FLastPlaced && FLastPlaced != sub && FLastPlaced->isVisible() && !FLastPlaced->isMinimized()
        && !FLastPlaced->isMaximized())
        pos = FLastPlaced->pos() + QPoint(CascadeStep(sub), CascadeStep(sub));
    // Never partly outside the work area: start again at the top left.
    if (!area.contains(QRect(pos, size)))
        pos = QPoint(0, 0);
    sub->resize(size);
    sub->move(pos);
    FLastPlaced = sub;
}

void TMainForm::cascadeWindows()
{
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* s : FMdiArea->subWindowList(QMdiArea::StackingOrder))
        if (!s->isMinimized() && s->isVisible())
            subs << s;
    // The active child ends in front, at the last place.
    if (QMdiSubWindow* active = FMdiArea->activeSubWindow(); active && subs.removeOne(active))
        subs << active;
    if (subs.isEmpty())
        return;
    const QRect area = FMdiArea->viewport()->rect();
    // Smaller than designed only as far as it takes to show the captions of
    // the whole stack, and never below three quarters of the designed size;
    // a stack that still does not fit starts again at the top left.
    const int step = CascadeStep(subs.front());
    const QSize stack = area.size() - QSize(step, step) * static_cast<int>(subs.size() - 1);
    QPoint pos(0, 0);
    for (QMdiSubWindow* s : subs) {
        s->showNormal();
        const QVariant designedValue = s->property(kDesignedSizeProperty);
        const QSize designed = (designedValue.isValid() ? designedValue.toSize() : s->size()).boundedTo(area.size());
        const QSize size = s->minimumSize() == s->maximumSize()
                               ? designed // a fixed-size window keeps its size
                               : designed.boundedTo(stack).expandedTo(designed * 3 / 4);
        if (!area.contains(QRect(pos, size)))
            pos = QPoint(0, 0);
        s->setGeometry(QRect(pos, size));
        s->raise();
        pos += QPoint(CascadeStep(s), CascadeStep(s));
        FLastPlaced = s;
    }
}

void TMainForm::DataFormDestroyed(int frmID)
{
    DataForm.Clear(frmID);
    if (FActiveGrafPage == frmID)
        FActiveGrafPage = 0;
    SetExcelManySaveEnabled();
}

void TMainForm::DataFormSaveRequested(TfrmData* form)
{
    const int slot = slotOf(form);
    if (slot == 0)
        return;
    FActiveGrafPage = slot;
    actFileSaveExecute();
}

void TMainForm::DataFormStatusText(const char* utf8Text)
{
    statusBar()->showMessage(QString::fromUtf8(utf8Text));
}

bool TMainForm::SameDataFrm(int slot, const std::string& FileName) const
{
    const TfrmData* w = DataForm.At(slot);
    if (!w)
        return false;
    if (!FileName.empty())
        return SameDataFile(w->FileName(), FileName);
    if (!FDownload)
        return false;
    return SameDownload(w->FileName(), w->OndrelData(), FDownload->CurrentMission());
}

void TMainForm::OndrelDatafrm(const std::string& FileName, const TOndrelAll& Data)
{
    logWrite("MainForm.OndrelDatafrm begin");
    auto record = std::make_unique<TOndrelAll>(Data);
    auto findSame = [&]() -> std::optional<int> {
        for (int i = 1; i <= kDataFormSlots; ++i)
            if (SameDataFrm(i, FileName))
                return i;
        return std::nullopt;
    };

    if (const auto shown = findSame()) {
        bringToFront(DataForm.At(*shown));
        if (!FileName.empty())
            return;
        if (!ConfirmWithLogger("同じ測定名称のデータが表示されています。\r上書きしてよろしいですか？", Caption(),
                               mb::OKCANCEL | mb::ICONWARNING, ActDataGet))
            return;
    }

    TfrmData* target = nullptr;
    bool obtained = true;
    if (FileName.empty()) {
        // A download: the logger side fills the record (stopping a running
        // mission, progress panel, download history, lifetime extremes).
        obtained = FDownload && FDownload->Download(*record);
    }
    if (obtained) {
        if (const auto again = findSame()) {
            target = DataForm.At(*again);
            target->Rebuild(*record);
            bringToFront(target);
        } else if (const auto free = DataForm.LowestFreeSlot()) {
            target = createDataForm(*free, *record);
        } else {
            ShowMessageBox("データウィンドウを１つ閉じてください。\r\nこれ以上は開けません。", Caption(),
                           mb::OK | mb::ICONWARNING);
        }
    }

    // Final step, after every path that got this far.
    ProgressBarOff(0);
    if (!FileName.empty() && target) {
        target->SetFileName(FileName);
        RecentItemUpdate(FileName);
    }
    SetExcelManySaveEnabled();
    updateActions();
    if (FileName.empty() && FDownload && FDownload->ProgramEnding()) {
        // The download history cannot be written: end through the normal
        // close, so this download and every other unsaved one can be saved.
        logWrite("MainForm.OndrelDatafrm close");
        QTimer::singleShot(0, this, &QWidget::close);
    }
    logWrite("MainForm.OndrelDatafrm end");
}

void TMainForm::RecentItemUpdate(const std::string& Path)
{
    if (Path.empty()) {
        if (!FRecentItem[0]) {
            for (int i = 0; i < kRecentFileCount; ++i) {
                auto* item = new QAction(this);
                item->setObjectName(QStringLiteral("RecentItem%1").arg(i));
                connect(item, &QAction::triggered, this, [this, i] { actFileOpenExecute(i); });
                FFileMenu->addAction(item);
                FRecentItem[i] = item;
            }
        }
        FRecent.Load(*FSettings);
    } else {
        FRecent.Update(Path, *FSettings);
    }
    for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* item = FRecentItem[i];
        item->setVisible(FRecent.InUse(i));
        item->setText(FRecent.InUse(i) ? QStringLiteral("&%1 ").arg(i) + menuEscaped(FRecent.At(i)) : QString());
    }
}

// ------------------------------------------------------------------ files

void TMainForm::DataFileOpen(const std::string& FileName)
{
    logWrite("MainForm.DataFileOpen begin");
    // One spelling per file: the recent list and the same-file check see the
    // resolved full path whatever form the caller used.
    std::string path = ExpandLongPath(FileName);
    if (path.empty())
        path = FileName;
    MeasurementReadResult r = ReadMeasurementFile(path, FLog);
    if (!r.ok) {
        if (!r.message.empty())
            ShowMessageBox(r.message, Caption(), mb::OK | mb::ICONWARNING);
        logWrite("MainForm.DataFileOpen end");
        return;
    }
    OndrelDatafrm(path, *r.record);
    logWrite("MainForm.DataFileOpen end");
}

void TMainForm::actFileOpenExecute(int recentIndex)
{
    actFileOpen->setEnabled(false);
    struct Reenable {
        QAction* a;
        ~Reenable() { a->setEnabled(true); }
    } reenable{actFileOpen};

    std::string path;
    if (recentIndex >= 0 && recentIndex < kRecentFileCount) {
        path = FRecent.At(recentIndex);
        if (path.empty())
            return;
    } else {
        FileDialogRequest req = OpenDialog;
        req.proposedName.clear();
        const auto chosen = FMessages->OpenFileDialog(req);
        if (!chosen)
            return;
        path = *chosen;
        OpenDialog.initialDir = folderOf(path);
        SD.proposedName.clear();
        SD.initialDir = folderOf(path);
    }
    DataFileOpen(path);
}

std::string TMainForm::WithDefaultExt(const std::string& name, const std::string& ext)
{
    return withDefaultExt(name, ext);
}

bool TMainForm::SDCanClose(const std::string& chosen, const std::string& title, const std::string& defaultExt)
{
    FSDFile = withDefaultExt(chosen, defaultExt);
    std::error_code ec;
    if (std::filesystem::exists(FSDFile, ec)) {
        const int r =
            ShowMessageBox(FSDFile + "は、既に存在します。\r\n上書しますか?", title, mb::YESNO | mb::ICONWARNING);
        if (r != mb::IDYES)
            return false;
    }
    return true;
}

void TMainForm::actFileSaveExecute()
{
    RunFileAction([this] {
        logWrite("MainForm.actFileSaveExecute begin");
        TfrmData* form = DataForm.At(FActiveGrafPage);
        if (!form)
            return;
        SD.title = kSaveTitle;
        SD.filter = kThmFilter;
        SD.defaultExt = kThmExt;
        if (!form->FileName().empty()) {
            SD.proposedName = SanitizeFileName(baseNameOf(form->FileName()));
            SD.initialDir = folderOf(form->FileName());
        } else {
            SD.proposedName = SanitizeFileName(ReadString(form->OndrelData().MeasID));
        }
        FileDialogRequest req = SD;
        req.canClose = [this](const std::string& chosen) { return SDCanClose(chosen, SD.title, SD.defaultExt); };
        FSDFile.clear();
        const auto chosen = FMessages->SaveFileDialog(req);
        if (!chosen)
            return;
        const std::string file = withDefaultExt(*chosen, SD.defaultExt);
        OpenDialog.proposedName.clear();
        OpenDialog.initialDir = folderOf(file);
        SD.initialDir = folderOf(file);

        const IoResult w = WriteMeasurementFile(file, form->OndrelData(), FLog);
        if (!w.ok) {
            ShowMessageBox(w.message.empty() ? WriteFailedMessage(file) : w.message, Caption(),
                           mb::OK | mb::ICONWARNING);
            return;
        }
        form->SetFileName(file);
        RecentItemUpdate(file);
        logWrite("MainForm.actFileSaveExecute end");
    });
}

bool TMainForm::OnCopyData(unsigned dwData, const std::string& path)
{
    if (dwData != 1)
        return false;
    logWrite("DataFilePath=" + path);
    actFileOpen->setEnabled(false);
    DataFileOpen(path);
    actFileOpen->setEnabled(true);
    return true;
}

// ------------------------------------------------------------ other commands

void TMainForm::editScale(int tag)
{
    if (TfrmData* form = DataForm.At(FActiveGrafPage))
        QMetaObject::invokeMethod(
            form, [form, tag] { form->RirekiScale(tag); }, Qt::QueuedConnection);
}

void TMainForm::tileWindows(Qt::Orientation orientation)
{
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* s : FMdiArea->subWindowList())
        if (!s->isMinimized() && s->isVisible())
            subs << s;
    if (subs.isEmpty())
        return;
    const QRect area = FMdiArea->viewport()->rect();
    const int n = static_cast<int>(subs.size());
    for (int i = 0; i < n; ++i) {
        subs[i]->showNormal();
        if (orientation == Qt::Vertical) {
            const int h = area.height() / n;
            subs[i]->setGeometry(0, i * h, area.width(), i == n - 1 ? area.height() - i * h : h);
        } else {
            const int w = area.width() / n;
            subs[i]->setGeometry(i * w, 0, i == n - 1 ? area.width() - i * w : w, area.height());
        }
    }
}

void TMainForm::arrangeIcons()
{
    int x = 0;
    const int bottom = FMdiArea->viewport()->height();
    for (QMdiSubWindow* s : FMdiArea->subWindowList()) {
        if (!s->isMinimized())
            continue;
        s->move(x, bottom - s->height());
        x += s->width();
    }
}

void TMainForm::ActEnvironSetteiExecute()
{
    if (FEnvironWindow) {
        FMdiArea->setActiveSubWindow(FEnvironWindow);
        return;
    }
    TFormEnviron::Context ctx;
    ctx.settings = FSettings;
    ctx.log = FLog;
    ctx.messages = FMessages;
    ctx.session = FSession;
    ctx.openUrl = FOpenUrl;
    ctx.dataWindowsOpen = [this] { return DataForm.UsedCount() > 0; };
    // The window's port is checked without a probe: the session monitor holds
    // its port, so what its polls see stands for the reset on it.
    ctx.checkConnection = [this](int commPort) {
        DoctorFacts facts = CheckConnection(PortTextOfSetting(commPort), false);
        const std::string monitorPort =
            FLoggerPort.empty() ? PortTextOfSetting(FSettings->Value(kCommPort)) : FLoggerPort;
        facts.session = SessionView{monitorPort, FSession->DriverLoaded(), FSession->ROMStr()};
        return Diagnose(facts);
    };
    auto* form = new TFormEnviron(ctx);
    QMdiSubWindow* sub = FMdiArea->addSubWindow(form, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(form->windowTitle());
    sub->adjustSize();
    sub->setFixedSize(sub->sizeHint());
    sub->move(0, 0);
    FEnvironWindow = sub;
    connect(sub, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &TMainForm::updateActions); });
    sub->show();
    FMdiArea->setActiveSubWindow(sub);
    updateActions();
}

void TMainForm::ActDataGetExecute()
{
    logWrite("MainForm.ActDataGetExecute begin");
    // The questions below let events through: no second download meanwhile.
    struct Reattach {
        TMainForm* form;
        std::function<void()> handler;
        ~Reattach() { form->SetActionHandler(form->ActDataGet, std::move(handler)); }
    } reattach{this, TakeActionHandler(ActDataGet)};
    if (ConfirmWithLogger("サーモクロンのデータを回収していいですか？", Caption(), mb::OKCANCEL | mb::ICONWARNING,
                          ActDataGet)) {
        auto empty = std::make_unique<TOndrelAll>();
        std::memset(empty.get(), 0, sizeof(TOndrelAll));
        OndrelDatafrm({}, *empty);
    }
    logWrite("MainForm.ActDataGetExecute end");
}

void TMainForm::ActHelpTorisetuExecute()
{
    const std::string path = FindManual(FPaths ? FPaths->ProgramFolder() : std::string());
    logWrite("MainForm.ActHelpTorisetuExecute FileName=" + path);
    auto attempt = [&]() -> int {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            return kShellErrFileNotFound;
        if (!FOpenUrl)
            return kShellErrUndefined;
        return FOpenUrl(QUrl::fromLocalFile(q(path))) ? -1 : kShellErrUndefined;
    };
    int code = attempt();
    if (code < 0)
        return;
    logWrite("取扱説明書の起動１失敗" + ShellErrorText(code) + "(" + std::to_string(code) + ")");
    code = attempt();
    if (code < 0)
        return;
    logWrite("取扱説明書の起動２失敗" + ShellErrorText(code) + "(" + std::to_string(code) + ")");
}

void TMainForm::ActHelpAboutExecute()
{
    TAboutBox box(this);
    box.exec();
}

} // namespace ondrel::ui
