#include "logger/ui/MeasureForm.h"

#include "histories/HistoryStore.h"
#include "logger/OndrelTmexMonitor.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/MessageService.h"
#include "shell/NumberFormat.h"
#include "shell/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include <algorithm>

namespace ondrel {

namespace {

QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// An up-down picker of hours or minutes, always two digits.
class TwoDigitSpinBox : public QSpinBox {
public:
    TwoDigitSpinBox(int maximum, QWidget* parent) : QSpinBox(parent)
    {
        setRange(0, maximum);
        setWrapping(true);
    }

protected:
    QString textFromValue(int value) const override { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
};

QLabel* Panel(QWidget* parent)
{
    auto* p = new QLabel(parent);
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setMinimumWidth(150);
    return p;
}

// A pair of radio buttons in a panel of their own (so each pair is exclusive).
std::pair<QRadioButton*, QRadioButton*> Pair(QWidget* parent, const char* off, const char* on, QHBoxLayout*& row)
{
    auto* box = new QWidget(parent);
    row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* a = new QRadioButton(Q(off), box);
    auto* b = new QRadioButton(Q(on), box);
    a->setChecked(true);
    row->addWidget(a);
    row->addWidget(b);
    return {a, b};
}

} // namespace

TFormMeasure::TFormMeasure(MeasureFormHost& host, TFormOndrelTmex& monitor, bool checkMode, MeasureBatchHooks batch,
                           QWidget* parent)
    : QWidget(parent), FCheckMode(checkMode), FHost(host), FMonitor(monitor), FBatch(std::move(batch))
{
    const LogScope scope(FHost.DiagnosticLog(), "FormMeasure.FormCreate");
    FRealYMDFmt = FHost.CurrentSettings().DateFormat();
    build();
    for (int i = 1; i <= 255; ++i)
        cbInterval->addItem(QString::number(i));
    DispKeikiInf();
    if (FCheckMode) {
        setCheckModeLook();
        DispNewDefault(1);
    } else {
        DispNewDefault(0);
    }
    refreshBatchBox();
    ButtonHistory->setEnabled(FHost.SettingsHistory().Count() > 0);
    btnOK->setEnabled(!FMonitor.ROMStr().empty());
    // The first tick soon after opening, then every 200 ms.
    TimerPCTokei.setInterval(100);
    connect(&TimerPCTokei, &QTimer::timeout, this, [this] {
        TimerPCTokei.setInterval(200);
        TimerPCTokeiTimer();
    });
    if (!FClosing)
        TimerPCTokei.start();
}

TFormMeasure::~TFormMeasure() = default;

void TFormMeasure::build()
{
    setWindowTitle(Q("計測設定"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    const auto label = [this](const char* text) { return new QLabel(Q(text), this); };

    // The logger.
    PanelID = Panel(this);
    PanelKataBan = Panel(this);
    PanelOndoHani = Panel(this);
    PanelOndoTani = Panel(this);
    PanelRuisekiKaisuu = Panel(this);
    PanelKanouKaisuu = Panel(this);
    PanelPCTime = Panel(this);
    const std::pair<const char*, QLabel*> loggerRows[] = {
        {"ＩＤ番号:", PanelID},           {"型番:", PanelKataBan},          {"累積計測数:", PanelRuisekiKaisuu},
        {"計測温度範囲:", PanelOndoHani}, {"温度最小単位:", PanelOndoTani}, {"記録可能計測数:", PanelKanouKaisuu},
        {"ＰＣの時刻:", PanelPCTime}};
    for (std::size_t i = 0; i < std::size(loggerRows); ++i) {
        grid->addWidget(label(loggerRows[i].first), row + static_cast<int>(i / 2), static_cast<int>(i % 2) * 2);
        grid->addWidget(loggerRows[i].second, row + static_cast<int>(i / 2), static_cast<int>(i % 2) * 2 + 1);
    }
    row += 4;
    lblAlertDeviceChange = label("このサーモクロンは、もうすぐ寿命です。");
    lblAlertDeviceChange->setStyleSheet(QStringLiteral("color: red"));
    lblAlertDeviceChange->hide();
    grid->addWidget(lblAlertDeviceChange, row++, 0, 1, 4);
    PanelIng = Panel(this);
    PanelIng->setAlignment(Qt::AlignCenter);
    PanelIng->hide();
    grid->addWidget(PanelIng, row++, 0, 1, 4);

    // Where the conditions come from.
    auto* sources = new QHBoxLayout;
    ButtonNew = new QPushButton(Q("新規"), this);
    ButtonInner = new QPushButton(Q("前条件参照"), this);
    ButtonInner->setToolTip(Q("サーモクロン内の設定と同じ条件にします"));
    ButtonPrior = new QPushButton(Q("前回"), this);
    ButtonHistory = new QPushButton(Q("履歴参照"), this);
    ButtonHistory->setToolTip(Q("設定一覧から選択します"));
    ButtonNew->hide();
    ButtonPrior->hide();
    for (auto [button, tag] : {std::pair{ButtonNew, 0}, {ButtonInner, 1}, {ButtonPrior, 2}, {ButtonHistory, 3}}) {
        sources->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, tag = tag] { ButtonSetteiClick(tag); });
    }
    sources->addStretch();
    grid->addLayout(sources, row++, 0, 1, 4);

    // The conditions.
    edtName = new QLineEdit(this);
    edtName->setMaxLength(kMeasIdMaxChars);
    edtMemo1 = new QLineEdit(this);
    edtMemo1->setMaxLength(kMemoMaxChars);
    edtMemo2 = new QLineEdit(this);
    edtMemo2->setMaxLength(kMemoMaxChars);
    for (auto [text, edit] : {std::pair{"測定名称:", edtName}, {"メモ１:", edtMemo1}, {"メモ２:", edtMemo2}}) {
        grid->addWidget(label(text), row, 0);
        grid->addWidget(edit, row++, 1, 1, 3);
    }

    dtpDate = new QDateEdit(this);
    dtpDate->setDisplayFormat(Q("yyyy'年'MM'月'dd'日'"));
    dtpDate->setCalendarPopup(true);
    dtpHour = new TwoDigitSpinBox(23, this);
    dtpMin = new TwoDigitSpinBox(59, this);
    auto* start = new QHBoxLayout;
    start->addWidget(dtpDate);
    start->addWidget(dtpHour);
    start->addWidget(label("時"));
    start->addWidget(dtpMin);
    start->addWidget(label("分"));
    start->addStretch();
    grid->addWidget(label("計測開始日時:"), row, 0);
    grid->addLayout(start, row++, 1, 1, 3);
    connect(dtpMin, &QSpinBox::valueChanged, this, [this] { dtpMinChange(); });

    cbInterval = new QComboBox(this);
    pnlInterval = Panel(this);
    auto* interval = new QHBoxLayout;
    interval->addWidget(cbInterval);
    interval->addWidget(label("分"));
    interval->addStretch();
    grid->addWidget(label("計測間隔:"), row, 0);
    grid->addLayout(interval, row, 1);
    grid->addWidget(label("記録可能期間:"), row, 2);
    grid->addWidget(pnlInterval, row++, 3);
    connect(cbInterval, &QComboBox::currentIndexChanged, this, [this] { cbIntervalChange(); });

    QHBoxLayout* pairRow = nullptr;
    std::tie(rbModeNasi, rbModeAri) = Pair(this, "なし", "あり", pairRow);
    lblRollOverOn = new QLabel(this);
    lblRollOverOn->hide();
    pairRow->addWidget(lblRollOverOn);
    pairRow->addStretch();
    grid->addWidget(label("上書きモード:"), row, 0);
    grid->addWidget(rbModeNasi->parentWidget(), row++, 1, 1, 3);
    connect(rbModeAri, &QRadioButton::toggled, this, [this] { rbModeClick(); });

    const QString unit = Q(FHost.CurrentSettings().UnitText());
    const auto alarm = [&](QComboBox*& list, QWidget*& panel, QRadioButton*& off, QRadioButton*& on) {
        std::tie(off, on) = Pair(this, "なし", "あり", pairRow);
        panel = new QWidget(this);
        auto* p = new QHBoxLayout(panel);
        p->setContentsMargins(0, 0, 0, 0);
        list = new QComboBox(panel);
        p->addWidget(list);
        p->addWidget(new QLabel(unit, panel));
        panel->hide();
        pairRow->addWidget(panel);
        pairRow->addStretch();
        connect(on, &QRadioButton::toggled, panel, &QWidget::setVisible);
    };
    grid->addWidget(label("アラーム設定:"), row++, 0);
    alarm(cbJogen, pnlJogen, rbJogenNasi, rbJogenAri);
    grid->addWidget(label("上限温度"), row, 0, Qt::AlignRight);
    grid->addWidget(rbJogenNasi->parentWidget(), row++, 1, 1, 3);
    alarm(cbKagen, pnlKagen, rbKagenNasi, rbKagenAri);
    grid->addWidget(label("下限温度"), row, 0, Qt::AlignRight);
    grid->addWidget(rbKagenNasi->parentWidget(), row++, 1, 1, 3);

    std::tie(rbPassWordNasi, rbPassWordAri) = Pair(this, "不要", "要", pairRow);
    pnlPassWord = new QWidget(this);
    auto* pw = new QHBoxLayout(pnlPassWord);
    pw->setContentsMargins(0, 0, 0, 0);
    pw->addWidget(new QLabel(QStringLiteral("PassWord"), pnlPassWord));
    edtPassWord = new QLineEdit(pnlPassWord);
    edtPassWord->setMaxLength(kPassWordMaxChars);
    // Half-width letters and digits only, whatever is typed or pasted.
    edtPassWord->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,4}")), edtPassWord));
    pw->addWidget(edtPassWord);
    pw->addWidget(new QLabel(Q("(半角英数字４文字)"), pnlPassWord));
    pnlPassWord->hide();
    pairRow->addWidget(pnlPassWord);
    pairRow->addStretch();
    connect(rbPassWordAri, &QRadioButton::toggled, pnlPassWord, &QWidget::setVisible);
    grid->addWidget(label("パスワ－ド設定:"), row, 0);
    grid->addWidget(rbPassWordNasi->parentWidget(), row++, 1, 1, 3);

