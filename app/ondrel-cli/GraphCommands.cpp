// Graph commands: graph draws the graph page of a data window for a
// measurement file into a PNG image, through the same renderer the window uses.
#include "CliCommand.h"

#include "histories/MeasurementFile.h"
#include "view/DataViewModel.h"
#include "view/GraphPage.h"

#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdlib>
#include <optional>

namespace ondrel::cli {

namespace {

constexpr int kDefaultPageWidth = 697; // graph page of a new data window
constexpr int kDefaultPageHeight = 394;
constexpr int kMaxPageSide = 20000;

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

int RunGraph(const CliContext&, const ParsedArgs& args)
{
    int width = kDefaultPageWidth;
    int height = kDefaultPageHeight;
    for (const auto& [option, side] : {std::pair{"--width", &width}, std::pair{"--height", &height}}) {
        const auto text = args.Value(option);
        if (!text)
            continue;
        const auto v = ParseWholeNumber(*text, 1, kMaxPageSide);
        if (!v)
            return CommandUsageError("graph", std::string(option) + " must be a whole number from 1 to "
                                                  + std::to_string(kMaxPageSide));
        *side = static_cast<int>(*v);
    }
    const std::string& file = args.positional[0];
    const std::optional<std::string> out = args.Value("-o");
    if (!out || out->empty())
        return CommandUsageError("graph", "no output image given (-o OUT.png)");

    const MeasurementReadResult read = ReadMeasurementFile(file);
    if (!read.ok) {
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
