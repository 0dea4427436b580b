#pragma once
// A MessageService for tests: message boxes and file dialogs answer from
// queues given by the test and record what they were asked, so no test ever
// blocks on a modal window. An unscripted question is answered with the
// fallback result (or cancel) and counted in Unscripted().
#include "shell/MessageService.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::test {

class ScriptedMessageService final : public MessageService {
public:
    struct Box {
        std::string text;
        std::string caption;
        unsigned flags = 0;
        bool ingMessageBox = false; // IngMessageBox while the box was up
    };
    struct Dialog {
        bool save = false;
        FileDialogRequest request;
        std::optional<std::string> answer;
    };

    // ---- script --------------------------------------------------------
    void AnswerBox(int result) { boxAnswers_.push_back(result); }
    // Result for a box without a scripted answer.
    void SetFallback(int result) { fallback_ = result; }
    // A chosen path, or nullopt for Cancel. For a save dialog, a path that
    // its canClose refuses keeps the dialog open and the next answer is taken.
    void AnswerOpen(std::optional<std::string> path) { openAnswers_.push_back(std::move(path)); }
    void AnswerSave(std::optional<std::string> path) { saveAnswers_.push_back(std::move(path)); }

    // ---- record --------------------------------------------------------
    const std::vector<Box>& Boxes() const { return boxes_; }
    const std::vector<Dialog>& Dialogs() const { return dialogs_; }
    int Unscripted() const { return unscripted_; }
    bool AllAnswersUsed() const { return boxAnswers_.empty() && openAnswers_.empty() && saveAnswers_.empty(); }
    void Clear()
    {
        boxes_.clear();
        dialogs_.clear();
        boxAnswers_.clear();
        openAnswers_.clear();
        saveAnswers_.clear();
        unscripted_ = 0;
    }

    // ---- MessageService ------------------------------------------------
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override
    {
        boxes_.push_back({text, caption, flags, IngMessageBox()});
        if (boxAnswers_.empty()) {
            ++unscripted_;
            return fallback_;
        }
        const int r = boxAnswers_.front();
        boxAnswers_.pop_front();
        return r;
    }

    std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override
    {
        return answerDialog(false, request, openAnswers_);
    }

    std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override
    {
        return answerDialog(true, request, saveAnswers_);
    }

private:
    std::optional<std::string> answerDialog(bool save, const FileDialogRequest& request,
                                            std::deque<std::optional<std::string>>& answers)
    {
        for (;;) {
            if (answers.empty()) {
                ++unscripted_;
                dialogs_.push_back({save, request, std::nullopt});
                return std::nullopt;
            }
            std::optional<std::string> a = answers.front();
            answers.pop_front();
            dialogs_.push_back({save, request, a});
            if (a && save && request.canClose && !request.canClose(*a))
                continue; // refused: the dialog stays open
            return a;
        }
    }

    std::deque<int> boxAnswers_;
    std::deque<std::optional<std::string>> openAnswers_;
    std::deque<std::optional<std::string>> saveAnswers_;
    std::vector<Box> boxes_;
    std::vector<Dialog> dialogs_;
    int fallback_ = mb::IDCANCEL;
    int unscripted_ = 0;
};

} // namespace ondrel::test
