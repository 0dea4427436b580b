// A download as the logger's memory gives it: the first bytes choose the
// model and the circumstances, the next 2112 are the download buffer (the
// register page, memo 2's end and the log), short inputs padded with zeros.
#include "FuzzTarget.h"

#include "histories/MeasurementFile.h"
#include "logger/DataReadDecoder.h"
#include "logger/LoggerModels.h"

#include <memory>
#include <vector>

ONDREL_FUZZ_TARGET(DownloadDecoder)
{
    using namespace ondrel;
    if (size < 4)
        return 0;
    const auto models = LoggerModels();
    DataReadMirror mirror;
    mirror.KataBan = std::string(models[data[0] % models.size()].KataBan);
    mirror.ROMStr = "2C00000012345621";
    mirror.SokuteiJouken.Interval = data[1];
    mirror.SokuteiJouken.RollOver = data[2] & 1;
    mirror.MissionTime = 45000.0 + data[3];
    DataReadContext context;
    context.pcNow = 45500.5;
    context.isRunning = data[2] & 2;
    context.productVersion = "fuzz";

    std::vector<std::uint8_t> buffer(kDownloadBufferSize, 0);
    std::copy(data + 4, data + std::min(size, 4 + buffer.size()), buffer.begin());
    (void)MissionCountOfBuffer(buffer);
    auto record = std::make_unique<TOndrelAll>();
    if (DecodeDataRead(mirror, buffer, context, *record) != 1)
        return 0;
    FUZZ_CHECK(record->RealMissionCnt >= 0 && record->RealMissionCnt <= kSampleSlots);
    // A decoded download saves as a file the reader takes.
    PrepareForWriting(*record);
    const MeasurementReadResult back =
        ReadMeasurementBytes({reinterpret_cast<const std::uint8_t*>(record.get()), sizeof *record}, "dl.thm");
    FUZZ_CHECK(back.ok);
    return 0;
}
