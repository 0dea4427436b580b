#pragma once
// The mission password prompt: asks for the password of the logger shown in
// it and closes with OK only when it was entered exactly.

#include "logger/MissionControl.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ondrel {

class MessageService;

class TPasswordDlg : public QDialog {
    Q_OBJECT

public:
    TPasswordDlg(MessageService& messages, QWidget* owner = nullptr);

    std::string PW; // the expected password
    QLabel* Label1;
    QLineEdit* Password;
    QLabel* lblName;
    QLineEdit* EditID;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void OKBtnClick();

private:
    MessageService& FMessages;
};

// The prompt PassWordCheck runs in the program: the dialog, modal, with the
// program's message-box flag set while it is up.
PassWordPrompt PasswordDialogPrompt(MessageService& messages, QWidget* owner);

} // namespace ondrel
