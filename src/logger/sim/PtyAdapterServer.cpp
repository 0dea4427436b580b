#include "logger/sim/PtyAdapterServer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace ondrel {

namespace {

unsigned BaudOf(speed_t speed)
{
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0; // a rate the chip never runs at
    }
}

std::string ErrnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

PtyAdapterServer::PtyAdapterServer(OneWireBus& bus) : chip_(bus) {}

PtyAdapterServer::~PtyAdapterServer()
{
    for (int fd : {master_, watch_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0)
            ::close(fd);
}

IoResult PtyAdapterServer::open()
{
    if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return IoResult::Failure(ErrnoText("pipe"));
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        return IoResult::Failure(ErrnoText("posix_openpt"));
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return IoResult::Failure(ErrnoText("grantpt/unlockpt"));
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0)
        return IoResult::Failure(ErrnoText("ptsname"));
    slavePath_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Raw at 9600 bit/s before any host comes: with the tty's default echo
    // the chip's answers would come back to it as host bytes. The settings
    // stay with the pty when this descriptor closes.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        return IoResult::Failure(ErrnoText(name));
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    const int set = ::tcsetattr(slave, TCSANOW, &t);
    ::close(slave);
    if (set != 0)
        return IoResult::Failure(ErrnoText("tcsetattr"));
    // Opens and closes of the slave come as file events: a hang-up alone
    // is missed when a host closes and the next opens before we look.
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0 || ::inotify_add_watch(watch_, name, IN_OPEN | IN_CLOSE) < 0)
        return IoResult::Failure(ErrnoText("inotify"));
    return IoResult::Success();
}

Ds2480bEmulator::Line PtyAdapterServer::hostLine() const
{
    termios t{};
    Ds2480bEmulator::Line line;
    if (::tcgetattr(master_, &t) != 0)
        return line;
    line.baud = BaudOf(::cfgetospeed(&t));
    line.spaceParity = (t.c_cflag & PARENB) && (t.c_cflag & CMSPAR) && !(t.c_cflag & PARODD);
    return line;
}

void PtyAdapterServer::stop()
{
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &b, 1);
}

void PtyAdapterServer::pump()
{
    std::uint8_t buffer[512];
    for (;;) {
        // The line first: bytes already waiting were written before any
        // change the host makes from now on.
        const Ds2480bEmulator::Line line = hostLine();
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return; // EAGAIN: drained; EIO: the host closed (seen by poll)
        fromHost_ += static_cast<std::uint64_t>(n);
        const auto answers = chip_.receive(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)), line);
        if (!answers.empty() && WriteAll(master_, answers.data(), answers.size()))
            toHost_ += answers.size();
    }
}

void PtyAdapterServer::hostEvents()
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(watch_, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->mask & IN_OPEN) {
                if (hostOpens_++ == 0) { // the adapter powers up
                    ++sessions_;
                    chip_.masterReset();
                }
            } else if ((e->mask & IN_CLOSE) && hostOpens_ > 0) {
                --hostOpens_; // at 0 unpowered until the next open
            }
            p += sizeof(inotify_event) + e->len;
        }
    }
}

void PtyAdapterServer::serve(std::optional<std::chrono::steady_clock::time_point> until)
{
    if (master_ < 0)
        return;
    for (;;) {
        int timeout = -1;
        if (until) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return;
            timeout = static_cast<int>(std::min<long long>(left.count(), 1000));
        }
        // The master is watched only while a host holds the slave: without
        // one it reports a hang-up at once and for ever.
        pollfd fds[3] = {{stopPipe_[0], POLLIN, 0}, {watch_, POLLIN, 0}, {hostOpens_ > 0 ? master_ : -1, POLLIN, 0}};
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN)
            return;
        // What is waiting was written in the session before the open or
        // close events now seen.
        if (fds[2].revents & POLLIN)
            pump();
        if (fds[1].revents & POLLIN)
            hostEvents();
        else if (fds[2].revents & POLLHUP)
            ::poll(nullptr, 0, 10); // the close event is on its way
    }
}

} // namespace ondrel
