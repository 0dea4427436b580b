/*
 * Builds and drives a data window that shows one record on three tab pages: summary labels, a
 * detail table and a graph picture. All page content is read from view_, so construction, Rebuild,
 * ResetHyouGaiyoGraf and the view-period dialog first recompute view_ and then call applyView,
 * which refills the labels, resets the table model and redraws the graph. TGraphImage passes
 * pointer events to the window. The window then shows a time and temperature readout through the
 * host and drags an inverted zoom band; releasing the band pushes a scale entry and queues a
 * redraw. Activation of the enclosing MDI sub-window and moves onto or off the graph page both go
 * to EditGrafEnable, which tells the host which actions to enable.
 */
#include "view/ui/DataForm.h"

#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/MessageService.h"
#include "shell/Settings.h"
#include "shell/Fonts.h"
#include "view/GraphPage.h"
#include "view/ui/DataFormHost.h"
#include "view/ui/SetViewIntervalForm.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStylePainter>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>
#include <numeric>

namespace ondrel::ui {

namespace {

// tabSizeHint returns this fixed size for every tab, and setExpanding(false) keeps the bar from
// stretching the tabs.
constexpr int kTabWidth = 80;
constexpr int kTabHeight = 25;
constexpr int kSummaryX = 20;
// One y position per summary label, in the same order as summaryLabels. The step is 20 pixels,
// except for a 28-pixel gap after the fifth label.
constexpr std::array<int, 18> kSummaryY = {10,  30,  50,  70,  90,  118, 138, 158, 178,
                                           198, 218, 238, 258, 278, 298, 318, 338, 358};
constexpr int kOptionInfoY = 394;
constexpr int kOptionInfo2Y = 410;
// applyView sizes the summary content to kDummyY + 20 pixels high, so the scroll area reaches just
// below the blank dummy label.
constexpr int kDummyY = 422;

// Unpacks a 0xRRGGBB value, so 0xFF8000 gives (255, 128, 0). The top byte is ignored.
QColor FromRgb(std::uint32_t rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The two settings the view depends on: temperature unit and date order. Every build or recompute
// of view_ takes its options from here.
DataViewOptions OptionsOf(const Settings& settings)
{
    return {settings.Value(kTempUnit), settings.Value(kDateOrder)};
}

std::string LogTime(TDateTime t)
{
    return FormatDateTime("yyyy/mm/dd hh:nn:ss", t);
}

} // namespace

// The default runs the dialog modally on screen. Hosts may override this to answer it without a
// screen.
bool DataFormHost::ShowViewIntervalDialog(TfrmSetViewInterval& dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

// ---- tabs -------------------------------------------------------------

DataTabBar::DataTabBar(QWidget* parent) : QTabBar(parent)
{
    setFont(GothicFont(16));
    setExpanding(false);
    setDrawBase(false);
}

// Index 0, 1 and 2 follow kSummaryPage, kDetailPage and kGraphPage. Any other index draws black.
QColor DataTabBar::TabTextColor(int index)
{
    switch (index) {
    case kSummaryPage: return QColor(0, 128, 0);
    case kDetailPage: return QColor(255, 0, 0);
    case kGraphPage: return QColor(0, 0, 255);
    default: return QColor(0, 0, 0);
    }
}

QColor DataTabBar::TabBackground(bool selected)
{
    return selected ? QColor(255, 255, 255) : QColor(212, 212, 212);
}

QSize DataTabBar::tabSizeHint(int) const
{
    return {kTabWidth, kTabHeight};
}

// Draws every tab itself instead of using the style: fill, a gray one-pixel border and one line of
// centred text.
void DataTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        p.fillRect(r, TabBackground(i == currentIndex()));
        p.setPen(QColor(128, 128, 128));
        // Shrinks the rect by one pixel because a one-pixel outline covers width + 1 pixels, which
        // would spill past the tab.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(TabTextColor(i));
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, tabText(i));
    }
}

