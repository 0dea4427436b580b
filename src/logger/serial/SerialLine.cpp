#include "logger/serial/SerialLine.h"

namespace ondrel {

LineRead SerialLine::readExact(std::span<std::uint8_t> out, std::chrono::milliseconds timeout)
{
    LineRead total;
    while (total.bytes < out.size()) {
        const LineRead r = readSome(out.subspan(total.bytes), timeout);
        total.bytes += r.bytes;
        if (r.status != LineStatus::Ok) {
            total.status = r.status;
            return total;
        }
    }
    return total;
}

LineStatus MemoryLine::write(std::span<const std::uint8_t> data, std::chrono::milliseconds)
{
    if (gone_)
        return LineStatus::Gone;
    written_.insert(written_.end(), data.begin(), data.end());
    if (peer_) {
        const std::vector<std::uint8_t> answer = peer_(data, baud_);
        input_.insert(input_.end(), answer.begin(), answer.end());
    }
    return LineStatus::Ok;
}

LineRead MemoryLine::readSome(std::span<std::uint8_t> out, std::chrono::milliseconds)
{
    if (gone_)
        return {LineStatus::Gone, 0};
    if (input_.empty())
        return {out.empty() ? LineStatus::Ok : LineStatus::Timeout, 0};
    std::size_t n = 0;
    while (n < out.size() && !input_.empty()) {
        out[n++] = input_.front();
        input_.pop_front();
    }
    return {LineStatus::Ok, n};
}

LineStatus MemoryLine::setBaud(int baud)
{
    if (gone_)
        return LineStatus::Gone;
    baud_ = baud;
    return LineStatus::Ok;
}

LineStatus MemoryLine::sendBreak()
{
    if (gone_)
        return LineStatus::Gone;
    ++breaks_;
    if (onBreak_)
        onBreak_();
    return LineStatus::Ok;
}

} // namespace ondrel
