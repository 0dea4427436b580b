#include "histories/MeasurementFile.h"

#include "shell/AtomicFile.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Log.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrel {
namespace {

constexpr int kNone = -1;
constexpr std::size_t kHeadLength = sizeof(TOndrelHead);
constexpr std::size_t kTdBytes = sizeof(TSample) * kSampleSlots;

// Where each layout keeps its fields. The texts and StartTime (offsets 0..223)
// sit at the same places in every layout; the rest moved as fields were added.
struct Layout {
    const char* version;
    int tempHigh, tempLow, missionCnt, realMissionCnt, interval;
    int flags;        // TempHighSet, TempLowSet, RollOver in three bytes
    int ruisekiCnt;   // kNone: -1 in the current record
    int programBlock; // ProgramOffset, ProgramDate, RetrieveOffset, RetrieveDate
    int firstBlock;   // FirstOffset, FirstDate
    int lastMaxMin;   // LastMaxTemp, LastMinTemp
    int td;
    int endDataMark;
    int length;
    bool samplesRequired; // an empty data set is not a valid file of this layout
};

// Order matters only for the log; versions are unique.
constexpr Layout kLayouts[] = {
    {"01.0", 224, 232, 240, 244, 248, 252, kNone, kNone, kNone, kNone, 256, 33040, 33048, true},
    {"01.4", 240, 248, 256, 260, 264, 268, kNone, kNone, kNone, kNone, 272, 33056, 33064, true},
    {"01.5", 240, 248, 256, 260, 264, 268, 272, kNone, kNone, kNone, 280, 33064, 33072, true},
    {"01.6", 240, 248, 256, 260, 264, 268, 272, 280, kNone, kNone, 312, 33096, 33104, true},
    {"01.7", 240, 248, 256, 260, 264, 268, 272, 280, 312, kNone, 328, 33112, 33120, false},
    {"01.8", 240, 248, 256, 260, 264, 268, 272, 280, 312, 328, 344, 33128, 33136, false},
    {"01.9", 240, 248, 256, 260, 264, 268, 272, 280, 312, 328, 384, 33168, 33176, false},
};

static_assert(kLayouts[6].td == offsetof(TOndrelAll, td));
static_assert(kLayouts[6].endDataMark == offsetof(TOndrelAll, EndDataMark));
static_assert(kLayouts[6].length == kOndrelAllLength);

// A field that would lie outside the file image, or a value the record cannot hold.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bounds-checked little-endian field access to a file image.
class Image {
public:
    explicit Image(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    template <typename T>
    T get(std::size_t offset) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        check(offset, sizeof(T));
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;
    }

    void copyTo(void* dst, std::size_t offset, std::size_t size) const
    {
        check(offset, size);
        std::memcpy(dst, bytes_.data() + offset, size);
    }

private:
    void check(std::size_t offset, std::size_t size) const
    {
        if (offset > bytes_.size() || size > bytes_.size() - offset)
            throw FormatError("read of " + std::to_string(size) + " bytes at offset " + std::to_string(offset)
                              + " past the end of " + std::to_string(bytes_.size()) + " bytes");
    }

    std::span<const std::uint8_t> bytes_;
};

// A text copied from an older record keeps at most N bytes.
template <std::size_t N>
void CopyText(StringN<N>& dst, const Image& image, std::size_t offset)
{
    const auto src = image.get<StringN<N>>(offset);
    std::memset(&dst, 0, sizeof dst);
    const std::string_view text = RawString(src);
    dst.len = static_cast<std::uint8_t>(text.size());
    std::memcpy(dst.chars, text.data(), text.size());
}

template <std::size_t N>
void SetText(StringN<N>& dst, std::string_view ascii)
{
    std::memset(&dst, 0, sizeof dst);
    dst.len = static_cast<std::uint8_t>(std::min(ascii.size(), N));
    std::memcpy(dst.chars, ascii.data(), dst.len);
}

std::string TimeText(TDateTime t)
{
    std::string text = FormatDateTime("yyyy/mm/dd hh:nn:ss", t);
    if (text.empty()) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, t);
        text.assign(buf, r.ptr);
    }
    return text;
}

void LogLine(Log* log, const std::string& text)
{
    LogOf(log).LogWrite(text);
}

// name=time line; the text is only built when the log takes it.
void LogTime(Log* log, const char* name, TDateTime t)
{
    if (Log& l = LogOf(log); l.Enabled())
        l.LogWrite(name + TimeText(t));
}

