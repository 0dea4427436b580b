#pragma once
// The environment window: display language, temperature unit, date order,
// communication port and the diagnostic-log switch. Changes are kept in the
// window until "設定" stores them; "ｷｬﾝｾﾙ" drops them.

#include "logger/AdapterDoctor.h"
#include "shell/Settings.h"
#include "shell/SerialPorts.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace ondrel {
class Log;
class LoggerSession;
class MessageService;
} // namespace ondrel

namespace ondrel::ui {

class TFormEnviron : public QWidget {
    Q_OBJECT

public:
    struct Context {
        Settings* settings = nullptr;
        Log* log = nullptr; // may be null
        MessageService* messages = nullptr;
        LoggerSession* session = nullptr;         // may be null
        std::function<bool(const QUrl&)> openUrl; // opens the log file
        std::function<bool()> dataWindowsOpen;    // OK is refused while true
        std::string sysClassTty = "/sys/class/tty";
        // The connection check for the port chosen in the window (null: no
        // "接続診断" button).
        std::function<std::vector<Finding>(int commPort)> checkConnection;
    };

    explicit TFormEnviron(Context context, QWidget* parent = nullptr);

    const EnvironmentValues& FiniDat() const { return FiniDat_; }

    // The buttons, for the main window's tests and tools.
    QRadioButton* Button(int group, int value) const;
    QRadioButton* UsbButton() const { return Button(kCommPort, 0); }
    const std::vector<QRadioButton*>& SerialButtons() const { return serialButtons_; }
    QPushButton* BtnOK() const { return btnOK_; }
    QPushButton* BtnCancel() const { return btnCancel_; }
    QPushButton* BtnLogOutput() const { return btnLog_; }
    QPushButton* BtnDoctor() const { return btnDoctor_; }
    QGroupBox* PortPanel() const { return portPanel_; }

    // Height of the port row for k shown serial ports.
    static int PortRowHeight(int shownSerialPorts);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RadioClick(QAbstractButton* button);
    void BtnClick(bool ok);
    void LogOutputClick();
    void DoctorClick();
    void updateLogButton();
    void closeWindow();
    void logWrite(const std::string& text) const;

    Context ctx_;
    EnvironmentValues FiniDat_{};
    bool FisLastLogOff = true;
    std::vector<QButtonGroup*> groups_;
    std::vector<QRadioButton*> serialButtons_;
    QGroupBox* portPanel_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnLog_ = nullptr;
    QPushButton* btnDoctor_ = nullptr;
};

} // namespace ondrel::ui
