// The emulated adapter through a real pseudo-terminal, opened like a serial
// port by a host.
#include "logger/sim/PtyAdapterServer.h"

#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace ondrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

class HostPort {
public:
    explicit HostPort(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY))
    {
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd_, TCSANOW, &t);
        setRate(B9600);
    }
    ~HostPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    void setRate(speed_t rate)
    {
        // No transmitter to drain on a pty: let the server take what was
        // written at the old rate.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfsetispeed(&t, rate);
        ::cfsetospeed(&t, rate);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    Bytes talk(const Bytes& out, std::size_t answers)
    {
        EXPECT_EQ(::write(fd_, out.data(), out.size()), static_cast<ssize_t>(out.size()));
        Bytes in;
        while (in.size() < answers) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0)
                break;
            std::uint8_t buffer[256];
            const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, answers - in.size()));
            if (n <= 0)
                break;
            in.insert(in.end(), buffer, buffer + n);
        }
        return in;
    }
    // Nothing more arrives within a moment.
    bool quiet()
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 200) == 0;
    }

private:
    int fd_;
};

// The logger belongs to the server's thread while it serves: what the test
// compares with is copied before.
struct ServedRig {
    test::SimRig rig;
    const RomCode rom = rig.dev->rom();
    const Ds1921Device::Memory memory = rig.mem();
    PtyAdapterServer server{rig.bus};
    std::thread thread;

    ServedRig()
    {
        EXPECT_TRUE(server.open().ok);
        thread = std::thread([this] { server.serve(); });
    }
    ~ServedRig()
    {
        server.stop();
        thread.join();
    }
};

TEST(PtyAdapterServer, HostReadsRomAndAPageWithCrc)
{
    ServedRig s;
    ASSERT_EQ(s.server.slavePath().rfind("/dev/pts/", 0), 0u) << s.server.slavePath();
    HostPort port(s.server.slavePath());
    ASSERT_TRUE(port.ok());

    EXPECT_EQ(port.talk({0xC1}, 0), Bytes{}) << "calibration";
    EXPECT_TRUE(port.quiet());
    EXPECT_EQ(port.talk({0xC1}, 1), Bytes{0xCD});

    Bytes readRom{0xE1, 0x33};
    readRom.resize(10, 0xFF);
    const Bytes got = port.talk(readRom, 9);
    ASSERT_EQ(got.size(), 9u);
    EXPECT_TRUE(std::equal(got.begin() + 1, got.end(), s.rom.begin()));

    // Reset, Skip ROM, Read Memory with CRC of page 16 (0200h).
    Bytes frame{0xCC, 0xA5, 0x00, 0x02};
    frame.resize(frame.size() + 34, 0xFF);
    Bytes out{0xE3, 0xC1, 0xE1};
    out.insert(out.end(), frame.begin(), frame.end());
    const Bytes answer = port.talk(out, 1 + frame.size());
    ASSERT_EQ(answer.size(), 1 + frame.size());
    EXPECT_EQ(answer[0], 0xCD);
    const std::span<const std::uint8_t> page(answer.data() + 5, 32);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), s.memory.begin() + 0x200));
    Bytes covered{0xA5, 0x00, 0x02};
    covered.insert(covered.end(), page.begin(), page.end());
    const auto crc = static_cast<std::uint16_t>(answer[37] | (answer[38] << 8));
    EXPECT_EQ(static_cast<std::uint16_t>(~crc), Crc16(covered));
}

TEST(PtyAdapterServer, FollowsTheHostsRateAndPowersUpOnEachOpen)
{
    ServedRig s;
    {
        HostPort port(s.server.slavePath());
        port.talk({0xC1}, 0);
        port.talk({0x75}, 0); // RBR 57600: the answer goes out at the new rate
        port.setRate(B57600);
        EXPECT_EQ(port.talk({0x0F}, 1), Bytes{0x04});
        EXPECT_EQ(port.talk({0xC1}, 1), Bytes{0xCD});
        port.setRate(B9600);
        EXPECT_EQ(port.talk({0xC1}, 0), Bytes{});
        EXPECT_TRUE(port.quiet()) << "9600 bytes are not understood at 57600";
    }
    // Closing the port unpowers the adapter: the next host finds it at
    // 9600 bit/s, waiting for calibration.
    HostPort port(s.server.slavePath());
    EXPECT_EQ(port.talk({0xC1}, 0), Bytes{});
    EXPECT_TRUE(port.quiet());
    EXPECT_EQ(port.talk({0x0F, 0xC1}, 2), (Bytes{0x00, 0xCD}));
    EXPECT_EQ(s.server.hostSessions(), 2);
}

} // namespace
} // namespace ondrel