void CheckSampleCount(std::int32_t count, const Layout& layout)
{
    const std::int32_t lowest = layout.samplesRequired ? 1 : 0;
    if (count < lowest || count > kSampleSlots)
        throw FormatError("RealMissionCnt " + std::to_string(count) + " outside " + std::to_string(lowest) + ".."
                          + std::to_string(kSampleSlots));
}

// Builds a current record from an older layout, field by field.
void ConvertOlder(const Image& image, const Layout& layout, TOndrelAll& r)
{
    const auto count = image.get<std::int32_t>(layout.realMissionCnt);
    CheckSampleCount(count, layout);

    SetText(r.headder.AppliVersion, kCurrentLayout);
    r.headder.OndrelLength = kOndrelAllLength;
    CopyText(r.MeasID, image, offsetof(TOndrelAll, MeasID));
    CopyText(r.Memo1, image, offsetof(TOndrelAll, Memo1));
    CopyText(r.Memo2, image, offsetof(TOndrelAll, Memo2));
    CopyText(r.ROMStr, image, offsetof(TOndrelAll, ROMStr));
    CopyText(r.KataBan, image, offsetof(TOndrelAll, KataBan));
    r.StartTime = image.get<TDateTime>(offsetof(TOndrelAll, StartTime));

    image.copyTo(r.td, layout.td, kTdBytes);

    // An empty data set has no first sample: slot 0 is not a time to show.
    if (count >= 1) {
        r.ViewStartTime = TruncToMinute(r.td[0].Time);
        r.ViewEndTime = TruncToMinute(r.td[count - 1].Time);
    } else {
        r.ViewStartTime = 0;
        r.ViewEndTime = 0;
    }

    r.TempHigh = image.get<double>(layout.tempHigh);
    r.TempLow = image.get<double>(layout.tempLow);
    r.MissionCnt = image.get<std::int32_t>(layout.missionCnt);
    r.RealMissionCnt = count;
    r.Interval = image.get<std::int32_t>(layout.interval);
    r.TempHighSet = image.get<Boolean>(layout.flags);
    r.TempLowSet = image.get<Boolean>(layout.flags + 1);
    r.RollOver = image.get<Boolean>(layout.flags + 2);
    r.RuisekiCnt = layout.ruisekiCnt != kNone ? image.get<std::int32_t>(layout.ruisekiCnt) : -1;
    if (layout.programBlock != kNone) {
        r.ProgramOffset = image.get<double>(layout.programBlock);
        r.ProgramDate = image.get<TDateTime>(layout.programBlock + 8);
        r.RetrieveOffset = image.get<double>(layout.programBlock + 16);
        r.RetrieveDate = image.get<TDateTime>(layout.programBlock + 24);
    }
    if (layout.firstBlock != kNone) {
        r.FirstOffset = image.get<double>(layout.firstBlock);
        r.FirstDate = image.get<TDateTime>(layout.firstBlock + 8);
    }
    if (layout.lastMaxMin != kNone) {
        r.LastMaxTemp = image.get<double>(layout.lastMaxMin);
        r.LastMinTemp = image.get<double>(layout.lastMaxMin + 8);
    }
    // DataReadAppVer stays empty and TimeAdjusted false (zeroed record).
    r.EndDataMark = image.get<String04>(layout.endDataMark);
}

MeasurementReadResult Failure(MeasurementFileError error, std::string message, std::string sourceLayout = {})
{
    MeasurementReadResult result;
    result.ok = false;
    result.error = error;
    result.message = std::move(message);
    result.sourceLayout = std::move(sourceLayout);
    return result;
}

} // namespace

std::string ReadFailedMessage(std::string_view name)
{
    return "ファイル(" + std::string(name) + ")の読み込みに失敗しました。";
}

std::string NotDataFileMessage(std::string_view name)
{
    return "ファイル(" + std::string(name) + ")はサーモクロンのデータファイルではありません。";
}

std::string UnknownVersionMessage()
{
    return "このファイルは開けません。\r\nOndrelを最新バージョンに更新してから\r\n開いてみてください。";
}

std::string WriteFailedMessage(std::string_view name)
{
    return "ファイル(" + std::string(name) + ")の書き込みに失敗しました。";
}

