#pragma once
// What the Ds2480Answers fuzz target does with a stream of adapter answers,
// shared with fuzz_seeds, which records the answers of the scripted DS2480B
// in front of a simulated DS1921 to make the seeds.
//
// The answer stream: for every write of the bus to the line, one length
// byte n, then n bytes, the adapter's answer to that write. When the input
// runs out, the adapter says nothing more.
//
// The scenario is the worker's: open the adapter (calibration, baud change),
// a session with a reset, the family search, page reads, a verified access,
// a block, single bytes, a strong pull-up and a speed change. Every result
// must be a result code (or, for a page, 32 with its CRC checked).

#include "logger/TmexResult.h"
#include "logger/serial/Ds2480Bus.h"
#include "logger/serial/SerialTmexDriver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace ondrel::fuzz {

using AnswerFunction = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> written, int baud)>;

// Answers from a fuzz input, in the stream's format.
class AnswerStream {
public:
    AnswerStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::vector<std::uint8_t> next()
    {
        if (pos_ >= size_)
            return {};
        const std::size_t length = data_[pos_];
        ++pos_;
        const std::size_t n = std::min(length, size_ - pos_);
        std::vector<std::uint8_t> out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// check(condition, what) is called for every property; onBreak for every break.
inline void RunDs2480Scenario(const AnswerFunction& answers, const std::function<void()>& onBreak,
                              const std::function<void(bool, const char*)>& check)
{
    int opens = 0;
    SerialBackendConfig config;
    config.device = "fuzz";
    SerialTmexDriver driver(config, [&](const std::string&) {
        if (opens++ >= 3)
            return OpenedLine{PortOpenStatus::NotFound, nullptr, "fuzz: gone"};
        auto line = std::make_unique<MemoryLine>(answers);
        line->setBreakHandler(onBreak);
        return OpenedLine{PortOpenStatus::Ok, std::move(line), {}};
    });
    const auto isCode = [](int r) { return r == kResultSuccess || r <= 0; };

    const TmexResult opened = driver.openAdapter();
    check(opened == kResultSuccess || opened == kResultNoDevice, "openAdapter");
    check((opened == kResultSuccess) == driver.adapterMessage().empty() || driver.adapter().baudFellBack(),
          "a message exactly when the adapter is not ready");

    for (int session = 0; session < 2; ++session) {
        const TmexSession s = driver.TMExtendedStartSession(1, kPortTypeSerial, nullptr);
        check(s > 0 || s == kResultNoDevice || s == kResultPortBusy, "session start");
        if (s <= 0)
            continue;
        TmexStateBuffer state;
        check(isCode(driver.TMSetup(s)), "TMSetup");
        check(driver.TMFamilySearchSetup(s, state, 0x21) == kResultSuccess, "TMFamilySearchSetup");
        const TmexResult next = driver.TMNext(s, state);
        check(next == kResultSuccess || next <= 0, "TMNext");
        if (next == kResultSuccess)
            check(state.current[0] != 0, "a found ROM has a family");
        for (int page : {0, 16, 128, 129}) {
            std::uint8_t buffer[32];
            const TmexResult r = driver.TMExtendedReadPage(s, state, page, buffer, 0);
            check(r == 32 || r <= 0, "TMExtendedReadPage");
        }
        check(isCode(driver.TMStrongAccess(s, state)), "TMStrongAccess");
        check(isCode(driver.TMAccess(s, state)), "TMAccess");
        std::uint8_t block[12] = {0x0F, 0x00, 0x02, 0xE3, 0xE3, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const TmexResult moved = driver.TMBlockStream(s, block, 12);
        check(moved <= 12, "TMBlockStream");
        const TmexResult touched = driver.TMTouchByte(s, 0xE3);
        check(touched <= 0xFF, "TMTouchByte");
        using namespace std::chrono_literals;
        driver.adapter().strongPullUp(session == 0 ? 500us : 2s);
        if (driver.adapter().setSpeed(BusSpeed::Overdrive))
            check(isCode(driver.TMTouchReset(s)), "TMTouchReset at overdrive");
        driver.adapter().setSpeed(BusSpeed::Standard);
        check(isCode(driver.TMTouchReset(s)), "TMTouchReset");
        check(driver.TMEndSession(s) == kResultSuccess, "TMEndSession");
    }
}

} // namespace ondrel::fuzz
