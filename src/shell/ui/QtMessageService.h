#pragma once
// Message boxes and file dialogs on screen.

#include "shell/MessageService.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace ondrel::ui {

class QtMessageService final : public MessageService {
public:
    explicit QtMessageService(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override;

    // "text|pattern|text|pattern" -> "text;;text" (a pattern is added in
    // brackets when the text does not show it).
    static QString QtFilter(const std::string& filter);
    // Message texts use CR, CR LF or LF for a line break.
    static QString DisplayText(const std::string& text);

private:
    QPointer<QWidget> parent_;
};

} // namespace ondrel::ui
