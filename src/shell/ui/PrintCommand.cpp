// The print command of the main window: what the active window shows goes
// through the print dialog, then to the preview or the printer.
#include "shell/ui/MainForm.h"

#include "export/MyPrinters.h"
#include "export/PrintDocument.h"
#include "export/PrintLayouts.h"
#include "export/ui/PrintDialog.h"
#include "export/ui/PrintPreview.h"
#include "histories/ui/HistoryGrid.h"
#include "shell/DateTime.h"
#include "shell/Settings.h"
#include "view/ui/DataForm.h"

#include <QTableView>

namespace ondrel::ui {

void TMainForm::actPrintExecute()
{
    logWrite("MainForm.actPrintExecute begin");
    TMyPrinter& printer = FPrinter ? *FPrinter : Printer();

    // What to print, and the range the dialog may offer.
    THistoryFormBase* history = nullptr;
    TfrmData* data = nullptr;
    int tab = kSummaryPage;
    std::string title;
    TDateTime Kaisi = 0, Owari = 0;
    int dtst = 0, dted = 0;
    if (FActiveGrafPage == 0 || FActiveGrafPage == -1) {
        history =
            qobject_cast<THistoryFormBase*>(FActiveGrafPage == 0 ? FormHistory.data() : FormDownloadHistory.data());
        if (!history)
            return;
        title = history->windowTitle().toStdString();
        const std::vector<HistoryRow>& rows = history->Table().Rows();
        if (!rows.empty()) {
            Kaisi = HistoryRowTime(rows.back(), history->FRealYMDFmt());
            Owari = HistoryRowTime(rows.front(), history->FRealYMDFmt());
        }
    } else {
        data = DataForm.At(FActiveGrafPage);
        if (!data)
            return;
        tab = data->pcData->currentIndex();
        if (tab == kDetailPage) {
            title = kTitleDataTable;
            const DataViewModel& view = data->View();
            if (!view.Rows().empty()) {
                Kaisi = TruncToMinute(view.Record().td[view.Rows().front().sampleIndex].Time);
                Owari = TruncToMinute(view.Record().td[view.Rows().back().sampleIndex].Time);
                dted = static_cast<int>(view.Rows().size());
            }
        } else {
            title = kTitleSummaryGraph;
        }
    }

    PrintDialogServices services;
    services.messages = FMessages;
    services.mainCaption = Caption();
    services.log = FLog;
    services.dateOrder = FSettings->Value(kDateOrder);
    if (FExecModal)
        services.exec = [this](TFormPD& dialog) { return FExecModal(dialog); };
    const int PMode = MyPrintDialog(printer, services, title, Kaisi, Owari, dtst, dted, this);
    logWrite("PMode=" + std::to_string(PMode));
    if (PMode == 0)
        return;

    auto layout = [&](TPrintDocument& doc) -> bool {
        const PrintProgress progress = [this](int percent) { SetPBPosition(percent); };
        if (history) {
            HistoryPrintSource list;
            list.kind = FActiveGrafPage == 0 ? HistoryKind::Settings : HistoryKind::Downloads;
            list.caption = title;
            list.headers = history->Table().Headers();
            for (int c = 0; c < static_cast<int>(list.headers.size()); ++c)
                list.columnWidths.push_back(history->sgHistory->columnWidth(c));
            list.rows = &history->Table().Rows();
            list.realYMDFmt = history->FRealYMDFmt();
            return HistoryPrint(doc, list, Kaisi, Owari, progress);
        }
        GraphPrintSource graph{&data->View(), data->View().CurrentScale()};
        if (const TRirekiGraph* g = data->RirekiGraph(); g && g->CRTWidth() > 0 && g->CRTHeight() > 0) {
            graph.screenWidth = g->CRTWidth();
            graph.screenHeight = g->CRTHeight();
        }
        if (tab == kDetailPage)
            return DataPrint(doc, data->View(), Kaisi, Owari, dtst, dted, progress);
        return tab == kSummaryPage ? GaiyoAndGrafPrint(doc, graph) : GrafPrint(doc, graph);
    };
    auto pass = [&](TPrintDocument& doc, bool preview) {
        ProgressBarDisp(preview ? "印刷プレビュー画面作成中です。" : "印刷中です。");
        const bool ok = layout(doc);
        ProgressBarOff(1000);
        if (!ok) {
            logWrite("error: " + doc.Error());
            ShowMessageBox("印刷できませんでした。\r\n" + doc.Error(), Caption(), mb::OK | mb::ICONWARNING);
        }
        return ok;
    };

    bool print = PMode == 2;
    if (PMode == 1) {
        TMetaFileList pages;
        TPrintDocument doc(printer, PrintOutput::Preview, {}, &pages);
        if (!pass(doc, true))
            return;
        TfrmPreview preview(pages, FMessages, FLog, this);
        int answer = kPreviewClose;
        if (preview.DrawPreview(1, 0))
            answer = FExecModal ? FExecModal(preview) : preview.exec();
        print = answer == kPreviewPrint;
    }
    if (print) {
        TPrintDocument doc(printer, PrintOutput::Printer);
        pass(doc, false);
    }
    logWrite("MainForm.actPrintExecute end");
}

} // namespace ondrel::ui
