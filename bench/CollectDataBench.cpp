// Wireless sweeps to channel points: points per second through a base station's sweep hand-off
// (BaseStation::handleSweeps) into a node's existing channels, beside the same points handed straight to
// Channel::processDataPoint with their channels and rate found beforehand, in the same run (goal: at
// least half of that rate; "ratio" is hand-off rate / direct rate).
//
// Then a run of the simulator at the top radio rate (one node, four channels at 4096 Hz) for
// QUENNIX_COLLECT_SECONDS (60 by default) through the collect-data thread: "lost_points" counts the
// samples the node sent that never reached "ch1" between its first and last stored one (its values count
// up without a gap), "dropped_packets" what the library threw away, and "largest_lag_s" how far the newest
// stored point lagged behind the clock at its worst: the library's backlog and the hand-off's together.
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/storage/Crawler.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/BenchRepository.h"
#include "support/DevsimProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Quennix;

namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t startNs = 1'700'000'000'000'000'000;
constexpr std::uint64_t stepNs = 244'140; // 4096 Hz
constexpr std::size_t sweepCount = 50'000;
constexpr std::uint8_t channelCount = 4;

class Repository : public bench::BenchFolder
{
public:
    Repository() { DeviceRepo::instance().openDb(); }
    // The streams write their last blocks before the folder goes.
    ~Repository() { DeviceRepo::instance().shutdown(); }
};

// One for the program: the preferences hold one repository of the name.
void openRepository()
{
    static Repository repository;
}

