#include "vexa/core/SerialConnection.h"
#include "vexa/core/Connection.h"
#include "vexa/core/DataBuffer.h"
#include "vexa/core/Error.h"

#include "vexa/core/support/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace
{

using testsupport::eventually;
using vexa::Bytes;

// A pseudo-terminal pair: the connection opens the device side, the test plays the device on the other.
struct PseudoTerminal
{
    int master = -1;
    int device = -1;
    std::string path;

    PseudoTerminal()
    {
        char name[256];
        if (openpty(&master, &device, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        path = name;
        // Raw on the device side too, so the test's bytes pass unchanged.
        termios settings{};
        tcgetattr(master, &settings);
        cfmakeraw(&settings);
        tcsetattr(master, TCSANOW, &settings);
    }

    ~PseudoTerminal()
    {
        closeMaster();
        if (device >= 0)
            close(device);
    }

    void closeMaster()
    {
        if (master >= 0)
            close(master);
        master = -1;
    }

    void send(const Bytes& bytes) { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    Bytes receive(size_t count)
    {
        Bytes bytes;
        while (bytes.size() < count)
        {
            uint8_t buffer[256];
            const ssize_t got = ::read(master, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }

    // The line settings as the port has them now.
    termios settings() const
    {
        termios current{};
        tcgetattr(device, &current);
        return current;
    }
};

// What a parser got on the data thread, compared from the test's.
struct ParsedBytes
{
    std::mutex mutex;
    Bytes bytes;

    vexa::Connection::ParseFunction function()
    {
        return [this](vexa::DataBuffer& buffer)
        {
            std::lock_guard<std::mutex> lock(mutex);
            while (buffer.moreToRead())
                bytes.push_back(buffer.read_uint8());
        };
    }
    bool are(const Bytes& expected)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bytes == expected;
    }
};

std::pair<std::string, int32_t> openFailure(const std::string& port)
{
    try
    {
        vexa::Connection::Serial(port, 115200);
    }
    catch (const vexa::Error_Connection& e)
    {
        return {e.what(), e.code()};
    }
    return {"<opened>", 0};
}

TEST(SerialConnectionTest, BytesBothWaysThroughThePort)
{
    PseudoTerminal pty;
    vexa::Connection connection = vexa::Connection::Serial(pty.path, 115200);
    EXPECT_EQ(connection.description(), "Serial, " + pty.path + ", 115200");
    EXPECT_EQ(connection.port(), pty.path);
    EXPECT_EQ(connection.type(), vexa::Connection::serial);

    ParsedBytes parsed;
    connection.registerParser(parsed.function());
    pty.send({0x75, 0x65, 0x00, 0xFF});
    EXPECT_TRUE(eventually([&] { return parsed.are(Bytes{0x75, 0x65, 0x00, 0xFF}); }));
    connection.write(Bytes{0x0D, 0x0A, 0x00});
    EXPECT_EQ(pty.receive(3), (Bytes{0x0D, 0x0A, 0x00}));
}

TEST(SerialConnectionTest, PortNamesAreLookedUpUnderDev)
{
    EXPECT_EQ(vexa::SerialConnection::devicePath("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(vexa::SerialConnection::devicePath("/dev/ttyACM1"), "/dev/ttyACM1");

    PseudoTerminal pty;
    ASSERT_EQ(pty.path.rfind("/dev/", 0), 0u);
    vexa::Connection connection = vexa::Connection::Serial(pty.path.substr(5), 9600);
    EXPECT_EQ(connection.port(), pty.path.substr(5));
}

TEST(SerialConnectionTest, WhatIsNoSerialPortIsRefusedAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(openFailure("/dev/no-such-serial-port"), (std::pair<std::string, int32_t>{"Invalid Com Port.", 2}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

    const auto file = std::filesystem::temp_directory_path() / ("not-a-port-" + std::to_string(getpid()));
    std::ofstream(file) << "x";
    EXPECT_EQ(openFailure(file.string()), (std::pair<std::string, int32_t>{"Invalid Com Port.", 2}));
    std::filesystem::remove(file);
    EXPECT_EQ(openFailure("/dev/null"), (std::pair<std::string, int32_t>{"Invalid Com Port.", 2}));
}

// A port the user may not open is no busy port: it is refused, saying why and how to cure it.
TEST(SerialConnectionTest, PortTheUserMayNotOpenIsRefusedNamingTheCure)
{
    PseudoTerminal pty;
    ASSERT_EQ(chmod(pty.path.c_str(), 0), 0);
    // Not the busy port's code after its retries: the refusal itself, with the cure.
    const auto refused = [&]
    {
        const auto failure = openFailure(pty.path);
        return failure.second == EACCES && failure.first.find(pty.path) != std::string::npos &&
               failure.first.find("dialout") != std::string::npos;
    };
    if (getuid() != 0)
    {
        EXPECT_TRUE(refused());
        return;
    }
    // The superuser opens anything: try it as an ordinary user in a child process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        _exit(refused() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "this machine lets no process drop its privileges";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SerialConnectionTest, PortHeldByAnotherProgram)
{
    PseudoTerminal pty;
    // Another holder of the port, as a second program would be.
    const int holder = open(pty.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

    const auto failure = openFailure(pty.path);
    EXPECT_EQ(failure, (std::pair<std::string, int32_t>{"Invalid Com Port.", 5}));

    // Released while the connection is still trying: it opens.
    std::thread release(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            close(holder);
        });
    EXPECT_NO_THROW(vexa::Connection::Serial(pty.path, 115200));
    release.join();

    // And while it is open, nobody else gets it.
    vexa::Connection connection = vexa::Connection::Serial(pty.path, 115200);
    EXPECT_EQ(openFailure(pty.path).second, 5);
}

TEST(SerialConnectionTest, BaudRateAndFlowControl)
{
    PseudoTerminal pty;
    vexa::Connection connection = vexa::Connection::Serial(pty.path, 921600);
    EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(pty.settings())), B921600);
    EXPECT_EQ(pty.settings().c_cflag & CRTSCTS, 0u);

    connection.updateBaudRate(3000000);
    EXPECT_EQ(connection.description(), "Serial, " + pty.path + ", 3000000");
    termios fast = pty.settings();
    EXPECT_EQ(cfgetospeed(&fast), B3000000);
    EXPECT_NE(fast.c_cflag & CRTSCTS, 0u);

    // The same rate again does not re-open the port: a mark made on the line settings survives.
    termios marked = pty.settings();
    marked.c_cc[VTIME] = 7;
    tcsetattr(pty.device, TCSANOW, &marked);
    connection.updateBaudRate(3000000);
    EXPECT_EQ(pty.settings().c_cc[VTIME], 7);

    connection.updateBaudRate(115200);
    termios slow = pty.settings();
    EXPECT_EQ(cfgetospeed(&slow), B115200);
    EXPECT_EQ(slow.c_cflag & CRTSCTS, 0u);
    connection.write(Bytes{0x42});
    EXPECT_EQ(pty.receive(1), Bytes{0x42});
}

TEST(SerialConnectionTest, DeviceThatGoesAwayEndsTheDataThreadWithItsError)
{
    PseudoTerminal pty;
    vexa::Connection connection = vexa::Connection::Serial(pty.path, 115200);
    connection.registerParser([](vexa::DataBuffer&) {});
    pty.closeMaster();
    std::pair<std::string, int32_t> stored{"", 0};
    EXPECT_TRUE(eventually(
        [&]
        {
            try
            {
                connection.throwIfError();
                return false;
            }
            catch (const vexa::Error_Connection& e)
            {
                stored = {e.what(), e.code()};
                return true;
            }
        }));
    // The port's own read error: an I/O error, or end of file where the terminal reports a hang-up so.
    const bool ioError =
        stored == std::pair<std::string, int32_t>{std::error_code(EIO, std::generic_category()).message(), EIO};
    const bool endOfFile = stored == std::pair<std::string, int32_t>{"End of file", 2};
    EXPECT_TRUE(ioError || endOfFile) << stored.first << " " << stored.second;
    EXPECT_THROW(connection.write(Bytes{1}), vexa::Error_Connection);
}

// Reading on the caller's thread while the data thread stands: across pauses and resumes every byte comes
// once and in order, whichever thread took it off the port.
TEST(SerialConnectionTest, PausedDataThreadLosesAndRepeatsNoByte)
{
    PseudoTerminal pty;
    vexa::Connection connection = vexa::Connection::Serial(pty.path, 115200);
    connection.rawByteMode(true);
    Bytes sent;
    Bytes got;
    uint8_t next = 0;
    const auto send = [&](std::size_t count)
    {
        Bytes bytes;
        for (std::size_t i = 0; i < count; ++i)
            bytes.push_back(next++);
        pty.send(bytes);
        sent.insert(sent.end(), bytes.begin(), bytes.end());
    };
    for (int round = 0; round < 50; ++round)
    {
        send(7); // may be on its way while the data thread stops
        connection.pauseDataThread();
        send(5);
        const Bytes paused = connection.getRawBytes(10000, 0);
        got.insert(got.end(), paused.begin(), paused.end());
        connection.resumeDataThread();
        send(3);
    }
    connection.pauseDataThread();
    while (got.size() < sent.size())
    {
        const Bytes more = connection.getRawBytes(10000, 0);
        ASSERT_FALSE(more.empty());
        got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_EQ(connection.getRawBytes(50, 0), Bytes{});
    EXPECT_EQ(got, sent);
}

TEST(SerialConnectionTest, PausedReadsHonourPatternsTimeOutsAndAResumeFromAnotherThread)
{
    PseudoTerminal pty;
    vexa::Connection connection = vexa::Connection::Serial(pty.path, 115200);
    connection.rawByteMode(true);
    connection.pauseDataThread();
    connection.pauseDataThread(); // twice is once

    pty.send({'M', '0', '1', 'K', 'N'});
    EXPECT_EQ(connection.getRawBytesWithPattern({'K'}, 10000), (Bytes{'M', '0', '1', 'K'}));
    EXPECT_EQ(connection.getRawBytesWithPattern({'!'}, 50), Bytes{}); // not there: nothing consumed
    EXPECT_EQ(connection.getRawBytes(10000, 1), Bytes{'N'});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(connection.getRawBytes(150, 1), Bytes{});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));

    // A reader waiting while another thread resumes gets its byte from the data thread.
    std::thread reader([&] { EXPECT_EQ(connection.getRawBytes(20000, 1), Bytes{'K'}); });
    connection.resumeDataThread();
    connection.resumeDataThread();
    pty.send({'K'});
    reader.join();

    // The data thread runs again: a parser gets bytes with nobody reading.
    ParsedBytes parsed;
    connection.registerParser(parsed.function());
    connection.rawByteMode(false);
    pty.send({0x75, 0x65});
    EXPECT_TRUE(eventually([&] { return parsed.are(Bytes{0x75, 0x65}); }));
}

TEST(SerialConnectionTest, PausingIsRefusedOutsideRawByteModeAndOnAClosedPort)
{
    PseudoTerminal pty;
    vexa::Connection connection = vexa::Connection::Serial(pty.path, 115200);
    EXPECT_THROW(connection.pauseDataThread(), vexa::Error_Connection);
    connection.rawByteMode(true);
    connection.disconnect();
    EXPECT_THROW(connection.pauseDataThread(), vexa::Error_Connection);
    EXPECT_NO_THROW(connection.resumeDataThread());
}

// A disconnect ends the pause; the port reconnected has its data thread again.
TEST(SerialConnectionTest, DisconnectWhilePausedAndReconnect)
{
    PseudoTerminal pty;
    vexa::Connection connection = vexa::Connection::Serial(pty.path, 115200);
    connection.rawByteMode(true);
    connection.pauseDataThread();
    connection.disconnect();
    connection.reconnect();
    ParsedBytes parsed;
    connection.registerParser(parsed.function());
    connection.rawByteMode(false);
    pty.send({0x01});
    EXPECT_TRUE(eventually([&] { return parsed.are(Bytes{0x01}); }));
}

// The port's failure found by a paused read is the connection's failure, as the data thread's would be.
TEST(SerialConnectionTest, DeviceThatGoesAwayWhilePausedFailsTheConnection)
{
    PseudoTerminal pty;
    vexa::Connection connection = vexa::Connection::Serial(pty.path, 115200);
    connection.rawByteMode(true);
    connection.pauseDataThread();
    pty.closeMaster();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(connection.getRawBytes(300, 1), Bytes{});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    EXPECT_THROW(connection.throwIfError(), vexa::Error_Connection);
    EXPECT_THROW(connection.write(Bytes{1}), vexa::Error_Connection);
    connection.resumeDataThread(); // stays stopped, still failed
    EXPECT_THROW(connection.throwIfError(), vexa::Error_Connection);
}

} // namespace
