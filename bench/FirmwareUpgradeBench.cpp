// 256 KB of firmware through each of the inertial device's upgrade paths, against the simulator on a
// pseudo-terminal: FirmwareUpgrade/<path>/upgrade runs the program's own driver, FirmwareUpgrade/<path>/link
// sends the same frames by a plain write-and-wait loop on the same terminal and simulator in the same run.
// Counter overLink (on .../upgrade): the driver's time over the loop's (goal: at most 1.2).
#include "support/DevsimProcess.h"
#include "vexa/core/Connection.h"
#include "vexa/core/SerialConnection.h"
#include "vexa/firmware/GyxBootloader.h"
#include "vexa/firmware/GyxBootloaderCommands.h"
#include "vexa/firmware/ReceiverFrame.h"
#include "vexa/firmware/ReceiverUpgrade.h"
#include "vexa/firmware/YModemBootloader.h"
#include "vexa/inertial/GyxNode.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using vexa::Bytes;
using Clock = std::chrono::steady_clock;

constexpr std::size_t imageSize = 256 * 1024;

// The seconds of each path's loop, for the driver's counter.
std::map<std::string, double>& linkSeconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

Bytes firmware()
{
    Bytes image(imageSize);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 1);
    return image;
}

// A receiver image of 256 KB: magic, addresses, word checksum.
Bytes receiverFirmware()
{
    Bytes image = firmware();
    const auto put = [&image](std::size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            image[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    std::memcpy(image.data(), "UBX8", 4);
    const uint32_t checked = imageSize - 8;
    put(12, 0x800000);
    put(16, 0x800000);
    put(20, 0x800000 + checked);
    put(24, 0x800000);
    uint32_t sum = 0;
    uint32_t total = 0;
    for (std::size_t i = 4; i + 4 <= checked; i += 4)
    {
        sum += image[i] | (image[i + 1] << 8) | (image[i + 2] << 16) | (static_cast<uint32_t>(image[i + 3]) << 24);
        total += sum;
    }
    put(checked, sum);
    put(checked + 4, total);
    return image;
}

// The plain loop's side of the terminal: raw, blocking waits with poll.
class RawPort
{
public:
    explicit RawPort(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        termios settings{};
        ::tcgetattr(m_fd, &settings);
        ::cfmakeraw(&settings);
        ::cfsetspeed(&settings, B115200);
        ::tcsetattr(m_fd, TCSANOW, &settings);
    }
    ~RawPort() { ::close(m_fd); }
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    void write(const Bytes& bytes)
    {
        for (std::size_t at = 0; at < bytes.size();)
        {
            const ssize_t n = ::write(m_fd, bytes.data() + at, bytes.size() - at);
            if (n > 0)
                at += static_cast<std::size_t>(n);
        }
    }
    // Reads until `done` holds for what came, or two seconds pass.
    template <class Done> Bytes readUntil(Done done)
    {
        Bytes got;
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (!done(got) && Clock::now() < deadline)
        {
            pollfd readable{m_fd, POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0)
                continue;
            uint8_t buffer[512];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

private:
    int m_fd;
};

// A GYX reply packet: sync, set, length, then that many bytes and two of checksum.
bool wholeGyxPacket(const Bytes& got)
{
    return got.size() >= 4 && got.size() >= static_cast<std::size_t>(got[3]) + 6;
}

void report(benchmark::State& state, const std::string& path, bool upgrade, double seconds)
{
    state.counters["seconds"] = seconds;
    state.counters["MBps"] = static_cast<double>(imageSize) / seconds / 1e6;
    if (!upgrade)
        linkSeconds()[path] = seconds;
    else if (linkSeconds().count(path) != 0)
        state.counters["overLink"] = seconds / linkSeconds()[path];
}

void BM_Gyx(benchmark::State& state, bool upgrade)
{
    testsupport::DevsimProcess simulator({"inertial", "--pty", "--bootloader", "gyx", "--in-bootloader"});
    const Bytes image = firmware();
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        if (upgrade)
        {
            vexa::InertialNode node(vexa::Connection::Serial(simulator.address(), 115200));
            GyxBootloader driver(node);
            driver.initializeDownload("filename.bin", imageSize);
            for (std::size_t i = 0; i * GyxBootloader::blockSize < image.size(); ++i)
            {
                const auto from = image.begin() + static_cast<std::ptrdiff_t>(i * GyxBootloader::blockSize);
                const auto to = image.begin() +
                                static_cast<std::ptrdiff_t>(std::min(image.size(), (i + 1) * GyxBootloader::blockSize));
                driver.sendFileBlock(static_cast<uint32_t>(i), vexa::ByteStream(Bytes(from, to)));
            }
            driver.endTransfer();
        }
        else
        {
            RawPort port(vexa::SerialConnection::devicePath(simulator.address()));
            port.write(Gyx_InitializeDownload::buildCommand(imageSize).data());
            port.readUntil(wholeGyxPacket);
            for (std::size_t at = 0; at < image.size(); at += GyxBootloader::blockSize)
            {
                const auto to =
                    image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), at + GyxBootloader::blockSize));
                port.write(Gyx_SendFileBlock::buildCommand(static_cast<uint32_t>(at),
                                                           vexa::ByteStream(Bytes(image.begin() + at, to)))
                               .data());
                port.readUntil(wholeGyxPacket);
            }
            port.write(Gyx_SendFileBlock::buildCommand(imageSize, {}).data());
            port.readUntil(wholeGyxPacket);
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, "GyxBootloader", upgrade, seconds);
}

void BM_YModem(benchmark::State& state, bool upgrade)
{
    testsupport::DevsimProcess simulator({"inertial", "--pty", "--bootloader", "console"});
    const Bytes image = firmware();
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        if (upgrade)
        {
            vexa::InertialNode node(vexa::Connection::Serial(simulator.address(), 115200));
            YModemBootloader driver(node);
            driver.prepareTransfer();
            driver.initializeDownload("filename.bin", imageSize);
            for (std::size_t i = 0; i * YModemBootloader::blockSize < image.size(); ++i)
            {
                const auto from = image.begin() + static_cast<std::ptrdiff_t>(i * YModemBootloader::blockSize);
                driver.sendFileBlock(static_cast<uint32_t>(i),
                                     vexa::ByteStream(Bytes(from, from + YModemBootloader::blockSize)));
            }
            driver.endTransfer();
            driver.finalizeTransfer();
        }
        else
        {
            const auto ack = [](const Bytes& got) { return !got.empty() && got.back() == YModemBootloader::ACK; };
            const auto crcRequest = [](const Bytes& got)
            { return !got.empty() && got.back() == YModemBootloader::CRC_REQUEST; };
            RawPort port(vexa::SerialConnection::devicePath(simulator.address()));
            port.write({'1'});
            port.readUntil(crcRequest);
            port.write(YModemBootloader::buildPacket(0, YModemBootloader::announcement("filename.bin", imageSize)));
            port.readUntil(crcRequest);
            for (std::size_t at = 0; at < image.size(); at += YModemBootloader::blockSize)
            {
                const auto from = image.begin() + static_cast<std::ptrdiff_t>(at);
                port.write(YModemBootloader::buildPacket(static_cast<uint8_t>(at / YModemBootloader::blockSize + 1),
                                                         Bytes(from, from + YModemBootloader::blockSize)));
                port.readUntil(ack);
            }
            port.write({YModemBootloader::EOT});
            port.readUntil(ack);
            port.write(YModemBootloader::buildPacket(0, Bytes(YModemBootloader::announcementSize, 0)));
            port.readUntil(ack);
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, "YModem", upgrade, seconds);
}

void BM_Receiver(benchmark::State& state, bool upgrade)
{
    testsupport::DevsimProcess simulator({"inertial", "--pty", "--comm-mode", "5"});
    const Bytes image = receiverFirmware();
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        if (upgrade)
        {
            vexa::Connection connection = vexa::Connection::Serial(simulator.address(), 115200);
            ReceiverTimings timings;
            timings.portSettle = std::chrono::milliseconds(0);
            ReceiverUpgrade(connection, UpgradeClock::system(), timings).run(115200, image, {});
        }
        else
        {
            // The flash loader's part of the exchange: erase and write each packet, each waiting for its reply.
            RawPort port(vexa::SerialConnection::devicePath(simulator.address()));
            const auto reply = [](const Bytes& got) { return got.size() >= 13; };
            const auto le32 = [](uint32_t value)
            {
                return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
            };
            for (const uint8_t id : {uint8_t(0x0B), uint8_t(0x0C)})
                for (std::size_t at = 0; at < image.size(); at += 512)
                {
                    Bytes payload = le32(static_cast<uint32_t>(72 + at));
                    if (id == 0x0C)
                    {
                        const std::size_t length = std::min<std::size_t>(512, image.size() - at);
                        const Bytes size = le32(static_cast<uint32_t>(length));
                        payload.insert(payload.end(), size.begin(), size.end());
                        payload.insert(payload.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                                       image.begin() + static_cast<std::ptrdiff_t>(at + length));
                    }
                    port.write(buildReceiverFrame(0x09, id, payload));
                    port.readUntil(reply);
                }
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, "Receiver", upgrade, seconds);
}

} // namespace

// Each loop runs before its driver, so that the driver's counter can compare.
BENCHMARK_CAPTURE(BM_Gyx, link, false)
    ->Name("FirmwareUpgrade/GyxBootloader/link")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Gyx, upgrade, true)
    ->Name("FirmwareUpgrade/GyxBootloader/upgrade")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_YModem, link, false)->Name("FirmwareUpgrade/YModem/link")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_YModem, upgrade, true)
    ->Name("FirmwareUpgrade/YModem/upgrade")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Receiver, link, false)
    ->Name("FirmwareUpgrade/Receiver/link")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Receiver, upgrade, true)
    ->Name("FirmwareUpgrade/Receiver/upgrade")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
