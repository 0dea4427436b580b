#pragma once
// The view-period dialog: shows the record period of a data set and lets the
// user choose the period the data window shows. A data window fills it before
// each showing and reads the chosen period back after OK.

#include "shell/OndrelConst.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace ondrel {
class Log;
class MessageService;
} // namespace ondrel

namespace ondrel::ui {

class TfrmSetViewInterval : public QDialog {
    Q_OBJECT
public:
    // messages: where the refusals of OK are shown; log may be null.
    TfrmSetViewInterval(MessageService& messages, Log* log, QWidget* parent = nullptr);

    // First and last sample time of the data set (whole minutes) and the
    // settings' date pattern ("yyyy/MM/dd" …) for the pickers and the record fields.
    void SetDataPeriod(TDateTime dataStart, TDateTime dataEnd, const char* datePattern);
    TDateTime DataStartDT() const { return FDataStartDT; }
    TDateTime DataEndDT() const { return FDataEndDT; }

    // The pickers: a view period in and out (whole days of the date picker
    // plus the time of the time picker).
    void SetViewPeriod(TDateTime viewStart, TDateTime viewEnd);
    TDateTime ViewStartTime() const;
    TDateTime ViewEndTime() const;

    // Checks the chosen period; refuses (and keeps the dialog open) with a
    // warning when it is inverted or outside the data.
    void btnOkClick();
    void btnCancelClick();

    QDateEdit* dtpStartDate = nullptr;
    QTimeEdit* dtpStartTime = nullptr;
    QDateEdit* dtpEndDate = nullptr;
    QTimeEdit* dtpEndTime = nullptr;
    QLineEdit* edtKirokuStartDate = nullptr;
    QLineEdit* edtKirokuStartTime = nullptr;
    QLineEdit* edtKirokuEndDate = nullptr;
    QLineEdit* edtKirokuEndTime = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void done(int result) override; // FormCloseQuery

private:
    void logLine(const std::string& text) const;

    MessageService& messages_;
    Log* log_;
    bool FCanClose = false;
    TDateTime FDataStartDT = 0;
    TDateTime FDataEndDT = 0;
};

} // namespace ondrel::ui
