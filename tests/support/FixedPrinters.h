#pragma once
// A print server with a fixed list of queues: what the printer object sees
// of CUPS, and the jobs handed to it.
#include "export/MyPrinters.h"

#include <QFileInfo>
#include <QString>

#include <string>
#include <vector>

namespace ondrel::test {

class FixedPrinters final : public PrinterSource {
public:
    std::vector<TPrinterEntry> list;
    std::string defaultName;
    int submitted = 0; // jobs with a non-empty PDF
    int lastCopies = 0;
    int lastPaper = 0;
    std::string lastQueue;
    std::string problem; // why an empty list is empty (server unreachable)

    std::vector<TPrinterEntry> Printers() override { return list; }
    std::string DefaultPrinter() override { return defaultName; }
    std::string LastProblem() override { return problem; }
    std::optional<TPrinterEntry> Refresh(const std::string& name) override
    {
        for (const auto& e : list)
            if (e.name == name)
                return e;
        return std::nullopt;
    }
    int Submit(const std::string& name, const std::string& pdf, const std::string&, int copies, bool, int paper, int,
               std::string*) override
    {
        lastQueue = name;
        lastCopies = copies;
        lastPaper = paper;
        if (QFileInfo(QString::fromStdString(pdf)).size() > 0)
            ++submitted;
        return 7;
    }
};

inline TPrinterEntry Queue(const std::string& name, int defaultPaper = kPaperA4,
                           std::vector<int> papers = {kPaperA4, kPaperA3})
{
    TPrinterEntry e;
    e.name = name;
    e.papers = std::move(papers);
    e.defaultPaper = defaultPaper;
    return e;
}

} // namespace ondrel::test
