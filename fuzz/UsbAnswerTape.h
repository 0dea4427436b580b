#pragma once
// The answers of a USB transport as a byte tape, for the DS2490 fuzz target:
// TapeTransport plays a tape back (whatever bytes the fuzzer made),
// TapeRecorder writes one from a real conversation (the seeds). Each call
// takes one status byte (0 ok, 1 timeout, 2 stall, 3 error, 4 device gone,
// anything else ok); bulk and interrupt reads then a length byte and that
// many bytes. When the tape ends the device is gone, so a session always ends.

#include "logger/usb/UsbTmexDriver.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ondrel::fuzz {

inline UsbStatus TapeStatus(std::uint8_t b)
{
    switch (b) {
    case 1: return UsbStatus::Timeout;
    case 2: return UsbStatus::Stall;
    case 3: return UsbStatus::Error;
    case 4: return UsbStatus::NoDevice;
    default: return UsbStatus::Ok;
    }
}

inline std::uint8_t TapeByte(UsbStatus s)
{
    switch (s) {
    case UsbStatus::Timeout: return 1;
    case UsbStatus::Stall: return 2;
    case UsbStatus::NoDevice: return 4;
    case UsbStatus::Ok: return 0;
    default: return 3;
    }
}

class TapeTransport final : public UsbTransport {
public:
    TapeTransport(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    UsbStatus control(std::uint8_t, std::uint16_t, std::uint16_t, Timeout) override { return next(); }
    UsbTransfer bulkOut(std::span<const std::uint8_t> out, Timeout) override
    {
        const UsbStatus s = next();
        return {s, s == UsbStatus::Ok ? static_cast<int>(out.size()) : 0};
    }
    UsbTransfer bulkIn(std::span<std::uint8_t> in, Timeout) override { return read(in); }
    UsbTransfer interruptIn(std::span<std::uint8_t> in, Timeout) override { return read(in); }
    UsbStatus resetDevice() override { return next(); }

private:
    UsbStatus next() { return at_ < size_ ? TapeStatus(data_[at_++]) : UsbStatus::NoDevice; }
    UsbTransfer read(std::span<std::uint8_t> in)
    {
        const UsbStatus s = next();
        if (s == UsbStatus::NoDevice || at_ >= size_)
            return {UsbStatus::NoDevice, 0};
        std::size_t n = std::min<std::size_t>(data_[at_++], in.size());
        n = std::min(n, size_ - at_);
        std::copy_n(data_ + at_, n, in.begin());
        at_ += n;
        return {s, static_cast<int>(n)};
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class TapeRecorder final : public UsbTransport {
public:
    TapeRecorder(std::unique_ptr<UsbTransport> inner, std::string& tape) : inner_(std::move(inner)), tape_(tape) {}

    UsbStatus control(std::uint8_t r, std::uint16_t v, std::uint16_t i, Timeout t) override
    {
        return note(inner_->control(r, v, i, t));
    }
    UsbTransfer bulkOut(std::span<const std::uint8_t> out, Timeout t) override
    {
        const UsbTransfer x = inner_->bulkOut(out, t);
        note(x.length == static_cast<int>(out.size()) ? x.status : UsbStatus::Error);
        return x;
    }
    UsbTransfer bulkIn(std::span<std::uint8_t> in, Timeout t) override { return read(inner_->bulkIn(in, t), in); }
    UsbTransfer interruptIn(std::span<std::uint8_t> in, Timeout t) override
    {
        return read(inner_->interruptIn(in, t), in);
    }
    UsbStatus resetDevice() override { return note(inner_->resetDevice()); }

private:
    UsbStatus note(UsbStatus s)
    {
        tape_.push_back(static_cast<char>(TapeByte(s)));
        return s;
    }
    UsbTransfer read(UsbTransfer x, std::span<std::uint8_t> in)
    {
        note(x.status);
        tape_.push_back(static_cast<char>(x.length));
        tape_.append(reinterpret_cast<const char*>(in.data()), static_cast<std::size_t>(x.length));
        return x;
    }

    std::unique_ptr<UsbTransport> inner_;
    std::string& tape_;
};

// What the worker does in a poll and a page run, plus the bus's other
// services; every result is one of the codes the driver documents.
struct SessionResults {
    std::vector<TmexResult> results;
    bool pageReadOk = false;
};

inline SessionResults RunUsbSession(UsbOpener opener)
{
    SessionResults out;
    Ds2490BusOptions options;
    options.maxStatusPolls = 40; // the tape decides every answer: keep the waits short
    UsbTmexDriver driver(std::move(opener), options);
    const TmexSession s = driver.TMExtendedStartSession(1, kPortTypeUsb, nullptr);
    out.results.push_back(static_cast<TmexResult>(s > 0 ? 1 : s));
    if (s <= 0)
        return out;
    TmexStateBuffer state;
    out.results.push_back(driver.TMSetup(s));
    out.results.push_back(driver.TMFamilySearchSetup(s, state, 0x21));
    out.results.push_back(driver.TMNext(s, state));
    TmexRom rom{};
    out.results.push_back(driver.TMRom(s, state, rom));
    for (int page : {16, 17, 2}) {
        std::uint8_t buffer[32] = {};
        const TmexResult r = driver.TMExtendedReadPage(s, state, page, buffer, 0);
        out.results.push_back(r);
        out.pageReadOk = out.pageReadOk || r == 32;
    }
    out.results.push_back(driver.TMStrongAccess(s, state));
    out.results.push_back(driver.TMAccess(s, state));
    std::uint8_t block[70] = {0xF0, 0x00, 0x02};
    std::fill(block + 3, block + sizeof block, 0xFF);
    out.results.push_back(driver.TMBlockStream(s, block, sizeof block));
    out.results.push_back(driver.TMTouchByte(s, 0xCC));
    out.results.push_back(driver.bus().setSpeed(BusSpeed::Overdrive) ? 1 : 0);
    out.results.push_back(driver.TMTouchReset(s));
    out.results.push_back(driver.bus().setSpeed(BusSpeed::Standard) ? 1 : 0);
    out.results.push_back(driver.link().strongPullUp(std::chrono::milliseconds(20)) ? 1 : 0);
    out.results.push_back(driver.TMTouchReset(s));
    const auto found = driver.bus().searchAccess({}, 3);
    out.results.push_back(found ? static_cast<TmexResult>(found->roms.size()) : -1);
    out.results.push_back(driver.TMEndSession(s));
    return out;
}

} // namespace ondrel::fuzz
