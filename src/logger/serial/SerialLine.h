#pragma once
// A serial line as the DS2480B bus uses it: bytes out, bytes in with a
// deadline, the baud rate and a break. SerialPort is the real one (termios
// over a file descriptor); MemoryLine answers from memory (fuzzing, tests).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace ondrel {

enum class LineStatus {
    Ok,
    Timeout, // nothing (more) arrived before the deadline
    Gone,    // the device vanished: unplugged, hung up, the pty's other end closed
    Error,   // any other failure of the port
};

struct LineRead {
    LineStatus status = LineStatus::Ok;
    std::size_t bytes = 0; // bytes stored, also when status is not Ok
};

class SerialLine {
public:
    virtual ~SerialLine() = default;

    // Writes every byte, waiting at most timeout for room.
    virtual LineStatus write(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout) = 0;
    // Waits at most timeout for the first byte, then stores what is there
    // (up to out.size()); Ok with at least one byte.
    virtual LineRead readSome(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) = 0;
    virtual LineStatus setBaud(int baud) = 0;
    virtual int baud() const = 0;
    // A break on the line (at least one character time low).
    virtual LineStatus sendBreak() = 0;
    // Drops whatever arrived and was not read yet.
    virtual void discardInput() = 0;
    // Waits until the bytes written went out (at most timeout).
    virtual LineStatus waitSent(std::chrono::milliseconds timeout) = 0;
    // Lets time pass (the adapter settles); an in-memory line does not wait.
    virtual void pause(std::chrono::microseconds duration) = 0;
    // The cause of the last failure, for the log and the user.
    virtual std::string lastError() const = 0;

    // Reads exactly out.size() bytes, each wait at most timeout long.
    LineRead readExact(std::span<std::uint8_t> out, std::chrono::milliseconds timeout);
};

// A line whose far end is a function: every write is handed to it, and what
// it returns is what the line reads next. Nothing waits: a read with nothing
// to give is a timeout at once.
class MemoryLine : public SerialLine {
public:
    // Called with what was written and the line's baud rate; returns the
    // answer bytes (appended to the input).
    using Peer = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> written, int baud)>;
    explicit MemoryLine(Peer peer) : peer_(std::move(peer)) {}
    // Called at every break (the far end starts over).
    void setBreakHandler(std::function<void()> onBreak) { onBreak_ = std::move(onBreak); }

    LineStatus write(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout) override;
    LineRead readSome(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) override;
    LineStatus setBaud(int baud) override;
    int baud() const override { return baud_; }
    LineStatus sendBreak() override;
    void discardInput() override { input_.clear(); }
    LineStatus waitSent(std::chrono::milliseconds) override { return gone_ ? LineStatus::Gone : LineStatus::Ok; }
    void pause(std::chrono::microseconds duration) override { paused_ += duration; }
    std::string lastError() const override { return gone_ ? "the line is gone" : "no answer"; }

    // The far end vanishes: every later call is Gone.
    void vanish() { gone_ = true; }
    std::size_t breaks() const { return breaks_; }
    std::chrono::microseconds paused() const { return paused_; }
    const std::vector<std::uint8_t>& written() const { return written_; }

private:
    Peer peer_;
    std::function<void()> onBreak_;
    std::deque<std::uint8_t> input_;
    std::vector<std::uint8_t> written_;
    int baud_ = 9600;
    bool gone_ = false;
    std::size_t breaks_ = 0;
    std::chrono::microseconds paused_{0};
};

} // namespace ondrel
