#pragma once
// The settings-history window: a list window of the File menu, or the modal
// dialog through which the mission settings window takes over an earlier
// set-up.

#include "histories/ui/HistoryGrid.h"

class QPushButton;

namespace ondrel {
class TDMHistory;
}

namespace ondrel::ui {

class TFormHistory : public THistoryFormBase {
    Q_OBJECT
public:
    // listMode true: a list window for an MDI area (Construct); false: the
    // selection dialog, shown with exec() by its owner.
    TFormHistory(HistoryFormHost& host, TDMHistory& store, bool listMode, QWidget* parent = nullptr);

    static TFormHistory* Construct(HistoryFormHost& host, TDMHistory& store, QWidget* owner = nullptr)
    {
        return new TFormHistory(host, store, true, owner);
    }

    // The set-up of the selected row (row r is entry Count - r). False when no
    // row is selected or the entry could not be read (the failure has then
    // been reported to the host).
    bool SelectedSokuteiJouken(TSokuteiJouken& sj);

    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButtons();

    TDMHistory& store_;
};

} // namespace ondrel::ui
