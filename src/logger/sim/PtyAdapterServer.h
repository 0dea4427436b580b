#pragma once
// A serial 1-Wire adapter on a pseudo-terminal: the host opens the slave
// path as it would open a serial port with a DS2480B adapter on it; every
// byte it writes goes into a Ds2480bEmulator over the given bus (the
// simulated loggers), and the chip's answers come back.
//
// What a Linux pseudo-terminal shows of the host's serial line:
// - Line settings: the slave's termios, read on the master (tcgetattr on the
//   master fd gives the slave's settings; no packet mode needed). The bit
//   rate and parity are read each time the host's bytes are taken, before
//   they are read. A pty has no transmitter to drain (tcdrain returns at
//   once), so a host that writes and then changes the rate must let the
//   server take the byte first (a pause of some milliseconds) where a real
//   port would drain; otherwise the byte counts at the new rate. A byte
//   written at a rate
//   the chip is not running at is lost, and so is an answer the chip sends
//   while the host listens at another rate.
// - A break: nothing. tcsendbreak on a pty slave returns at once and the
//   master sees no byte and no packet-mode event. The chip's other two
//   master resets do arrive and are honoured: a NUL at 4800 bit/s, or a
//   character with space parity (PARENB|CMSPAR without PARODD).
// - Power: the adapter draws its power from the port's control lines, so it
//   is unpowered while no program holds the port. The last close of the
//   slave powers it down; the next open powers it up: master reset, 9600
//   bit/s, waiting for calibration. Opens and closes are seen as inotify
//   events on the slave's path (any program's, stty's too).

#include "logger/sim/Ds2480bEmulator.h"
#include "shell/IoResult.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ondrel {

class PtyAdapterServer {
public:
    explicit PtyAdapterServer(OneWireBus& bus);
    ~PtyAdapterServer();
    PtyAdapterServer(const PtyAdapterServer&) = delete;
    PtyAdapterServer& operator=(const PtyAdapterServer&) = delete;

    // Opens the pseudo-terminal; the slave is left in raw mode at 9600 bit/s
    // so that a host that opens it and sets nothing still talks to the chip.
    IoResult open();
    const std::string& slavePath() const { return slavePath_; }

    // Pumps bytes until stop() or the deadline (none: until stop()).
    void serve(std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);
    // Ends serve(); safe to call from a signal handler or another thread.
    void stop();
    // The file descriptor stop() writes to, for a signal handler that keeps
    // only an int.
    int stopFd() const { return stopPipe_[1]; }

    Ds2480bEmulator& emulator() { return chip_; }
    std::uint64_t bytesFromHost() const { return fromHost_; }
    std::uint64_t bytesToHost() const { return toHost_; }
    // Times the host opened the port (each one a power-up of the adapter).
    int hostSessions() const { return sessions_; }

private:
    Ds2480bEmulator::Line hostLine() const;
    void pump();
    void hostEvents();

    Ds2480bEmulator chip_;
    int master_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::string slavePath_;
    int watch_ = -1;    // inotify on the slave's path
    int hostOpens_ = 0; // descriptors hosts hold on the slave
    // Read by other threads while serve() runs.
    std::atomic<std::uint64_t> fromHost_ = 0;
    std::atomic<std::uint64_t> toHost_ = 0;
    std::atomic<int> sessions_ = 0;
};

} // namespace ondrel
