/*
 * Runs one print job through a QPainter held in painter_. For preview, the job records each page
 * as a QPicture and saves it as a file named by the TMetaFileList. For PDF or printer output, it
 * draws on a QPdfWriter that writes into an in-memory buffer. At the end those bytes go either to
 * pdfPath_ or to a spool file handed to the printer. Calls must go PrintBeginDoc, then any number
 * of PrintNewPage, then PrintEndDoc, and open_ guards that order. target_.canvas shares the
 * current painter with the drawing surface.
 */
#include "export/PrintDocument.h"

#include "export/MyPrinters.h"
#include "shell/AtomicFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace ondrel {

// ---- preview page files ------------------------------------------------------

TMetaFileList::TMetaFileList() : dir_(std::make_unique<QTemporaryDir>(QDir::tempPath() + "/ondrel-preview-XXXXXX")) {}

TMetaFileList::~TMetaFileList()
{
    // Only the listed files are removed here; the folder itself goes when dir_, a QTemporaryDir,
    // is destroyed after this body.
    Clear();
}

std::string TMetaFileList::Folder() const
{
    // An empty result means the temporary folder could not be made; PrintBeginDoc refuses a
    // preview in that case.
    return dir_->isValid() ? dir_->path().toStdString() : std::string();
}

void TMetaFileList::Clear()
{
    for (const std::string& f : files_)
        QFile::remove(QString::fromStdString(f));
    files_.clear();
}

std::string TMetaFileList::NextName() const
{
    // The suffix is the current count, so this must be called before Append: with two pages
    // listed, the next is ".../MetaFie.2".
    return Folder() + "/MetaFie." + std::to_string(files_.size());
}

void TMetaFileList::DropLast()
{
    // Only the name is forgotten, so Files() keeps listing just the pages that were saved.
    if (!files_.empty())
        files_.pop_back();
}

// ---- the document ------------------------------------------------------------

TPrintDocument::TPrintDocument(TMyPrinter& printer, PrintOutput output, std::string pdfPath, TMetaFileList* metaFiles)
    : printer_(printer), output_(output), pdfPath_(std::move(pdfPath)), metaFiles_(metaFiles)
{
    target_.PreviewMode = output == PrintOutput::Preview;
}

TPrintDocument::~TPrintDocument()
{
    // A document destroyed between PrintBeginDoc and PrintEndDoc ends its painter and aborts the
    // printer's job.
    if (open_) {
        painter_.reset();
        printer_.AbortDoc();
    }
}

bool TPrintDocument::PrintBeginDoc(int PSize, int POrientation, const std::string& title)
{
    title_ = title;
    error_.clear();
    pages_ = 0;
    // A preview only sets the paper properties and starts no job. The old preview pages are
    // cleared after that succeeds, so a refused preview leaves them in place.
    if (output_ == PrintOutput::Preview) {
        if (!metaFiles_ || metaFiles_->Folder().empty()) {
            error_ = "preview folder cannot be made";
            return false;
        }
        if (!printer_.SetDocProperty(PSize, POrientation)) {
            error_ = "a print job is in progress";
            return false;
        }
        metaFiles_->Clear();
    } else {
        if (!printer_.BeginDoc2(PSize, POrientation)) {
            error_ = "a print job is in progress";
            return false;
        }
    }
    paper_ = printer_.GetPaperSize();
    const double mmW = printer_.PageWidthInMM();
    const double mmH = printer_.PageHeightInMM();
    // Millimetres become device pixels at kResolution dpi: a 210 mm width gives lround(210 × 600 /
    // 25.4) = lround(4960.6) = 4961.
    pagePixels_ = QSize(static_cast<int>(std::lround(mmW * kResolution / 25.4)),
                        static_cast<int>(std::lround(mmH * kResolution / 25.4)));
    SetPrtDots(target_, pagePixels_.width(), mmW, pagePixels_.height(), mmH, paper_);

    if (output_ == PrintOutput::Preview) {
        StartMetaPage();
    } else {
        pdfBuffer_ = std::make_unique<QBuffer>();
        pdfBuffer_->open(QIODevice::WriteOnly);
        writer_ = std::make_unique<QPdfWriter>(pdfBuffer_.get());
        writer_->setTitle(QString::fromStdString(title));
        writer_->setCreator("Ondrel");
        writer_->setResolution(kResolution);
        // A paper code with no known size falls back to the A4 sheet.
        const QSizeF sheet = PaperSizeMM(paper_).isEmpty() ? PaperSizeMM(kPaperA4) : PaperSizeMM(paper_);
        writer_->setPageLayout(
            QPageLayout(QPageSize(sheet, QPageSize::Millimeter),
                        printer_.Orientation() == kLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                        QMarginsF(0, 0, 0, 0)));
        painter_ = std::make_unique<QPainter>(writer_.get());
        // The PDF writer already holds its first page; preview pages are counted in StartMetaPage
        // instead.
        pages_ = 1;
    }
    open_ = true;
    target_.canvas = painter_.get();
    if (painter_)
        PrintDefaultStyle(*painter_);
    return true;
}