    chkAllOnBus = new QCheckBox(Q(kAllOnBusText), this);
    chkAllOnBus->hide();
    grid->addWidget(chkAllOnBus, row++, 0, 1, 4);

    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(Q("設定"), this);
    btnCancel = new QPushButton(Q("ｷｬﾝｾﾙ"), this);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, row++, 0, 1, 4);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { closeForm(); });
}

void TFormMeasure::setCheckModeLook()
{
    setWindowTitle(Q("設定内容確認"));
    ButtonInner->hide();
    ButtonHistory->hide();
    btnOK->hide();
    btnCancel->setText(Q("閉じる"));
    for (QWidget* w : std::initializer_list<QWidget*>{dtpDate, dtpHour, dtpMin, cbInterval, rbModeNasi->parentWidget(),
                                                      rbJogenNasi->parentWidget(), rbKagenNasi->parentWidget(),
                                                      rbPassWordNasi->parentWidget()})
        w->setEnabled(false);
    // The panels inside the radio rows stay readable; their inputs are off.
    for (QWidget* w : std::initializer_list<QWidget*>{cbJogen, cbKagen, edtPassWord})
        w->setEnabled(false);
    QPalette info = edtName->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    for (QLineEdit* e : {edtName, edtMemo1, edtMemo2, edtPassWord}) {
        e->setReadOnly(true);
        e->setPalette(info);
    }
    edtPassWord->setEchoMode(QLineEdit::Password);
}

