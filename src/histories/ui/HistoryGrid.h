#pragma once
// The grid both history list windows share: the cell texts of HistoryRows,
// one or two lines per cell drawn centred, the header as row 0, newest entry
// in the first row below it.

#include "histories/HistoryRows.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <span>
#include <string>
#include <vector>

class QMdiSubWindow;

namespace ondrel::ui {

class HistoryFormHost;

inline constexpr int kHistoryRowHeight = 35;
inline constexpr int kHistoryFontPixels = 12;

// Model row m is grid row m + 1 and shows history entry Count - 1 - m.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HistoryTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void SetRows(std::vector<std::string> headers, std::vector<HistoryRow> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<std::string> headers_;
    std::vector<HistoryRow> rows_;
};

// Draws a cell's text: split at the first LF, each line centred across the
// cell with its top at the cell's top + 5 + 15 × line.
void DrawHistoryCell(QPainter& painter, const QRect& rect, const QColor& background, const QString& text);

class HistoryCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Row 0 of the grid: the headers, drawn like the cells on the fixed colour.
class HistoryHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit HistoryHeaderView(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// The list window's common part. TFormHistory and TFormDownloadHistory give
// the columns, the rows and their page; this class lays out the grid and
// follows activation.
class THistoryFormBase : public QDialog {
    Q_OBJECT
public:
    ~THistoryFormBase() override;

    // True: list window (MDI child); false: modal selection dialog.
    bool FMode() const { return FMode_; }
    const std::string& FRealYMDFmt() const { return FRealYMDFmt_; }
    int ActiveGrafPage() const { return page_; }
    int HistoryCount() const { return model_->rowCount(); }

    // The grid's row of the current cell, 1 = the newest entry; 0 when none.
    int SelectedRow() const;

    void FormActivate();
    void FormDeactivate();

    QTableView* sgHistory = nullptr;
    QWidget* PanelButton = nullptr;

protected:
    THistoryFormBase(HistoryFormHost& host, int page, bool mode, QWidget* parent);

    // Builds the grid (sgMake); false after a read failure has been reported.
    bool Fill(std::span<const HistoryColumn> columns, const HistoryRows& rows);
    void logLine(const std::string& text) const;
    HistoryRowFormat RowFormat() const;

    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

    HistoryFormHost& host_;

private:
    void watchSubWindow();

    int page_;
    bool FMode_;
    std::string FRealYMDFmt_;
    int tempUnit_;
    bool notEmpty_ = false;
    HistoryTableModel* model_ = nullptr;
    QPointer<QObject> subWindow_; // QObject: still read while the sub-window is being destroyed
};

} // namespace ondrel::ui
