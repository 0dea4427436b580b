// Graph commands: graph draws the graph page of a data window for a
// measurement file into a PNG image, through the same renderer the window uses.
#include "CliCommand.h"

#include "histories/MeasurementFile.h"
#include "view/DataViewModel.h"
#include "view/GraphPage.h"

#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <charconv>
#include <cstdlib>
#include <optional>

namespace ondrel::cli {

namespace {

constexpr int kDefaultPageWidth = 697;    // graph page of a new data window
constexpr int kDefaultPageHeight = 394;
constexpr int kMaxPageSide = 20000;

int GraphUsageError(const std::string& problem)
{
    PrintError("ondrel-cli graph: " + problem);
    PrintError("usage: ondrel-cli graph FILE -o OUT.png [--width W] [--height H]");
    return kExitUsage;
}

std::optional<int> PageSide(const std::string& text)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > kMaxPageSide)
        return std::nullopt;
    return v;
}

// Text drawing needs a GUI application; the offscreen platform needs no display.
void EnsureGuiApplication()
{
    if (QGuiApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ondrel-cli";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

} // namespace

int RunGraph(const CliContext&, std::span<const std::string> args)
{
    std::optional<std::string> file;
    std::optional<std::string> out;
    int width = kDefaultPageWidth;
    int height = kDefaultPageHeight;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" || a == "--width" || a == "--height") {
            if (i + 1 >= args.size())
                return GraphUsageError(a + " needs a value");
            const std::string& value = args[++i];
            if (a == "-o") {
                out = value;
                continue;
            }
            const std::optional<int> side = PageSide(value);
            if (!side)
                return GraphUsageError(a + " must be a whole number from 1 to " + std::to_string(kMaxPageSide));
            (a == "--width" ? width : height) = *side;
        } else if (a.starts_with("-")) {
            return GraphUsageError("unknown option " + a);
        } else if (file) {
            return GraphUsageError("only one FILE");
        } else {
            file = a;
        }
    }
    if (!file)
        return GraphUsageError("no FILE given");
    if (!out || out->empty())
        return GraphUsageError("no output image given (-o OUT.png)");

    const MeasurementReadResult read = ReadMeasurementFile(*file);
    if (!read.ok()) {
        PrintError(read.message);
        return kExitUnreadableFile;
    }
    EnsureGuiApplication();
    const DataViewModel view(*read.record, SettingsViewOptions("graph"));
    const QImage page = RenderGraphPage(view, view.CurrentScale(), width, height);
    if (!page.save(QString::fromStdString(*out), "PNG")) {
        PrintError("ondrel-cli graph: cannot write " + *out);
        return kExitCannotWrite;
    }
    return kExitOk;
}

} // namespace ondrel::cli
