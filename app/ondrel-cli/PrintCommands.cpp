// Print commands: print draws one of the data window's printed layouts of a
// measurement file, print-history a history list, through the same layout
// code the application uses, into a PDF file or onto a print queue.
#include "CliCommand.h"

#include "export/MyPrinters.h"
#include "export/PrintDocument.h"
#include "export/PrintLayouts.h"
#include "histories/HistoryRows.h"
#include "histories/MeasurementFile.h"
#include "shell/DateTime.h"
#include "view/DataViewModel.h"

#include <cstdio>
#include <optional>
#include <regex>

namespace ondrel::cli {

namespace {

// Where the pages go: a PDF file or a queue, on a chosen paper.
struct PrintDestination {
    std::unique_ptr<TMyPrinter> printer;
    std::optional<std::string> pdf;
};

// Reads -o / --printer / --paper / --copies; nullopt with the exit code in
// *exitCode when they are wrong or the queue cannot be used.
std::optional<PrintDestination> Destination(const char* command, const ParsedArgs& args, int* exitCode)
{
    *exitCode = kExitUsage;
    const std::optional<std::string> out = args.Value("-o");
    const std::optional<std::string> queue = args.Value("--printer");
    if (out.has_value() == queue.has_value()) {
        CommandUsageError(command, "give either -o OUT.pdf or --printer NAME");
        return std::nullopt;
    }
    if (out && out->empty()) {
        CommandUsageError(command, "-o needs a file name");
        return std::nullopt;
    }
    std::optional<int> paper;
    if (const auto name = args.Value("--paper")) {
        paper = PaperCodeOfName(*name);
        if (!paper) {
            CommandUsageError(command, "--paper must be A3, A4, B4 or B5");
            return std::nullopt;
        }
    }
    int copies = 1;
    if (const auto text = args.Value("--copies")) {
        const auto n = ParseWholeNumber(*text, 1, 999);
        if (!n) {
            CommandUsageError(command, "--copies must be a whole number from 1 to 999");
            return std::nullopt;
        }
        copies = static_cast<int>(*n);
    }

    PrintDestination dest;
    dest.pdf = out;
    dest.printer = std::make_unique<TMyPrinter>(MakeCupsPrinterSource());
    if (queue) {
        const std::vector<TPrinterEntry>& list = dest.printer->Printers();
        if (list.empty()) {
            const std::string& problem = dest.printer->ListProblem();
            PrintError(std::string("ondrel-cli ") + command + ": プリンタがインストールされていません。"
                       + (problem.empty() ? "" : " " + problem));
            *exitCode = kExitCannotPrint;
            return std::nullopt;
        }
        int index = -1;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == *queue)
                index = static_cast<int>(i);
        if (index < 0) {
            std::string names;
            for (const TPrinterEntry& e : list)
                names += (names.empty() ? "" : ", ") + e.name;
            PrintError(std::string("ondrel-cli ") + command + ": no printer named " + *queue + " (printers: " + names
                       + ")");
            *exitCode = kExitCannotPrint;
            return std::nullopt;
        }
        dest.printer->SetPrinterIndex(index);
    }
    dest.printer->WritePaperSize(paper.value_or(queue ? dest.printer->GetPaperSize() : kPaperA4));
    dest.printer->SetCopies(copies);
    return dest;
}

int Finish(const char* command, const PrintDestination& dest, const TPrintDocument& doc, bool ok)
{
    if (ok) {
        if (dest.pdf)
            std::fprintf(stderr, "%d page(s) written to %s\n", doc.PageCount(), dest.pdf->c_str());
        else
            std::fprintf(stderr, "%d page(s) sent to %s as job %d\n", doc.PageCount(),
                         dest.printer->Current()->name.c_str(), dest.printer->LastJob());
        return kExitOk;
    }
    PrintError(std::string("ondrel-cli ") + command + ": " + doc.Error());
    return dest.pdf ? kExitCannotWrite : kExitCannotPrint;
}

// "YYYY-MM-DD HH:MM"
std::optional<TDateTime> ParseMinute(const std::string& text)
{
    static const std::regex form(R"(^\s*(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})\s*$)");
    std::smatch m;
    if (!std::regex_match(text, m, form))
        return std::nullopt;
    return TryEncodeDateTime(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), 0, 0);
}

} // namespace