DataTabWidget::DataTabWidget(QWidget* parent) : QTabWidget(parent), bar_(new DataTabBar(this))
{
    setTabBar(bar_);
    // South puts the tabs below the pages.
    setTabPosition(QTabWidget::South);
}

// ---- detail table -----------------------------------------------------

void DetailTableModel::SetView(const DataViewModel* view)
{
    // A full reset is needed even when the same pointer is passed again, because applyView hands
    // over &view_ after every recompute and the row count may change.
    beginResetModel();
    view_ = view;
    endResetModel();
}

int DetailTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: valid parents have no children, and a null view has no rows.
    return parent.isValid() || !view_ ? 0 : static_cast<int>(view_->Rows().size());
}

int DetailTableModel::columnCount(const QModelIndex& parent) const
{
    // Four columns, matching the four widths set on sgHyou and the section limit in headerData.
    return parent.isValid() ? 0 : 4;
}

QVariant DetailTableModel::data(const QModelIndex& index, int role) const
{
    // rowCount() is called with an invalid parent, so it gives the top-level row count.
    if (!view_ || !index.isValid() || index.row() >= rowCount())
        return {};
    const DetailRow& row = view_->Rows()[index.row()];
    switch (role) {
    // Assumes each row holds at least four cells.
    case Qt::DisplayRole: return QString::fromStdString(row.cells[index.column()]);
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case MarkerRole: return QString::fromUtf8(RowMarkerText(row.marker));
    case CellTextColorRole:
    case CellBackgroundRole: {
        // The view's style rows are numbered one ahead of the model's, so model row 0 asks for
        // style row 1.
        const CellStyle style = view_->CellStyleAt(index.row() + 1, index.column());
        const auto& colour = role == CellTextColorRole ? style.text : style.background;
        // An invalid variant means the cell has no own colour, and the delegate then uses the
        // palette.
        return colour ? QVariant(FromRgb(*colour)) : QVariant();
    }
    default: return {};
    }
}

QVariant DetailTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !view_ || section < 0 || section > 3)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(view_->HeaderCells()[section]);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

void DetailCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant background = index.data(DetailTableModel::CellBackgroundRole);
    const QVariant text = index.data(DetailTableModel::CellTextColorRole);
    // save and restore keep this cell's pen and font from leaking into the next cell painted with
    // the same painter.
    painter->save();
    painter->fillRect(option.rect,
                      background.isValid() ? background.value<QColor>() : option.palette.color(QPalette::Base));
    painter->setFont(option.font);
    painter->setPen(text.isValid() ? text.value<QColor>() : option.palette.color(QPalette::Text));
    painter->drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

// ---- the window -------------------------------------------------------

TfrmData::TfrmData(DataFormHost& host, int frmID, const TOndrelAll& td, QWidget* parent)
    : QWidget(parent), host_(host), FfrmID(frmID), view_(td, OptionsOf(host.CurrentSettings()), host.DiagnosticLog())
{
    // view_ is already computed in the initializer list, so FormCreate can fill the pages at once.
    logLine("frmData.Construct begin");
    logLine("frmID=" + std::to_string(frmID));
    buildControls();
    FormCreate();
    logLine("frmData.Construct end");
}

TfrmData::~TfrmData()
{
    // Signals and filters are cut before pcData is deleted. Deleting the tab widget and its pages
    // could otherwise call FormDeactivate or layoutGrid on this window while it is being
    // destroyed.
    logLine("frmData.FormDestroy begin");
    // No page or sub-window signal may reach a half-destroyed window.
    if (subWindow_)
        disconnect(subWindow_, nullptr, this, nullptr);
    TabSheet2->removeEventFilter(this);
    TabSheet3->removeEventFilter(this);
    disconnect(pcData, nullptr, this, nullptr);
    delete pcData;
    pcData = nullptr;
    // The host is told only after the pages and the graph picture are gone.
    host_.DataFormDestroyed(FfrmID);
    logLine("frmData.FormDestroy end");
}

