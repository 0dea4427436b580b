#pragma once
// The application's print dialog (caption Title + "の印刷"): printer, paper,
// copies and range, answering print, preview or nothing. Every choice goes
// straight into the printer object and stays there, also when cancelled.
//
// An edit with its up-down is one QSpinBox here; the edit rules (digits
// only, clamped to the up-down's range) apply to its text.

#include "shell/OndrelConst.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace ondrel {
class Log;
class MessageService;
class TMyPrinter;
} // namespace ondrel

namespace ondrel::ui {

inline constexpr int kPrintDialogPrint = 1;   // btnOK's modal result
inline constexpr int kPrintDialogPreview = 6; // btnPreview's modal result

struct PrintDialogServices {
    MessageService* messages = nullptr;
    std::string mainCaption; // the main window's caption, for message boxes
    Log* log = nullptr;      // may be null
    int dateOrder = 0;       // 0 y/m/d, 1 m/d/y, 2 d/m/y
    // Shows the dialog and returns its modal result; tests drive it here.
    std::function<int(class TFormPD&)> exec;
    // Shows the printer's own settings for `printer`; tests replace it.
    std::function<bool(QPrinter& printer, QWidget* parent)> propertyDialog;
};

class TFormPD : public QDialog {
    Q_OBJECT
public:
    TFormPD(TMyPrinter& printer, const PrintDialogServices& services, QWidget* parent = nullptr);

    // ---- controls ----------------------------------------------------------
    QComboBox* cbPrinter = nullptr;
    QPushButton* btnProperty = nullptr;
    QLabel* lblJoutai = nullptr;
    QLabel* lblSyurui = nullptr;
    QLabel* lblBasyo = nullptr;
    QLabel* lblComment = nullptr;
    QGroupBox* gbPaper = nullptr;
    QComboBox* cbPaper = nullptr;
    QSpinBox* edtBusuu = nullptr; // with UpDownBusuu
    QCheckBox* cbCollate = nullptr;
    QRadioButton* rbAll = nullptr;
    QRadioButton* rbKikan = nullptr;
    QRadioButton* rbDtNo = nullptr;
    QDateEdit* dtpKaisiDate = nullptr;
    QDateEdit* dtpOwariDate = nullptr;
    QTimeEdit* dtpKaisiTime = nullptr;
    QTimeEdit* dtpOwariTime = nullptr;
    QLabel* lblKara = nullptr;
    QLabel* lblMade = nullptr;
    QSpinBox* edtKaisi = nullptr; // with UpKaisi
    QSpinBox* edtOwari = nullptr; // with UpOwari
    QPushButton* btnPreview = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // FPIndex: printer-list index of each cbPrinter entry.
    const std::array<int, 101>& FPIndex() const { return FPIndex_; }

    // Set by MyPrintDialog before showing.
    void SetRange(TDateTime Kaisi, TDateTime Owari, int dted);
    TDateTime KaisiChosen() const; // start date + start time, whole minute
    TDateTime OwariChosen() const; // end date + end time, whole minute

    void GetPrinterInf();
    void GetPaperInf();
    void cbPrinterChange();
    void cbPaperChange();
    void btnPropertyClick();
    // FormCloseQuery for a close with `modalResult`; false keeps the dialog open.
    bool CanClose(int modalResult);

    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void edtChange(QSpinBox* edit, int tag);
    void logLine(const std::string& text) const;

    TMyPrinter& printer_;
    PrintDialogServices services_;
    std::array<int, 101> FPIndex_{};
    TDateTime FKaisi = 0;
    TDateTime FOwari = 0;
    bool filling_ = false;
};

// 0 cancelled or no printer, 1 preview, 2 print. In: Kaisi = 0 offers no
// period, dted <= 0 no record numbers. Out (1 or 2): the chosen period or
// record numbers, all 0 for "すべて"; the period's end includes its minute.
int MyPrintDialog(TMyPrinter& printer, const PrintDialogServices& services, const std::string& Title, TDateTime& Kaisi,
                  TDateTime& Owari, int& dtst, int& dted, QWidget* parent = nullptr);

} // namespace ondrel::ui
