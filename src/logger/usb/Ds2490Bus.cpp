#include "logger/usb/Ds2490Bus.h"

#include <array>

namespace ondrel {

using namespace ds2490;

bool Ds2490Bus::attach(std::unique_ptr<UsbTransport> transport)
{
    transport_ = std::move(transport);
    gone_ = false;
    speed_ = BusSpeed::Standard;
    return transport_ && configure();
}

std::unique_ptr<UsbTransport> Ds2490Bus::detach()
{
    gone_ = false;
    return std::move(transport_);
}

bool Ds2490Bus::note(UsbStatus status)
{
    if (status == UsbStatus::NoDevice)
        gone_ = true;
    return status == UsbStatus::Ok;
}

bool Ds2490Bus::send(const Command& c)
{
    if (!usable())
        return false;
    const UsbStatus status = transport_->control(c.request, c.value, c.index, options_.transferTimeout);
    // A control pipe that does not answer within the timeout will not
    // answer the next request either: give the adapter up for this
    // session rather than wait on it again and again.
    if (status == UsbStatus::Timeout)
        gone_ = true;
    return note(status);
}

bool Ds2490Bus::configure()
{
    // The power-on state, then what every command of ours relies on: the
    // speed change of the reset command enabled, our speed, no pull-up.
    if (!send(ControlCommand(kCtlResetDevice)) || !send(ModeCommand(kModSpeedChangeEnable, 1))
        || !send(SetSpeed(SpeedOf(speed_, options_.flexibleSpeed))) || !send(ModeCommand(kModPulseEnable, 0)))
        return false;
    // Drops the "device detected" results of the plug-in.
    return waitIdle(0).has_value();
}

std::optional<std::uint8_t> Ds2490Bus::waitIdle(std::size_t dataIn, int extraPolls)
{
    std::uint8_t errors = 0;
    const int polls = options_.maxStatusPolls + extraPolls;
    int silent = 0;
    for (int i = 0; i < polls && usable(); ++i) {
        std::array<std::uint8_t, kStatusSize + kMaxResults> packet{};
        const UsbTransfer t = transport_->interruptIn(packet, options_.statusTimeout);
        if (t.status == UsbStatus::Timeout) {
            // The adapter sends a status packet every millisecond: several
            // timeouts in a row mean it stopped talking.
            if (++silent >= kSilentPolls) {
                gone_ = true;
                return std::nullopt;
            }
            continue;
        }
        silent = 0;
        if (!note(t.status))
            return std::nullopt;
        const std::optional<Status> s = DecodeStatus(std::span(packet.data(), static_cast<std::size_t>(t.length)));
        if (!s)
            continue; // a short packet says nothing
        errors |= s->errorBits();
        if (s->deviceStatus & kStatusEp0f)
            break; // lost a request: only a device reset brings it back
        // After an error with F set the adapter flushed its FIFOs: no data
        // will come, the command is over.
        if (s->idle() && (s->dataInBytes >= dataIn || errors != 0)) {
            lastErrors_ = errors;
            lastDataIn_ = s->dataInBytes;
            return errors;
        }
    }
    if (usable())
        recover();
    return std::nullopt;
}

void Ds2490Bus::recover()
{
    ++recoveries_;
    // Halt what runs and empty every FIFO; a device reset if that is not
    // enough, a USB port reset as the last resort. The settings go back to
    // ours after either reset.
    const auto idleNow = [this] {
        for (int i = 0; i < 4 && usable(); ++i) {
            std::array<std::uint8_t, kStatusSize + kMaxResults> packet{};
            const UsbTransfer t = transport_->interruptIn(packet, options_.statusTimeout);
            if (t.status == UsbStatus::Timeout)
                continue;
            if (!note(t.status))
                return false;
            const auto s = DecodeStatus(std::span(packet.data(), static_cast<std::size_t>(t.length)));
            if (s && s->idle() && !s->halted() && !(s->deviceStatus & kStatusEp0f) && s->dataInBytes == 0)
                return true;
        }
        return false;
    };
    if (send(ControlCommand(kCtlHaltExeIdle)) && send(ControlCommand(kCtlFlushCommCmds))
        && send(ControlCommand(kCtlFlushXmtBuffer)) && send(ControlCommand(kCtlFlushRcvBuffer))
        && send(ControlCommand(kCtlResumeExe)) && idleNow())
        return;
    if (!usable())
        return;
    if (send(ControlCommand(kCtlResetDevice)) && send(ModeCommand(kModSpeedChangeEnable, 1))
        && send(SetSpeed(SpeedOf(speed_, options_.flexibleSpeed))) && idleNow())
        return;
    if (usable() && note(transport_->resetDevice()))
        (void)(send(ModeCommand(kModSpeedChangeEnable, 1)) && send(SetSpeed(SpeedOf(speed_, options_.flexibleSpeed)))
               && idleNow());
}

bool Ds2490Bus::readIn(std::span<std::uint8_t> data)
{
    std::size_t got = 0;
    for (int tries = 0; got < data.size() && tries < 4 && usable(); ++tries) {
        const UsbTransfer t = transport_->bulkIn(data.subspan(got), options_.transferTimeout);
        if (t.length > 0)
            got += std::min(static_cast<std::size_t>(t.length), data.size() - got);
        if (t.status != UsbStatus::Ok && t.status != UsbStatus::Timeout && !note(t.status))
            return false;
    }
    return got == data.size();
}

BusReset Ds2490Bus::reset()
{
    if (!send(Reset(SpeedOf(speed_, options_.flexibleSpeed))))
        return BusReset::AdapterError;
    const std::optional<std::uint8_t> errors = waitIdle(0);
    if (!errors)
        return BusReset::AdapterError;
    return ResetOutcome(*errors);
}

int Ds2490Bus::singleIo(const Command& command)
{
    if (!send(command))
        return -1;
    const std::optional<std::uint8_t> errors = waitIdle(1);
    if (!errors || (*errors & kResultSh))
        return -1;
    std::uint8_t in = 0;
    return readIn(std::span(&in, 1)) ? in : -1;
}

int Ds2490Bus::touchBit(bool bit)
{
    const int got = singleIo(BitIo(bit));
    return got < 0 ? got : (got & 1);
}

int Ds2490Bus::touchByte(std::uint8_t byte)
{
    return singleIo(ByteIo(byte));
}

int Ds2490Bus::block(std::span<std::uint8_t> data)
{
    std::size_t moved = 0;
    while (moved < data.size()) {
        const std::span<std::uint8_t> chunk = data.subspan(moved, std::min(kBlockChunk, data.size() - moved));
        if (!usable())
            return -1;
        const UsbTransfer out = transport_->bulkOut(chunk, options_.transferTimeout);
        if (!note(out.status) || out.length != static_cast<int>(chunk.size())) {
            // Whatever reached the FIFO must not go out with a later command.
            if (usable())
                recover();
            return -1;
        }
        if (!send(BlockIo(static_cast<std::uint16_t>(chunk.size()))))
            return -1;
        const std::optional<std::uint8_t> errors = waitIdle(chunk.size());
        if (!errors || (*errors & kResultSh))
            return -1;
        std::array<std::uint8_t, kBlockChunk> in{};
        std::size_t got = 0;
        const std::span<std::uint8_t> want(in.data(), chunk.size());
        while (got < want.size() && usable()) {
            const UsbTransfer t = transport_->bulkIn(want.subspan(got), options_.transferTimeout);
            if (t.length <= 0 || !note(t.status))
                break;
            got += std::min(static_cast<std::size_t>(t.length), want.size() - got);
        }
        if (gone_)
            return -1;
        std::copy(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(got), chunk.begin());
        moved += got;
        if (got < chunk.size()) {
            recover(); // the rest must not be read as the next answer
            break;
        }
    }
    return static_cast<int>(moved);
}

bool Ds2490Bus::strongPullUp(std::chrono::microseconds duration)
{
    if (duration.count() <= 0)
        return usable();
    const std::uint8_t code =
        PullUpDurationCode(static_cast<std::uint32_t>(std::min<std::int64_t>(duration.count(), 4'064'000)));
    if (!send(ModeCommand(kModStrongPullUpDuration, code)) || !send(ModeCommand(kModPulseEnable, kPulseSpue))
        || !send(Pulse()))
        return false;
    // The pulse runs its course before the adapter is idle again; allow two
    // status packets per millisecond of it.
    const std::optional<std::uint8_t> errors = waitIdle(0, code * 16 * 2);
    const bool off = send(ModeCommand(kModPulseEnable, 0));
    return errors && *errors == 0 && off;
}

std::optional<SearchAnswer> Ds2490Bus::searchAccess(const std::array<std::uint8_t, 8>& start, std::uint8_t devices,
                                                    std::uint8_t searchCommand)
{
    const std::size_t most = (static_cast<std::size_t>(devices) + 1) * 8;
    if (!usable() || devices == 0 || most > kFifoSize)
        return std::nullopt;
    const UsbTransfer out = transport_->bulkOut(start, options_.transferTimeout);
    if (!note(out.status) || out.length != 8) {
        if (usable())
            recover();
        return std::nullopt;
    }
    if (!send(SearchAccess(devices, searchCommand)))
        return std::nullopt;
    // Idle means done; what EP3 holds then is the whole answer.
    if (!waitIdle(0))
        return std::nullopt;
    std::vector<std::uint8_t> in(std::min<std::size_t>(lastDataIn_, most));
    if (!in.empty() && !readIn(in))
        return std::nullopt;
    return DecodeSearchAnswer(in, devices);
}

bool Ds2490Bus::setSpeed(BusSpeed speed)
{
    if (!send(SetSpeed(SpeedOf(speed, options_.flexibleSpeed))))
        return false;
    speed_ = speed;
    return true;
}

} // namespace ondrel
