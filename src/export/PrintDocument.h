#pragma once
// One printed document: PrintBeginDoc, PrintNewPage, PrintEndDoc around the
// drawing of its pages on the surface's print target. The pages go
//   - into a PDF file (ToPdf),
//   - to the current queue of the printer object (a PDF handed to CUPS), or
//   - into preview page pictures "MetaFie." + n, one QPicture file per page,
//     in a private temporary folder that lives as long as its TMetaFileList.
// The paper size and orientation are the printer object's (Part of the job
// start); copies and collation travel with the job to the queue.

#include "view/GraphBox.h"

#include <QPicture>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

class QBuffer;
class QPdfWriter;

namespace ondrel {

class TMyPrinter;

// The preview page files of one preview, in page order. Clearing it (or
// destroying it) deletes the files and their folder.
class TMetaFileList {
public:
    TMetaFileList();
    ~TMetaFileList();
    TMetaFileList(const TMetaFileList&) = delete;
    TMetaFileList& operator=(const TMetaFileList&) = delete;

    const std::vector<std::string>& Files() const { return files_; }
    int Count() const { return static_cast<int>(files_.size()); }
    // The folder of the files ("" when it could not be made).
    std::string Folder() const;
    // Deletes every file named in the list and empties it (ClearMetaFiles).
    void Clear();
    // The name the next page gets: Folder + "/MetaFie." + Count().
    std::string NextName() const;
    void Append(const std::string& name) { files_.push_back(name); }
    void DropLast();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::vector<std::string> files_;
};

enum class PrintOutput { Pdf, Printer, Preview };

class TPrintDocument {
public:
    // A document for the printer object's current queue (Printer), into a
    // PDF file (Pdf: pdfPath), or into preview pages (Preview: metaFiles).
    TPrintDocument(TMyPrinter& printer, PrintOutput output, std::string pdfPath = {},
                   TMetaFileList* metaFiles = nullptr);
    ~TPrintDocument();
    TPrintDocument(const TPrintDocument&) = delete;
    TPrintDocument& operator=(const TPrintDocument&) = delete;

    bool PreviewMode() const { return output_ == PrintOutput::Preview; }
    TMyPrinter& Printer() { return printer_; }

    // PSize / POrientation -1 keep the printer's. False when the job cannot
    // start (Error() says why).
    bool PrintBeginDoc(int PSize, int POrientation, const std::string& title);
    void PrintNewPage();
    // Finishes the document: the PDF is written or handed to the queue, the
    // last preview page is saved. False when that fails.
    bool PrintEndDoc();

    // What the surface draws on; valid between PrintBeginDoc and PrintEndDoc.
    TPrintTarget* Target() { return &target_; }
    int PageCount() const { return pages_; }
    int PaperSize() const { return paper_; }
    const std::string& Error() const { return error_; }

    // Device pixels per inch of printed and previewed pages.
    static constexpr int kResolution = 600;

private:
    void StartMetaPage();
    void EndMetaPage();
    bool finishPdf();

    TMyPrinter& printer_;
    PrintOutput output_;
    std::string pdfPath_;
    TMetaFileList* metaFiles_;
    std::string title_;
    std::string error_;
    int paper_ = 0;
    int pages_ = 0;
    bool open_ = false;
    TPrintTarget target_;
    std::unique_ptr<QBuffer> pdfBuffer_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<QPicture> page_;
    QSize pagePixels_;
};

} // namespace ondrel
