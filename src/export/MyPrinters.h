#pragma once
// The application-wide printer object: the print server's queues, the
// current queue, and what a job on it will use (paper, orientation, copies,
// collation). The queues and their state come from CUPS (CUPS_SERVER or the
// client configuration); a job is a PDF document handed to the queue.
//
// Paper sizes keep the classic codes: 8 A3, 9 A4, 12 B4 (JIS), 13 B5 (JIS).

#include <QSizeF>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel {

class Log;

inline constexpr int kPaperA3 = 8;
inline constexpr int kPaperA4 = 9;
inline constexpr int kPaperB4 = 12;
inline constexpr int kPaperB5 = 13;
inline constexpr int kPortrait = 1;
inline constexpr int kLandscape = 2;

// "A3", "A4", "B4", "B5" for the four codes, "" for any other.
const char* PaperName(int code);
// The code of "A3", "A4", "B4" or "B5" (any case); nullopt for anything else.
std::optional<int> PaperCodeOfName(const std::string& name);
// Sheet size in millimetres, portrait (width < height); empty for other codes.
QSizeF PaperSizeMM(int code);
// The code of a CUPS/IPP media name ("iso_a4_210x297mm", "A4", "B5", …);
// nullopt for media other than the four.
std::optional<int> PaperCodeOfMedia(const std::string& media);
// The CUPS media keyword of a code ("iso_a4_210x297mm" …).
std::string MediaOfPaperCode(int code);

// Printer status bits, as the dialog tests them.
namespace prs {
inline constexpr std::uint32_t PAUSED = 0x1;
inline constexpr std::uint32_t ERROR = 0x2;
inline constexpr std::uint32_t PENDING_DELETION = 0x4;
inline constexpr std::uint32_t PAPER_JAM = 0x8;
inline constexpr std::uint32_t PAPER_OUT = 0x10;
inline constexpr std::uint32_t MANUAL_FEED = 0x20;
inline constexpr std::uint32_t PAPER_PROBLEM = 0x40;
inline constexpr std::uint32_t OFFLINE = 0x80;
inline constexpr std::uint32_t IO_ACTIVE = 0x100;
inline constexpr std::uint32_t BUSY = 0x200;
inline constexpr std::uint32_t PRINTING = 0x400;
inline constexpr std::uint32_t OUTPUT_BIN_FULL = 0x800;
inline constexpr std::uint32_t NOT_AVAILABLE = 0x1000;
inline constexpr std::uint32_t WAITING = 0x2000;
inline constexpr std::uint32_t PROCESSING = 0x4000;
inline constexpr std::uint32_t INITIALIZING = 0x8000;
inline constexpr std::uint32_t WARMING_UP = 0x10000;
inline constexpr std::uint32_t TONER_LOW = 0x20000;
inline constexpr std::uint32_t NO_TONER = 0x40000;
inline constexpr std::uint32_t USER_INTERVENTION = 0x100000;
inline constexpr std::uint32_t OUT_OF_MEMORY = 0x200000;
inline constexpr std::uint32_t DOOR_OPEN = 0x400000;
inline constexpr std::uint32_t SERVER_UNKNOWN = 0x800000;
inline constexpr std::uint32_t POWER_SAVE = 0x1000000;
} // namespace prs

// The status word of a queue from its IPP printer-state (3 idle, 4
// processing, 5 stopped) and printer-state-reasons keywords (with or without
// their -report/-warning/-error suffix).
std::uint32_t PrinterStatusWord(int printerState, const std::vector<std::string>& reasons);
// The dialog's text for a status word: the lowest listed bit that is set
// decides; 0 is "準備完了", a word with no listed bit "不明".
std::string PrinterStatusText(std::uint32_t status);

struct TPrinterEntry {
    std::string name;     // the queue name (device name)
    std::string driver;   // printer-make-and-model
    std::string location; // printer-location
    std::string comment;  // printer-info
    std::string deviceUri;
    bool isDefault = false;
    int state = 3;
    std::vector<std::string> reasons;
    std::uint32_t status = 0;
    std::vector<int> papers;     // the four codes the queue offers, in its order
    int defaultPaper = kPaperA4; // the queue's default media, when it is one of the four
};

