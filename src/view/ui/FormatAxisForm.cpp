/*
 * Builds and runs the temperature-axis dialog. actEditFormatAxisExecute fills a TFormatAxis and
 * runs it. It sets the list range, the data extremes and the values to preselect. On OK it writes
 * either the automatic state or the two chosen values into the data window's view, then recomputes
 * the window. showEvent refills both lists through FormShow each time the dialog is shown, so the
 * public fields must be set before the dialog is shown. done asks FormCloseQuery before closing.
 * An event filter on both lists switches to the fixed-axis button when a list gets focus or a
 * click.
 */
#include "view/ui/FormatAxisForm.h"

#include "logger/LoggerModels.h"
#include "shell/NumberFormat.h"
#include "shell/OndrelCommon.h"
#include "shell/Settings.h"
#include "shell/Fonts.h"
#include "view/ui/DataForm.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <charconv>
#include <cmath>

namespace ondrel::ui {

TFormatAxis::TFormatAxis(const char* unitText, QWidget* parent) : QDialog(parent)
{
    // FormCreate
    setWindowTitle(QStringLiteral("温度軸の書式"));
    setFont(PGothicFont(12));
    setFixedSize(263, 229);
    // Both radio buttons are children of the dialog itself, so Qt's auto-exclusive radio buttons
    // make checking one uncheck the other.
    rbnAxisScale = new QRadioButton(QStringLiteral("温度軸の設定"), this);
    rbnAxisScale->move(28, 16);
    auto* Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(44, 44, 177, 89);
    // Builds one row inside Panel1: a caption, a list at x 72, and the unit text just right of the
    // list. list and unit are out-parameters, so the dialog's members are set through them.
    auto row = [Panel1, unitText](const QString& caption, int y, QComboBox*& list, QLabel*& unit) {
        auto* label = new QLabel(caption, Panel1);
        label->move(16, y + 4);
        list = new QComboBox(Panel1);
        list->setGeometry(72, y, 45 + 20, 22);
        unit = new QLabel(QString::fromUtf8(unitText), Panel1);
        unit->move(72 + 45 + 24, y + 4);
    };
    row(QStringLiteral("最大値"), 16, cbxHigh, lblTempMaxUnit);
    row(QStringLiteral("最小値"), 56, cbxLow, lblTempMinUnit);
    rbnAuto = new QRadioButton(QStringLiteral("自動"), this);
    rbnAuto->move(28, 152);
    // The automatic choice is only the default; actEditFormatAxisExecute checks one of the two
    // buttons again before the dialog is shown.
    rbnAuto->setChecked(true);
    btnOk = new QPushButton(QStringLiteral("設定"), this);
    btnOk->setGeometry(44, 192, 75, 25);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setGeometry(144, 192, 75, 25);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Lets eventFilter see focus and clicks on both lists.
    cbxHigh->installEventFilter(this);
    cbxLow->installEventFilter(this);
}

void TFormatAxis::FormShow()
{
    // Each list runs downward from TempRangeHigh in steps of 5. For example, 90 down to -45 gives
    // 28 items. A TempRangeLow the steps do not hit exactly is left out: 90 down to -42 ends at
    // -40.
    for (QComboBox* list : {cbxHigh, cbxLow}) {
        list->clear();
        for (int v = TempRangeHigh; v >= TempRangeLow; v -= 5)
            list->addItem(QString::fromStdString(FormatIntWidth(v, 3)));
    }
    // Preselection matches by formatted text. A value off the 5-step grid, such as a data maximum
    // of 23, finds no item, so the list has no current item and ChosenValue reports nullopt.
    cbxHigh->setCurrentIndex(cbxHigh->findText(QString::fromStdString(FormatIntWidth(SelectedHigh, 3))));
    cbxLow->setCurrentIndex(cbxLow->findText(QString::fromStdString(FormatIntWidth(SelectedLow, 3))));
}

void TFormatAxis::showEvent(QShowEvent* event)
{
    // Fills the lists before the base handler, so they are complete when the dialog appears.
    FormShow();
    QDialog::showEvent(event);
}

std::optional<int> TFormatAxis::ChosenValue(const QComboBox* list)
{
    if (list->currentIndex() < 0)
        return std::nullopt;
    // Trimmed so whitespace padding from FormatIntWidth does not stop the parse. The end check
    // rejects trailing characters: "85" gives 85, "85x" gives nullopt.
    const std::string text = list->currentText().trimmed().toStdString();
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

bool TFormatAxis::FormCloseQuery(int result) const
{
    // With the automatic choice the lists are ignored, so any result may close.
    if (!rbnAxisScale->isChecked())
        return true;
    const std::optional<int> high = ChosenValue(cbxHigh);
    const std::optional<int> low = ChosenValue(cbxLow);
    // With both values present, the pair must be strictly ordered whatever the result. So even
    // Cancel is held back while, say, low 20 and high 20 are chosen.
    if (high && low)
        return *low < *high;
    // A fixed axis needs both values before OK can take it.
    return result != QDialog::Accepted;
}

void TFormatAxis::done(int result)
{
    if (!FormCloseQuery(result))
        return; // refused without a message: the user corrects the pair
    // Reached only when FormCloseQuery agrees; returning early above keeps the dialog and its exec
    // loop running.
    QDialog::done(result);
}

bool TFormatAxis::eventFilter(QObject* watched, QEvent* event)
{
    // Focusing or clicking either list implies a fixed axis.
    if ((watched == cbxHigh || watched == cbxLow)
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress))
        rbnAxisScale->setChecked(true);
    // Events are never consumed here.
    return QDialog::eventFilter(watched, event);
}

std::pair<int, int> ModelTempRange(std::string_view kataban)
{
    // Linear search; the first model whose KataBan matches wins.
    for (const LoggerModel& m : LoggerModels())
        if (m.KataBan == kataban)
            return {m.TempRangeHigh, m.TempRangeLow};
    return {85, -40};
}

void actEditFormatAxisExecute(QWidget* owner, TfrmData& w, int unit, const std::function<int(TFormatAxis&)>& exec)
{
    TFormatAxis dialog(UnitText(unit), owner);
    const auto [high, low] = ModelTempRange(w.Kataban());
    // The model limits pass through DisplayTemp for the unit, are rounded to whole numbers and are
    // widened by 5 each way. For example, if DisplayTemp gives 85 and -40, the lists run from 90
    // down to -45.
    dialog.TempRangeHigh = static_cast<int>(RoundDigits(DisplayTemp(high, unit), 0)) + 5;
    dialog.TempRangeLow = static_cast<int>(RoundDigits(DisplayTemp(low, unit), 0)) - 5;
    // nearbyint uses the current rounding mode, by default nearest with ties to even.
    dialog.MaxTemp = static_cast<int>(std::nearbyint(w.MaxTemp()));
    dialog.MinTemp = static_cast<int>(std::nearbyint(w.MinTemp()));
    DataViewModel& view = w.View();
    // A fixed scale preselects its stored pair. Otherwise the data extremes are preselected and
    // the automatic choice is checked.
    if (view.ScaleChanged()) {
        dialog.SelectedHigh = view.SelectedTempHigh();
        dialog.SelectedLow = view.SelectedTempLow();
        dialog.rbnAxisScale->setChecked(true);
    } else {
        dialog.SelectedHigh = dialog.MaxTemp;
        dialog.SelectedLow = dialog.MinTemp;
        dialog.rbnAuto->setChecked(true);
    }
    // A caller-supplied exec answers the dialog in place of the modal loop.
    const int result = exec ? exec(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    if (dialog.rbnAuto->isChecked()) {
        view.SetScaleChanged(false);
    } else {
        const std::optional<int> chosenHigh = TFormatAxis::ChosenValue(dialog.cbxHigh);
        const std::optional<int> chosenLow = TFormatAxis::ChosenValue(dialog.cbxLow);
        if (!chosenHigh || !chosenLow)
            return;
        view.SetSelectedTempHigh(*chosenHigh);
        view.SetSelectedTempLow(*chosenLow);
        view.SetScaleChanged(true);
    }
    // Runs after either choice, so the window is recomputed from the view's new scale state.
    w.ResetHyouGaiyoGraf();
}

} // namespace ondrel::ui
