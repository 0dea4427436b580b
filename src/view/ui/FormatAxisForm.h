#pragma once
// The temperature-axis dialog: fixes the graph's temperature axis to a
// chosen maximum and minimum or returns it to the automatic range. Created
// for each use by actEditFormatAxisExecute and freed afterwards.

#include <QDialog>

#include <functional>
#include <optional>
#include <string_view>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace ondrel::ui {

class TfrmData;

class TFormatAxis : public QDialog {
    Q_OBJECT
public:
    // unitText: "℃" or "ﾟF" as the settings give it.
    TFormatAxis(const char* unitText, QWidget* parent = nullptr);

    int TempRangeHigh = 0; // first value of the lists
    int TempRangeLow = 0;  // last value of the lists
    int MaxTemp = 0;       // the data set's maximum and minimum, whole degrees
    int MinTemp = 0;
    int SelectedHigh = 0; // values to preselect
    int SelectedLow = 0;

    // Fills both lists from TempRangeHigh down to TempRangeLow in steps of 5
    // and preselects SelectedHigh/SelectedLow (no item when not in the list).
    void FormShow();
    // The chosen value of a list; nullopt without a chosen item.
    static std::optional<int> ChosenValue(const QComboBox* list);
    // Whether the dialog may close now: a fixed axis with minimum >= maximum
    // may not; with result OK a fixed axis needs a value in both lists.
    bool FormCloseQuery(int result) const;

    QRadioButton* rbnAxisScale = nullptr;
    QRadioButton* rbnAuto = nullptr;
    QComboBox* cbxHigh = nullptr;
    QComboBox* cbxLow = nullptr;
    QLabel* lblTempMaxUnit = nullptr;
    QLabel* lblTempMinUnit = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override; // cbxHighEnter, cbxLowEnter
};

// Maximum and minimum of a model's measuring range in °C (85 / -40 for an
// unknown model).
std::pair<int, int> ModelTempRange(std::string_view kataban);

// actEditFormatAxisExecute for the data window w: fills a new dialog from w,
// runs it with exec (QDialog::exec by default; window tests answer it
// themselves) and on OK fixes or frees w's axis and recomputes w.
void actEditFormatAxisExecute(QWidget* owner, TfrmData& w, int unit, const std::function<int(TFormatAxis&)>& exec = {});

} // namespace ondrel::ui
