#include "logger/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace ondrel {

namespace {

using Clock = std::chrono::steady_clock;

std::string ErrnoText(int err)
{
    return std::strerror(err);
}

bool VanishedErrno(int err)
{
    return err == EIO || err == ENXIO || err == ENODEV || err == EBADF || err == EPIPE;
}

speed_t SpeedOf(int baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 57600: return B57600;
    case 115200: return B115200;
    default: break;
    }
    return 0;
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

SerialPort::Opened SerialPort::Open(const std::string& device)
{
    Opened opened;
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        opened.status = (err == ENOENT || err == ENODEV || err == ENXIO || err == ENOTDIR) ? PortOpenStatus::NotFound
                        : err == EBUSY                                                     ? PortOpenStatus::Busy
                                                                                           : PortOpenStatus::Error;
        opened.reason = device + ": " + ErrnoText(err);
        return opened;
    }
    std::unique_ptr<SerialPort> port(new SerialPort(fd, device));
    if (!::isatty(fd)) {
        opened.reason = device + ": not a serial port";
        return opened;
    }
    // One program at a time: the lock other well-behaved programs take too,
    // and the terminal's exclusive mode.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        opened.status = err == EWOULDBLOCK ? PortOpenStatus::Busy : PortOpenStatus::Error;
        opened.reason = device + ": " + (err == EWOULDBLOCK ? std::string("held by another program") : ErrnoText(err));
        return opened;
    }
    ::ioctl(fd, TIOCEXCL);

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        opened.reason = device + ": " + ErrnoText(errno);
        return opened;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // VMIN 1 with O_NONBLOCK: a read with nothing there fails with EAGAIN,
    // and 0 means end of file (a hang-up), never "nothing yet".
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        opened.reason = device + ": " + ErrnoText(errno);
        return opened;
    }
    ::tcflush(fd, TCIOFLUSH);
    opened.status = PortOpenStatus::Ok;
    opened.port = std::move(port);
    return opened;
}

SerialPort::~SerialPort()
{
    if (fd_ >= 0) {
        ::tcflush(fd_, TCIOFLUSH);
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
}

LineStatus SerialPort::failure(const char* what, int err)
{
    error_ = device_ + ": " + what + ": " + ErrnoText(err);
    return VanishedErrno(err) ? LineStatus::Gone : LineStatus::Error;
}

LineStatus SerialPort::write(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t w = ::write(fd_, data.data() + done, data.size() - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return failure("write", errno);
        pollfd p{fd_, POLLOUT, 0};
        const int n = ::poll(&p, 1, RemainingMs(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure("poll", errno);
        if (n == 0) {
            error_ = device_ + ": the adapter takes no more bytes";
            return LineStatus::Timeout;
        }
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            error_ = device_ + ": the device vanished";
            return LineStatus::Gone;
        }
    }
    return LineStatus::Ok;
}

LineRead SerialPort::readSome(std::span<std::uint8_t> out, std::chrono::milliseconds timeout)
{
    if (out.empty())
        return {};
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const ssize_t r = ::read(fd_, out.data(), out.size());
        if (r > 0)
            return {LineStatus::Ok, static_cast<std::size_t>(r)};
        if (r == 0) {
            // End of file: the other side hung up (a terminal set to
            // return at once may also say 0 for "nothing yet").
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
                error_ = device_ + ": the device hung up";
                return {LineStatus::Gone, 0};
            }
            errno = EAGAIN;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return {failure("read", errno), 0};
        pollfd p{fd_, POLLIN, 0};
        const int n = ::poll(&p, 1, RemainingMs(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {failure("poll", errno), 0};
        if (n == 0 || Clock::now() >= deadline) {
            error_ = device_ + ": no answer from the adapter";
            return {LineStatus::Timeout, 0};
        }
        if ((p.revents & POLLIN) == 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            error_ = device_ + ": the device vanished";
            return {LineStatus::Gone, 0};
        }
    }
}

LineStatus SerialPort::setBaud(int baud)
{
    const speed_t speed = SpeedOf(baud);
    if (speed == 0) {
        error_ = device_ + ": unsupported baud rate " + std::to_string(baud);
        return LineStatus::Error;
    }
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0)
        return failure("tcgetattr", errno);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // TCSANOW: the caller waited for the output to go out (waitSent), and
    // TCSADRAIN could wait without bound on a device that hangs.
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
        return failure("tcsetattr", errno);
    baud_ = baud;
    return LineStatus::Ok;
}

LineStatus SerialPort::sendBreak()
{
    // A few milliseconds low: several character times at 9600 baud. A
    // pseudo-terminal has no line to hold low and takes the call as done.
    if (::ioctl(fd_, TIOCSBRK) == 0) {
        pause(std::chrono::milliseconds(5));
        if (::ioctl(fd_, TIOCCBRK) != 0)
            return failure("break", errno);
        return LineStatus::Ok;
    }
    if (VanishedErrno(errno))
        return failure("break", errno);
    if (::tcsendbreak(fd_, 0) != 0)
        return failure("break", errno);
    return LineStatus::Ok;
}

void SerialPort::discardInput()
{
    ::tcflush(fd_, TCIFLUSH);
}

LineStatus SerialPort::waitSent(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0)
            return failure("output queue", errno);
        if (queued <= 0)
            return LineStatus::Ok;
        if (Clock::now() >= deadline) {
            error_ = device_ + ": the bytes written do not go out";
            return LineStatus::Timeout;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void SerialPort::pause(std::chrono::microseconds duration)
{
    std::this_thread::sleep_for(duration);
}

} // namespace ondrel
