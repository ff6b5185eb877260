// Reading an inertial device's settings: one "config" GET of every readable key the simulated device
// answers, over a pseudo-terminal at 115200 baud, beside the sum of the round trips of the same command
// packets replayed one at a time on the bare line and waited for, in the same run (goal: the GET takes
// at most 1.5 times that sum; "get_over_single" is GET time / sum). The same packets packed per
// descriptor set, several command fields to a packet, are timed too ("packed_over_single").
#include "Backend/inertial/InertialSensor.h"
#include "Backend/repository/DeviceRepo.h"
#include "support/BenchRepository.h"
#include "support/DevsimProcess.h"
#include "vexa/core/GyxDataField.h"
#include "vexa/inertial/GyxPacketBuilder.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <map>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace Quennix;

namespace
{

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Every key the route reads.
const std::vector<std::uint32_t> readableKeys{
    0x0109, 0x0C40, 0x0C0C, 0x0C0F, 0x0C11, 0x0C21, 0x0C22, 0x0C23, 0x0C28, 0x0C2B, 0x0C2E, 0x0C2F, 0x0C31, 0x0C32,
    0x0C33, 0x0C37, 0x0C38, 0x0C3A, 0x0C3B, 0x0C3E, 0x0C41, 0x0C43, 0x0C50, 0x0C51, 0x0C52, 0x0C54, 0x0D10, 0x0D11,
    0x0D12, 0x0D13, 0x0D14, 0x0D15, 0x0D18, 0x0D19, 0x0D1A, 0x0D1B, 0x0D1C, 0x0D1D, 0x0D1E, 0x0D20, 0x0D26, 0x0D28,
    0x0D29, 0x0D2B, 0x0D2C, 0x0D42, 0x0D43, 0x0D44, 0x0D45, 0x0D46, 0x0D47, 0x0D4B, 0x0D4C, 0x0D4D, 0x0D4E, 0x0D4F,
    0x0D50, 0x0D52, 0x0D53, 0x0D54, 0x0D55, 0x0D56, 0x0D61, 0x0D62, 0x0D63, 0x0D64, 0x0E02, 0x0E10, 0x1301, 0x131F};

class Repository : public bench::BenchFolder
{
public:
    Repository() { DeviceRepo::instance().openDb(); }
};

Xdr::Bytes callRoute(InertialSensor& sensor, const std::string& method, const std::string& path,
                     const std::string& query)
{
    client::PlainRequest plain(method, "https://host/Quennix/devices/local/sensors/x/" + path + "?" + query,
                               client::PostData{});
    ApiCallHandler::ResponseBody reply;
    sensor.delegate(path, query)(plain, reply);
    return Xdr::Bytes(reply);
}

std::string queryOf(const std::vector<std::uint32_t>& keys)
{
    std::string query;
    for (const std::uint32_t key : keys)
        query += (query.empty() ? "key=" : "&key=") + std::to_string(key);
    return query;
}

// A packed packet's limits: the protocol's payload, and few enough fields that the answers (each an
// acknowledgement, the reads' data beside it) fit one reply packet.
constexpr std::size_t maxPackedPayload = 255;
constexpr std::size_t maxPackedFields = 4;

// A command field: its set, descriptor and the field's data (after length and descriptor).
struct Command
{
    std::uint8_t set;
    std::uint8_t descriptor;
    Bytes data;
};

// The command packets of the simulator's log from line `from` on.
std::vector<Command> loggedCommands(const std::string& log, std::size_t from)
{
    std::vector<Command> commands;
    std::ifstream file(log);
    std::size_t line = 0;
    for (std::string text; std::getline(file, text); ++line)
    {
        if (line < from)
            continue;
        std::istringstream words(text);
        std::vector<std::uint8_t> bytes;
        std::string word;
        words >> word; // the time
        while (words >> word)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
        if (bytes.size() < 8 || bytes[0] != 0x75 || bytes[1] != 0x65)
            continue;
        // One field per packet, as the node sends them.
        commands.push_back({bytes[2], bytes[5], Bytes(bytes.begin() + 6, bytes.begin() + 4 + bytes[4])});
    }
    return commands;
}

std::size_t lineCount(const std::string& path)
{
    std::ifstream file(path);
    std::size_t count = 0;
    for (std::string line; std::getline(file, line);)
        ++count;
    return count;
}

// The bare line to the simulated device: writes packets and counts the acknowledgements that come back.
class Line
{
public:
    explicit Line(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (fd_ < 0)
            throw std::runtime_error("cannot open " + path);
        termios mode{};
        tcgetattr(fd_, &mode);
        cfmakeraw(&mode);
        cfsetispeed(&mode, B115200);
        cfsetospeed(&mode, B115200);
        tcsetattr(fd_, TCSANOW, &mode);
    }
    ~Line() { ::close(fd_); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // Sends the packet and waits until `acks` acknowledgement fields of its set have come back.
    void exchange(const vexa::ByteStream& packet, std::uint8_t set, std::size_t acks)
    {
        const Bytes& bytes = packet.data();
        if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("short write");
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        std::size_t seen = 0;
        while (seen < acks)
        {
            if (Clock::now() > deadline)
            {
                std::string text;
                for (std::uint8_t b : bytes)
                    text += std::to_string(b) + " ";
                text += "| got:";
                for (std::uint8_t b : buffer_)
                    text += " " + std::to_string(b);
                throw std::runtime_error("no answer to " + text);
            }
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, 100) <= 0)
                continue;
            std::uint8_t chunk[512];
            const ssize_t got = ::read(fd_, chunk, sizeof chunk);
            if (got > 0)
                buffer_.insert(buffer_.end(), chunk, chunk + got);
            seen += takeAcks(set);
        }
    }

private:
    // Whole packets of the buffer: the acknowledgement fields of `set` among them.
    std::size_t takeAcks(std::uint8_t set)
    {
        std::size_t acks = 0;
        for (;;)
        {
            std::size_t start = 0;
            while (start + 1 < buffer_.size() && !(buffer_[start] == 0x75 && buffer_[start + 1] == 0x65))
                ++start;
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
            if (buffer_.size() < 4 || buffer_.size() < 6u + buffer_[3])
                return acks;
            const std::size_t end = 4u + buffer_[3];
            if (buffer_[2] == set)
                for (std::size_t at = 4; at + 1 < end && buffer_[at] >= 2; at += buffer_[at])
                    if (buffer_[at + 1] == 0xF1)
                        ++acks;
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(end + 2));
        }
    }

    int fd_;
    Bytes buffer_;
};

double secondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ConfigReadOfEveryKey(benchmark::State& state)
{
    static Repository repository;
    const boost::filesystem::path log = repository.home() / "commands.log";
    testsupport::DevsimProcess simulator({"inertial", "--pty", "--log", log.string()});
    DeviceRepo& repo = DeviceRepo::instance();
    repo.newInertialSensor("bench-imu", 0, vexa::InertialNode(vexa::Connection::Serial(simulator.address(), 115200)),
                           "local", SerialPortAddress{simulator.address(), 115200}, false);
    const std::shared_ptr<InertialSensor> sensor = repo.findInertialSensor("bench-imu");
    if (!sensor)
    {
        state.SkipWithError("the simulated device did not connect");
        return;
    }
    // The keys this device answers (a model lacks some commands).
    std::vector<std::uint32_t> keys;
    for (const std::uint32_t key : readableKeys)
    {
        try
        {
            callRoute(*sensor, "GET", "config", queryOf({key}));
            keys.push_back(key);
        }
        catch (const std::exception&)
        {
        }
    }
    const std::string query = queryOf(keys);
    callRoute(*sensor, "GET", "config", query); // caches filled, as on a page's second screen

    // Best of a few rounds each, so that a burst of load on a shared machine does not decide the ratio.
    constexpr int rounds = 3;
    double getSeconds = std::numeric_limits<double>::infinity();
    std::vector<Command> commands;
    for (auto _ : state)
        for (int round = 0; round < rounds; ++round)
        {
            const std::size_t before = lineCount(log.string());
            getSeconds = std::min(getSeconds, secondsOf([&] { callRoute(*sensor, "GET", "config", query); }));
            commands = loggedCommands(log.string(), before);
        }
    sensor->disconnect(true);

    Line line(simulator.address());
    double singleSeconds = std::numeric_limits<double>::infinity();
    double packedSeconds = std::numeric_limits<double>::infinity();
    for (int round = 0; round < rounds; ++round)
    {
        singleSeconds =
            std::min(singleSeconds,
                     secondsOf(
                         [&]
                         {
                             for (const Command& command : commands)
                                 line.exchange(vexa::GyxPacketBuilder::buildCommand(command.set, command.descriptor,
                                                                                    vexa::ByteStream(command.data)),
                                               command.set, 1);
                         }));
        packedSeconds = std::min(
            packedSeconds,
            secondsOf(
                [&]
                {
                    std::map<std::uint8_t, std::vector<std::vector<Command>>> packs;
                    std::map<std::uint8_t, std::size_t> sizes;
                    for (const Command& command : commands)
                    {
                        auto& list = packs[command.set];
                        const std::size_t size = command.data.size() + 2;
                        if (list.empty() || sizes[command.set] + size > maxPackedPayload ||
                            list.back().size() == maxPackedFields)
                        {
                            list.emplace_back();
                            sizes[command.set] = 0;
                        }
                        list.back().push_back(command);
                        sizes[command.set] += size;
                    }
                    for (const auto& [set, list] : packs)
                        for (const std::vector<Command>& pack : list)
                        {
                            std::vector<vexa::GyxDataField> fields;
                            for (const Command& command : pack)
                                fields.emplace_back(static_cast<std::uint16_t>((command.set << 8) | command.descriptor),
                                                    vexa::ByteStream(command.data));
                            line.exchange(vexa::GyxPacketBuilder::buildPacket(set, fields), set, pack.size());
                        }
                }));
    }
    state.counters["keys"] = static_cast<double>(keys.size());
    state.counters["commands"] = static_cast<double>(commands.size());
    state.counters["get_ms"] = getSeconds * 1000.0;
    state.counters["single_sum_ms"] = singleSeconds * 1000.0;
    state.counters["packed_ms"] = packedSeconds * 1000.0;
    state.counters["get_over_single"] = getSeconds / singleSeconds;
    state.counters["packed_over_single"] = packedSeconds / singleSeconds;
}

} // namespace

BENCHMARK(BM_ConfigReadOfEveryKey)->Iterations(1)->Unit(benchmark::kSecond);
