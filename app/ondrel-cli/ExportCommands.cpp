// Export commands: the CSV file and the workbooks the main window writes,
// from measurement files, through the same view model.
#include "CliCommand.h"

#include "export/CombinedExport.h"
#include "export/CsvExport.h"
#include "export/ExcelExport.h"
#include "histories/MeasurementFile.h"
#include "view/DataViewModel.h"

#include <memory>
#include <optional>
#include <vector>

namespace ondrel::cli {

namespace {

// The measurement file's view, or the exit code when it cannot be had.
std::optional<DataViewModel> LoadView(const std::string& file, const DataViewOptions& options, int& exitCode)
{
    const MeasurementReadResult read = ReadMeasurementFile(file);
    if (!read.ok) {
        PrintError(read.message);
        exitCode = kExitUnreadableFile;
        return std::nullopt;
    }
    return DataViewModel(*read.record, options);
}

int WriteFailed(const char* command, const std::string& path, const std::string& reason)
{
    PrintError(std::string("ondrel-cli ") + command + ": ファイル(" + path + ")の書き込みに失敗しました。 " + reason);
    return kExitCannotWrite;
}

} // namespace

int RunExportCsv(const CliContext&, const ParsedArgs& args)
{
    const auto out = args.Value("-o");
    if (!out)
        return CommandUsageError("export-csv", "-o OUT.csv is required");
    int exitCode = kExitOk;
    const std::optional<DataViewOptions> options = ViewOptionsFromArgs("export-csv", args, exitCode);
    if (!options)
        return exitCode;
    const std::optional<DataViewModel> view = LoadView(args.positional[0], *options, exitCode);
    if (!view)
        return exitCode;
    const IoResult w = CreateCsvFile(*view, *out);
    return w.ok ? kExitOk : WriteFailed("export-csv", *out, w.reason);
}

int RunExportXlsx(const CliContext&, const ParsedArgs& args)
{
    const auto out = args.Value("-o");
    if (!out)
        return CommandUsageError("export-xlsx", "-o OUT.xlsx is required");
    int exitCode = kExitOk;
    const std::optional<DataViewOptions> options = ViewOptionsFromArgs("export-xlsx", args, exitCode);
    if (!options)
        return exitCode;
    const std::optional<DataViewModel> view = LoadView(args.positional[0], *options, exitCode);
    if (!view)
        return exitCode;
    const WrittenFile r = CreateExcelFile(*view, *out);
    return r.ok ? kExitOk : WriteFailed("export-xlsx", *out, r.reason);
}

int RunCombine(const CliContext&, const ParsedArgs& args)
{
    const auto out = args.Value("-o");
    if (!out)
        return CommandUsageError("combine", "-o OUT.xlsx is required");
    const auto axis = args.Value("--axis");
    if (!axis || (*axis != "elapsed" && *axis != "time"))
        return CommandUsageError("combine", "--axis must be elapsed or time");
    int exitCode = kExitOk;
    const std::optional<DataViewOptions> options = ViewOptionsFromArgs("combine", args, exitCode);
    if (!options)
        return exitCode;
    std::vector<std::unique_ptr<DataViewModel>> views;
    for (const std::string& file : args.positional) {
        std::optional<DataViewModel> view = LoadView(file, *options, exitCode);
        if (!view)
            return exitCode;
        views.push_back(std::make_unique<DataViewModel>(std::move(*view)));
    }
    std::vector<const DataViewModel*> sets;
    for (const auto& v : views)
        sets.push_back(v.get());
    const KetugoResult r = CreateKetugoExcelFile(sets, *axis == "time", *out, false);
    if (r.result == 1)
        return kExitOk;
    if (r.status == KetugoStatus::TooLong) {
        PrintError(std::string("ondrel-cli combine: ") + kKetugoTooLongMessage);
        return kExitRefused;
    }
    if (r.status == KetugoStatus::NoRecord) {
        PrintError(std::string("ondrel-cli combine: ") + kKetugoNoRecordMessage);
        return kExitRefused;
    }
    return WriteFailed("combine", *out, r.errMsg);
}

} // namespace ondrel::cli
