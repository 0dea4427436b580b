#include "export/ui/ExcelManyForm.h"

#include "shell/Fonts.h"
#include "shell/MessageService.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ondrel::ui {

TfrmExcelMany::TfrmExcelMany(MessageService& messages, QWidget* parent) : QDialog(parent), messages_(messages)
{
    setWindowTitle(QStringLiteral("データ結合方法選択"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(GothicFont());

    rgpXJiku = new QGroupBox(QStringLiteral("データ結合後の横軸"), this);
    auto* grid = new QGridLayout(rgpXJiku);
    items_ = new QButtonGroup(this);
    const QString texts[] = {QStringLiteral("経過時間"), QStringLiteral("記録日時")};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(texts[i], rgpXJiku);
        items_->addButton(b, i);
        grid->addWidget(b, 0, i); // two columns
    }
    btnOk = new QPushButton(QStringLiteral("選択"), this);
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgpXJiku);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &TfrmExcelMany::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmExcelMany::btnCancelClick);
}

int TfrmExcelMany::ItemIndex() const
{
    return items_->checkedId();
}

void TfrmExcelMany::SetItemIndex(int index)
{
    if (QAbstractButton* b = items_->button(index))
        b->setChecked(true);
}

void TfrmExcelMany::btnOkClick()
{
    if (ItemIndex() < 0) {
        FCanClose = false;
        messages_.ShowMessageBox("データ結合後の横軸を選択してください。", windowTitle().toStdString(),
                                 mb::OK | mb::ICONWARNING);
        return;
    }
    FCanClose = true;
    done(1);
}

void TfrmExcelMany::btnCancelClick()
{
    FCanClose = true;
    done(2);
}

void TfrmExcelMany::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

} // namespace ondrel::ui
