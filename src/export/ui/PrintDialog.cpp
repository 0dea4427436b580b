#include "export/ui/PrintDialog.h"

#include "export/MyPrinters.h"
#include "shell/DateTime.h"
#include "shell/Fonts.h"
#include "shell/Log.h"
#include "shell/MessageService.h"
#include "shell/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace ondrel::ui {

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

QDate DateOf(TDateTime t)
{
    const DateTimeFields f = DecodeDateTime(t);
    return QDate(f.Year, f.Month, f.Day);
}

QTime TimeOf(TDateTime t)
{
    const DateTimeFields f = DecodeDateTime(t);
    return QTime(f.Hour, f.Minute);
}

TDateTime Join(const QDate& d, const QTime& t)
{
    return TryEncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), 0, 0).value_or(0);
}

// Qt's date pattern for a date order ("yyyy/MM/dd" …).
QString DatePattern(int order)
{
    return QString::fromLatin1(DisplayDateFormat(order));
}

} // namespace

TFormPD::TFormPD(TMyPrinter& printer, const PrintDialogServices& services, QWidget* parent)
    : QDialog(parent), printer_(printer), services_(services)
{
    FPIndex_.fill(-1);
    FormCreate();
}

void TFormPD::logLine(const std::string& text) const
{
    if (services_.log)
        services_.log->LogWrite(text);
}

