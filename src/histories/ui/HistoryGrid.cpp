#include "histories/ui/HistoryGrid.h"

#include "histories/ui/HistoryFormHost.h"
#include "shell/Log.h"
#include "shell/Settings.h"
#include "shell/Fonts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMdiSubWindow>
#include <QPainter>

namespace ondrel::ui {

namespace {
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}
} // namespace

// ---------------------------------------------------------------- model

void HistoryTableModel::SetRows(std::vector<std::string> headers, std::vector<HistoryRow> rows)
{
    beginResetModel();
    headers_ = std::move(headers);
    rows_ = std::move(rows);
    endResetModel();
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const HistoryRow& row = rows_.at(static_cast<std::size_t>(index.row()));
    const auto c = static_cast<std::size_t>(index.column());
    return c < row.size() ? q(row[c]) : QString();
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0
        || section >= static_cast<int>(headers_.size()))
        return {};
    return q(headers_[static_cast<std::size_t>(section)]);
}

Qt::ItemFlags HistoryTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---------------------------------------------------------------- drawing

void DrawHistoryCell(QPainter& painter, const QRect& rect, const QColor& background, const QString& text)
{
    painter.save();
    painter.fillRect(rect, background);
    painter.setPen(Qt::black);
    const int lf = text.indexOf(QLatin1Char('\n'));
    const QString lines[2] = {lf < 0 ? text : text.left(lf), lf < 0 ? QString() : text.mid(lf + 1)};
    const QFontMetrics fm(painter.font());
    painter.setClipRect(rect);
    for (int k = 0; k < 2; ++k) {
        const int left = rect.left() + (rect.width() - fm.horizontalAdvance(lines[k])) / 2;
        const int top = rect.top() + 5 + 15 * k;
        painter.drawText(QPoint(left, top + fm.ascent()), lines[k]);
    }
    painter.restore();
}

void HistoryCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* view = qobject_cast<const QTableView*>(option.widget);
    const bool currentRow = view && view->currentIndex().isValid() && view->currentIndex().row() == index.row();
    const QColor background = currentRow ? QColor(Qt::cyan) : option.palette.color(QPalette::Base);
    painter->save();
    painter->setFont(option.font);
    DrawHistoryCell(*painter, option.rect, background, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

HistoryHeaderView::HistoryHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setFixedHeight(kHistoryRowHeight);
}

void HistoryHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    painter->setFont(font());
    DrawHistoryCell(*painter, rect, palette().color(QPalette::Button),
                    model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString());
    // Grid lines of the fixed row.
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->restore();
}

// ---------------------------------------------------------------- base form

THistoryFormBase::THistoryFormBase(HistoryFormHost& host, int page, bool mode, QWidget* parent)
    : QDialog(parent), host_(host), page_(page), FMode_(mode)
{
    const Settings& settings = host.CurrentSettings();
    FRealYMDFmt_ = settings.DateFormat();
    tempUnit_ = settings.Value(kTempUnit);

    resize(764, 500);
    move(0, 0);
    sgHistory = new QTableView(this);
    model_ = new HistoryTableModel(sgHistory);
    sgHistory->setModel(model_);
    sgHistory->setItemDelegate(new HistoryCellDelegate(sgHistory));
    sgHistory->setHorizontalHeader(new HistoryHeaderView(sgHistory));
    sgHistory->verticalHeader()->hide();
    sgHistory->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgHistory->verticalHeader()->setDefaultSectionSize(kHistoryRowHeight);
    const QFont font = GothicFont(kHistoryFontPixels);
    sgHistory->setFont(font);
    sgHistory->horizontalHeader()->setFont(font);
    sgHistory->setShowGrid(true);
    sgHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgHistory->setSelectionMode(QAbstractItemView::ContiguousSelection);
    sgHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgHistory->setWordWrap(false);
    // The current row is painted aqua: repaint when it moves.
    connect(sgHistory->selectionModel(), &QItemSelectionModel::currentRowChanged, sgHistory->viewport(),
            qOverload<>(&QWidget::update));
}

THistoryFormBase::~THistoryFormBase()
{
    if (subWindow_)
        disconnect(subWindow_, nullptr, this, nullptr);
    if (FMode_)
        host_.HistoryFileActions(false, false, false);
    host_.HistoryFormDestroyed(page_);
}

HistoryRowFormat THistoryFormBase::RowFormat() const
{
    HistoryRowFormat format;
    format.tempUnit = tempUnit_;
    format.realYMDFmt = FRealYMDFmt_;
    return format;
}

bool THistoryFormBase::Fill(std::span<const HistoryColumn> columns, const HistoryRows& rows)
{
    notEmpty_ = !rows.rows.empty() || !rows.status.ok;
    if (FMode_)
        host_.HistoryFileActions(notEmpty_, notEmpty_, notEmpty_);

    model_->SetRows(HistoryHeaders(columns), rows.rows);
    const QFontMetrics fm(sgHistory->font());
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        sgHistory->setColumnWidth(
            c, fm.horizontalAdvance(QString(columns[static_cast<std::size_t>(c)].widthX, QLatin1Char('X'))) + 5);
    if (model_->rowCount() > 0)
        sgHistory->setCurrentIndex(model_->index(0, 0));
    if (isVisible())
        sgHistory->setFocus();

    if (!rows.status.ok) {
        logLine("sgMake " + rows.status.reason);
        host_.HistoryStoreFailed(rows.status);
        return false;
    }
    return true;
}

int THistoryFormBase::SelectedRow() const
{
    const QModelIndex current = sgHistory->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void THistoryFormBase::FormActivate()
{
    host_.HistoryFormActivated(page_);
    if (FMode_)
        host_.HistoryFileActions(notEmpty_, notEmpty_, notEmpty_);
}

void THistoryFormBase::FormDeactivate()
{
    if (FMode_)
        host_.HistoryFileActions(false, false, false);
    else
        host_.HistoryFileActions(false, std::nullopt, std::nullopt);
}

void THistoryFormBase::logLine(const std::string& text) const
{
    LogOf(host_.DiagnosticLog()).LogWrite(text);
}

bool THistoryFormBase::event(QEvent* e)
{
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        watchSubWindow();
    if (e->type() == QEvent::Show)
        sgHistory->setFocus();
    return QDialog::event(e);
}

void THistoryFormBase::changeEvent(QEvent* e)
{
    // A dialog of its own is activated as a top-level window.
    if (e->type() == QEvent::ActivationChange && !subWindow_ && isWindow()) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
    QDialog::changeEvent(e);
}

void THistoryFormBase::watchSubWindow()
{
    QMdiSubWindow* sub = nullptr;
    for (QWidget* w = parentWidget(); w && !sub; w = w->parentWidget())
        sub = qobject_cast<QMdiSubWindow*>(w);
    if (sub == subWindow_)
        return;
    if (subWindow_)
        disconnect(subWindow_, nullptr, this, nullptr);
    subWindow_ = sub;
    if (!sub)
        return;
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
                const bool was = oldState.testFlag(Qt::WindowActive);
                const bool is = newState.testFlag(Qt::WindowActive);
                if (is && !was)
                    FormActivate();
                else if (was && !is)
                    FormDeactivate();
            });
}

} // namespace ondrel::ui
