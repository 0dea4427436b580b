#include "histories/ui/DownloadHistoryForm.h"

#include "histories/DownloadHistoryStore.h"
#include "histories/ui/HistoryFormHost.h"

#include <QVBoxLayout>

namespace ondrel::ui {

TFormDownloadHistory::TFormDownloadHistory(HistoryFormHost& host, TDMDownloadHistory& store, QWidget* parent)
    : THistoryFormBase(host, kDownloadHistoryPage, true, parent)
{
    logLine("FormDownloadHistory.FormCreate begin");
    setWindowTitle(QStringLiteral("回収履歴一覧表"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sgHistory);
    Fill(kDownloadHistoryColumns, BuildDownloadHistoryRows(store, RowFormat()));
    logLine("FormDownloadHistory.FormCreate end");
}

} // namespace ondrel::ui