void TFormPD::FormCreate()
{
    setFont(FontForSystemName("ＭＳ ゴシック"));
    setWindowTitle(QStringLiteral("印刷"));
    auto* root = new QVBoxLayout(this);

    auto* gbPrinter = new QGroupBox(QStringLiteral("プリンタ"), this);
    auto* pg = new QGridLayout(gbPrinter);
    cbPrinter = new QComboBox(gbPrinter);
    cbPrinter->setMaxVisibleItems(10);
    btnProperty = new QPushButton(QStringLiteral("プリンタ詳細設定"), gbPrinter);
    lblJoutai = new QLabel(gbPrinter);
    lblSyurui = new QLabel(gbPrinter);
    lblBasyo = new QLabel(gbPrinter);
    lblComment = new QLabel(gbPrinter);
    pg->addWidget(new QLabel(QStringLiteral("プリンタ名"), gbPrinter), 0, 0);
    pg->addWidget(cbPrinter, 0, 1);
    pg->addWidget(btnProperty, 0, 2);
    const char* captions[] = {"状態", "種類", "場所", "コメント"};
    QLabel* values[] = {lblJoutai, lblSyurui, lblBasyo, lblComment};
    for (int i = 0; i < 4; ++i) {
        pg->addWidget(new QLabel(QString::fromUtf8(captions[i]), gbPrinter), i + 1, 0);
        pg->addWidget(values[i], i + 1, 1, 1, 2);
    }
    root->addWidget(gbPrinter);

    auto* row = new QHBoxLayout;
    gbPaper = new QGroupBox(QStringLiteral("用紙"), this);
    auto* paperLayout = new QHBoxLayout(gbPaper);
    paperLayout->addWidget(new QLabel(QStringLiteral("サイズ："), gbPaper));
    cbPaper = new QComboBox(gbPaper);
    paperLayout->addWidget(cbPaper);
    row->addWidget(gbPaper);
    auto* gbCopies = new QGroupBox(QStringLiteral("印刷部数"), this);
    auto* copiesLayout = new QHBoxLayout(gbCopies);
    copiesLayout->addWidget(new QLabel(QStringLiteral("部数："), gbCopies));
    edtBusuu = new QSpinBox(gbCopies);
    edtBusuu->setRange(1, 999);
    edtBusuu->setValue(1);
    copiesLayout->addWidget(edtBusuu);
    cbCollate = new QCheckBox(QStringLiteral("部単位で印刷"), gbCopies);
    cbCollate->hide();
    copiesLayout->addWidget(cbCollate);
    row->addWidget(gbCopies);
    root->addLayout(row);

    auto* gbRange = new QGroupBox(QStringLiteral("印刷範囲"), this);
    auto* rg = new QGridLayout(gbRange);
    rbAll = new QRadioButton(QStringLiteral("すべて"), gbRange);
    rbKikan = new QRadioButton(QStringLiteral("期間指定"), gbRange);
    rbDtNo = new QRadioButton(QStringLiteral("データＮｏ指定"), gbRange);
    dtpKaisiDate = new QDateEdit(gbRange);
    dtpOwariDate = new QDateEdit(gbRange);
    dtpKaisiTime = new QTimeEdit(gbRange);
    dtpOwariTime = new QTimeEdit(gbRange);
    for (QDateEdit* d : {dtpKaisiDate, dtpOwariDate})
        d->setDisplayFormat(DatePattern(services_.dateOrder));
    for (QTimeEdit* t : {dtpKaisiTime, dtpOwariTime})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    lblKara = new QLabel(QStringLiteral("から"), gbRange);
    lblMade = new QLabel(QStringLiteral("まで"), gbRange);
    edtKaisi = new QSpinBox(gbRange);
    edtOwari = new QSpinBox(gbRange);
    rg->addWidget(rbAll, 0, 0);
    rg->addWidget(rbKikan, 1, 0);
    rg->addWidget(dtpKaisiDate, 1, 1);
    rg->addWidget(dtpKaisiTime, 1, 2);
    rg->addWidget(lblKara, 1, 3);
    rg->addWidget(dtpOwariDate, 2, 1);
    rg->addWidget(dtpOwariTime, 2, 2);
    rg->addWidget(lblMade, 2, 3);
    rg->addWidget(rbDtNo, 3, 0);
    rg->addWidget(edtKaisi, 3, 1);
    rg->addWidget(new QLabel(QStringLiteral("～"), gbRange), 3, 2);
    rg->addWidget(edtOwari, 3, 3);
    root->addWidget(gbRange);

    auto* buttons = new QHBoxLayout;
    btnPreview = new QPushButton(QStringLiteral("印刷プレビュー"), this);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnOK->setDefault(true);
    buttons->addStretch();
    for (QPushButton* b : {btnPreview, btnOK, btnCancel})
        buttons->addWidget(b);
    root->addLayout(buttons);

    connect(btnPreview, &QPushButton::clicked, this, [this] { done(kPrintDialogPreview); });
    connect(btnOK, &QPushButton::clicked, this, [this] { done(kPrintDialogPrint); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(cbPrinter, &QComboBox::activated, this, [this] { cbPrinterChange(); });
    connect(cbPaper, &QComboBox::activated, this, [this] { cbPaperChange(); });
    connect(btnProperty, &QPushButton::clicked, this, [this] { btnPropertyClick(); });
    connect(cbCollate, &QCheckBox::toggled, this, [this](bool on) { printer_.WriteCollate(on); });
    int tag = 0;
    for (QSpinBox* edit : {edtBusuu, edtKaisi, edtOwari}) {
        // edtKeyPress: digits only (the spin box's validator), edtChange: clamp.
        connect(edit->findChild<QLineEdit*>(), &QLineEdit::textChanged, this,
                [this, edit, tag] { edtChange(edit, tag); });
        ++tag;
    }
    for (QSpinBox* edit : {edtKaisi, edtOwari}) {
        connect(edit, &QSpinBox::valueChanged, this, [this] {
            if (!filling_)
                rbDtNo->setChecked(true); // dtnoChanging
        });
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{dtpKaisiDate, dtpOwariDate, dtpKaisiTime, dtpOwariTime, edtKaisi, edtOwari})
        w->installEventFilter(this);

    // The printer list, alphabetically, each entry remembering its index.
    const std::vector<TPrinterEntry>& list = printer_.Printers();
    std::vector<std::string> keyed;
    for (std::size_t i = 0; i < list.size() && i < FPIndex_.size(); ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", static_cast<int>(i));
        keyed.push_back(list[i].name + number);
    }
    std::sort(keyed.begin(), keyed.end());
    const int current = printer_.Current() ? printer_.PrinterIndex() : -1;
    for (std::size_t k = 0; k < keyed.size(); ++k) {
        const std::string& key = keyed[k];
        const int index = std::stoi(key.substr(key.size() - 3));
        cbPrinter->addItem(q(key.substr(0, key.size() - 3)));
        FPIndex_[k] = index;
        if (index == current)
            cbPrinter->setCurrentIndex(static_cast<int>(k));
    }
    GetPrinterInf();
}

bool TFormPD::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == edtKaisi || watched == edtOwari)
            rbDtNo->setChecked(true); // dtnoEnter
        else
            rbKikan->setChecked(true); // kikanEnter
    }
    return QDialog::eventFilter(watched, event);
}