void TfrmData::logLine(const std::string& text) const
{
    LogOf(host_.DiagnosticLog()).LogWrite(text);
}

void TfrmData::buildControls()
{
    setFont(GothicFont(12));
    setAutoFillBackground(true);
    // A white window background, reused for the graph page below.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pcData = new DataTabWidget(this);
    layout->addWidget(pcData);

    // Summary page.
    TabSheet1 = new QWidget;
    auto* summaryLayout = new QVBoxLayout(TabSheet1);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    boxGaiyou = new QScrollArea(TabSheet1);
    boxGaiyou->setFrameShape(QFrame::NoFrame);
    summaryLayout->addWidget(boxGaiyou);
    auto* summary = new QWidget;
    summary->setFont(GothicFont(12));
    // The labels are placed absolutely, without a layout, so applyView must size the content
    // widget itself.
    for (std::size_t i = 0; i < summaryLabels.size(); ++i) {
        summaryLabels[i] = new QLabel(summary);
        summaryLabels[i]->move(kSummaryX, kSummaryY[i]);
    }
    lblOptionInfo = new QLabel(summary);
    lblOptionInfo->setFont(GothicFont(11));
    lblOptionInfo->move(kSummaryX, kOptionInfoY);
    lblOptionInfo2 = new QLabel(summary);
    lblOptionInfo2->setFont(GothicFont(11));
    lblOptionInfo2->move(kSummaryX, kOptionInfo2Y);
    auto* lblDummy = new QLabel(QStringLiteral("  "), summary);
    lblDummy->move(kSummaryX, kDummyY);
    btnViewPeriod = new QPushButton(QStringLiteral("表示対象期間の変更"), summary);
    // Fixed geometry; its right edge takes part in the summary width computed in applyView.
    btnViewPeriod->setGeometry(490, 130, 121, 25);
    connect(btnViewPeriod, &QPushButton::clicked, this, &TfrmData::btnViewPeriodClick);
    boxGaiyou->setWidget(summary);

    // Detail page: a bordered panel centred on the page holding the grid.
    TabSheet2 = new QWidget;
    PanelGrid = new QFrame(TabSheet2);
    // PanelGrid is declared as a plain QWidget, so it is cast here to set the frame.
    static_cast<QFrame*>(PanelGrid)->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* gridLayout = new QVBoxLayout(PanelGrid);
    // A one-pixel margin keeps the box border visible around the table.
    gridLayout->setContentsMargins(1, 1, 1, 1);
    sgHyou = new QTableView(PanelGrid);
    gridLayout->addWidget(sgHyou);
    sgHyou->setFont(GothicFont(12));
    sgHyou->horizontalHeader()->setFont(GothicFont(12));
    // The model is owned by the window and the delegate by the table, so both are freed with their
    // parents.
    detailModel_ = new DetailTableModel(this);
    sgHyou->setModel(detailModel_);
    sgHyou->setItemDelegate(new DetailCellDelegate(sgHyou));
    sgHyou->verticalHeader()->hide();
    sgHyou->verticalHeader()->setMinimumSectionSize(16);
    sgHyou->verticalHeader()->setDefaultSectionSize(16);
    // Fixed column widths from kDetailColumnWidths; layoutGrid sums these same widths to size the
    // panel.
    sgHyou->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgHyou->horizontalHeader()->setHighlightSections(false);
    sgHyou->setShowGrid(true);
    sgHyou->setSelectionMode(QAbstractItemView::ContiguousSelection);
    sgHyou->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgHyou->setWordWrap(false);
    for (int c = 0; c < 4; ++c)
        sgHyou->setColumnWidth(c, kDetailColumnWidths[c]);
    // The filter lets layoutGrid run whenever the detail page is resized.
    TabSheet2->installEventFilter(this);

    // Graph page: the graph draws its picture on this page.
    TabSheet3 = new QWidget;
    TabSheet3->setAutoFillBackground(true);
    TabSheet3->setPalette(white);
    Image = new TGraphImage(*this, TabSheet3);
    // Stays hidden until DrawOndrelRireki finds the graph's picture visible.
    Image->hide();
    TabSheet3->installEventFilter(this);

    pcData->addTab(TabSheet1, QStringLiteral("概要"));
    pcData->addTab(TabSheet2, QStringLiteral("詳細"));
    pcData->addTab(TabSheet3, QStringLiteral("グラフ"));
    // currentChanged gives only the new index, so previousPage_ remembers the old one. Only moves
    // onto or off the graph page count; moving from graph (2) to detail (1) calls FormDeactivate,
    // while moving from summary to detail calls nothing.
    connect(pcData, &QTabWidget::currentChanged, this, [this](int page) {
        const int previous = previousPage_;
        previousPage_ = page;
        if (previous == kGraphPage && page != kGraphPage)
            FormDeactivate(EditSender::GraphPage);
        if (page == kGraphPage && previous != kGraphPage)
            FormActivate(EditSender::GraphPage);
    });
}

