#pragma once
// Every message box and file dialog of the program goes through one
// MessageService. The GUI installs a Qt implementation; tests install a
// scripted one that answers from a queue and records what was asked, so no
// test ever blocks on a modal window.
//
// Buttons, icons and results keep the classic message-box numbers because the
// program's rules are stated in them (OK/Cancel, Yes/No, "warning icon").

#include <functional>
#include <optional>
#include <string>

namespace ondrel {

namespace mb {
// Buttons.
inline constexpr unsigned OK = 0x0;
inline constexpr unsigned OKCANCEL = 0x1;
inline constexpr unsigned YESNOCANCEL = 0x3;
inline constexpr unsigned YESNO = 0x4;
inline constexpr unsigned ButtonMask = 0xF;
// Icons.
inline constexpr unsigned ICONERROR = 0x10;
inline constexpr unsigned ICONQUESTION = 0x20;
inline constexpr unsigned ICONWARNING = 0x30;
inline constexpr unsigned ICONINFORMATION = 0x40;
inline constexpr unsigned IconMask = 0xF0;
// Results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
} // namespace mb

struct FileDialogRequest {
    std::string title;
    std::string filter;     // "サーモクロン計測データ(*.thm)|*.thm" style: text|pattern pairs
    std::string defaultExt; // without the dot, e.g. "thm"
    std::string initialDir;
    std::string proposedName; // file name without folder, may be empty
    bool mustExist = false;   // open dialogs: only existing files
    // Save dialogs: run when the user confirms a name (the overwrite check).
    // Returns false to keep the dialog open. Receives the chosen path.
    std::function<bool(const std::string& path)> canClose;
};

class MessageService {
public:
    virtual ~MessageService() = default;

    // Shows a message box; returns one of the mb::ID* results.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;

    // Returns the chosen path, or nullopt when the user cancels.
    virtual std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) = 0;

    // True while a message box is up: pollers skip their logger polling then.
    bool IngMessageBox() const { return ingMessageBox_; }
    void SetIngMessageBox(bool on) { ingMessageBox_ = on; }

    // The shared message box: sets IngMessageBox around the box.
    int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags)
    {
        ingMessageBox_ = true;
        const int r = MessageBox(text, caption, flags);
        ingMessageBox_ = false;
        return r;
    }

protected:
    bool ingMessageBox_ = false;
};

} // namespace ondrel
