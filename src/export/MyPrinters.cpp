/*
 * Maps the four supported paper sizes between their codes, names, sizes and CUPS media keywords,
 * and turns IPP printer state and reasons into the dialog's status bits and text.
 * CupsPrinterSource lists queues, finds the default queue, re-reads single queues and submits PDF
 * files through the CUPS client library. EntryOf builds each queue entry, and ReadMedia asks the
 * server for that queue's media. TMyPrinter loads the queue list lazily on first use and keeps the
 * chosen index and the job settings. Between BeginDoc2 and EndDocSubmit or AbortDoc it refuses
 * paper and orientation changes.
 */
#include "export/MyPrinters.h"

#include "shell/Log.h"

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <regex>
#include <utility>

namespace ondrel {

namespace {

// One supported size: its classic code, short name, portrait width and height in millimetres, and
// the media keyword that is sent to CUPS.
struct PaperRow {
    int code;
    const char* name;
    double w, h;
    const char* media;
};

constexpr PaperRow kPapers[] = {
    {kPaperA3, "A3", 297, 420, "iso_a3_297x420mm"},
    {kPaperA4, "A4", 210, 297, "iso_a4_210x297mm"},
    {kPaperB4, "B4", 257, 364, "jis_b4_257x364mm"},
    {kPaperB5, "B5", 182, 257, "jis_b5_182x257mm"},
};

// Linear lookup returning nullptr for any code outside the table; the public helpers turn that
// into an empty name, size or media.
const PaperRow* RowOf(int code)
{
    for (const PaperRow& r : kPapers)
        if (r.code == code)
            return &r;
    return nullptr;
}

std::string Lower(std::string s)
{
    // Passing each byte through unsigned char keeps bytes above 0x7F from reaching tolower as
    // negative values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

const char* PaperName(int code)
{
    const PaperRow* r = RowOf(code);
    return r ? r->name : "";
}

// Both sides are compared lowercased, so "a4" and "A4" both give 9, while a name such as "Letter"
// gives nullopt.
std::optional<int> PaperCodeOfName(const std::string& name)
{
    for (const PaperRow& r : kPapers)
        if (Lower(name) == Lower(r.name))
            return r.code;
    return std::nullopt;
}

namespace {
// PPD names of the JIS sizes besides CUPS's plain "B4"/"B5".
std::optional<int> PpdJisCode(const std::string& name)
{
    // Only these exact names, in any case, are taken here; other PPD names are left to the size
    // pattern.
    if (Lower(name) == "jisb4")
        return kPaperB4;
    if (Lower(name) == "jisb5")
        return kPaperB5;
    return std::nullopt;
}
} // namespace

QSizeF PaperSizeMM(int code)
{
    const PaperRow* r = RowOf(code);
    return r ? QSizeF(r->w, r->h) : QSizeF();
}

// The forms are tried in order: plain names, PPD JIS names, then the size inside a PWG name. For
// example, "iso_a4_210x297mm" fails the first two, matches the pattern with w 210 and h 297, and
// returns the A4 code. "jis_b4_257x363mm" is 1 mm short in height and still gives B4 within the
// 1.5 mm tolerance.
std::optional<int> PaperCodeOfMedia(const std::string& media)
{
    // PPD names: CUPS calls JIS B4/B5 simply "B4"/"B5" (ISO B sizes are "ISOB4"...).
    if (auto byName = PaperCodeOfName(media))
        return byName;
    if (auto jis = PpdJisCode(media))
        return jis;
    // PWG self-describing names carry the size: class_name_WxHmm.
    static const std::regex pwg(R"(^[a-z0-9-]+_[a-z0-9.-]+_([0-9.]+)x([0-9.]+)mm$)");
    std::smatch m;
    const std::string lower = Lower(media);
    // Names without the class_name_WxHmm shape, such as sizes given in inches, give nullopt here.
    if (!std::regex_match(lower, m, pwg))
        return std::nullopt;
    const double w = std::atof(m[1].str().c_str());
    const double h = std::atof(m[2].str().c_str());
    for (const PaperRow& r : kPapers)
        // PPD sizes are whole points: CUPS names JIS B4 "jis_b4_257x363mm".
        if (std::abs(w - r.w) < 1.5 && std::abs(h - r.h) < 1.5)
            return r.code;
    return std::nullopt;
}

std::string MediaOfPaperCode(int code)
{
    const PaperRow* r = RowOf(code);
    return r ? r->media : "";
}

std::uint32_t PrinterStatusWord(int printerState, const std::vector<std::string>& reasons)
{
    static const std::pair<const char*, std::uint32_t> kReasons[] = {
        {"paused", prs::PAUSED},
        {"moving-to-paused", prs::PAUSED},
        {"deactivated", prs::NOT_AVAILABLE},
        {"printer-is-deactivated", prs::NOT_AVAILABLE},
        {"media-jam", prs::PAPER_JAM},
        {"media-empty", prs::PAPER_OUT},
        {"media-needed", prs::PAPER_OUT},
        {"input-tray-missing", prs::PAPER_PROBLEM},
        {"media-low", prs::PAPER_PROBLEM},
        {"offline", prs::OFFLINE},
        {"shutdown", prs::OFFLINE},
        {"timed-out", prs::OFFLINE},
        {"connecting-to-device", prs::INITIALIZING},
        {"output-area-full", prs::OUTPUT_BIN_FULL},
        {"output-tray-missing", prs::PAPER_PROBLEM},
        {"toner-low", prs::TONER_LOW},
        {"marker-supply-low", prs::TONER_LOW},
        {"toner-empty", prs::NO_TONER},
        {"marker-supply-empty", prs::NO_TONER},
        {"door-open", prs::DOOR_OPEN},
        {"cover-open", prs::DOOR_OPEN},
        {"interlock-open", prs::DOOR_OPEN},
        {"spool-area-full", prs::OUT_OF_MEMORY},
        {"cups-waiting-for-job-completed", prs::WAITING},
        {"other", prs::ERROR},
    };
    std::uint32_t word = 0;
    // printer-state 3 (idle) adds no bit, and neither does any value other than 4 and 5.
    if (printerState == 5) // stopped
        word |= prs::PAUSED;
    else if (printerState == 4) // processing
        word |= prs::PRINTING;
    // reason is a copy, so stripping its suffix leaves the caller's vector unchanged.
    for (std::string reason : reasons) {
        bool isError = false;
        for (const char* suffix : {"-report", "-warning", "-error"}) {
            const std::string s(suffix);
            // At most one suffix is removed, and the size check leaves a bare "-error" as it is.
            // For example, "media-empty-error" becomes "media-empty" with isError set, and it adds
            // PAPER_OUT.
            if (reason.size() > s.size() && reason.compare(reason.size() - s.size(), s.size(), s) == 0) {
                isError = s == "-error";
                reason.resize(reason.size() - s.size());
                break;
            }
        }
        if (reason.empty() || reason == "none")
            continue;
        bool known = false;
        // An unknown keyword that carries -report, -warning or no suffix adds no bit at all.
        for (const auto& [keyword, bit] : kReasons) {
            if (reason == keyword) {
                word |= bit;
                known = true;
            }
        }
        // An error the table does not name still tells the user something is wrong.
        if (!known && isError)
            word |= prs::ERROR;
    }
    return word;
}

std::string PrinterStatusText(std::uint32_t status)
{
    static const std::pair<std::uint32_t, const char*> kTexts[] = {
        {0x1, "一時停止中"},
        {0x2, "エラー発生中"},
        {0x4, "PENDING_DELETION"},
        {0x8, "紙ずまり中"},
        {0x10, "用紙なし"},
        {0x20, "用紙排出待ち"},
        {0x40, "PAPER_PROBLEM"},
        {0x80, "オフライン中"},
        {0x100, "IO_ACTIVE"},
        {0x200, "Busy"},
        {0x400, "印刷中"},
        {0x800, "OUTPUT_BIN_FULL"},
        {0x1000, "NOT_AVAILABLE"},
        {0x2000, "WAITING"},
        {0x4000, "PROCESSING"},
        {0x8000, "初期化中"},
        {0x10000, "ウォーミングアップ中"},
        {0x20000, "トナー減少"},
        {0x40000, "トナーなし"},
        {0x100000, "USER_INTERVENTION"},
        {0x200000, "OUT_OF_MEMORY"},
        {0x400000, "ドアーオープン"},
        {0x800000, "SERVER_UNKNOWN"},
        {0x1000000, "POWER_SAVE"},
    };
    // The table is in ascending bit order and the first hit returns, so PAUSED | PRINTING (0x401)
    // gives 一時停止中.
    if (status == 0)
        return "準備完了";
    for (const auto& [bit, text] : kTexts)
        if (status & bit)
            return text;
    return "不明";
}

// ---- CUPS ------------------------------------------------------------------

namespace {

std::string Option(const cups_dest_t& dest, const char* name)
{
    const char* v = cupsGetOption(name, dest.num_options, dest.options);
    return v ? v : "";
}

// "a,,b" gives three parts with an empty middle one, a trailing comma adds nothing, and empty text
// gives no part; PrinterStatusWord skips the empty parts.
std::vector<std::string> SplitComma(const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == ',') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// The four papers among what the queue supports (media-supported, in its
// order, at most 128 read) and its default (media-default).
void ReadMedia(const cups_dest_t& dest, TPrinterEntry& e)
{
    // When the destination's options hold no URI, the queue is addressed by its name on the local
    // server.
    std::string uri = Option(dest, "printer-uri-supported");
    if (uri.empty())
        uri = "ipp://localhost/printers/" + e.name;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    static const char* const kWanted[] = {"media-supported", "media-default"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
    // cupsDoRequest frees the request itself, so only the response is deleted below. With no
    // response the entry keeps its papers and its default unchanged.
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response)
        return;
    if (ipp_attribute_t* supported = ippFindAttribute(response, "media-supported", IPP_TAG_ZERO)) {
        // At most 128 values are read. A size named twice in different spellings is added once, at
        // its first position.
        const int count = std::min(ippGetCount(supported), 128);
        for (int i = 0; i < count; ++i) {
            const char* media = ippGetString(supported, i, nullptr);
            const auto code = media ? PaperCodeOfMedia(media) : std::nullopt;
            if (code && std::find(e.papers.begin(), e.papers.end(), *code) == e.papers.end())
                e.papers.push_back(*code);
        }
    }
    // media-default replaces defaultPaper only when it names one of the four sizes; otherwise the
    // A4 of TPrinterEntry stays.
    if (ipp_attribute_t* def = ippFindAttribute(response, "media-default", IPP_TAG_ZERO)) {
        const char* media = ippGetString(def, 0, nullptr);
        if (const auto code = media ? PaperCodeOfMedia(media) : std::nullopt)
            e.defaultPaper = *code;
    }
    ippDelete(response);
}

TPrinterEntry EntryOf(cups_dest_t& dest)
{
    TPrinterEntry e;
    e.name = dest.name;
    e.isDefault = dest.is_default != 0;
    e.driver = Option(dest, "printer-make-and-model");
    e.location = Option(dest, "printer-location");
    e.comment = Option(dest, "printer-info");
    e.deviceUri = Option(dest, "device-uri");
    const std::string state = Option(dest, "printer-state");
    // A destination without printer-state counts as 3, idle.
    e.state = state.empty() ? 3 : std::atoi(state.c_str());
    e.reasons = SplitComma(Option(dest, "printer-state-reasons"));
    e.status = PrinterStatusWord(e.state, e.reasons);

    ReadMedia(dest, e);
    // The destination's own media option is read after ReadMedia, so when it names one of the four
    // it wins over the server's media-default.
    if (const auto code = PaperCodeOfMedia(Option(dest, "media")))
        e.defaultPaper = *code;
    return e;
}

class CupsPrinterSource final : public PrinterSource {
    // Reset by each Printers() call, so it describes only that call's outcome.
    std::string problem_;

public:
    std::vector<TPrinterEntry> Printers() override
    {
        cups_dest_t* dests = nullptr;
        // The returned count is also what cupsFreeDests needs, and it is called once all entries
        // have been copied out.
        const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        std::vector<TPrinterEntry> list;
        for (int i = 0; i < n; ++i) {
            if (dests[i].instance) // instances are option sets of a queue, not printers
                continue;
            list.push_back(EntryOf(dests[i]));
        }
        cupsFreeDests(n, dests);
        problem_.clear();
        const ipp_status_t status = cupsLastError();
        // Only an empty list together with an error status counts as a connection problem. A
        // not-found status counts as a server that answered without queues.
        if (n == 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND)
            problem_ = "印刷サーバー(CUPS)に接続できません。(" + CupsLastError() + ")";
        return list;
    }

    std::string LastProblem() override { return problem_; }

    std::string DefaultPrinter() override
    {
        cups_dest_t* dests = nullptr;
        const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        std::string name;
        // A null name and instance ask cupsGetDest for the default destination; the name is copied
        // before the list is freed.
        if (cups_dest_t* d = cupsGetDest(nullptr, nullptr, n, dests))
            name = d->name;
        cupsFreeDests(n, dests);
        return name;
    }

    std::optional<TPrinterEntry> Refresh(const std::string& name) override
    {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
        if (!dest)
            return std::nullopt;
        TPrinterEntry e = EntryOf(*dest);
        // EntryOf copies what it needs into strings, so the destination can be freed right after.
        cupsFreeDests(1, dest);
        return e;
    }

    int Submit(const std::string& name, const std::string& pdfPath, const std::string& title, int copies, bool collate,
               int paperCode, int orientation, std::string* problem) override
    {
        cups_option_t* options = nullptr;
        int n = 0;
        // Copies below 1 are sent as 1. Media is left out for codes outside the four, so the
        // queue's own default applies.
        n = cupsAddOption("copies", std::to_string(std::max(1, copies)).c_str(), n, &options);
        n = cupsAddOption("collate", collate ? "true" : "false", n, &options);
        const std::string media = MediaOfPaperCode(paperCode);
        if (!media.empty())
            n = cupsAddOption("media", media.c_str(), n, &options);
        // The PDF pages already carry the orientation; only keep the server
        // from turning them again to fit the sheet.
        (void)orientation;
        const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, name.c_str(), pdfPath.c_str(), title.c_str(), n, options);
        cupsFreeOptions(n, options);
        // A job id of 0 marks the failure; problem is filled only when the caller passed one.
        if (job == 0 && problem)
            *problem = CupsLastError();
        return job;
    }
};

} // namespace

std::unique_ptr<PrinterSource> MakeCupsPrinterSource()
{
    return std::make_unique<CupsPrinterSource>();
}

std::string CupsLastError()
{
    const char* text = cupsLastErrorString();
    const std::string server = cupsServer();
    // A server name starting with '/' is a local socket path and has no port. Otherwise host and
    // ippPort are joined, as in "localhost:631: " before the error text.
    const bool socket = !server.empty() && server.front() == '/';
    return (socket ? server : server + ":" + std::to_string(ippPort())) + ": " + (text ? text : "unknown error");
}

// ---- the printer object ------------------------------------------------------

TMyPrinter::TMyPrinter(std::unique_ptr<PrinterSource> source, Log* log) : source_(std::move(source)), log_(log) {}

TMyPrinter::~TMyPrinter() = default;

void TMyPrinter::logLine(const std::string& text) const
{
    if (log_)
        log_->LogWrite(text);
}

void TMyPrinter::load()
{
    // The list is read only once. listProblem_ is kept only for an empty list, so a server that
    // answered with queues is never reported as unreachable.
    if (loaded_)
        return;
    loaded_ = true;
    printers_ = source_->Printers();
    listProblem_ = printers_.empty() ? source_->LastProblem() : std::string();
    if (!listProblem_.empty())
        logLine("Printer.Printers: " + listProblem_);
}

const std::vector<TPrinterEntry>& TMyPrinter::Printers()
{
    load();
    return printers_;
}

void TMyPrinter::Reload()
{
    // The chosen queue is found again by name after the reload, and index_ becomes -1 if it is
    // gone. index_ is set directly, so paper_ is not reset to the queue's default.
    const std::string current =
        index_ >= 0 && index_ < static_cast<int>(printers_.size()) ? printers_[index_].name : "";
    loaded_ = false;
    load();
    index_ = -1;
    for (std::size_t i = 0; i < printers_.size(); ++i)
        if (printers_[i].name == current)
            index_ = static_cast<int>(i);
}

void TMyPrinter::SetPrinterIndex(int index)
{
    load();
    if (index == -1) {
        SetToDefaultPrinter();
        return;
    }
    // Out-of-range indexes and the index already chosen change nothing, so choosing the same queue
    // again keeps a paper the user set.
    if (index < 0 || index >= static_cast<int>(printers_.size()) || index == index_)
        return;
    index_ = index;
    // A queue starts from its own default paper, as another device mode would.
    paper_ = printers_[index].defaultPaper;
}

const TPrinterEntry* TMyPrinter::Current()
{
    load();
    // With nothing chosen yet, the default queue is chosen on demand. The result is still null
    // when the list is empty or no name matches.
    if (index_ < 0)
        SetToDefaultPrinter();
    if (index_ < 0 || index_ >= static_cast<int>(printers_.size()))
        return nullptr;
    return &printers_[index_];
}

bool TMyPrinter::SetToDefaultPrinter()
{
    logLine("Printer.SetToDefaultPrinter begin");
    load();
    std::string name = source_->DefaultPrinter();
    logLine("DefaultPrinter=" + name);
    if (name.empty()) {
        // No default on the server: the first queue stands in, as the
        // client tools do.
        for (const TPrinterEntry& e : printers_)
            if (e.isDefault)
                name = e.name;
        if (name.empty() && !printers_.empty())
            name = printers_.front().name;
        logLine("Device=" + name);
    }
    for (std::size_t i = 0; i < printers_.size(); ++i) {
        if (Lower(printers_[i].name) == Lower(name)) {
            index_ = -2; // force the paper reset of a newly chosen queue
            SetPrinterIndex(static_cast<int>(i));
            logLine("Printer.SetToDefaultPrinter end");
            return true;
        }
    }
    logLine("Printer.SetToDefaultPrinter: no default printer");
    return false;
}

bool TMyPrinter::RefreshCurrent()
{
    const TPrinterEntry* cur = Current();
    if (!cur)
        return false;
    std::optional<TPrinterEntry> fresh = source_->Refresh(cur->name);
    if (!fresh)
        return false;
    // The list's flag is read through cur before the move assignment replaces the entry that cur
    // points at.
    fresh->isDefault = cur->isDefault;
    printers_[index_] = std::move(*fresh);
    return true;
}

bool TMyPrinter::WritePaperSize(int code)
{
    if (printing_)
        return false;
    paper_ = code;
    return true;
}

double TMyPrinter::PageWidthInMM() const
{
    // An unknown paper code falls back to the A4 size, and landscape swaps the sides, so A4
    // landscape is 297 wide and 210 high.
    const QSizeF s = PaperSizeMM(paper_).isEmpty() ? PaperSizeMM(kPaperA4) : PaperSizeMM(paper_);
    return orientation_ == kLandscape ? s.height() : s.width();
}

double TMyPrinter::PageHeightInMM() const
{
    const QSizeF s = PaperSizeMM(paper_).isEmpty() ? PaperSizeMM(kPaperA4) : PaperSizeMM(paper_);
    return orientation_ == kLandscape ? s.width() : s.height();
}

bool TMyPrinter::SetDocProperty(int PSize, int POrientation)
{
    if (printing_)
        return false;
    // Orientation values other than 1 and 2 are ignored. Any paper code except -1 is taken, even
    // one outside the four.
    if (POrientation == kPortrait || POrientation == kLandscape)
        orientation_ = POrientation;
    if (PSize != -1)
        paper_ = PSize;
    return true;
}

bool TMyPrinter::BeginDoc2(int PSize, int POrientation)
{
    if (!SetDocProperty(PSize, POrientation))
        return false;
    printing_ = true;
    return true;
}

bool TMyPrinter::EndDocSubmit(const std::string& pdfPath, const std::string& title, std::string* problem)
{
    // printing_ is cleared first, so paper and orientation unlock even when no queue exists or the
    // submit fails.
    printing_ = false;
    const TPrinterEntry* cur = Current();
    if (!cur) {
        if (problem)
            *problem = "プリンタがインストールされていません。";
        return false;
    }
    // lastJob_ is overwritten by every submit and becomes 0 when it fails.
    lastJob_ = source_->Submit(cur->name, pdfPath, title, copies_, collate_, paper_, orientation_, problem);
    logLine("Printer.EndDoc job=" + std::to_string(lastJob_));
    return lastJob_ != 0;
}

} // namespace ondrel

namespace ondrel {
TMyPrinter& Printer()
{
    // A function-local static: it is built on the first call, with no log, and destroyed at
    // program exit.
    static TMyPrinter printer(MakeCupsPrinterSource());
    return printer;
}
} // namespace ondrel