void TfrmData::FormCreate()
{
    logLine("frmData.FormCreate begin");
    // Runs at construction and on every Rebuild. It resets the size, the title and the page, and
    // replaces the graph object with a new one.
    resize(705, 450);
    setWindowTitle(QString::fromStdString("無題 - " + OndrelMeasID()));
    pcData->setCurrentIndex(kSummaryPage);
    // The graph must exist before applyView, because FormResize only draws when FRirekiGraph is
    // set.
    FRirekiGraph = TRirekiGraph::Construct();
    applyView(); // the view was computed with the record
    logLine("frmData.FormCreate end");
}

void TfrmData::Rebuild(const TOndrelAll& td)
{
    logLine("frmData.Rebuild begin");
    // Options are reread, so a Rebuild also picks up changed settings.
    view_.Assign(td, OptionsOf(host_.CurrentSettings()));
    FormCreate();
    logLine("frmData.Rebuild end");
}

std::string TfrmData::OndrelMeasID() const
{
    return ReadString(view_.Record().MeasID);
}

std::string TfrmData::OndrelROMStr() const
{
    return ReadString(view_.Record().ROMStr);
}

std::string TfrmData::Kataban() const
{
    return ReadString(view_.Record().KataBan);
}

void TfrmData::SetFileName(const std::string& name)
{
    FFileName = name;
    // The title becomes "name - measurement ID".
    setWindowTitle(QString::fromStdString(name + " - " + OndrelMeasID()));
}

void TfrmData::ResetHyouGaiyoGraf()
{
    // The log is attached again before SetOptions recomputes the view.
    view_.SetLog(host_.DiagnosticLog());
    view_.SetOptions(OptionsOf(host_.CurrentSettings())); // recomputes
    applyView();
}

void TfrmData::applyView()
{
    const auto& lines = view_.AryGaiyou();
    for (std::size_t i = 0; i < summaryLabels.size(); ++i) {
        summaryLabels[i]->setText(QString::fromStdString(lines[i]));
        // Without a layout, each label must be resized to its new text.
        summaryLabels[i]->adjustSize();
    }
    lblOptionInfo->setText(QString::fromStdString(lines[20]));
    lblOptionInfo->adjustSize();
    lblOptionInfo2->setText(QString::fromStdString(lines[21]));
    lblOptionInfo2->adjustSize();
    // The content width is the rightmost edge of the button and all labels, plus the left margin.
    // For example, a right edge of 610 gives 630.
    int width = btnViewPeriod->geometry().right();
    for (QLabel* l : summaryLabels)
        width = std::max(width, l->geometry().right());
    width = std::max({width, lblOptionInfo->geometry().right(), lblOptionInfo2->geometry().right()});
    boxGaiyou->widget()->resize(width + kSummaryX, kDummyY + 20);
    // A record period is needed to choose a view period from.
    btnViewPeriod->setEnabled(view_.HasSamples());

    // Passing the same pointer still resets the model, so the table shows the recomputed rows.
    detailModel_->SetView(&view_);
    FormResize();
    // Sender None: the host refreshes only the back and original-scale actions, not the file
    // actions.
    EditGrafEnable(EditSender::None, true);
}

