#pragma once
// A scripted DS2480B for the serial backend's tests: just enough of the
// adapter (command and data mode, calibration byte, reset, single bits,
// bytes, search accelerator, configuration, pulse) in front of a simulated
// 1-Wire bus, with faults to inject. It answers through a MemoryLine, or on a
// real pseudo-terminal from a thread of its own (PtyPeer).
//
// It follows our own reading of the datasheet, so it checks the bus against
// that reading; the independent emulator (logger/sim) checks the reading.

#include "logger/OneWireBus.h"
#include "logger/serial/SerialLine.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace ondrel::test {

class Ds2480TestPeer {
public:
    explicit Ds2480TestPeer(OneWireBus& bus) : bus_(bus) {}

    // Faults (counted in answer bytes from now on).
    std::optional<std::uint64_t> dropAnswerAt;   // that answer byte is never sent
    std::optional<std::uint8_t> nextResetAnswer; // the next reset answers this instead
    bool silent = false;                         // answers nothing at all
    bool refuseBaudChange = false;               // stays at 9600 whatever it is told
    int extraAnswersAfterReset = 0;              // bytes nobody asked for after the next reset
    std::optional<std::uint8_t> nextBitAnswer;   // the next single bit answers this instead

    std::uint64_t answered() const { return answered_; }
    std::uint64_t resets() const { return resets_; }
    std::uint64_t searchPasses() const { return searchPasses_; }
    std::uint64_t pulses() const { return pulses_; }
    int baudCode() const { return baudCode_; }
    bool calibrated() const { return calibrated_; }
    bool overdrive() const { return speedBits_ == 0x08; }

    void onBreak()
    {
        calibrated_ = false;
        dataMode_ = false;
        escape_ = false;
        searchOn_ = false;
        baudCode_ = 0;
        speedBits_ = 0;
        std::fill(std::begin(params_), std::end(params_), 0); // the defaults again
    }

    // Everything written to the adapter; the answer bytes.
    std::vector<std::uint8_t> feed(std::span<const std::uint8_t> written, int lineBaud = 9600)
    {
        std::vector<std::uint8_t> out;
        for (std::uint8_t b : written)
            byte(b, out);
        if (silent)
            return {};
        // A host at another rate than the adapter reads nothing sensible.
        if (lineBaud != BaudOfCode(baudCode_) && !out.empty())
            return {0xFF};
        std::vector<std::uint8_t> sent;
        for (std::uint8_t b : out) {
            const std::uint64_t n = answered_++;
            if (dropAnswerAt && *dropAnswerAt == n) {
                dropAnswerAt.reset();
                continue;
            }
            sent.push_back(b);
        }
        return sent;
    }

    static int BaudOfCode(int code)
    {
        static constexpr int kBauds[] = {9600, 19200, 57600, 115200};
        return kBauds[code & 3];
    }

private:
    void byte(std::uint8_t b, std::vector<std::uint8_t>& out)
    {
        if (dataMode_) {
            if (escape_) {
                escape_ = false;
                if (b != 0xE3) {
                    dataMode_ = false;
                    command(b, out);
                    return;
                }
            } else if (b == 0xE3) {
                escape_ = true;
                return;
            }
            data(b, out);
            return;
        }
        command(b, out);
    }

    void data(std::uint8_t b, std::vector<std::uint8_t>& out)
    {
        if (!searchOn_) {
            out.push_back(static_cast<std::uint8_t>(bus_.touchByte(b)));
            return;
        }
        // Four ROM bits per byte: the branch wanted in bit 2k+1.
        std::uint8_t answer = 0;
        for (int k = 0; k < 4; ++k) {
            const bool wanted = (b >> (2 * k + 1)) & 1;
            const int id = bus_.touchBit(true), cmp = bus_.touchBit(true);
            bool taken, flag;
            if (failedPass_ || (id == 1 && cmp == 1)) {
                failedPass_ = true;
                taken = true;
                flag = true;
            } else if (id != cmp) {
                taken = id == 1;
                flag = false;
            } else {
                taken = wanted;
                flag = true;
            }
            bus_.touchBit(taken);
            if (flag)
                answer |= static_cast<std::uint8_t>(1u << (2 * k));
            if (taken)
                answer |= static_cast<std::uint8_t>(1u << (2 * k + 1));
        }
        out.push_back(answer);
    }