std::vector<vexa::DataSweep> sweeps(std::uint32_t node, std::size_t count, std::size_t from)
{
    std::vector<vexa::DataSweep> list(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        vexa::DataSweep& sweep = list[i];
        sweep.nodeAddress(node);
        sweep.samplingType(vexa::DataSweep::samplingType_sync);
        sweep.frequency(15);
        sweep.timestamp(vexa::Timestamp(startNs + (from + i) * stepNs, vexa::Timestamp::EPOCH_UNIX));
        sweep.sampleRate(vexa::SampleRate(vexa::SampleRate::rateType_hertz, 4096));
        for (std::uint8_t channel = 1; channel <= channelCount; ++channel)
            sweep.data().emplace_back(channel, channel, vexa::valueType_float,
                                      std::any(static_cast<float>(from + i + channel)));
    }
    return list;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::shared_ptr<BaseStation> connect(const testsupport::DevsimProcess& simulator)
{
    vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
    device.timeout(5000);
    DeviceRepo& repository = DeviceRepo::instance();
    return repository.findBaseStation(repository.newBaseStation(device.deviceName(), 0, device, "local",
                                                                TcpIpAddress{"127.0.0.1", simulator.port()}));
}

void BM_SweepsToChannelPoints(benchmark::State& state)
{
    openRepository();
    testsupport::DevsimProcess simulator({"basestation", "--tcp", "0"});
    const std::shared_ptr<BaseStation> baseStation = connect(simulator);
    const std::size_t points = sweepCount * channelCount;

    constexpr int rounds = 3;
    double handOffSeconds = std::numeric_limits<double>::infinity();
    double directSeconds = std::numeric_limits<double>::infinity();
    for (auto _ : state)
        for (int round = 0; round < rounds; ++round)
        {
            // Through the hand-off, once the node and its channels exist.
            const std::uint32_t viaHandOff = 1000 + static_cast<std::uint32_t>(round) * 2;
            baseStation->handleSweeps(sweeps(viaHandOff, 1, 0));
            const std::vector<vexa::DataSweep> batch = sweeps(viaHandOff, sweepCount, 1);
            handOffSeconds = std::min(handOffSeconds, secondsOf([&] { baseStation->handleSweeps(batch); }));

            // Straight to the channels, found beforehand.
            const std::uint32_t direct = viaHandOff + 1;
            baseStation->handleSweeps(sweeps(direct, 1, 0));
            const std::shared_ptr<WirelessSensor> sensor =
                DeviceRepo::instance().findWirelessSensor(vexa::WirelessNode::nameFromAddress(direct));
            std::vector<std::shared_ptr<Channel>> channels;
            for (std::uint8_t channel = 1; channel <= channelCount; ++channel)
                channels.push_back(sensor->findChannel("ch" + std::to_string(channel)));
            const std::vector<vexa::DataSweep> same = sweeps(direct, sweepCount, 1);
            const SampleRate rate(vexa::SampleRate(vexa::SampleRate::rateType_hertz, 4096), SampleRate::standard);
            directSeconds = std::min(directSeconds, secondsOf(
                                                        [&]
                                                        {
                                                            for (const vexa::DataSweep& sweep : same)
                                                                for (std::size_t i = 0; i < channelCount; ++i)
                                                                    channels[i]->processDataPoint(
                                                                        sweep.timestamp(), rate,
                                                                        ValidatedDataPoint(sweep.data()[i]), 1, true);
                                                        }));
        }
    DeviceRepo::instance().removeBaseStation(baseStation->name());
    state.counters["handoff_points_per_s"] = static_cast<double>(points) / handOffSeconds;
    state.counters["direct_points_per_s"] = static_cast<double>(points) / directSeconds;
    state.counters["ratio"] = directSeconds / handOffSeconds;
}

// The simulated node's values count up by one per sample (wrapping at 16 bits): each step of more than
// one is a loss.
std::uint64_t lostPoints(TimeseriesStream& stream, std::uint64_t& stored)
{
    std::uint64_t lost = 0;
    stored = 0;
    const std::unique_ptr<Stream::Crawler> crawler = stream.createCrawler(0, std::numeric_limits<std::uint64_t>::max());
    crawler->reset();
    std::optional<std::uint32_t> previous;
    for (; !crawler->isComplete(); crawler->next())
    {
        const auto value = static_cast<std::uint32_t>(crawler->currentValue()) & 0xFFFF;
        if (previous)
            lost += ((value - *previous) & 0xFFFF) - 1;
        previous = value;
        ++stored;
    }
    return lost;
}

void BM_TopRadioRateThroughTheCollectThread(benchmark::State& state)
{
    openRepository();
    const char* secondsText = std::getenv("QUENNIX_COLLECT_SECONDS");
    const int seconds = secondsText ? std::atoi(secondsText) : 60;
    testsupport::DevsimProcess simulator(
        {"basestation", "--tcp", "0", "--node", "7001:sync:rate=101:mask=0x000F:type=3"});
    double largestLag = 0;
    std::uint64_t lost = 0;
    std::uint64_t stored = 0;
    std::uint64_t dropped = 0;
    for (auto _ : state)
    {
        const std::shared_ptr<BaseStation> baseStation = connect(simulator);
        DeviceRepo& repo = DeviceRepo::instance();
        const std::string node = vexa::WirelessNode::nameFromAddress(7001);
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        std::shared_ptr<TimeseriesStream> stream;
        while (Clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!stream && repo.hasWirelessSensor(node))
                if (const std::shared_ptr<Channel> channel = repo.findWirelessSensor(node)->findChannel("ch1"))
                    stream = std::dynamic_pointer_cast<TimeseriesStream>(channel->findStream(Stream::timeseries));
            if (!stream)
                continue;
            // How far the stored data lag behind the node: the library's wait and the hand-off's.
            const std::uint64_t newest = stream->latestPoint().timestamp.nanoseconds();
            const auto now = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                            std::chrono::system_clock::now().time_since_epoch())
                                                            .count());
            if (newest > 0 && now > newest)
                largestLag = std::max(largestLag, static_cast<double>(now - newest) / 1e9);
        }
        dropped = baseStation->vexaBaseStation()->droppedPackets().total();
        DeviceRepo::instance().removeBaseStation(baseStation->name());
        if (stream)
        {
            repo.findWirelessSensor(node)->closeStreams();
            lost = lostPoints(*stream, stored);
        }
    }
    state.counters["stored_points"] = static_cast<double>(stored);
    state.counters["lost_points"] = static_cast<double>(lost);
    state.counters["dropped_packets"] = static_cast<double>(dropped);
    state.counters["largest_lag_s"] = largestLag;
}

} // namespace

BENCHMARK(BM_SweepsToChannelPoints)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TopRadioRateThroughTheCollectThread)->Iterations(1)->Unit(benchmark::kSecond);
