#pragma once
// The data window: one data set in three pages (graph, summary, detail
// table). Everything it shows comes from its DataViewModel; the window only
// lays out and paints. The main window places it into an MDI sub-window and
// talks to it through DataFormHost.

#include "shell/OndrelConst.h"
#include "view/DataViewModel.h"
#include "view/RirekiGraph.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QMdiSubWindow;
class QPushButton;
class QScrollArea;
class QTableView;

namespace ondrel::ui {

class DataFormHost;
class TfrmData;

// Who asks EditGrafEnable: the window's activation (also sets the file
// actions), the graph page being shown or hidden, or a recomputation.
enum class EditSender { None, Form, GraphPage };

// Page indexes of pcData, in the tab order.
inline constexpr int kGraphPage = 2;
inline constexpr int kSummaryPage = 0;
inline constexpr int kDetailPage = 1;

// Tabs painted by the window: a text colour per tab, white behind the
// selected tab and light gray behind the others.
class DataTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit DataTabBar(QWidget* parent = nullptr);
    // Text colour of tab i in tab order (summary green, detail red, graph blue).
    static QColor TabTextColor(int index);
    static QColor TabBackground(bool selected);

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
};

class DataTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit DataTabWidget(QWidget* parent = nullptr);
    DataTabBar* Bar() const { return bar_; }

private:
    DataTabBar* bar_;
};

// The detail table's rows: one per shown sample, the header as the
// horizontal header. MarkerRole gives the hidden fifth column.
class DetailTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int MarkerRole = Qt::UserRole + 1;
    static constexpr int CellTextColorRole = Qt::UserRole + 2;  // QColor or invalid
    static constexpr int CellBackgroundRole = Qt::UserRole + 3; // QColor or invalid

    explicit DetailTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void SetView(const DataViewModel* view); // resets the model

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const DataViewModel* view_ = nullptr;
};

// Paints a detail cell as the table's rule says: its background, its text
// colour, the text on one line centred both ways.
class DetailCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The graph's picture on the graph page: shows the picture of the graph's
// surface and hands the pointer events to the window.
class TGraphImage : public QWidget {
    Q_OBJECT
public:
    explicit TGraphImage(TfrmData& form, QWidget* parent);
    void SetPicture(const QImage* picture); // null: nothing shown

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TfrmData& form_;
    const QImage* picture_ = nullptr;
};

class TfrmData : public QWidget {
    Q_OBJECT
public:
    // Construct: copies the record, then builds every page (FormCreate).
    TfrmData(DataFormHost& host, int frmID, const TOndrelAll& td, QWidget* parent = nullptr);
    ~TfrmData() override;

    // Shows a new record in this window; the file name stays.
    void Rebuild(const TOndrelAll& td);

    int frmID() const { return FfrmID; }
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& name);
    TOndrelAll OndrelData() const { return view_.OndrelData(); }

    // The computed view, read by the graph, exports and print layouts. Axis
    // settings changed here take effect with the next ResetHyouGaiyoGraf.
    const DataViewModel& View() const { return view_; }
    DataViewModel& View() { return view_; }

    // Read-only views of the data set.
    std::string OndrelMeasID() const;
    std::string OndrelROMStr() const;
    TDateTime OndrelStartTime() const { return view_.Record().StartTime; }
    std::string Kataban() const;
    int ViewCount() const { return view_.ViewCount(); }
    double MaxTemp() const { return view_.MaxTemp(); }
    double MinTemp() const { return view_.MinTemp(); }
    double OndrelAve() const { return view_.OndrelAve(); }

    // Recomputes every page from the record and the current settings.
    void ResetHyouGaiyoGraf();
    void EditGrafEnable(EditSender sender, bool value);
    void FormActivate(EditSender sender) { EditGrafEnable(sender, true); }
    void FormDeactivate(EditSender sender) { EditGrafEnable(sender, false); }
    // WM_RIREKI_SCALE: 0 full scale, 1 one step back, 2 the newest entry.
    void WMRirekiScale(int wParam);
    // Draws the graph page for one scale entry on screen (PrnFlg false).
    void DrawOndrelRireki(bool PrnFlg, TRirekiScale scale);
    TRirekiGraph* RirekiGraph() const { return FRirekiGraph.get(); }

    // Pointer handlers of the graph's picture (picture coordinates).
    void ImageMouseDown(Qt::MouseButton button, int X, int Y);
    void ImageMouseMove(int X, int Y);
    void ImageMouseUp(Qt::MouseButton button, int X, int Y);
    bool Dragging() const { return FDragX != 0; }
    QRect ZoomBand() const { return FRect; }
    int GraphTop() const { return FGraphTop; }
    int GraphBottom() const { return FGraphBottom; }
    // Kept for the main window's zoom actions, which post under this name.
    void RirekiScale(int wParam) { WMRirekiScale(wParam); }
    void btnViewPeriodClick();

    // Controls, named as on the form.
    DataTabWidget* pcData = nullptr;
    QWidget* TabSheet1 = nullptr; // summary
    QWidget* TabSheet2 = nullptr; // detail
    QWidget* TabSheet3 = nullptr; // graph: the graph places its picture here
    QScrollArea* boxGaiyou = nullptr;
    std::array<QLabel*, 18> summaryLabels{}; // lblProgramName … lblTempKagenCount
    QLabel* lblOptionInfo = nullptr;
    QLabel* lblOptionInfo2 = nullptr;
    QPushButton* btnViewPeriod = nullptr;
    QWidget* PanelGrid = nullptr;
    QTableView* sgHyou = nullptr;
    TGraphImage* Image = nullptr; // the graph's picture on TabSheet3

protected:
    void closeEvent(QCloseEvent* event) override; // FormCloseQuery, FormClose
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void buildControls();
    void applyView(); // pages from the computed view
    void FormResize();
    void layoutGrid();
    void watchSubWindow();
    void logLine(const std::string& text) const;

    DataFormHost& host_;
    int FfrmID;
    std::string FFileName;
    DataViewModel view_;
    DetailTableModel* detailModel_ = nullptr;
    QPointer<QObject> subWindow_; // QObject: still read while the sub-window is being destroyed
    int previousPage_ = kSummaryPage;
    bool closing_ = false;
    bool closeAnswered_ = false;

    // Graph page: the graph, the frame of its last drawing, the zoom drag.
    void restoreBand();
    std::unique_ptr<TRirekiGraph> FRirekiGraph;
    int FGraphTop = 0;
    int FGraphBottom = 0;
    int FDragX = 0;
    int FDragY = 0;
    QRect FRect;
    std::optional<QImage> FDragBmp;
    QElapsedTimer FMoveTime;
    double FLastX = -1;
    double FLastY = -1;
};

} // namespace ondrel::ui
