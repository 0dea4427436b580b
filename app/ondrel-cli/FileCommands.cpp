// Measurement-file commands: info and convert.
#include "CliCommand.h"
#include "RecordJson.h"

#include "histories/MeasurementFile.h"

namespace ondrel::cli {

int RunInfo(const CliContext&, const ParsedArgs& args)
{
    const MeasurementReadResult read = ReadMeasurementFile(args.positional[0]);
    if (!read.ok) {
        PrintError(read.message);
        return kExitUnreadableFile;
    }
    JsonWriter json;
    json.BeginObject();
    WriteOndrelAllMembers(json, *read.record);
    json.Key("SourceLayout").String(read.sourceLayout);
    json.EndObject();
    PrintOut(json.Text());
    return kExitOk;
}

int RunConvert(const CliContext&, const ParsedArgs& args)
{
    const MeasurementReadResult read = ReadMeasurementFile(args.positional[0]);
    if (!read.ok) {
        PrintError(read.message);
        return kExitUnreadableFile;
    }
    const IoResult written = WriteMeasurementFile(args.positional[1], *read.record);
    if (!written.ok) {
        PrintError(written.message + " (" + written.reason + ")");
        return kExitCannotWrite;
    }
    return kExitOk;
}

} // namespace ondrel::cli
