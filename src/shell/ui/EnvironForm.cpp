#include "shell/ui/EnvironForm.h"

#include "shell/Log.h"
#include "shell/LoggerSession.h"
#include "shell/MessageService.h"
#include "shell/Fonts.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

namespace ondrel::ui {

namespace {

constexpr int kLabelX = 8;
constexpr int kLabelWidth = 130;
constexpr int kPanelX = 140;
constexpr int kPanelWidth = 300;
constexpr int kRowHeight = 31;
constexpr int kRowGap = 5;
constexpr int kButtonWidth = 92;
constexpr int kButtonHeight = 24;
constexpr int kFirstRowY = 8;
constexpr int kPortRowY = kFirstRowY + 3 * (kRowHeight + kRowGap);
constexpr int kDoctorWidth = 92;
// The connection check sits right of the port row: the window is that much
// wider than the rows themselves.
constexpr int kDoctorX = kPanelX + kPanelWidth + 6;
constexpr int kRowsWidth = kPanelX + kPanelWidth + 10;
constexpr int kWindowWidth = kDoctorX + kDoctorWidth + 10;

} // namespace

void TFormEnviron::DoctorClick()
{
    logWrite("FormEnviron.DoctorClick port=" + std::to_string(FiniDat_[kCommPort]));
    const std::vector<Finding> findings = ctx_.checkConnection(FiniDat_[kCommPort]);
    const bool problem = HasProblem(findings);
    ctx_.messages->ShowMessageBox(FindingsText(findings), "接続診断",
                                  mb::OK | (problem ? mb::ICONWARNING : mb::ICONINFORMATION));
}

int TFormEnviron::PortRowHeight(int shownSerialPorts)
{
    return 7 + 24 * ((shownSerialPorts + 1 + 2) / 3);
}

TFormEnviron::TFormEnviron(Context context, QWidget* parent) : QWidget(parent), ctx_(std::move(context))
{
    setObjectName(QStringLiteral("FormEnviron"));
    setWindowTitle(QString::fromUtf8("環境設定"));
    setFont(GothicFont(12));
    FiniDat_ = ctx_.settings->Values();

    struct RowDef {
        const char* label;
        std::vector<std::pair<const char*, int>> buttons;
    };
    const RowDef rows[kEnvironmentCount] = {
        {"表示言語選択", {{"日本語", 0}, {"英語", 1}}},
        {"温度単位選択", {{"摂氏(C)", 0}, {"華氏(F)", 1}}},
        {"年月日表示選択", {{"yyyy/mm/dd", 0}, {"mm/dd/yyyy", 1}, {"dd/mm/yyyy", 2}}},
        {"通信ポート選択", {{"USBポート", 0}}},
        {"Processing Analysis", {{"off", 0}, {"on", 1}}},
    };

    const std::vector<SerialPort> ports = ListSerialPorts(ctx_.sysClassTty);
    logWrite("iMax=" + std::to_string(ports.size()));
    const int shown = std::min<int>(static_cast<int>(ports.size()), kMaxShownSerialPorts);
    const int portRow = PortRowHeight(shown);

    int y = kFirstRowY;
    for (int g = 0; g < kEnvironmentCount; ++g) {
        const int rowH = g == kCommPort ? portRow : kRowHeight;
        auto* label = new QLabel(QString::fromUtf8(rows[g].label), this);
        label->setGeometry(kLabelX, y, kLabelWidth, kRowHeight);
        auto* panel = new QGroupBox(this);
        panel->setProperty("tag", g);
        panel->setGeometry(kPanelX, y, kPanelWidth, rowH - (g == kCommPort ? 7 : 0));
        auto* group = new QButtonGroup(this);
        group->setExclusive(true);
        groups_.push_back(group);

        std::vector<std::pair<QString, int>> buttons;
        for (const auto& [text, value] : rows[g].buttons)
            buttons.emplace_back(QString::fromUtf8(text), value);
        if (g == kCommPort) {
            portPanel_ = panel;
            for (int i = 0; i < shown; ++i)
                buttons.emplace_back(QString::fromStdString(ports[i].device), ports[i].number);
        }
        for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
            auto* rb = new QRadioButton(buttons[i].first, panel);
            rb->setProperty("tag", buttons[i].second);
            // Three to a line; the port row grows a line per three buttons.
            rb->setGeometry(6 + (i % 3) * kButtonWidth, 3 + (i / 3) * kButtonHeight, kButtonWidth, kButtonHeight);
            group->addButton(rb);
            if (g == kCommPort && i > 0)
                serialButtons_.push_back(rb);
        }
        connect(group, &QButtonGroup::buttonClicked, this, &TFormEnviron::RadioClick);

        if (g == kCommPort && ctx_.checkConnection) {
            btnDoctor_ = new QPushButton(QString::fromUtf8("接続診断"), this);
            btnDoctor_->setObjectName(QStringLiteral("BtnDoctor"));
            btnDoctor_->setGeometry(kDoctorX, y + 3, kDoctorWidth, 28);
            connect(btnDoctor_, &QPushButton::clicked, this, &TFormEnviron::DoctorClick);
        }
        if (g == kProcessingAnalysis) {
            btnLog_ = new QPushButton(QStringLiteral("log output"), panel);
            btnLog_->setGeometry(6 + 2 * kButtonWidth, 3, kButtonWidth, kButtonHeight);
            btnLog_->hide();
            connect(btnLog_, &QPushButton::clicked, this, &TFormEnviron::LogOutputClick);
        }
        y += rowH + (g == kCommPort ? 0 : kRowGap);
    }