TDateTime TFormMeasure::now() const
{
    return FHost.Present();
}

int TFormMeasure::tempUnit() const
{
    return FHost.CurrentSettings().Value(kTempUnit);
}

void TFormMeasure::closeForm()
{
    FClosing = true;
    TimerPCTokei.stop();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

// ------------------------------------------------------------- the logger

void TFormMeasure::DispKeikiInf()
{
    if (FMonitor.ROMStr().empty()) {
        PanelID->setText(Q(kNoLoggerPanelText));
        for (QLabel* p : {PanelKataBan, PanelOndoHani, PanelOndoTani, PanelRuisekiKaisuu, PanelKanouKaisuu})
            p->clear();
        lblAlertDeviceChange->hide();
        return;
    }
    const int unit = tempUnit();
    PanelID->setText(Q(FMonitor.ROMStr()));
    PanelKataBan->setText(Q(FMonitor.ModelLabel()));
    PanelOndoHani->setText(
        Q(TempRangeText(FMonitor.KataBan(), FMonitor.TempRangeLow(), FMonitor.TempRangeHigh(), unit)));
    PanelOndoTani->setText(Q(TempResolutionText(FMonitor.TempResolution(), unit)));

    // The limits chosen so far, in the display unit; the model's range when off.
    const double high = rbJogenAri->isChecked() && cbJogen->currentIndex() >= 0
                            ? FHighList[static_cast<std::size_t>(cbJogen->currentIndex())]
                            : DisplayTemp(FMonitor.TempRangeHigh(), unit);
    const double low = rbKagenAri->isChecked() && cbKagen->currentIndex() >= 0
                           ? FLowList[static_cast<std::size_t>(cbKagen->currentIndex())]
                           : DisplayTemp(FMonitor.TempRangeLow(), unit);
    FHighList = FLowList = AlarmList(FMonitor.TempResolution(), FMonitor.TempZero(), unit);
    QStringList texts;
    for (double t : FHighList)
        texts << Q(FormatFloat("0.0", t));
    for (QComboBox* list : {cbJogen, cbKagen}) {
        list->clear();
        list->addItems(texts);
    }
    cbJogen->setCurrentIndex(HighListEntry(FHighList, high));
    cbKagen->setCurrentIndex(LowListEntry(FLowList, low));
    RefreshKeikiInf();
}

void TFormMeasure::RefreshKeikiInf()
{
    if (FMonitor.ROMStr().empty())
        return;
    PanelRuisekiKaisuu->setText(Q(CountText(FMonitor.RuisekiCnt())));
    QPalette p = PanelRuisekiKaisuu->palette();
    switch (RuisekiCounterColour(FMonitor.RuisekiCnt(), ++FRuisekiColorCnt)) {
    case CounterColour::WindowText: p.setColor(QPalette::WindowText, palette().color(QPalette::WindowText)); break;
    case CounterColour::Blue: p.setColor(QPalette::WindowText, Qt::blue); break;
    case CounterColour::Red: p.setColor(QPalette::WindowText, Qt::red); break;
    }
    PanelRuisekiKaisuu->setPalette(p);
    PanelKanouKaisuu->setText(Q(CountText(FMonitor.MemoryCnt())));
    lblAlertDeviceChange->setVisible(LifeAlertDue(FMonitor.FirstDate(), now()));
}

// ------------------------------------------------------------- conditions

void TFormMeasure::JoukenClear()
{
    TSokuteiJouken s{};
    s.StartTime = 0;
    s.Interval = 5;
    s.RollOver = false;
    s.TempHighB = static_cast<std::uint8_t>(cbJogen->count() > 0 ? cbJogen->count() - 1 : 255);
    s.TempLowB = 0;
    s.TempHigh = FMonitor.TempRangeHigh();
    s.TempLow = FMonitor.TempRangeLow();
    s.TempHighSet = s.TempLowSet = false;
    s.RuisekiCnt = 0;
    FSokuteiJouken = s;
}

void TFormMeasure::JoukenCurent()
{
    PanelIng->setText(Q("現在の設定内容を読み込んでいます。"));
    PanelIng->show();
    QCoreApplication::processEvents();
    const TmexResult r = FMonitor.GetThermochronInformation(true);
    PanelIng->hide();
    if (r != kResultSuccess || FMonitor.ROMStr().empty()) {
        FHost.Messages().ShowMessageBox(kNoLoggerSetText, windowTitle().toStdString(), mb::OK | mb::ICONWARNING);
        JoukenClear();
        return;
    }
    FSokuteiJouken = FMonitor.SokuteiJouken();
}

bool TFormMeasure::JoukenLast(int index)
{
    TSokuteiJouken s{};
    const IoResult read = FHost.SettingsHistory().GetSokuteiJouken(index, s);
    if (!read.ok) {
        FHost.SettingsHistoryFailed(read);
        return false;
    }
    FSokuteiJouken = s;
    return true;
}

std::string TFormMeasure::NewMeasID() const
{
    return ondrel::NewMeasID(edtName->text().toStdString(), FHost.SettingsHistory().MeasIDNames());
}

void TFormMeasure::DispNewDefault(int source)
{
    switch (source) {
    case 1: JoukenCurent(); break;
    case 2:
        if (!JoukenLast(FHost.SettingsHistory().Count() - 1))
            return;
        break;
    case 3: {
        TSokuteiJouken chosen{};
        if (!FHost.ChooseHistoryEntry(chosen))
            return;
        FSokuteiJouken = chosen;
        break;
    }
    default: JoukenClear(); break;
    }
    const TSokuteiJouken& s = FSokuteiJouken;
    edtName->setText(Q(ReadString(s.MeasID)));
    if (!FCheckMode)
        edtName->setText(Q(NewMeasID()));
    edtMemo1->setText(Q(ReadString(s.Memo1)));
    edtMemo2->setText(Q(ReadString(s.Memo2)));

    if (FCheckMode) {
        if (!FMonitor.Running()) {
            FHost.Messages().ShowMessageBox(kNotProgrammedText, windowTitle().toStdString(), mb::OK | mb::ICONWARNING);
            closeForm();
            return;
        }
        SetPickers(
            RunningMissionStart(FMonitor.RealTime(), FMonitor.Delay(), FMonitor.MissionCnt(), FMonitor.MissionTime()));
    } else {
        SetPickers(s.StartTime != 0 ? s.StartTime : now());
    }

    const int interval = s.Interval == 0 ? 5 : std::clamp<int>(s.Interval, 1, 255);
    cbInterval->setCurrentIndex(interval - 1);
    (s.RollOver ? rbModeAri : rbModeNasi)->setChecked(true);
    (s.TempHighSet ? rbJogenAri : rbJogenNasi)->setChecked(true);
    cbJogen->setCurrentIndex(s.TempHighSet ? 255 - s.TempHighB : 0);
    (s.TempLowSet ? rbKagenAri : rbKagenNasi)->setChecked(true);
    cbKagen->setCurrentIndex(s.TempLowSet ? 255 - s.TempLowB : cbKagen->count() - 1);
    const std::string passWord = ReadString(s.PassWord);
    edtPassWord->setText(Q(passWord));
    (passWord.empty() ? rbPassWordNasi : rbPassWordAri)->setChecked(true);
    rbModeClick();
    cbIntervalChange();
}

// ------------------------------------------------------------- handlers

void TFormMeasure::setBusy(bool busy)
{
    for (QPushButton* b : {ButtonInner, ButtonHistory, btnOK, btnCancel})
        b->setEnabled(!busy);
    if (busy) {
        TimerPCTokei.stop();
        return;
    }
    ButtonHistory->setEnabled(FHost.SettingsHistory().Count() > 0);
    btnOK->setEnabled(!FMonitor.ROMStr().empty());
    if (!FClosing)
        TimerPCTokei.start();
}

void TFormMeasure::ButtonSetteiClick(int tag)
{
    // The buttons are off while one runs, so no second load starts meanwhile.
    setBusy(true);
    DispNewDefault(tag);
    setBusy(false);
}

void TFormMeasure::cbIntervalChange()
{
    pnlInterval->setText(Q(RecordablePeriodText(cbInterval->currentIndex() + 1, FMonitor.MemoryCnt())));
}

void TFormMeasure::rbModeClick()
{
    lblRollOverOn->setText(Q(RollOverNoteText(FMonitor.MemoryCnt())));
    lblRollOverOn->setVisible(rbModeAri->isChecked());
}

void TFormMeasure::dtpMinChange()
{
    // Stepping past the hour's end carries into the hour (and the date).
    const int minute = dtpMin->value();
    const int last = FLastMin;
    FLastMin = minute;
    if (last == 59 && minute == 0)
        SetPickers(PickerStart() + 1.0 / 24);
    else if (last == 0 && minute == 59)
        SetPickers(PickerStart() - 1.0 / 24);
}

TDateTime TFormMeasure::PickerStart() const
{
    const QDate d = dtpDate->date();
    return TryEncodeDateTime(d.year(), d.month(), d.day(), dtpHour->value(), dtpMin->value(), 0, 0).value_or(0);
}

void TFormMeasure::SetPickers(TDateTime t)
{
    const DateTimeFields f = DecodeDateTime(TruncToMinute(t));
    const QSignalBlocker block(dtpMin);
    dtpDate->setDate(QDate(f.Year, f.Month, f.Day));
    dtpHour->setValue(f.Hour);
    dtpMin->setValue(f.Minute);
    FLastMin = f.Minute;
}

void TFormMeasure::refreshBatchBox()
{
    const bool several = !FCheckMode && FBatch.LoggersOnBus && FBatch.LoggersOnBus() > 1;
    chkAllOnBus->setVisible(several);
    if (!several)
        chkAllOnBus->setChecked(false);
}

void TFormMeasure::TimerPCTokeiTimer()
{
    const TDateTime present = now();
    PanelPCTime->setText(Q(FormatDateTime(FRealYMDFmt + " hh:nn:ss", present)));
    if (!FCheckMode && TruncToMinute(PickerStart()) < present + kMinStartLeadSeconds / 86400.0)
        SetPickers(PickerStartAfter(present));
    RefreshKeikiInf();
    refreshBatchBox();
    if (FHost.Messages().IngMessageBox())
        return;
    const std::string shown = PanelID->text() == Q(kNoLoggerPanelText) ? std::string() : PanelID->text().toStdString();
    if (shown == FMonitor.ROMStr())
        return;
    // Another logger (or none): a protected running mission needs its password.
    const std::string loggerPassWord = ReadString(FMonitor.SokuteiJouken().PassWord);
    if (!PassWordCheck(FMonitor, loggerPassWord, FHost.PassWordPromptFor(this))) {
        closeForm();
        return;
    }
    FMonitor.GetThermochronInformation(true);
    StoreString(FSokuteiJouken.PassWord, ReadString(FMonitor.SokuteiJouken().PassWord));
    DispKeikiInf();
    btnOK->setEnabled(!FMonitor.ROMStr().empty());
    if (FCheckMode)
        DispNewDefault(1);
}

MeasureRequest TFormMeasure::request() const
{
    MeasureRequest r;
    r.name = edtName->text().toStdString();
    r.memo1 = edtMemo1->text().toStdString();
    r.memo2 = edtMemo2->text().toStdString();
    r.start = PickerStart();
    r.interval = cbInterval->currentIndex() + 1;
    r.rollOver = rbModeAri->isChecked();
    const int high = std::max(0, cbJogen->currentIndex());
    const int low = std::max(0, cbKagen->currentIndex());
    r.highSet = rbJogenAri->isChecked();
    r.highB = static_cast<std::uint8_t>(255 - high);
    r.high = FHighList[static_cast<std::size_t>(high)];
    r.lowSet = rbKagenAri->isChecked();
    r.lowB = static_cast<std::uint8_t>(255 - low);
    r.low = FLowList[static_cast<std::size_t>(low)];
    if (rbPassWordAri->isChecked())
        r.passWord = edtPassWord->text().toStdString();
    return r;
}

void TFormMeasure::focusField(MeasureField field)
{
    switch (field) {
    case MeasureField::Name: edtName->setFocus(); break;
    case MeasureField::High: cbJogen->setFocus(); break;
    case MeasureField::Minute: dtpMin->setFocus(); break;
    case MeasureField::Date: dtpDate->setFocus(); break;
    case MeasureField::None: break;
    }
}

bool TFormMeasure::startOnAll(const MeasureRequest& r)
{
    MessageService& messages = FHost.Messages();
    const std::string caption = windowTitle().toStdString();
    if (const auto refusal = CheckRequestFields(r, now())) {
        messages.ShowMessageBox(refusal->message, caption, mb::OK | mb::ICONWARNING);
        focusField(refusal->focus);
        return false;
    }
    FBatch.StartOnAll(r);
    messages.ShowMessageBox(FBatch.ReportText ? FBatch.ReportText() : std::string(), caption,
                            mb::OK | mb::ICONINFORMATION);
    return true;
}

void TFormMeasure::btnOKClick()
{
    const LogScope scope(FHost.DiagnosticLog(), "FormMeasure.btnOKClick");
    setBusy(true);
    MessageService& messages = FHost.Messages();
    const std::string caption = windowTitle().toStdString();
    const MeasureRequest r = request();

    if (chkAllOnBus->isChecked() && !chkAllOnBus->isHidden() && FBatch.StartOnAll) {
        if (startOnAll(r)) {
            closeForm();
            return;
        }
        setBusy(false);
        return;
    }

    const std::string panelID = PanelID->text().toStdString();
    if (const auto refusal = CheckMeasureRequest(r, MeasureLoggerOf(FMonitor, panelID), now())) {
        messages.ShowMessageBox(refusal->message, caption, mb::OK | mb::ICONWARNING);
        focusField(refusal->focus);
        setBusy(false);
        return;
    }

    lblAlertDeviceChange->hide();
    PanelIng->setText(Q("サーモクロンに計測条件を設定しています。"));
    PanelIng->show();
    QCoreApplication::processEvents();
    TDMHistory& history = FHost.SettingsHistory();
    const TSokuteiJouken conditions = MakeConditions(r, FMonitor.RuisekiCnt());
    const StartOutcome out = StartMissionWithHistory(
        FMonitor, conditions,
        [&history](const std::string& rom, const TSokuteiJouken& s) { return history.PutSokuteiJouken(rom, s); },
        FHost.DiagnosticLog());
    PanelIng->hide();
    if (!out.Started()) {
        // The conditions stay on screen for another try.
        messages.ShowMessageBox(kStartFailedText, caption, mb::OK | mb::ICONWARNING);
        setBusy(false);
        return;
    }
    FSokuteiJouken = conditions;
    if (!out.history.ok) {
        FHost.SettingsHistoryFailed(out.history);
        closeForm();
        return;
    }
    const std::string done =
        panelID + "(" + PanelKataBan->text().toStdString() + ")" + kStartDoneText + kRepeatQuestionText;
    if (messages.ShowMessageBox(done, caption, mb::YESNO | mb::ICONQUESTION) != mb::IDYES) {
        closeForm();
        return;
    }
    // The same conditions for the next logger, once this one is out.
    while (FMonitor.ROMStr() == panelID) {
        if (messages.ShowMessageBox(kSwapPromptText, caption, mb::OKCANCEL | mb::ICONINFORMATION) != mb::IDOK
            || FMonitor.ROMStr().empty()) {
            closeForm();
            return;
        }
        FHost.WaitForSwap();
    }
    edtName->setText(Q(NewMeasID()));
    setBusy(false);
}

} // namespace ondrel
