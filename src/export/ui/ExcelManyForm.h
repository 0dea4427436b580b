#pragma once
// The small dialog of the combined workbook: which time axis the combined
// table takes, elapsed time (item 0) or record time (item 1).

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace ondrel {
class MessageService;
}

namespace ondrel::ui {

class TfrmExcelMany : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExcelMany(MessageService& messages, QWidget* parent = nullptr);

    // -1 while no item is chosen.
    int ItemIndex() const;
    void SetItemIndex(int index);

    void btnOkClick();
    void btnCancelClick();
    // The close check: the flag the two buttons set.
    bool FormCloseQuery() const { return FCanClose; }

    QGroupBox* rgpXJiku = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    MessageService& messages_;
    QButtonGroup* items_ = nullptr;
    bool FCanClose = true;
};

} // namespace ondrel::ui
