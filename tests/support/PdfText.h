#pragma once
// What a PDF says about itself, read with poppler's pdfinfo and pdftotext
// (poppler-utils): page count, page size in points, and the text of a page.
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>

#include <optional>
#include <string>

namespace ondrel::test {

inline bool HavePoppler()
{
    return !QStandardPaths::findExecutable("pdfinfo").isEmpty()
           && !QStandardPaths::findExecutable("pdftotext").isEmpty();
}

inline std::optional<QString> RunTool(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct PdfInfo {
    int pages = 0;
    double widthPt = 0;
    double heightPt = 0;
    QString title;
};

inline std::optional<PdfInfo> ReadPdfInfo(const QString& path)
{
    const auto out = RunTool("pdfinfo", {path});
    if (!out)
        return std::nullopt;
    PdfInfo info;
    const auto pages = QRegularExpression(R"(Pages:\s+(\d+))").match(*out);
    const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(*out);
    const auto title = QRegularExpression(R"(Title:\s+(.*))").match(*out);
    if (!pages.hasMatch() || !size.hasMatch())
        return std::nullopt;
    info.pages = pages.captured(1).toInt();
    info.widthPt = size.captured(1).toDouble();
    info.heightPt = size.captured(2).toDouble();
    info.title = title.hasMatch() ? title.captured(1).trimmed() : QString();
    return info;
}

// The text of one page (1-based) in physical layout, or of all pages (page 0).
inline std::string PdfPageText(const QString& path, int page = 0)
{
    QStringList args{"-layout"};
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    args << path << "-";
    return RunTool("pdftotext", args).value_or(QString()).toStdString();
}

// Points for millimetres.
inline double Pt(double mm)
{
    return mm / 25.4 * 72.0;
}

} // namespace ondrel::test
