// Data-view commands: view prints what a data window shows of a measurement
// file, computed by the same view model the window reads.
#include "CliCommand.h"

#include "histories/MeasurementFile.h"
#include "shell/Json.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "view/DataViewModel.h"

#include <optional>

namespace ondrel::cli {

namespace {

void WriteView(JsonWriter& json, const DataViewModel& view)
{
    json.BeginObject();
    json.Key("FViewCount").Integer(view.ViewCount());
    json.Key("FStartViewIndex").Integer(view.StartViewIndex());
    json.Key("Fave").Number(view.OndrelAve());
    json.Key("Fmax").Number(view.MaxTemp());
    json.Key("Fmin").Number(view.MinTemp());
    json.Key("FHyoujunHensa").Number(view.HyoujunHensa());
    json.Key("Fhc").Integer(view.Hc());
    json.Key("Flc").Integer(view.Lc());
    json.Key("rows").BeginArray();
    for (const DetailRow& row : view.Rows()) {
        json.BeginArray(true);
        for (const std::string& cell : row.cells)
            json.String(cell);
        json.String(RowMarkerText(row.marker));
        json.EndArray();
    }
    json.EndArray();
    json.Key("FAryGaiyou").BeginArray();
    for (const std::string& line : view.AryGaiyou())
        json.String(line);
    json.EndArray();
    const TRirekiScale& scale = view.FullScale();
    json.Key("scale").BeginObject(true);
    json.Key("min").Number(scale.min);
    json.Key("max").Number(scale.max);
    json.Key("Kaisi").Number(scale.Kaisi);
    json.Key("Owari").Number(scale.Owari);
    json.EndObject();
    json.EndObject();
}

} // namespace

DataViewOptions SettingsViewOptions(const std::string& command)
{
    DataViewOptions options;
    std::string problem;
    if (const std::optional<OndrelPaths> paths = OndrelPaths::Create(&problem)) {
        Settings settings(paths->SettingsFile());
        settings.IniAccess(false);
        options.unit = settings.Value(kTempUnit);
        options.dateOrder = settings.Value(kDateOrder);
    } else {
        PrintError("ondrel-cli " + command + ": settings not readable, using °C and year/month/day: " + problem);
    }
    return options;
}

std::optional<DataViewOptions> ViewOptionsFromArgs(const char* command, const ParsedArgs& args, int& exitCode)
{
    std::optional<int> unit;
    std::optional<int> dateOrder;
    if (const auto v = args.Value("--unit")) {
        unit = ParseWholeNumber(*v, 0, 1);
        if (!unit) {
            exitCode = CommandUsageError(command, "--unit must be 0 or 1");
            return std::nullopt;
        }
    }
    if (const auto v = args.Value("--date-order")) {
        dateOrder = ParseWholeNumber(*v, 0, 2);
        if (!dateOrder) {
            exitCode = CommandUsageError(command, "--date-order must be 0, 1 or 2");
            return std::nullopt;
        }
    }
    // What is not given comes from the settings file, as the window does.
    DataViewOptions options;
    if (!unit || !dateOrder)
        options = SettingsViewOptions(command);
    if (unit)
        options.unit = *unit;
    if (dateOrder)
        options.dateOrder = *dateOrder;
    return options;
}

int RunView(const CliContext&, const ParsedArgs& args)
{
    int exitCode = kExitOk;
    const std::optional<DataViewOptions> options = ViewOptionsFromArgs("view", args, exitCode);
    if (!options)
        return exitCode;
    const std::string& file = args.positional[0];

    const MeasurementReadResult read = ReadMeasurementFile(file);
    if (!read.ok) {
        PrintError(read.message);
        return kExitUnreadableFile;
    }

    const DataViewModel view(*read.record, *options);
    JsonWriter json;
    WriteView(json, view);
    PrintOut(json.Text() + "\n");
    return kExitOk;
}

} // namespace ondrel::cli
