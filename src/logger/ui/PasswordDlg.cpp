#include "logger/ui/PasswordDlg.h"

#include "shell/MessageService.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ondrel {

TPasswordDlg::TPasswordDlg(MessageService& messages, QWidget* owner) : QDialog(owner), FMessages(messages)
{
    setWindowTitle(QString::fromUtf8(kPassWordCaption));
    Label1 = new QLabel(QString::fromUtf8("パスワードの入力"), this);
    Password = new QLineEdit(this);
    Password->setEchoMode(QLineEdit::Password);
    lblName = new QLabel(QString::fromUtf8("(サーモクロン:"), this);
    EditID = new QLineEdit(this);
    EditID->setReadOnly(true);
    EditID->setFocusPolicy(Qt::NoFocus);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Password, 0, 1);
    grid->addWidget(lblName, 1, 0);
    grid->addWidget(EditID, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(OKBtn, &QPushButton::clicked, this, &TPasswordDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TPasswordDlg::OKBtnClick()
{
    // Exactly as set: case and width count.
    if (Password->text().toStdString() == PW) {
        accept();
        return;
    }
    FMessages.ShowMessageBox(kPassWordWrongText, windowTitle().toStdString(), mb::OK | mb::ICONWARNING);
    Password->clear();
}

PassWordPrompt PasswordDialogPrompt(MessageService& messages, QWidget* owner)
{
    return [&messages, owner](const std::string& romStr, const std::string& expected) {
        const bool before = messages.IngMessageBox();
        messages.SetIngMessageBox(true);
        TPasswordDlg dlg(messages, owner);
        dlg.EditID->setText(QString::fromStdString(romStr));
        dlg.PW = expected;
        const bool ok = dlg.exec() == QDialog::Accepted;
        messages.SetIngMessageBox(before);
        return ok;
    };
}

} // namespace ondrel
