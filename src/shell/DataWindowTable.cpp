#include "shell/DataWindowTable.h"

#include "shell/Cp932.h"
#include "shell/OndrelCommon.h"

namespace ondrel {

bool SameDataFile(const std::string& windowFile, const std::string& fileName)
{
    if (windowFile.empty() || fileName.empty())
        return false;
    return ExpandLongPath(windowFile) == ExpandLongPath(fileName);
}

bool SameDownload(const std::string& windowFile, const TOndrelAll& windowData, const LoggerMissionIdentity& logger)
{
    return windowFile.empty() && RawString(windowData.MeasID) == logger.measId
           && RawString(windowData.ROMStr) == logger.romStr && windowData.StartTime == logger.startTime;
}

} // namespace ondrel