void TfrmData::FormResize()
{
    // After closeEvent, resizes no longer lay out or redraw.
    if (closing_)
        return;
    layoutGrid();
    if (FRirekiGraph)
        DrawOndrelRireki(false, view_.CurrentScale());
}

void TfrmData::layoutGrid()
{
    // The panel is the sum of the column widths plus 30. With a sum of 400, the panel is 430: on a
    // 600-wide page it sits at x 85; on a 300-wide page it starts at 0 and is cut to 300.
    const int panelWidth = std::accumulate(kDetailColumnWidths.begin(), kDetailColumnWidths.end(), 0) + 30;
    const int pageWidth = TabSheet2->width();
    const int left = pageWidth < panelWidth ? 0 : (pageWidth - panelWidth) / 2;
    // The height leaves 2 pixels of the page and never goes below 0.
    PanelGrid->setGeometry(left, 0, pageWidth < panelWidth ? pageWidth : panelWidth,
                           std::max(0, TabSheet2->height() - 2));
}

void TfrmData::EditGrafEnable(EditSender sender, bool value)
{
    logLine("frmData.EditGrafEnable begin");
    logLine(std::string("Value=") + (value ? "True" : "False"));
    logLine("FRirekiScaleC=" + std::to_string(view_.RirekiScaleC()));
    logLine("pcData.TabIndex=" + std::to_string(pcData->currentIndex()));
    // Back and original-scale are enabled only when there is more than one scale entry and the
    // graph page is current.
    const bool editBackOrg = value && view_.RirekiScaleC() > 1 && pcData->currentIndex() == kGraphPage;
    const bool fileActions = value;
    // The file-action flag is passed only for window activation. The pointer refers to a local and
    // is valid only during the call.
    host_.DataFormEditGrafEnable(FfrmID, editBackOrg, sender == EditSender::Form ? &fileActions : nullptr);
    logLine("frmData.EditGrafEnable end");
}

void TfrmData::WMRirekiScale(int wParam)
{
    if (!FRirekiGraph)
        return;
    // wParam selects the step described in the header. The graph is then redrawn at the resulting
    // current scale and the actions are refreshed.
    view_.StepScale(wParam);
    DrawOndrelRireki(false, view_.CurrentScale());
    EditGrafEnable(EditSender::None, true);
}

void TfrmData::DrawOndrelRireki(bool PrnFlg, TRirekiScale scale)
{
    if (!FRirekiGraph)
        return;
    // A band shown on the old picture goes with it.
    FDragX = FDragY = 0;
    FDragBmp.reset();
    // The graph is drawn at the graph page's size. The returned frame gives the vertical limits
    // the pointer readout checks against.
    const GraphPageFrame frame = ondrel::DrawOndrelRireki(*FRirekiGraph, view_, PrnFlg, scale, TabSheet3->width(),
                                                          TabSheet3->height(), host_.DiagnosticLog());
    FGraphTop = frame.FGraphTop;
    FGraphBottom = frame.FGraphBottom;
    // When printing, the on-screen picture widget is left as it is.
    if (PrnFlg)
        return;
    const TGraphBox& box = FRirekiGraph->GraphBox();
    if (box.PictureVisible()) {
        // The widget sits at the picture's position with its size. It paints the graph's own image
        // through a pointer, so later changes to that image show on update.
        Image->setGeometry(QRect(box.PicturePos(), box.MyImage().size()));
        Image->SetPicture(&FRirekiGraph->MyImage());
        Image->show();
    } else {
        Image->SetPicture(nullptr);
        Image->hide();
    }
}