int RunPrint(const CliContext&, const ParsedArgs& args)
{
    const std::optional<std::string> layout = args.Value("--layout");
    if (!layout || (*layout != "table" && *layout != "summary-graph" && *layout != "graph"))
        return CommandUsageError("print", "--layout must be table, summary-graph or graph");
    if (args.Has("--records") && args.Has("--period"))
        return CommandUsageError("print", "give --records or --period, not both");
    if ((args.Has("--records") || args.Has("--period")) && *layout != "table")
        return CommandUsageError("print", "--records and --period need --layout table");

    const MeasurementReadResult read = ReadMeasurementFile(args.positional[0]);
    if (!read.ok) {
        PrintError(read.message);
        return kExitUnreadableFile;
    }
    EnsureGuiApplication();
    const DataViewModel view(*read.record, SettingsViewOptions("print"));

    // The print dialog's choices, with its rules: whole minutes, the end
    // minute included, the end not before the start.
    TDateTime Kaisi = 0, Owari = 0;
    int st = 0, ed = 0;
    if (const auto records = args.Value("--records")) {
        static const std::regex form(R"(^(\d{1,6})-(\d{1,6})$)");
        std::smatch m;
        const int rows = static_cast<int>(view.Rows().size());
        if (!std::regex_match(*records, m, form) || rows == 0)
            return CommandUsageError("print", "--records must be A-B with 1 <= A <= B <= " + std::to_string(rows));
        st = std::stoi(m[1]);
        ed = std::stoi(m[2]);
        if (st < 1 || ed > rows || st > ed)
            return CommandUsageError("print", "--records must be A-B with 1 <= A <= B <= " + std::to_string(rows));
    }
    if (const auto period = args.Value("--period")) {
        const std::size_t dots = period->find("..");
        const auto start = dots == std::string::npos ? std::nullopt : ParseMinute(period->substr(0, dots));
        const auto end = dots == std::string::npos ? std::nullopt : ParseMinute(period->substr(dots + 2));
        if (!start || !end)
            return CommandUsageError("print", "--period must be \"YYYY-MM-DD HH:MM..YYYY-MM-DD HH:MM\"");
        if (*end < *start)
            return CommandUsageError("print", "開始日時は終了日時より前にしてください。");
        Kaisi = *start;
        Owari = *end + 59.0 / 86400.0;
    }

    int exitCode = kExitUsage;
    std::optional<PrintDestination> dest = Destination("print", args, &exitCode);
    if (!dest)
        return exitCode;
    TPrintDocument doc(*dest->printer, dest->pdf ? PrintOutput::Pdf : PrintOutput::Printer, dest->pdf.value_or(""));
    const GraphPrintSource graph{&view, view.CurrentScale()};
    bool ok = false;
    if (*layout == "table")
        ok = DataPrint(doc, view, Kaisi, Owari, st, ed);
    else if (*layout == "summary-graph")
        ok = GaiyoAndGrafPrint(doc, graph);
    else
        ok = GrafPrint(doc, graph);
    return Finish("print", *dest, doc, ok);
}

int RunPrintHistory(const CliContext&, const ParsedArgs& args)
{
    const std::string& which = args.positional[0];
    if (which != "settings" && which != "downloads")
        return CommandUsageError("print-history", "unknown history " + which);
    HistoryRowFormat format;
    const std::optional<HistoryRows> rows = ReadHistoryList(which, "print-history", &format);
    if (!rows)
        return kExitUnreadableFile;
    int exitCode = kExitUsage;
    std::optional<PrintDestination> dest = Destination("print-history", args, &exitCode);
    if (!dest)
        return exitCode;
    EnsureGuiApplication();
    TPrintDocument doc(*dest->printer, dest->pdf ? PrintOutput::Pdf : PrintOutput::Printer, dest->pdf.value_or(""));
    const HistoryPrintSource list = HistoryListSource(
        which == "settings" ? HistoryKind::Settings : HistoryKind::Downloads, rows->rows, format.realYMDFmt);
    return Finish("print-history", *dest, doc, HistoryPrint(doc, list, 0, 0));
}

} // namespace ondrel::cli