void TFormPD::SetRange(TDateTime Kaisi, TDateTime Owari, int dted)
{
    filling_ = true;
    FKaisi = TruncTimeToMinute(Kaisi);
    FOwari = TruncTimeToMinute(Owari);
    const bool period = Kaisi != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{rbKikan, dtpKaisiDate, dtpOwariDate, dtpKaisiTime, dtpOwariTime,
                                                      lblKara, lblMade})
        w->setEnabled(period);
    for (QDateEdit* d : {dtpKaisiDate, dtpOwariDate})
        d->setDateRange(DateOf(FKaisi), DateOf(FOwari));
    dtpKaisiDate->setDate(DateOf(FKaisi));
    dtpKaisiTime->setTime(TimeOf(FKaisi));
    dtpOwariDate->setDate(DateOf(FOwari));
    dtpOwariTime->setTime(TimeOf(FOwari));

    const bool numbers = dted > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{rbDtNo, edtKaisi, edtOwari})
        w->setEnabled(numbers);
    if (numbers) {
        edtKaisi->setRange(1, dted);
        edtOwari->setRange(1, dted);
        edtKaisi->setValue(1);
        edtOwari->setValue(dted);
    }
    rbAll->setChecked(true);
    filling_ = false;
}

TDateTime TFormPD::KaisiChosen() const
{
    return TruncTimeToMinute(Join(dtpKaisiDate->date(), dtpKaisiTime->time()));
}

TDateTime TFormPD::OwariChosen() const
{
    return TruncTimeToMinute(Join(dtpOwariDate->date(), dtpOwariTime->time()));
}

void TFormPD::GetPrinterInf()
{
    if (!printer_.RefreshCurrent()) {
        for (QLabel* l : {lblJoutai, lblSyurui, lblBasyo, lblComment})
            l->clear();
    } else {
        const TPrinterEntry* e = printer_.Current();
        lblJoutai->setText(q(PrinterStatusText(e->status)));
        lblSyurui->setText(q(e->driver));
        lblBasyo->setText(q(e->location));
        lblComment->setText(q(e->comment));
    }
    GetPaperInf();
}

void TFormPD::GetPaperInf()
{
    filling_ = true;
    cbPaper->clear();
    QString caption = QStringLiteral("用紙 ( ");
    if (const TPrinterEntry* e = printer_.Current()) {
        for (int code : e->papers) {
            cbPaper->addItem(QString::fromLatin1(PaperName(code)), code);
            caption += QString::fromLatin1(PaperName(code)) + " ";
            if (code == printer_.GetPaperSize())
                cbPaper->setCurrentIndex(cbPaper->count() - 1);
        }
    }
    const bool current = cbPaper->findData(printer_.GetPaperSize()) >= 0;
    if (!current && cbPaper->count() > 0) {
        cbPaper->setCurrentIndex(0);
        cbPaperChange();
    }
    gbPaper->setTitle(caption + ")");
    edtBusuu->setValue(printer_.Copies());
    cbCollate->setEnabled(printer_.Copies() > 1);
    cbCollate->setChecked(printer_.ReadCollate());
    filling_ = false;
}

void TFormPD::cbPrinterChange()
{
    const int k = cbPrinter->currentIndex();
    if (k < 0 || k >= static_cast<int>(FPIndex_.size()))
        return;
    printer_.SetPrinterIndex(FPIndex_[static_cast<std::size_t>(k)]);
    GetPrinterInf();
}

void TFormPD::cbPaperChange()
{
    const QVariant code = cbPaper->currentData();
    if (!code.isValid())
        return;
    printer_.WritePaperSize(code.toInt());
    logLine("Printer.PaperSize=" + std::to_string(printer_.GetPaperSize()));
}

