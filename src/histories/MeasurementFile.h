#pragma once
// Measurement files (.thm): one TOndrelAll as its raw byte image. Reading
// accepts the current layout "01.9" and the older layouts "01.0", "01.4" to
// "01.8", converts them into a current record and clamps the view period to
// the samples; writing always produces the current layout.
//
// Nothing here shows a message: every failure comes back as a kind plus the
// user message the caller shows (warning icon, caller's caption).

#include "shell/IoResult.h"
#include "shell/OndrelConst.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ondrel {

class Log;

inline constexpr const char* kCurrentLayout = "01.9";
inline constexpr const char* kEndDataMark = " END";

enum class MeasurementFileError {
    None,
    CannotOpen,     // missing, not a regular file, or not openable for reading
    ReadFailed,     // an I/O error while reading an open file
    NotDataFile,    // too short, bad end mark, sample count out of range
    UnknownVersion, // AppliVersion not among the known layouts
};

// The read's IoResult (message: the user's text, UTF-8) and what it read.
struct MeasurementReadResult : IoResult {
    std::unique_ptr<TOndrelAll> record;                      // set only on success; 33 KB, so on the heap
    std::string sourceLayout;                                // layout the file had, e.g. "01.7"
    MeasurementFileError error = MeasurementFileError::None; // None exactly when ok
};

// Reads a measurement file image. `name` is the file name shown in messages.
// `totalSize` is the size of the whole file when `bytes` holds only its
// beginning (a reader needs at most kOndrelAllLength bytes); by default the
// span is the whole file. The view period is clamped (ClampViewPeriod).
MeasurementReadResult ReadMeasurementBytes(std::span<const std::uint8_t> bytes, std::string_view name,
                                           Log* log = nullptr, std::optional<std::uint64_t> totalSize = std::nullopt);

// Opens and reads a file; `path` (UTF-8) is also the name shown in messages.
MeasurementReadResult ReadMeasurementFile(const std::string& path, Log* log = nullptr);

// Moves the view period inside the first and last sample minutes. A record
// without samples gets the empty period 0..0. Returns false (and changes
// nothing) when RealMissionCnt is outside 0..2049.
bool ClampViewPeriod(TOndrelAll& record, Log* log = nullptr);

// Writes `record` in the current layout (AppliVersion "01.9", OndrelLength
// 33176, EndDataMark " END" are set on the copy written). The bytes go to a
// temporary file in the target's folder, reach the disk, and only then
// replace the target: when anything fails the previous file is untouched.
IoResult WriteMeasurementFile(const std::string& path, const TOndrelAll& record, Log* log = nullptr);

// The byte image the writer stores for `record`.
void PrepareForWriting(TOndrelAll& record);

// User messages.
std::string ReadFailedMessage(std::string_view name);
std::string NotDataFileMessage(std::string_view name);
std::string UnknownVersionMessage();
std::string WriteFailedMessage(std::string_view name);

} // namespace ondrel
