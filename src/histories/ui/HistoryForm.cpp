#include "histories/ui/HistoryForm.h"

#include "histories/HistoryStore.h"
#include "histories/ui/HistoryFormHost.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace ondrel::ui {

namespace {
constexpr int kButtonPanelHeight = 50;
}

TFormHistory::TFormHistory(HistoryFormHost& host, TDMHistory& store, bool listMode, QWidget* parent)
    : THistoryFormBase(host, kSettingsHistoryPage, listMode, parent), store_(store)
{
    logLine("FormHistory.FormCreate begin");
    setWindowTitle(QStringLiteral("設定入力履歴選択"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sgHistory, 1);
    PanelButton = new QWidget(this);
    PanelButton->setFixedHeight(kButtonPanelHeight);
    btnOK = new QPushButton(QStringLiteral("選択"), PanelButton);
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), PanelButton);
    btnOK->resize(75, 25);
    btnCancel->resize(75, 25);
    btnOK->setDefault(true);
    layout->addWidget(PanelButton);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (listMode) {
        PanelButton->hide();
        setWindowTitle(QStringLiteral("設定入力履歴一覧表"));
    } else {
        // Double-click on a row chooses it.
        connect(sgHistory, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            if (index.isValid())
                accept();
        });
    }
    Fill(kSettingsHistoryColumns, BuildSettingsHistoryRows(store_, RowFormat()));
    placeButtons();
    logLine("FormHistory.FormCreate end");
}

bool TFormHistory::SelectedSokuteiJouken(TSokuteiJouken& sj)
{
    const int row = SelectedRow();
    if (row < 1)
        return false;
    const int idx = store_.Count() - row;
    if (idx < 0)
        return false;
    const IoResult status = store_.GetSokuteiJouken(idx, sj);
    if (!status.ok) {
        host_.HistoryStoreFailed(status);
        return false;
    }
    return true;
}

void TFormHistory::resizeEvent(QResizeEvent* event)
{
    THistoryFormBase::resizeEvent(event);
    placeButtons();
}

void TFormHistory::placeButtons()
{
    if (!btnOK)
        return;
    const int w = width();
    int okLeft = w - 130;
    int cancelLeft = w - 230;
    int okTop = 13;
    int cancelTop = 13;
    if (cancelLeft < 0) {
        okLeft = 0;
        okTop = 0;
        cancelLeft = 0;
        cancelTop = 25;
    } else if (cancelLeft < 55) {
        cancelLeft = (w - btnOK->width() - btnCancel->width() - 25) / 2;
        okLeft = w - cancelLeft - btnOK->width();
    }
    btnOK->move(okLeft, okTop);
    btnCancel->move(cancelLeft, cancelTop);
}

} // namespace ondrel::ui