// Where the queues come from. The real source asks CUPS; tests may hand in
// a fixed list.
class PrinterSource {
public:
    virtual ~PrinterSource() = default;
    virtual std::vector<TPrinterEntry> Printers() = 0;
    // Why the last Printers() found none, when the server could not be asked
    // (empty when it answered, with or without queues).
    virtual std::string LastProblem() { return {}; }
    // The server's default queue name; empty when it names none.
    virtual std::string DefaultPrinter() = 0;
    // Re-reads one queue (state, reasons, papers); nullopt when it cannot be opened.
    virtual std::optional<TPrinterEntry> Refresh(const std::string& name) = 0;
    // Hands a PDF file to the queue; returns the job id, or 0 with `problem` set.
    virtual int Submit(const std::string& name, const std::string& pdfPath, const std::string& title, int copies,
                       bool collate, int paperCode, int orientation, std::string* problem) = 0;
};

// The CUPS client library. Without a reachable server it lists no queue and
// `LastError` says why.
std::unique_ptr<PrinterSource> MakeCupsPrinterSource();
std::string CupsLastError();

class TMyPrinter {
public:
    explicit TMyPrinter(std::unique_ptr<PrinterSource> source, Log* log = nullptr);
    ~TMyPrinter();

    // The list is read on first use and kept; Reload reads it again.
    const std::vector<TPrinterEntry>& Printers();
    // Why the list is empty when the print server could not be reached.
    const std::string& ListProblem() const { return listProblem_; }
    void Reload();
    // -1 while no queue is chosen.
    int PrinterIndex() const { return index_; }
    // Chooses a queue; -1 means the default (SetToDefaultPrinter). Its paper,
    // copies and collation start from the queue's defaults the first time.
    void SetPrinterIndex(int index);
    const TPrinterEntry* Current();
    // The server's default queue (case-insensitive match); false when there is
    // none or it is not in the list.
    bool SetToDefaultPrinter();
    // Refreshes the current queue's state; false when it cannot be opened.
    bool RefreshCurrent();

    bool Printing() const { return printing_; }
    int GetPaperSize() const { return paper_; }
    // Refused (false) while a job is printing.
    bool WritePaperSize(int code);
    int Orientation() const { return orientation_; }
    // Printable page in millimetres for the current paper and orientation;
    // the document goes to the queue as PDF, so the whole sheet is printable.
    double PageWidthInMM() const;
    double PageHeightInMM() const;
    // Orientation (1 portrait, 2 landscape), then paper (-1 keeps each).
    bool SetDocProperty(int PSize, int POrientation);
    int Copies() const { return copies_; }
    void SetCopies(int n) { copies_ = n < 1 ? 1 : n; }
    bool ReadCollate() const { return collate_; }
    void WriteCollate(bool on) { collate_ = on; }

    // Job start and end around the drawing of a document into `pdfPath`.
    bool BeginDoc2(int PSize, int POrientation);
    // Sends the finished PDF to the current queue; false with `problem`.
    bool EndDocSubmit(const std::string& pdfPath, const std::string& title, std::string* problem);
    void AbortDoc() { printing_ = false; }
    // The server's id of the last job handed over (0 before any).
    int LastJob() const { return lastJob_; }

    PrinterSource& Source() { return *source_; }

private:
    void load();
    void logLine(const std::string& text) const;

    std::unique_ptr<PrinterSource> source_;
    Log* log_ = nullptr;
    bool loaded_ = false;
    std::vector<TPrinterEntry> printers_;
    std::string listProblem_;
    int index_ = -1;
    bool printing_ = false;
    int paper_ = kPaperA4;
    int orientation_ = kPortrait;
    int copies_ = 1;
    bool collate_ = true;
    int lastJob_ = 0;
};

} // namespace ondrel

namespace ondrel {
// The program's printer object, created over CUPS on first use and kept for
// the program's life (main thread only).
TMyPrinter& Printer();
} // namespace ondrel
