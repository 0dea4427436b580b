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

int ViewUsageError(const std::string& problem)
{
    PrintError("ondrel-cli view: " + problem);
    PrintError("usage: ondrel-cli view FILE [--unit 0|1] [--date-order 0|1|2]");
    return kExitUsage;
}

// "0" … "max" only.
std::optional<int> SmallNumber(const std::string& text, int max)
{
    if (text.size() != 1 || text[0] < '0' || text[0] > '0' + max)
        return std::nullopt;
    return text[0] - '0';
}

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

int RunView(const CliContext&, std::span<const std::string> args)
{
    std::optional<std::string> file;
    std::optional<int> unit;
    std::optional<int> dateOrder;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--unit" || a == "--date-order") {
            if (i + 1 >= args.size())
                return ViewUsageError(a + " needs a value");
            const bool isUnit = a == "--unit";
            const std::optional<int> v = SmallNumber(args[++i], isUnit ? 1 : 2);
            if (!v)
                return ViewUsageError(a + (isUnit ? " must be 0 or 1" : " must be 0, 1 or 2"));
            (isUnit ? unit : dateOrder) = v;
        } else if (a.starts_with("--")) {
            return ViewUsageError("unknown option " + a);
        } else if (file) {
            return ViewUsageError("only one FILE");
        } else {
            file = a;
        }
    }
    if (!file)
        return ViewUsageError("no FILE given");

    const MeasurementReadResult read = ReadMeasurementFile(*file);
    if (!read.ok()) {
        PrintError(read.message);
        return kExitUnreadableFile;
    }

    // What is not given comes from the settings file, as the window does.
    DataViewOptions options;
    if (!unit || !dateOrder)
        options = SettingsViewOptions("view");
    if (unit)
        options.unit = *unit;
    if (dateOrder)
        options.dateOrder = *dateOrder;

    const DataViewModel view(*read.record, options);
    JsonWriter json;
    WriteView(json, view);
    PrintOut(json.Text() + "\n");
    return kExitOk;
}

} // namespace ondrel::cli