void TPrintDocument::StartMetaPage()
{
    const std::string name = metaFiles_->NextName();
    // The name is listed before the page is drawn; EndMetaPage drops it again if saving fails.
    metaFiles_->Append(name);
    page_ = std::make_unique<QPicture>();
    page_->setBoundingRect(QRect(QPoint(0, 0), pagePixels_));
    painter_ = std::make_unique<QPainter>(page_.get());
    // The recorded page keeps its size even where nothing is drawn.
    painter_->setPen(Qt::NoPen);
    painter_->setBrush(Qt::white);
    painter_->drawRect(QRect(QPoint(0, 0), pagePixels_));
    ++pages_;
}

void TPrintDocument::EndMetaPage()
{
    // Destroying the painter ends painting on the QPicture, which must happen before save().
    painter_.reset(); // completes the page
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    // The picture is serialised to memory, then written with mode 0600 under the name
    // StartMetaPage appended.
    const bool saved = page_ && page_->save(&bytes)
                       && WriteFileAtomically(metaFiles_->Files().back(), bytes.data().toStdString(), 0600).ok;
    if (!saved)
        metaFiles_->DropLast();
    page_.reset();
}

void TPrintDocument::PrintNewPage()
{
    // Does nothing before PrintBeginDoc or after PrintEndDoc.
    if (!open_)
        return;
    if (output_ == PrintOutput::Preview) {
        EndMetaPage();
        StartMetaPage();
    } else {
        writer_->newPage();
        ++pages_;
    }
    // Each preview page has a new painter, so the canvas is re-pointed and the default style is
    // applied again.
    target_.canvas = painter_.get();
    PrintDefaultStyle(*painter_);
}

bool TPrintDocument::finishPdf()
{
    // The painter ends before the writer is destroyed, so the whole PDF is in the buffer before it
    // is read.
    painter_.reset();
    writer_.reset();
    const std::string data = pdfBuffer_->data().toStdString();
    pdfBuffer_.reset();
    if (output_ == PrintOutput::Pdf) {
        const IoResult written = WriteFileAtomically(pdfPath_, data);
        if (!written.ok)
            error_ = "cannot write " + pdfPath_ + ": " + written.reason;
        return written.ok;
    }
    // The spool folder and job.pdf are removed when this function returns, after EndDocSubmit has
    // been called with the file.
    QTemporaryDir spool(QDir::tempPath() + "/ondrel-print-XXXXXX");
    const std::string file = spool.path().toStdString() + "/job.pdf";
    if (!spool.isValid() || !WriteFileAtomically(file, data, 0600).ok) {
        printer_.AbortDoc();
        error_ = "cannot write the print job to " + QDir::tempPath().toStdString();
        return false;
    }
    return printer_.EndDocSubmit(file, title_, &error_);
}

bool TPrintDocument::PrintEndDoc()
{
    if (!open_)
        return false;
    // Cleared first, so the destructor never aborts a job that PrintEndDoc has already finished or
    // aborted.
    open_ = false;
    target_.canvas = nullptr;
    if (output_ == PrintOutput::Preview) {
        EndMetaPage();
        // A final page that could not be saved is just left out of the list; the result is still
        // true.
        return true;
    }
    return finishPdf();
}

} // namespace ondrel
