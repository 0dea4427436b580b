#pragma once
// A serial port through termios: opened O_NOCTTY|O_NONBLOCK, raw 8N1, no
// flow control, locked for this program. Every wait is a poll() with a
// deadline, so a device that vanishes (a USB-serial adapter unplugged, a
// hang-up, the master side of a pseudo-terminal closed) is an error result,
// never a hang.

#include "logger/serial/SerialLine.h"

#include <memory>
#include <string>

namespace ondrel {

enum class PortOpenStatus {
    Ok,
    Busy,     // another program holds the port (locked, or exclusive)
    NotFound, // no such device
    Error,    // any other failure (permissions, not a terminal, ...)
};

class SerialPort : public SerialLine {
public:
    struct Opened {
        PortOpenStatus status = PortOpenStatus::Error;
        std::unique_ptr<SerialPort> port; // set when status is Ok
        std::string reason;
    };
    // Opens the device at 9600 baud, 8N1, raw.
    static Opened Open(const std::string& device);

    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    LineStatus write(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout) override;
    LineRead readSome(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) override;
    LineStatus setBaud(int baud) override;
    int baud() const override { return baud_; }
    LineStatus sendBreak() override;
    void discardInput() override;
    LineStatus waitSent(std::chrono::milliseconds timeout) override;
    void pause(std::chrono::microseconds duration) override;
    std::string lastError() const override { return error_; }

    const std::string& device() const { return device_; }
    int fd() const { return fd_; }

private:
    SerialPort(int fd, std::string device) : fd_(fd), device_(std::move(device)) {}
    LineStatus failure(const char* what, int err);

    int fd_ = -1;
    std::string device_;
    int baud_ = 9600;
    std::string error_;
};

} // namespace ondrel
