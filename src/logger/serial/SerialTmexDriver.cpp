#include "logger/serial/SerialTmexDriver.h"

#include "logger/TmexBackends.h"

namespace ondrel {

std::optional<SerialBackendConfig> ParseSerialArgument(std::string_view argument, std::string& error)
{
    SerialBackendConfig config;
    const std::size_t comma = argument.find(',');
    config.device = std::string(argument.substr(0, comma));
    if (config.device.empty()) {
        error = "serial: needs a device, as in serial:/dev/ttyUSB0";
        return std::nullopt;
    }
    std::string_view rest = comma == std::string_view::npos ? std::string_view() : argument.substr(comma + 1);
    while (!rest.empty()) {
        const std::size_t next = rest.find(',');
        const std::string_view option = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        if (option == "standard") {
            config.bus.timing.flexible = false;
        } else if (option == "flexible") {
            config.bus.timing.flexible = true;
        } else if (option == "9600" || option == "19200" || option == "57600" || option == "115200") {
            config.bus.baud = std::stoi(std::string(option));
        } else {
            error = "serial: unknown option \"" + std::string(option)
                    + "\" (use 9600, 19200, 57600, 115200, standard or flexible)";
            return std::nullopt;
        }
    }
    return config;
}

OpenedLine OpenSerialPort(const std::string& device)
{
    SerialPort::Opened opened = SerialPort::Open(device);
    return {opened.status, std::move(opened.port), std::move(opened.reason)};
}

SerialTmexDriver::SerialTmexDriver(SerialBackendConfig config, Opener opener)
    : LinkTmexDriver(std::make_unique<Ds2480Bus>(config.bus)), config_(std::move(config)),
      opener_(opener ? std::move(opener) : Opener(OpenSerialPort))
{
    // The base owns the bus; keep a typed handle.
    adapter_ = static_cast<Ds2480Bus*>(&transport());
}

SerialTmexDriver::~SerialTmexDriver()
{
    adapter_->detach();
}

TmexResult SerialTmexDriver::openAdapter()
{
    // Ready (and not vanished meanwhile), or back in step after an error.
    if ((adapter_->ready() || adapter_->state() == AdapterState::Uncalibrated) && adapter_->usable()) {
        message_.clear();
        return kResultSuccess;
    }
    if (retryAfter_ && std::chrono::steady_clock::now() < *retryAfter_)
        return kResultNoDevice; // message_ still says why
    retryAfter_.reset();
    // Closed, vanished or silent: a fresh port.
    adapter_->detach();
    OpenedLine opened = opener_(config_.device);
    if (opened.status != PortOpenStatus::Ok) {
        message_ = "serial adapter (DS2480B) on " + config_.device + " cannot be used: " + opened.reason;
        return opened.status == PortOpenStatus::Busy ? kResultPortBusy : kResultNoDevice;
    }
    if (adapter_->attach(std::move(opened.line)) != AdapterState::Ready) {
        message_ = "serial adapter (DS2480B) on " + config_.device + ": " + adapter_->lastError();
        // Let the port go: it is opened afresh at a later session's start.
        adapter_->detach();
        retryAfter_ = std::chrono::steady_clock::now() + kRetryPause;
        return kResultNoDevice;
    }
    message_.clear();
    if (adapter_->baudFellBack())
        message_ = "serial adapter (DS2480B) on " + config_.device + " runs at 9600 baud: it did not take "
                   + std::to_string(config_.bus.baud);
    return kResultSuccess;
}

TmexSession SerialTmexDriver::TMExtendedStartSession(std::int16_t portNum, std::int16_t portType, void* reserved)
{
    const TmexSession held = LinkTmexDriver::TMExtendedStartSession(portNum, portType, reserved);
    if (held <= 0)
        return held; // a session is already open
    const TmexResult ready = openAdapter();
    if (ready != kResultSuccess) {
        TMEndSession(held);
        return ready;
    }
    return held;
}

TmexDriverLoad LoadSerialBackend(std::string_view argument, TmexDriverOptions&)
{
    TmexDriverLoad load;
    std::string error;
    auto config = ParseSerialArgument(argument, error);
    if (!config) {
        load.message = error;
        return load;
    }
    auto driver = std::make_unique<SerialTmexDriver>(std::move(*config));
    // The adapter is looked at once now, so that the program can say at once
    // why nothing will answer; sessions try again.
    driver->openAdapter();
    load.message = driver->adapterMessage();
    load.driver = std::move(driver);
    load.result = kResultSuccess;
    return load;
}

} // namespace ondrel
