#include "shell/ui/OndrelApplication.h"

#include "shell/ui/OndrelStyle.h"

#include <exception>

namespace ondrel::ui {

OndrelApplication::OndrelApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setStyle(new OndrelStyle); // the application owns it
}

bool OndrelApplication::notify(QObject* receiver, QEvent* event)
{
    std::string message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "unknown error";
    }
    // The handler shows a message box, whose own events come back here.
    if (handler_ && !inHandler_) {
        inHandler_ = true;
        handler_(message);
        inHandler_ = false;
    }
    return false;
}

} // namespace ondrel::ui
