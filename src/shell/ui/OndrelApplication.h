#pragma once
// The application object. An error that escapes an event handler is given
// to the error handler (the main window logs and shows it) and the program
// goes on.

#include <QApplication>

#include <functional>
#include <string>

namespace ondrel::ui {

class OndrelApplication : public QApplication {
public:
    OndrelApplication(int& argc, char** argv);

    void SetErrorHandler(std::function<void(const std::string&)> handler) { handler_ = std::move(handler); }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::function<void(const std::string&)> handler_;
    bool inHandler_ = false;
};

} // namespace ondrel::ui
