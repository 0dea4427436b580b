/*
 * Shows the page pictures of one preview in a scrollable label, one page at a time, loading each
 * page's picture file from the page list only when the page number changes. The top panel has no
 * layout, so spreadButtons places its four buttons and the page label by hand after every draw.
 * DrawPreview sizes the image from the picture's bounds and the `wid` mode, and resizeEvent calls
 * it again at viewport width. The page files are cleared on both done and destruction, so they go
 * away however the dialog ends.
 */
#include "export/ui/PrintPreview.h"

#include "export/PrintDocument.h"
#include "shell/Fonts.h"
#include "shell/Log.h"
#include "shell/MessageService.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace ondrel::ui {

namespace {
// The buttons and the page label are centred vertically within this panel height.
constexpr int kPanelHeight = 40;
// spreadButtons relies on this fixed width to share the remaining panel width into equal gaps.
constexpr int kButtonWidth = 75;
} // namespace

TfrmPreview::TfrmPreview(TMetaFileList& pages, MessageService* messages, Log* log, QWidget* parent)
    : QDialog(parent), pages_(pages), messages_(messages), log_(log)
{
    setWindowTitle(QStringLiteral("印刷プレビュー"));
    setFont(FontForSystemName("ＭＳ ゴシック"));
    setMinimumWidth(250);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    PanelTop = new QWidget(this);
    PanelTop->setFixedHeight(kPanelHeight);
    btnPrint = new QPushButton(QStringLiteral("印刷"), PanelTop);
    btnPrev = new QPushButton(QStringLiteral("前頁"), PanelTop);
    btnNext = new QPushButton(QStringLiteral("次頁"), PanelTop);
    btnClose = new QPushButton(QStringLiteral("閉じる"), PanelTop);
    for (QPushButton* b : {btnPrint, btnPrev, btnNext, btnClose})
        b->setFixedWidth(kButtonWidth);
    lblPage = new QLabel(PanelTop);
    root->addWidget(PanelTop);
    ScrollBox = new QScrollArea(this);
    Image = new QLabel;
    ScrollBox->setWidget(Image);
    root->addWidget(ScrollBox);

    connect(btnPrint, &QPushButton::clicked, this, [this] { done(kPreviewPrint); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(kPreviewClose); });
    // -2 keeps the image's current size, so stepping pages does not resize the window.
    connect(btnPrev, &QPushButton::clicked, this, [this] { DrawPreview(dispPage_ - 1, -2); });
    connect(btnNext, &QPushButton::clicked, this, [this] { DrawPreview(dispPage_ + 1, -2); });
}

// Also releases here, so the pages are cleared even when the dialog is destroyed without done().
TfrmPreview::~TfrmPreview()
{
    releasePages();
}

int TfrmPreview::PageCount() const
{
    return pages_.Count();
}

void TfrmPreview::releasePages()
{
    pages_.Clear();
    picture_ = QPicture();
}

void TfrmPreview::done(int r)
{
    releasePages();
    QDialog::done(r);
}

void TfrmPreview::spreadButtons()
{
    const int w = PanelTop->width();
    // Five equal gaps around four buttons. For example, a 550-pixel panel gives (550 - 300) / 5 =
    // 50, placing the buttons at x = 50, 175, 300 and 425.
    const double gap = (w - 4.0 * kButtonWidth) / 5.0;
    int i = 1;
    for (QPushButton* b : {btnPrint, btnPrev, btnNext, btnClose}) {
        b->move(static_cast<int>(std::lround((i - 1) * kButtonWidth + gap * i)), (kPanelHeight - b->height()) / 2);
        ++i;
    }
    lblPage->adjustSize();
    lblPage->move(w - lblPage->width() - 5, (kPanelHeight - lblPage->height()) / 2);
}

bool TfrmPreview::DrawPreview(int No, int wid)
{
    // Cleared while drawing so that the resize() calls below do not re-enter DrawPreview through
    // resizeEvent.
    resizeAttached_ = false;
    if (No != dispPage_) {
        // A page number outside 1..Count leaves an empty picture, which fails the bounds check
        // below.
        if (No >= 1 && No <= pages_.Count()) {
            QPicture page;
            const QString file = QString::fromStdString(pages_.Files()[static_cast<std::size_t>(No - 1)]);
            if (!page.load(file) && log_)
                log_->LogWriteAlways("error: cannot load preview page " + file.toStdString());
            picture_ = page;
        } else {
            picture_ = QPicture();
        }
        dispPage_ = No;
    }
    const QRect bounds = picture_.boundingRect();
    // Covers both a file that failed to load and an out-of-range page.
    if (bounds.width() <= 0 || bounds.height() <= 0) {
        if (messages_)
            messages_->MessageBox("プレビュー表示に失敗しました。", windowTitle().toStdString(),
                                  mb::OK | mb::ICONWARNING);
        setResult(kPreviewClose);
        resizeAttached_ = true;
        return false;
    }
    const int pages = pages_.Count();
    btnPrev->setEnabled(pages >= 2 && dispPage_ > 1);
    btnNext->setEnabled(pages >= 2 && dispPage_ < pages);
    lblPage->setText(QStringLiteral("Page %1/%2").arg(dispPage_).arg(pages));

    QSize size = Image->size();
    // Fits a fixed box: a 1000x700 landscape page gives 750x525, and a 700x1000 portrait page
    // gives 520x743.
    if (wid == 0) {
        size = bounds.width() > bounds.height()
                   ? QSize(750, static_cast<int>(std::lround(750.0 * bounds.height() / bounds.width())))
                   : QSize(static_cast<int>(std::lround(743.0 * bounds.width() / bounds.height())), 743);
    } else if (wid == -1) {
        // Fits the viewport width and keeps the aspect ratio, so the height may need scrolling.
        const int w = ScrollBox->viewport()->width();
        size = QSize(w, static_cast<int>(std::lround(static_cast<double>(w) * bounds.height() / bounds.width())));
    }
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.save();
        p.scale(static_cast<double>(size.width()) / bounds.width(),
                static_cast<double>(size.height()) / bounds.height());
        // Shifts the picture's top-left corner to the origin before the scale applies, so pictures
        // that do not start at 0,0 still fill the pixmap.
        p.drawPicture(-bounds.topLeft(), picture_);
        p.restore();
        // Drawn after restore, so the 1-pixel frame is in pixmap pixels and is not scaled.
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    }
    Image->setPixmap(pixmap);
    Image->resize(size);

    if (wid == 0) {
        // The 76 pixels allow for the panel and the frame, and the window height is capped at 600.
        // A 743-high page gives min(819, 600) = 600.
        const int h = std::min(size.height() + 76, 600);
        resize(size.width() + 12, h);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    } else if (wid == -1 && size.height() + 76 < height()) {
        resize(width(), size.height() + 76);
    }
    spreadButtons();
    resizeAttached_ = true;
    return true;
}

void TfrmPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Ignores resizes before the first page is shown and those caused by DrawPreview itself.
    if (resizeAttached_ && dispPage_ > 0)
        DrawPreview(dispPage_, -1);
}

} // namespace ondrel::ui