    btnOK_ = new QPushButton(QString::fromUtf8("設定"), this);
    btnOK_->setObjectName(QStringLiteral("BtnOK"));
    btnCancel_ = new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), this);
    btnCancel_->setObjectName(QStringLiteral("BtnCancel"));
    const int buttonsY = y + 20;
    const int width = btnDoctor_ ? kWindowWidth : kRowsWidth;
    btnOK_->setGeometry(width / 2 - 110, buttonsY, 100, 28);
    btnCancel_->setGeometry(width / 2 + 10, buttonsY, 100, 28);
    connect(btnOK_, &QPushButton::clicked, this, [this] { BtnClick(true); });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { BtnClick(false); });
    setFixedSize(width, std::max(portRow + 200, buttonsY + 40));

    // The language is shown, not chosen here.
    for (QAbstractButton* b : groups_[kLanguage]->buttons()) {
        const bool current = b->property("tag").toInt() == FiniDat_[kLanguage];
        b->setChecked(current);
        b->setEnabled(current);
    }
    for (int g : {kTempUnit, kDateOrder, kCommPort, kProcessingAnalysis})
        if (QRadioButton* b = Button(g, FiniDat_[g]))
            b->setChecked(true);

    for (int i = 0; i < kEnvironmentCount; ++i)
        logWrite("FiniDat[ " + std::to_string(i) + " ]=" + std::to_string(FiniDat_[i]));
}

QRadioButton* TFormEnviron::Button(int group, int value) const
{
    if (group < 0 || group >= static_cast<int>(groups_.size()))
        return nullptr;
    for (QAbstractButton* b : groups_[group]->buttons())
        if (b->property("tag").toInt() == value)
            return qobject_cast<QRadioButton*>(b);
    return nullptr;
}

void TFormEnviron::logWrite(const std::string& text) const
{
    if (ctx_.log)
        ctx_.log->LogWrite(text);
}

void TFormEnviron::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FisLastLogOff = FiniDat_[kProcessingAnalysis] == 0;
    updateLogButton();
}

void TFormEnviron::RadioClick(QAbstractButton* button)
{
    const auto* panel = qobject_cast<QGroupBox*>(button->parentWidget());
    if (!panel)
        return;
    const int group = panel->property("tag").toInt();
    FiniDat_[group] = button->property("tag").toInt();
    if (group == kCommPort && ctx_.session)
        ctx_.session->ResetUsbChecked();
    if (group == kProcessingAnalysis) {
        const bool on = FiniDat_[kProcessingAnalysis] == 1;
        updateLogButton();
        // Switching the log on starts a fresh file.
        if (on && FisLastLogOff && ctx_.log)
            ctx_.log->SetDeletePending(true);
        FisLastLogOff = !on;
    }
}

void TFormEnviron::updateLogButton()
{
    std::error_code ec;
    const bool exists = ctx_.log && std::filesystem::is_regular_file(ctx_.log->FileName(), ec);
    btnLog_->setVisible(FiniDat_[kProcessingAnalysis] == 1 && exists);
}

void TFormEnviron::LogOutputClick()
{
    std::error_code ec;
    if (ctx_.log && std::filesystem::is_regular_file(ctx_.log->FileName(), ec)) {
        if (ctx_.openUrl)
            ctx_.openUrl(QUrl::fromLocalFile(QString::fromStdString(ctx_.log->FileName())));
        return;
    }
    ctx_.messages->ShowMessageBox("ログファイルが見つかりません。", windowTitle().toStdString(),
                                  mb::OK | mb::ICONWARNING);
}

void TFormEnviron::BtnClick(bool ok)
{
    if (ctx_.log)
        ctx_.log->RestartLimit();
    if (!ok) {
        closeWindow();
        return;
    }
    if (ctx_.dataWindowsOpen && ctx_.dataWindowsOpen()) {
        ctx_.messages->ShowMessageBox("表示しているデータ(ファイル)をいったん閉じてから設定変更してください。",
                                      windowTitle().toStdString(), mb::OK | mb::ICONWARNING);
        logWrite("exit");
        return;
    }
    ctx_.settings->SetValues(FiniDat_);
    ctx_.settings->IniAccess(true);
    if (ctx_.log)
        ctx_.log->LogSystemInfo();
    closeWindow();
}

void TFormEnviron::closeWindow()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

} // namespace ondrel::ui
