#pragma once
// The print preview (caption "印刷プレビュー"): the page pictures of one
// preview, a page at a time, with "印刷" (modal result 1), "前頁", "次頁" and
// "閉じる" (modal result 7). Closing it deletes the page files.

#include <QDialog>
#include <QPicture>

class QLabel;
class QPushButton;
class QScrollArea;

namespace ondrel {
class Log;
class MessageService;
class TMetaFileList;
} // namespace ondrel

namespace ondrel::ui {

inline constexpr int kPreviewPrint = 1;
inline constexpr int kPreviewClose = 7;

class TfrmPreview : public QDialog {
    Q_OBJECT
public:
    TfrmPreview(TMetaFileList& pages, MessageService* messages, Log* log, QWidget* parent = nullptr);
    ~TfrmPreview() override;

    // Shows page No (1-based). wid 0: first display, -1: after a resize,
    // -2: page change (size kept). False when the page cannot be shown
    // (the message has been given and the modal result is 7).
    bool DrawPreview(int No, int wid);

    int FDispPage() const { return dispPage_; }
    int PageCount() const;

    QWidget* PanelTop = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnPrev = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* lblPage = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QLabel* Image = nullptr;

    void done(int r) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void spreadButtons();
    void releasePages();

    TMetaFileList& pages_;
    MessageService* messages_;
    Log* log_;
    QPicture picture_;
    int dispPage_ = 0;
    bool resizeAttached_ = true;
};

} // namespace ondrel::ui
