#include "shell/ui/OndrelApplication.h"

#include <exception>

namespace ondrel::ui {

OndrelApplication::OndrelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