// ---- graph pointer: readout and zoom ------------------------------------

TGraphImage::TGraphImage(TfrmData& form, QWidget* parent) : QWidget(parent), form_(form)
{
    // Tracking delivers moves with no button held, which the readout needs.
    setMouseTracking(true);
    // The picture covers the widget, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGraphImage::SetPicture(const QImage* picture)
{
    picture_ = picture;
    update();
}

void TGraphImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (picture_)
        p.drawImage(0, 0, *picture_);
}

void TGraphImage::mousePressEvent(QMouseEvent* e)
{
    // Widget-local coordinates equal picture coordinates because the widget sits at the picture's
    // origin.
    form_.ImageMouseDown(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
}

void TGraphImage::mouseMoveEvent(QMouseEvent* e)
{
    form_.ImageMouseMove(e->position().toPoint().x(), e->position().toPoint().y());
}

void TGraphImage::mouseReleaseEvent(QMouseEvent* e)
{
    form_.ImageMouseUp(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
}

namespace {

// Clamps to the plot area, both ends included. With left 50 and width 500, X stays within 50 to
// 550.
QPoint ClampToFrame(const TRirekiGraph& g, int X, int Y)
{
    return {std::clamp(X, g.GraphLeft(), g.GraphLeft() + g.GraphWidth()),
            std::clamp(Y, g.GraphTop(), g.GraphTop() + g.GraphHeight())};
}

} // namespace

// Pastes the saved pixels back over the band, which undoes the inversion. Does nothing when no
// pixels are saved.
void TfrmData::restoreBand()
{
    if (!FDragBmp || !FRirekiGraph)
        return;
    QPainter p(&FRirekiGraph->MyImage());
    p.drawImage(FRect.topLeft(), *FDragBmp);
    p.end();
    FDragBmp.reset();
    Image->update();
}

void TfrmData::ImageMouseDown(Qt::MouseButton button, int X, int Y)
{
    if (!FRirekiGraph)
        return;
    const TRirekiGraph& g = *FRirekiGraph;
    // The same inclusive bounds that ClampToFrame uses.
    const bool inside = X >= g.GraphLeft() && X <= g.GraphLeft() + g.GraphWidth() && Y >= g.GraphTop()
                        && Y <= g.GraphTop() + g.GraphHeight();
    // No new zoom starts once the scale count has reached kRirekiScaleMaxUsed.
    if (!inside || view_.RirekiScaleC() >= kRirekiScaleMaxUsed)
        return;
    if (button == Qt::LeftButton) {
        FDragX = X;
        FDragY = Y;
        // Invalidating the timer lets the first move draw the band at once.
        FMoveTime.invalidate();
    } else {
        // Any other button cancels the drag and removes the band.
        restoreBand();
        FDragX = FDragY = 0;
    }
}

void TfrmData::ImageMouseMove(int X, int Y)
{
    if (!FRirekiGraph)
        return;
    TRirekiGraph& g = *FRirekiGraph;
    // The readout is recomputed only when the pointer has moved. FLastX starts at -1, so the first
    // event always counts.
    if (X != FLastX || Y != FLastY) {
        FLastX = X;
        FLastY = Y;
        try {
            const QPoint c = ClampToFrame(g, X, Y);
            g.SetGrfNo(0);
            // The time under the pointer, rounded to the minute, selects the nearest row. The
            // readout shows only strictly between FGraphTop and FGraphBottom and is cleared
            // elsewhere.
            const TDateTime t = RoundToMinute(g.X2DateTime(c.x()));
            const int row = FindNearestRow(view_, t);
            if (row >= 0 && FGraphTop < c.y() && c.y() < FGraphBottom) {
                const DetailRow& r = view_.Rows()[row];
                const std::string text =
                    "記録日時: " + r.cells[2] + "  " + "温度" + ": " + r.cells[3] + view_.UnitText();
                host_.DataFormStatusText(text.c_str());
            } else {
                host_.DataFormStatusText("");
            }
        } catch (const std::exception& e) {
            // Errors are logged here so they do not leave the mouse handler.
            logLine(std::string("frmData.ImageMouseMove Error:") + e.what());
        }
    }
    // The band follows at most every 50 ms, by putting back and saving only
    // the pixels under it.
    if (FDragX == 0 || (FMoveTime.isValid() && FMoveTime.elapsed() <= 49))
        return;
    FMoveTime.start();
    restoreBand();
    const QPoint c = ClampToFrame(g, X, Y);
    // The band is normalised from the drag start to the clamped pointer, whichever way the pointer
    // went.
    FRect = QRect(QPoint(std::min(FDragX, c.x()), std::min(FDragY, c.y())),
                  QPoint(std::max(FDragX, c.x()), std::max(FDragY, c.y())));
    QImage& picture = g.MyImage();
    // Saved before inverting so restoreBand can undo it.
    FDragBmp = picture.copy(FRect);
    QPainter p(&picture);
    // With a black source, NOT src AND NOT dst equals NOT dst, so the band inverts the pixels
    // under it.
    p.setCompositionMode(QPainter::RasterOp_NotSourceAndNotDestination); // not (black or dst)
    p.fillRect(FRect, Qt::black);
    p.end();
    Image->update();
}

void TfrmData::ImageMouseUp(Qt::MouseButton button, int X, int Y)
{
    if (FDragX == 0 || !FRirekiGraph)
        return;
    // The band is put back also on a release at the start column, where an
    // earlier, wider band may still be showing.
    restoreBand();
    // Only a left release at a different column zooms. Other releases just end the drag.
    if (X != FDragX && button == Qt::LeftButton) {
        TRirekiGraph& g = *FRirekiGraph;
        g.SetGrfNo(0);
        const QPoint c = ClampToFrame(g, X, Y);
        const QRect R(QPoint(std::min(FDragX, c.x()), std::min(FDragY, c.y())),
                      QPoint(std::max(FDragX, c.x()), std::max(FDragY, c.y())));
        TRirekiScale E;
        // Screen y grows downward, so the bottom edge gives the lower data limit and the top edge
        // the upper one.
        E.min = g.Y2Data(R.bottom());
        E.max = g.Y2Data(R.top());
        E.Kaisi = RoundToMinute(g.X2DateTime(R.left()));
        E.Owari = RoundToMinute(g.X2DateTime(R.right()));
        // If both ends round to the same minute, the range is widened by one minute. For example,
        // 10:05 to 10:05 becomes 10:05 to 10:06, or 10:04 to 10:05 when 10:05 is already the
        // current scale's end.
        if (E.Kaisi == E.Owari) {
            if (E.Owari != view_.CurrentScale().Owari)
                E.Owari += kOneMinute;
            else
                E.Kaisi -= kOneMinute;
        }
        // When the entry is accepted, the redraw to the newest entry is queued so it runs after
        // the mouse handler returns.
        if (view_.PushScale(E))
            QMetaObject::invokeMethod(
                this, [this] { WMRirekiScale(2); }, Qt::QueuedConnection);
    }
    FDragX = FDragY = 0;
    FDragBmp.reset();
}

void TfrmData::btnViewPeriodClick()
{
    logLine("frmData.btnViewPeriodClick begin");
    // Without samples there is no data period to choose from.
    if (!view_.HasSamples()) {
        logLine("frmData.btnViewPeriodClick end");
        return;
    }
    const TDateTime dataStart = view_.DataStartDT();
    const TDateTime dataEnd = view_.DataEndDT();
    logLine("DataStartDT=" + LogTime(dataStart));
    logLine("DataEndDT=" + LogTime(dataEnd));

    TfrmSetViewInterval dialog(host_.Messages(), host_.DiagnosticLog(), this);
    // The dialog gets the whole data period and the record's current view period.
    dialog.SetDataPeriod(dataStart, dataEnd, view_.DateFormat());
    dialog.SetViewPeriod(view_.Record().ViewStartTime, view_.Record().ViewEndTime);
    if (host_.ShowViewIntervalDialog(dialog)) {
        const TDateTime start = dialog.ViewStartTime();
        const TDateTime end = dialog.ViewEndTime();
        logLine("ViewStartTime=" + LogTime(start));
        logLine("ViewEndTime=" + LogTime(end));
        // A copy of the record carrying the new view period replaces the view's record, and the
        // pages are then refilled.
        auto record = std::make_unique<TOndrelAll>(view_.Record());
        record->ViewStartTime = start;
        record->ViewEndTime = end;
        view_.SetLog(host_.DiagnosticLog());
        view_.Assign(*record, OptionsOf(host_.CurrentSettings())); // ResetHyouGaiyoGraf
        applyView();
    }
    logLine("frmData.btnViewPeriodClick end");
}

void TfrmData::closeEvent(QCloseEvent* event)
{
    // Once asked, a window that is closing again (MDI frame, then the
    // widget) does not ask a second time.
    if (closeAnswered_) {
        event->accept();
        return;
    }
    logLine("frmData.FormCloseQuery begin");
    logLine("FFileName=" + FFileName);
    closeAnswered_ = true;
    // An empty file name means the data was never saved. A Yes asks the host to save; the close
    // goes ahead either way.
    if (FFileName.empty()) {
        const int answer = host_.Messages().ShowMessageBox("表示されているデータは保存されていません。保存しますか？",
                                                           windowTitle().toStdString(), mb::YESNO | mb::ICONWARNING);
        if (answer == mb::IDYES)
            host_.DataFormSaveRequested(this);
    }
    logLine("frmData.FormCloseQuery end");

    logLine("frmData.FormClose begin");
    // closing_ stops later resizes and sub-window deactivation from relaying out, redrawing or
    // notifying the host.
    closing_ = true;
    EditGrafEnable(EditSender::Form, false);
    logLine("frmData.FormClose end");
    event->accept();
}

bool TfrmData::event(QEvent* e)
{
    // The enclosing sub-window can change when the widget is reparented, so the search is redone
    // on reparent and on show.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        watchSubWindow();
    return QWidget::event(e);
}

bool TfrmData::eventFilter(QObject* watched, QEvent* e)
{
    // Relays out the grid on a detail-page resize and redraws the graph on a graph-page resize,
    // unless the window is closing.
    if (watched == TabSheet2 && e->type() == QEvent::Resize && !closing_)
        layoutGrid();
    if (watched == TabSheet3 && e->type() == QEvent::Resize && !closing_ && FRirekiGraph)
        DrawOndrelRireki(false, view_.CurrentScale());
    return QWidget::eventFilter(watched, e);
}

void TfrmData::watchSubWindow()
{
    QMdiSubWindow* sub = nullptr;
    // Finds the nearest QMdiSubWindow among the ancestors.
    for (QWidget* w = parentWidget(); w && !sub; w = w->parentWidget())
        sub = qobject_cast<QMdiSubWindow*>(w);
    if (sub == subWindow_)
        return;
    // Dropping the old connection keeps a former sub-window's activation from reaching this
    // window.
    if (subWindow_)
        disconnect(subWindow_, nullptr, this, nullptr);
    subWindow_ = sub;
    if (!sub)
        return;
    // Only changes of the active flag count. A deactivation while closing is skipped because
    // closeEvent has already sent one.
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
                const bool was = oldState.testFlag(Qt::WindowActive);
                const bool is = newState.testFlag(Qt::WindowActive);
                if (is && !was)
                    FormActivate(EditSender::Form);
                else if (was && !is && !closing_)
                    FormDeactivate(EditSender::Form);
            });
}

} // namespace ondrel::ui