    void command(std::uint8_t b, std::vector<std::uint8_t>& out)
    {
        if (!calibrated_) { // the timing byte: no answer
            calibrated_ = true;
            return;
        }
        if (b == 0xE1) {
            dataMode_ = true;
            return;
        }
        if (b == 0xE3 || b == 0xF1)
            return;
        if (b & 0x80) {
            const int function = (b >> 5) & 3;
            if (function != 3)
                speedBits_ = b & 0x0C;
            bus_.setSpeed(speedBits_ == 0x08 ? BusSpeed::Overdrive : BusSpeed::Standard);
            switch (function) {
            case 0: { // single bit
                const int level = bus_.touchBit((b & 0x10) != 0);
                out.push_back(static_cast<std::uint8_t>((b & 0xFC) | (level ? 3 : 0)));
                if (nextBitAnswer) {
                    out.back() = *nextBitAnswer;
                    nextBitAnswer.reset();
                }
                return;
            }
            case 1: // search accelerator on/off
                searchOn_ = (b & 0x10) != 0;
                failedPass_ = false;
                if (searchOn_)
                    ++searchPasses_;
                return;
            case 2: { // reset
                ++resets_;
                std::uint8_t answer = 0xCC;
                switch (bus_.reset()) {
                case BusReset::Presence: answer |= 1; break;
                case BusReset::NoPresence: answer |= 3; break;
                default: break;
                }
                if (nextResetAnswer) {
                    answer = *nextResetAnswer;
                    nextResetAnswer.reset();
                }
                out.push_back(answer);
                for (; extraAnswersAfterReset > 0; --extraAnswersAfterReset)
                    out.push_back(0x5A);
                return;
            }
            default: // pulse: the answer at its end
                ++pulses_;
                out.push_back(static_cast<std::uint8_t>(b & 0xFC));
                return;
            }
        }
        if ((b & 1) == 0)
            return; // not a command
        const int param = (b >> 4) & 7;
        if (param == 0) { // read
            const int which = (b >> 1) & 7;
            out.push_back(static_cast<std::uint8_t>(params_[which] << 1));
            return;
        }
        const int value = (b >> 1) & 7;
        out.push_back(static_cast<std::uint8_t>(b & 0xFE));
        if (param == 7) {
            if (!refuseBaudChange)
                baudCode_ = value;
            params_[7] = baudCode_;
            return;
        }
        params_[param] = value;
    }

    OneWireBus& bus_;
    bool calibrated_ = false, dataMode_ = false, escape_ = false, searchOn_ = false, failedPass_ = false;
    int baudCode_ = 0;
    int speedBits_ = 0;
    int params_[8] = {};
    std::uint64_t answered_ = 0, resets_ = 0, searchPasses_ = 0, pulses_ = 0;
};

// The peer on the master side of a real pseudo-terminal, served by a thread.
// The backend opens slavePath() like any serial device.
class PtyPeer {
public:
    explicit PtyPeer(Ds2480TestPeer& peer) : peer_(peer)
    {
        char name[256] = {};
        int slave = -1;
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0)
            return;
        slavePath_ = name;
        // The slave stays open here until the backend opened it, so that
        // nothing the backend writes early is lost; raw, so bytes pass as
        // they are.
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        slaveHold_ = slave;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PtyPeer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        CloseMaster();
        if (slaveHold_ >= 0)
            ::close(slaveHold_);
    }

    bool ok() const { return !slavePath_.empty(); }
    const std::string& slavePath() const { return slavePath_; }
    // Let go of our own slave descriptor (after the backend opened its own).
    void releaseSlave()
    {
        if (slaveHold_ >= 0)
            ::close(slaveHold_);
        slaveHold_ = -1;
    }
    // The adapter vanishes: the master side closes (at once, or once this
    // many more answer bytes went out).
    void vanish() { closeAfter_ = 0; }
    void vanishAfterAnswers(std::uint64_t n) { closeAfter_ = static_cast<std::int64_t>(n); }
    bool vanished() const { return closed_; }
    // Runs f with the peer while the thread does not touch it.
    template <class F>
    auto withPeer(F f)
    {
        std::lock_guard lock(mutex_);
        return f(peer_);
    }

private:
    void CloseMaster()
    {
        std::lock_guard lock(mutex_);
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
        closed_ = true;
    }

    void Serve()
    {
        std::vector<std::uint8_t> buffer(4096);
        while (!stop_) {
            if (closeAfter_ == 0) {
                CloseMaster();
                return;
            }
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(master_, buffer.data(), buffer.size());
            if (n <= 0)
                continue;
            std::vector<std::uint8_t> answer;
            {
                std::lock_guard lock(mutex_);
                // The host's rate: the slave's settings as the master sees them.
                answer = peer_.feed(std::span(buffer.data(), static_cast<std::size_t>(n)),
                                    Ds2480TestPeer::BaudOfCode(peer_.baudCode()));
            }
            std::size_t off = 0;
            while (off < answer.size()) {
                if (closeAfter_ == 0) {
                    CloseMaster();
                    return;
                }
                std::size_t chunk = answer.size() - off;
                if (closeAfter_ > 0)
                    chunk = std::min<std::size_t>(chunk, static_cast<std::size_t>(closeAfter_.load()));
                const ssize_t w = ::write(master_, answer.data() + off, chunk);
                if (w <= 0) {
                    pollfd o{master_, POLLOUT, 0};
                    ::poll(&o, 1, 20);
                    if (stop_)
                        return;
                    continue;
                }
                off += static_cast<std::size_t>(w);
                if (closeAfter_ > 0)
                    closeAfter_ -= w;
            }
        }
    }

    Ds2480TestPeer& peer_;
    std::mutex mutex_;
    int master_ = -1;
    int slaveHold_ = -1;
    std::string slavePath_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closed_{false};
    std::atomic<std::int64_t> closeAfter_{-1};
};

} // namespace ondrel::test