void TFormPD::btnPropertyClick()
{
    const TPrinterEntry* e = printer_.Current();
    if (!e)
        return;
    setEnabled(false);
    QPrinter qprinter(QPrinterInfo::printerInfo(q(e->name)), QPrinter::HighResolution);
    const QSizeF mm = PaperSizeMM(printer_.GetPaperSize());
    if (!mm.isEmpty())
        qprinter.setPageSize(QPageSize(mm, QPageSize::Millimeter));
    qprinter.setCopyCount(printer_.Copies());
    qprinter.setCollateCopies(printer_.ReadCollate());
    const auto show = services_.propertyDialog ? services_.propertyDialog : [](QPrinter& p, QWidget* parent) {
        QPrintDialog dialog(&p, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    if (show(qprinter, this)) {
        const QSizeF chosen = qprinter.pageLayout().pageSize().size(QPageSize::Millimeter);
        for (int code : {kPaperA3, kPaperA4, kPaperB4, kPaperB5}) {
            const QSizeF s = PaperSizeMM(code);
            if (std::abs(s.width() - chosen.width()) < 1.5 && std::abs(s.height() - chosen.height()) < 1.5)
                printer_.WritePaperSize(code);
        }
        printer_.SetCopies(qprinter.copyCount());
        printer_.WriteCollate(qprinter.collateCopies());
    }
    setEnabled(true);
    GetPrinterInf();
}

void TFormPD::edtChange(QSpinBox* edit, int tag)
{
    const QString text = edit->findChild<QLineEdit*>()->text().trimmed();
    bool ok = false;
    int v = text.toInt(&ok);
    if (!ok)
        v = edit->value();
    v = std::clamp(v, edit->minimum(), edit->maximum());
    // Written back once the edit has finished its own handling of the text.
    if (QString::number(v) != text) {
        QMetaObject::invokeMethod(
            edit,
            [edit, v] {
                edit->setValue(v);
                edit->findChild<QLineEdit*>()->setText(QString::number(v));
            },
            Qt::QueuedConnection);
    }
    if (tag == 0) {
        printer_.SetCopies(v);
        cbCollate->setEnabled(v > 1);
    }
}

bool TFormPD::CanClose(int modalResult)
{
    if (modalResult != kPrintDialogPrint && modalResult != kPrintDialogPreview)
        return true;
    std::string problem;
    if (rbKikan->isChecked() && OwariChosen() < KaisiChosen())
        problem = "開始日時は終了日時より前にしてください。";
    else if (rbDtNo->isChecked() && edtOwari->value() < edtKaisi->value())
        problem = "開始データNoは終了データNoより小さくしてください。";
    if (problem.empty())
        return true;
    if (services_.messages)
        services_.messages->MessageBox(problem, services_.mainCaption, mb::OK | mb::ICONWARNING);
    return false;
}

void TFormPD::done(int r)
{
    if (!CanClose(r))
        return;
    QDialog::done(r);
}

int MyPrintDialog(TMyPrinter& printer, const PrintDialogServices& services, const std::string& Title, TDateTime& Kaisi,
                  TDateTime& Owari, int& dtst, int& dted, QWidget* parent)
{
    auto log = [&](const std::string& text) {
        if (services.log)
            services.log->LogWrite(text);
    };
    log("MyPrintDialog begin");
    log("Kaisi=" + FormatDateTime("yyyy/mm/dd hh:nn:ss", Kaisi));
    log("Owari=" + FormatDateTime("yyyy/mm/dd hh:nn:ss", Owari));
    log("dtst=" + std::to_string(dtst));
    log("dted=" + std::to_string(dted));
    if (printer.Printers().empty()) {
        if (services.messages)
            services.messages->MessageBox(
                "プリンタがインストールされていません。"
                    + (printer.ListProblem().empty() ? std::string() : "\r\n" + printer.ListProblem()),
                services.mainCaption, mb::OK | mb::ICONWARNING);
        log("exit");
        return 0;
    }
    TFormPD dialog(printer, services, parent);
    dialog.setWindowTitle(q(Title + "の印刷"));
    dialog.SetRange(Kaisi, Owari, dted);
    const int modal = services.exec ? services.exec(dialog) : dialog.exec();
    const int result = modal == kPrintDialogPrint ? 2 : modal == kPrintDialogPreview ? 1 : 0;
    log("Result=" + std::to_string(result));
    if (result != 0) {
        Kaisi = Owari = 0;
        dtst = dted = 0;
        if (dialog.rbKikan->isChecked()) {
            Kaisi = dialog.KaisiChosen();
            Owari = dialog.OwariChosen() + 59.0 / 86400.0;
        } else if (dialog.rbDtNo->isChecked()) {
            dtst = dialog.edtKaisi->value();
            dted = dialog.edtOwari->value();
        }
        log("Kaisi=" + FormatDateTime("yyyy/mm/dd hh:nn:ss", Kaisi));
        log("Owari=" + FormatDateTime("yyyy/mm/dd hh:nn:ss", Owari));
        log("dtst=" + std::to_string(dtst));
        log("dted=" + std::to_string(dted));
    }
    log("MyPrintDialog end");
    return result;
}

} // namespace ondrel::ui
