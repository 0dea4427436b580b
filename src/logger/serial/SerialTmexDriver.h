#pragma once
// The serial backend ("serial:DEVICE"): a DS2480B on a serial port behind the
// link driver. The port is opened and the adapter calibrated when the driver
// loads and again at a session's start whenever it is not ready (plugged in
// later, vanished, out of step); it stays open between sessions.
//
// Port text: serial:DEVICE[,OPTION...] with the options
//   9600 | 19200 | 57600 | 115200   the baud rate after calibration (115200)
//   standard                         the fixed standard-speed slots instead of
//                                    the flexible timing (see Ds2480Options)

#include "logger/LinkTmexDriver.h"
#include "logger/serial/Ds2480Bus.h"
#include "logger/serial/SerialPort.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ondrel {

struct SerialBackendConfig {
    std::string device;
    Ds2480Options bus;
};

// The device and options of a port text's argument; nullopt (and why) when
// an option is unknown or the device is missing.
std::optional<SerialBackendConfig> ParseSerialArgument(std::string_view argument, std::string& error);

// A line the driver opened, or why not.
struct OpenedLine {
    PortOpenStatus status = PortOpenStatus::Error;
    std::unique_ptr<SerialLine> line; // set when status is Ok
    std::string reason;
};

// SerialPort::Open as an OpenedLine.
OpenedLine OpenSerialPort(const std::string& device);

class SerialTmexDriver : public LinkTmexDriver {
public:
    // Opens a port: OpenSerialPort, or a stand-in in tests and fuzzing.
    using Opener = std::function<OpenedLine(const std::string& device)>;

    explicit SerialTmexDriver(SerialBackendConfig config, Opener opener = {});
    ~SerialTmexDriver() override;

    Ds2480Bus& adapter() { return *adapter_; }

    // Makes the adapter ready: 1; kResultPortBusy (0) when another program
    // holds the port; kResultNoDevice (-10, "no cable" on the status panel)
    // when the port cannot be opened, or the adapter does not answer the
    // calibration or has vanished. (An adapter that fails within a session
    // gives kTmexAdapterError through the link.)
    TmexResult openAdapter();
    // What the last openAdapter found wrong (empty when it worked).
    const std::string& adapterMessage() const { return message_; }

    TmexSession TMExtendedStartSession(std::int16_t portNum, std::int16_t portType, void* reserved) override;

    // After an adapter that did not answer the calibration, session starts
    // within this time answer at once instead of calibrating again (the
    // status poll runs every 200 ms; a calibration that finds nothing takes
    // about a second).
    static constexpr std::chrono::milliseconds kRetryPause{3000};

private:
    SerialBackendConfig config_;
    Opener opener_;
    Ds2480Bus* adapter_;
    std::string message_;
    std::optional<std::chrono::steady_clock::time_point> retryAfter_;
};

} // namespace ondrel
