// The main window's export commands: CSV file, workbook of the active data
// window or history list, and the combined workbook of all data windows.
// The five file commands keep each other out while one runs (RunFileAction,
// through the action dispatch); the progress panel covers the window.
#include "shell/ui/MainForm.h"

#include "export/CombinedExport.h"
#include "export/CsvExport.h"
#include "export/ExcelExport.h"
#include "export/HistoryWorkbook.h"
#include "export/ui/ExcelManyForm.h"
#include "histories/ui/HistoryGrid.h"
#include "histories/ui/HistoryFormHost.h"
#include "shell/Cp932.h"
#include "shell/Log.h"
#include "shell/OndrelCommon.h"
#include "shell/Settings.h"
#include "view/ui/DataForm.h"

#include <QCoreApplication>
#include <QUrl>

#include <filesystem>
#include <memory>

namespace ondrel::ui {

namespace {

constexpr const char* kExportProgressText = "エクセルファイルに書き出し中";

std::string WriteFailedText(const std::string& path)
{
    return "ファイル(" + path + ")の書き込みに失敗しました。";
}

const THistoryFormBase* HistoryFormOf(const QPointer<QWidget>& window)
{
    return qobject_cast<const THistoryFormBase*>(window.data());
}

// The active export source: a history list (page 0 or -1) or a data window.
struct ExportSource {
    const THistoryFormBase* history = nullptr;
    HistoryList list = HistoryList::Settings;
    TfrmData* data = nullptr;
};

ExportSource ActiveSource(const TMainForm& main, int page)
{
    ExportSource s;
    if (page == kSettingsHistoryPage && (s.history = HistoryFormOf(main.FormHistory))) {
        s.list = HistoryList::Settings;
    } else if (page == kDownloadHistoryPage && (s.history = HistoryFormOf(main.FormDownloadHistory))) {
        s.list = HistoryList::Downloads;
    } else {
        s.data = main.DataFormAt(page);
    }
    return s;
}

// What an export writes, copied from its window when the export starts.
struct ExportCopy {
    explicit ExportCopy(const ExportSource& source)
    {
        if (source.history) {
            headers = source.history->Table().Headers();
            rows = source.history->Table().Rows();
        } else if (source.data) {
            view = std::make_unique<DataViewModel>(source.data->View());
        }
    }
    std::vector<std::string> headers;
    std::vector<HistoryRow> rows;
    std::unique_ptr<DataViewModel> view;
};

ExportHooks ProgressHooks(TMainForm& main, Log* log)
{
    ExportHooks hooks;
    hooks.log = log;
    hooks.progress = [&main](int percent) {
        main.SetPBPosition(percent);
        QCoreApplication::processEvents();
    };
    return hooks;
}

// Opens a written file with the desktop's application for it.
void OpenWritten(const std::function<bool(const QUrl&)>& openUrl, const std::string& path)
{
    if (openUrl)
        openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

} // namespace

void TMainForm::actCsvSaveExecute()
{
    logWrite("MainForm.actCsvSaveExecute begin");
    const ExportSource source = ActiveSource(*this, FActiveGrafPage);
    if (!source.history && !source.data)
        return;

    SaveDialogCsv.title = "サーモクロン計測データを保存";
    SaveDialogCsv.filter = "サーモクロン計測データ(*.csv)|*.csv";
    SaveDialogCsv.defaultExt = "csv";
    if (source.history) {
        SaveDialogCsv.proposedName = "無題.csv";
    } else if (!source.data->FileName().empty()) {
        const std::filesystem::path file(source.data->FileName());
        SaveDialogCsv.proposedName = SanitizeFileName(file.stem().string() + ".csv");
        SaveDialogCsv.initialDir = file.parent_path().string();
    } else {
        SaveDialogCsv.proposedName = SanitizeFileName(source.data->OndrelMeasID());
    }
    logWrite("SaveDialogCsv.FileName=" + SaveDialogCsv.proposedName);
    logWrite("SaveDialogCsv.InitialDir=" + SaveDialogCsv.initialDir);
    FileDialogRequest req = SaveDialogCsv;
    req.canClose = [this](const std::string& chosen) {
        return SDCanClose(chosen, SaveDialogCsv.title, SaveDialogCsv.defaultExt);
    };
    const auto chosen = FMessages->SaveFileDialog(req);
    if (!chosen)
        return;
    const std::string file = WithDefaultExt(*chosen, SaveDialogCsv.defaultExt);
    SaveDialogCsv.initialDir = std::filesystem::path(file).parent_path().string();

    // Pending events are processed while the file is written, and a window
    // may close meanwhile: the export works on a copy of what it shows.
    const ExportCopy copy(source);
    ProgressBarDisp(kExportProgressText);
    const ExportHooks hooks = ProgressHooks(*this, FLog);
    const IoResult w = copy.view ? CreateCsvFile(*copy.view, file, hooks)
                                       : CreateCsvFile(source.list, copy.headers, copy.rows, file, hooks);
    ProgressBarOff(0);

    if (w.ok) {
        if (ShowMessageBox("ファイル出力完了しました。ファイルを開きますか？", Caption(),
                           mb::YESNO | mb::ICONINFORMATION)
            == mb::IDYES)
            OpenWritten(FOpenUrl, file);
    } else {
        logWrite("ret=false");
        ShowMessageBox(WriteFailedText(file), Caption(), mb::OK | mb::ICONWARNING);
    }
    logWrite("MainForm.actCsvSaveExecute end");
}

void TMainForm::actExcelSaveExecute()
{
    logWrite("MainForm.actExcelSaveExecute begin");
    const ExportSource source = ActiveSource(*this, FActiveGrafPage);
    std::string path;
    std::string errMsg;
    bool ok = false;
    if (source.history) {
        // The list goes to a new workbook in the documents folder, never over
        // an earlier one, and is opened from there.
        const std::string folder = FExportFolder.empty() ? DocumentsFolder() : FExportFolder;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const ExportCopy copy(source);
        ProgressBarDisp(kExportProgressText);
        const WrittenFile r = CreateExcelFile(
            source.list, copy.headers, copy.rows,
            (std::filesystem::path(folder) / (std::string(HistorySheetName(source.list)) + ".xlsx")).string(), true,
            ProgressHooks(*this, FLog));
        ProgressBarOff(0);
        ok = r.ok;
        path = r.ok ? r.path : folder;
        errMsg = r.reason;
    } else if (source.data) {
        std::string name = source.data->FileName().empty()
                               ? source.data->OndrelMeasID()
                               : std::filesystem::path(source.data->FileName()).filename().string();
        name = std::filesystem::path(SanitizeFileName(name)).replace_extension(".xlsx").string();
        SaveDialogExl.proposedName = name;
        FileDialogRequest req = SaveDialogExl;
        req.canClose = [this](const std::string& chosen) {
            return SDCanClose(chosen, SaveDialogExl.title, SaveDialogExl.defaultExt);
        };
        const auto chosen = FMessages->SaveFileDialog(req);
        if (!chosen)
            return;
        path = WithDefaultExt(*chosen, SaveDialogExl.defaultExt);
        const ExportCopy copy(source);
        ProgressBarDisp(kExportProgressText);
        SaveDialogExl.initialDir = std::filesystem::path(path).parent_path().string();
        FSettings->SetExcelLastFile(path);
        // The earlier file of that name stays until the new workbook is complete.
        const WrittenFile r = CreateExcelFile(*copy.view, path, ProgressHooks(*this, FLog));
        ProgressBarOff(0);
        ok = r.ok;
        errMsg = r.reason;
    } else {
        return;
    }

    if (ok) {
        logWrite("ExcelFile=" + path);
        OpenWritten(FOpenUrl, path);
    } else {
        logWrite("ret=false");
        ShowMessageBox(WriteFailedText(path) + "\r\n原因：" + errMsg, Caption(), mb::OK | mb::ICONWARNING);
    }
    logWrite("MainForm.actExcelSaveExecute end");
}

void TMainForm::ActExcelManySaveExecute()
{
    logWrite("MainForm.ActExcelManySaveExecute begin");
    TfrmExcelMany dialog(*FMessages, this);
    const int modal = FExcelManyRunner ? FExcelManyRunner(dialog) : dialog.exec();
    if (modal != 1)
        return;
    const bool byRecordTime = dialog.ItemIndex() != 0;
    logWrite("ItemIndex=" + std::to_string(dialog.ItemIndex()));

    std::vector<std::unique_ptr<DataViewModel>> copies; // data windows may close meanwhile
    std::vector<const DataViewModel*> sets;
    for (int slot = 1; slot <= kDataFormSlots; ++slot) {
        if (const TfrmData* form = DataForm.At(slot)) {
            copies.push_back(std::make_unique<DataViewModel>(form->View()));
            sets.push_back(copies.back().get());
        }
    }
    std::string stem = sets.empty() ? std::string("無題") : ReadString(sets.front()->Record().MeasID);
    if (stem.empty())
        stem = "無題";
    stem +=
        "ほか" + std::to_string(sets.empty() ? 0 : sets.size() - 1) + "件_" + (byRecordTime ? "記録日時" : "経過時間");
    const std::string folder = FExportFolder.empty() ? DocumentsFolder() : FExportFolder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    ProgressBarDisp(kExportProgressText);
    const KetugoResult r = CreateKetugoExcelFile(
        sets, byRecordTime, (std::filesystem::path(folder) / (SanitizeFileName(stem) + ".xlsx")).string(), true,
        ProgressHooks(*this, FLog));
    ProgressBarOff(0);
    logWrite("ret=" + std::to_string(r.result));

    if (r.result == 1) {
        logWrite("ExcelFile=" + r.path);
        OpenWritten(FOpenUrl, r.path);
    } else if (r.status == KetugoStatus::TooLong) {
        ShowMessageBox(kKetugoTooLongMessage, Caption(), mb::OK | mb::ICONWARNING);
    } else if (r.status == KetugoStatus::NoRecord) {
        AppException(kKetugoNoRecordMessage);
    } else {
        ShowMessageBox(WriteFailedText(folder) + "\r\n原因：" + r.errMsg, Caption(), mb::OK | mb::ICONWARNING);
    }
    logWrite("MainForm.ActExcelManySaveExecute end");
}

} // namespace ondrel::ui