MeasurementReadResult ReadMeasurementBytes(std::span<const std::uint8_t> bytes, std::string_view name, Log* log,
                                           std::optional<std::uint64_t> totalSize)
{
    const Image image(bytes);
    const std::uint64_t fileSize = std::max<std::uint64_t>(totalSize.value_or(bytes.size()), bytes.size());

    // A file too short for the header, or for the length it announces, is no
    // measurement file.
    if (bytes.size() < kHeadLength)
        return Failure(MeasurementFileError::NotDataFile, NotDataFileMessage(name));
    const auto head = image.get<TOndrelHead>(0);
    if (head.OndrelLength > 0 && fileSize < static_cast<std::uint64_t>(head.OndrelLength))
        return Failure(MeasurementFileError::NotDataFile, NotDataFileMessage(name));

    const auto layout = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                                     [&](const Layout& l) { return StringEquals(head.AppliVersion, l.version); });
    if (layout == std::end(kLayouts))
        return Failure(MeasurementFileError::UnknownVersion, UnknownVersionMessage());
    LogLine(log, std::string("AppliVersion=") + layout->version);

    if (bytes.size() < static_cast<std::size_t>(layout->length)
        || !StringEquals(image.get<String04>(layout->endDataMark), kEndDataMark))
        return Failure(MeasurementFileError::NotDataFile, NotDataFileMessage(name), layout->version);

    auto record = std::make_unique<TOndrelAll>(); // value-initialised: padding zero
    try {
        if (layout->length == kOndrelAllLength) {
            CheckSampleCount(image.get<std::int32_t>(layout->realMissionCnt), *layout);
            image.copyTo(record.get(), 0, sizeof(TOndrelAll));
        } else {
            ConvertOlder(image, *layout, *record);
        }
    } catch (const FormatError& e) {
        LogOf(log).LogWriteAlways(std::string("ファイル読み込み失敗: ") + e.what());
        return Failure(MeasurementFileError::NotDataFile, NotDataFileMessage(name), layout->version);
    }

    ClampViewPeriod(*record, log);

    MeasurementReadResult result;
    result.record = std::move(record);
    result.sourceLayout = layout->version;
    return result;
}

MeasurementReadResult ReadMeasurementFile(const std::string& path, Log* log)
{
    // O_NONBLOCK: a FIFO must not hang the open; it is refused below anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Failure(MeasurementFileError::CannotOpen, ReadFailedMessage(path));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failure(MeasurementFileError::CannotOpen, ReadFailedMessage(path));
    }

    // No layout is longer than the current record; bytes past it are ignored.
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kOndrelAllLength)));
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return Failure(MeasurementFileError::ReadFailed, ReadFailedMessage(path));
        }
        if (n == 0)
            break; // shrank while reading
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    buffer.resize(filled);
    return ReadMeasurementBytes(buffer, path, log, static_cast<std::uint64_t>(st.st_size));
}

bool ClampViewPeriod(TOndrelAll& r, Log* log)
{
    const std::int32_t count = r.RealMissionCnt;
    if (count < 0 || count > kSampleSlots)
        return false;

    if (count == 0) {
        // No samples, no period: 0..0 rather than a time taken from an unused slot.
        if (r.ViewStartTime != 0) {
            r.ViewStartTime = 0;
            LogTime(log, "dt.ViewStartTime=", r.ViewStartTime);
        }
        if (r.ViewEndTime != 0) {
            r.ViewEndTime = 0;
            LogTime(log, "dt.ViewEndTime=", r.ViewEndTime);
        }
        return true;
    }

    const TDateTime first = TruncToMinute(r.td[0].Time);
    if (first > r.ViewStartTime) {
        LogTime(log, "dtWork=", first);
        r.ViewStartTime = first;
        LogTime(log, "dt.ViewStartTime=", r.ViewStartTime);
    }
    const TDateTime last = TruncToMinute(r.td[count - 1].Time);
    if (r.ViewEndTime > last) {
        LogTime(log, "dtWork=", last);
        r.ViewEndTime = last;
        LogTime(log, "dt.ViewEndTime=", r.ViewEndTime);
    }
    return true;
}

void PrepareForWriting(TOndrelAll& r)
{
    SetText(r.headder.AppliVersion, kCurrentLayout);
    r.headder.OndrelLength = kOndrelAllLength;
    SetText(r.EndDataMark, kEndDataMark);
}

IoResult WriteMeasurementFile(const std::string& path, const TOndrelAll& record, Log* log)
{
    IoResult result;
    const auto fail = [&](std::string reason) {
        result.ok = false;
        result.message = WriteFailedMessage(path);
        result.reason = std::move(reason);
        LogOf(log).LogWriteAlways("ﾌｧｲﾙ保存失敗:" + result.reason);
        return result;
    };

    auto image = std::make_unique<TOndrelAll>(record);
    PrepareForWriting(*image);

    const IoResult written = WriteFileAtomically(
        path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(image.get()), sizeof(TOndrelAll)));
    if (!written.ok)
        return fail(written.reason);
    result.ok = true;
    return result;
}

} // namespace ondrel
