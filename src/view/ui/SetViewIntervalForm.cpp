/*
 * Builds the view-period dialog and enforces its closing rules. A caller passes the record period
 * and date pattern through SetDataPeriod and the current view through SetViewPeriod. After OK it
 * reads ViewStartTime and ViewEndTime. The OK button runs btnOkClick, which sets FCanClose, and
 * then accept. done closes only while FCanClose is true, so a refused period keeps the dialog open
 * after a warning shown through MessageService. SectionTyping objects attached to the four pickers
 * change how clicks and typed digits select sections.
 */
#include "view/ui/SetViewIntervalForm.h"

#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/MessageService.h"
#include "shell/Fonts.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

#include <cmath>

namespace ondrel::ui {

namespace {

QDate ToQDate(TDateTime t)
{
    const DateTimeFields f = DecodeDateTime(t);
    return QDate(f.Year, f.Month, f.Day);
}

QTime ToQTime(TDateTime t)
{
    // Seconds and finer are dropped, so a view start of 10:15:40 shows as 10:15.
    const DateTimeFields f = DecodeDateTime(t);
    return QTime(f.Hour, f.Minute);
}

TDateTime FromPickers(const QDate& d, const QTime& t)
{
    // Adds the encoded time, with seconds 0, to the encoded day, so results fall on whole minutes.
    // A date or time that TryEncodeDate or TryEncodeTime rejects contributes 0.0 instead.
    const TDateTime day = TryEncodeDate(d.year(), d.month(), d.day()).value_or(0.0);
    const TDateTime time = TryEncodeTime(t.hour(), t.minute(), 0, 0).value_or(0.0);
    return day + time;
}

std::string LogTime(TDateTime t)
{
    return FormatDateTime("yyyy/mm/dd hh:nn:ss", t);
}

// Makes a date or time field take typed digits as a form field does. Qt's
// editor inserts a digit at the cursor, so a full section ("10") refuses a
// digit typed after a click, and a selection over several sections refuses
// every digit. A click selects the section under it; a digit typed over a
// wider selection starts again in the first section, which the editor then
// fills section by section.
class SectionTyping : public QObject {
public:
    // Parented to the editor, so Qt deletes it with the editor. line_ is the editor's inner line
    // edit; when none is found it stays null and neither branch below acts.
    explicit SectionTyping(QDateTimeEdit* edit) : QObject(edit), edit_(edit), line_(edit->findChild<QLineEdit*>())
    {
        edit_->installEventFilter(this);
        if (line_)
            line_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only a click that leaves no selection is handled, so a drag selection is kept.
        if (watched == line_ && event->type() == QEvent::MouseButtonRelease && !line_->hasSelectedText()) {
            // After the editor has moved its cursor to the clicked section.
            QTimer::singleShot(0, edit_, [edit = edit_] { edit->setSelectedSection(edit->currentSection()); });
        } else if (watched == edit_ && event->type() == QEvent::KeyPress && line_) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            // Example: with the whole text "2024/01/05" (10 characters) selected and the year
            // "2024" (4 characters) as the current section, the selection moves to the first
            // section before the editor sees the digit.
            if (!text.isEmpty() && text.front().isDigit()
                && line_->selectedText().size() > edit_->sectionText(edit_->currentSection()).size())
                edit_->setSelectedSection(edit_->sectionAt(0));
        }
        // Returning false lets the editor handle every event itself after these adjustments.
        return false;
    }

private:
    QDateTimeEdit* edit_;
    QLineEdit* line_;
};

} // namespace

TfrmSetViewInterval::TfrmSetViewInterval(MessageService& messages, Log* log, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      messages_(messages), log_(log)
{
    setWindowTitle(QStringLiteral("表示期間の設定"));
    setFont(GothicFont(12));
    setFixedSize(470, 128);

    auto label = [this](const QString& text, int x, int y) {
        auto* l = new QLabel(text, this);
        l->move(x, y);
        return l;
    };
    // Record fields are display-only: read-only, skipped by focus, and painted with the tooltip
    // background to set them apart from the pickers.
    auto recordEdit = [this](int x, int y, int w) {
        auto* e = new QLineEdit(this);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setGeometry(x, y, w, 21);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
        e->setPalette(p);
        return e;
    };
    label(QStringLiteral("記録期間"), 20, 20);
    edtKirokuStartDate = recordEdit(108, 16, 73);
    edtKirokuStartTime = recordEdit(204, 16, 41);
    label(QStringLiteral("～"), 267, 20);
    edtKirokuEndDate = recordEdit(284, 16, 73);
    edtKirokuEndTime = recordEdit(380, 16, 41);

    label(QStringLiteral("表示対象期間"), 20, 50);
    dtpStartDate = new QDateEdit(this);
    dtpStartDate->setCalendarPopup(true);
    dtpStartDate->setGeometry(108, 47, 89, 21);
    dtpStartTime = new QTimeEdit(this);
    dtpStartTime->setDisplayFormat(QStringLiteral("HH:mm"));
    dtpStartTime->setGeometry(204, 47, 57, 21);
    label(QStringLiteral("～"), 267, 50);
    dtpEndDate = new QDateEdit(this);
    dtpEndDate->setCalendarPopup(true);
    dtpEndDate->setGeometry(284, 47, 89, 21);
    dtpEndTime = new QTimeEdit(this);
    dtpEndTime->setDisplayFormat(QStringLiteral("HH:mm"));
    dtpEndTime->setGeometry(380, 47, 57, 21);

    for (QDateTimeEdit* picker : {static_cast<QDateTimeEdit*>(dtpStartDate), static_cast<QDateTimeEdit*>(dtpStartTime),
                                  static_cast<QDateTimeEdit*>(dtpEndDate), static_cast<QDateTimeEdit*>(dtpEndTime)}) {
        // The helper is owned by the picker, so no pointer to it is kept.
        new SectionTyping(picker);
        // The drop-down calendar names months and weekdays in Japanese.
        picker->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    }

    btnOk = new QPushButton(QStringLiteral("設定"), this);
    btnOk->setGeometry(244, 88, 75, 25);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    btnCancel->setGeometry(348, 88, 75, 25);
    // btnOkClick must run first because it sets FCanClose, which done reads during accept.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        btnOkClick();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TfrmSetViewInterval::logLine(const std::string& text) const
{
    LogOf(log_).LogWrite(text);
}

void TfrmSetViewInterval::SetDataPeriod(TDateTime dataStart, TDateTime dataEnd, const char* datePattern)
{
    // These bounds drive the range checks in btnOkClick; until this is called both are 0.
    FDataStartDT = dataStart;
    FDataEndDT = dataEnd;
    const QString pattern = QString::fromUtf8(datePattern);
    // The same pattern formats the date pickers through Qt and the record fields through
    // FormatDateTime.
    dtpStartDate->setDisplayFormat(pattern);
    dtpEndDate->setDisplayFormat(pattern);
    edtKirokuStartDate->setText(QString::fromStdString(FormatDateTime(datePattern, dataStart)));
    edtKirokuStartTime->setText(QString::fromStdString(FormatDateTime("hh:nn", dataStart)));
    edtKirokuEndDate->setText(QString::fromStdString(FormatDateTime(datePattern, dataEnd)));
    edtKirokuEndTime->setText(QString::fromStdString(FormatDateTime("hh:nn", dataEnd)));
}

void TfrmSetViewInterval::SetViewPeriod(TDateTime viewStart, TDateTime viewEnd)
{
    dtpStartDate->setDate(ToQDate(viewStart));
    dtpStartTime->setTime(ToQTime(viewStart));
    dtpEndDate->setDate(ToQDate(viewEnd));
    dtpEndTime->setTime(ToQTime(viewEnd));
}

TDateTime TfrmSetViewInterval::ViewStartTime() const
{
    return FromPickers(dtpStartDate->date(), dtpStartTime->time());
}

TDateTime TfrmSetViewInterval::ViewEndTime() const
{
    return FromPickers(dtpEndDate->date(), dtpEndTime->time());
}

// Checks run in order and stop at the first failure: inverted period, start before the data, end
// after the data. Equal start and end pass. Example: data from 10:00 to 12:00 with a view from
// 09:55 shows the second warning and logs Exit2.
void TfrmSetViewInterval::btnOkClick()
{
    logLine("frmSetViewInterval.btnOkClick begin");
    // Closable unless a check below fails.
    FCanClose = true;
    const TDateTime start = ViewStartTime();
    const TDateTime end = ViewEndTime();
    logLine("ViewStartTime=" + LogTime(start));
    logLine("ViewEndTime=" + LogTime(end));
    const std::string caption = windowTitle().toStdString();
    const unsigned flags = mb::OK | mb::ICONWARNING;
    if (start > end) {
        messages_.ShowMessageBox("開始日時は終了日時より前にしてください。", caption, flags);
        FCanClose = false;
        logLine("Exit1");
        return;
    }
    if (start < FDataStartDT) {
        messages_.ShowMessageBox("開始日時がデータ範囲外です。", caption, flags);
        FCanClose = false;
        logLine("Exit2");
        return;
    }
    if (end > FDataEndDT) {
        messages_.ShowMessageBox("終了日時がデータ範囲外です。", caption, flags);
        FCanClose = false;
        logLine("Exit3");
        return;
    }
    logLine("frmSetViewInterval.btnOkClick end");
}

void TfrmSetViewInterval::btnCancelClick()
{
    FCanClose = true;
}

void TfrmSetViewInterval::done(int result)
{
    // Cancel, Escape and the close box always close; OK only after its checks.
    if (result != QDialog::Accepted)
        btnCancelClick();
    // A refused OK returns here without the base call, keeping the dialog open. FCanClose stays
    // false until the next OK or cancel sets it.
    if (!FCanClose)
        return;
    QDialog::done(result);
}

} // namespace ondrel::ui
