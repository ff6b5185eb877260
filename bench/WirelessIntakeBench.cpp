// A wireless node's intake: points per second through WirelessSensor::addSweep (four nodes of four
// float channels, with their two signal-strength points, channels already made), beside the same points
// handed straight to Channel::addDataPoint with their channels found beforehand (the storage's own
// ingest), in the same run. Goal: "ratio" (intake rate / direct rate) at least 0.5.
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/BenchRepository.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Quennix;

namespace
{

using Clock = std::chrono::steady_clock;

// Nanoseconds, handed to vexa::Timestamp as Unix time; sweep k of every node is stamped startNs +
// k * stepNs, so all nodes share the same times.
constexpr std::uint64_t startNs = 1'700'000'000'000'000'000;
// 1,000,000,000 / 1024 is 976,562.5, cut to whole nanoseconds. Over 20,000 sweeps the stamps run
// 10 microseconds ahead of an exact 1024 Hz.
constexpr std::uint64_t stepNs = 976'562; // 1024 Hz
constexpr std::size_t sweepsPerNode = 20'000;
constexpr std::uint8_t channelCount = 4;
constexpr std::uint32_t nodeCount = 4;
const std::string baseStationName = "bench-base";

class Repository : public bench::BenchFolder
{
public:
    // The base class is constructed before this body runs and destroyed after the destructor's
    // body, so the database is opened and shut down while the base still exists.
    Repository() { DeviceRepo::instance().openDb(); }
    // The streams write their last blocks before the folder goes.
    ~Repository() { DeviceRepo::instance().shutdown(); }
};

void openRepository()
{
    // A function-local static: the first call builds it, later calls do nothing, and its
    // destructor runs at program exit, after the benchmark has ended.
    static Repository repository;
}

// Builds `count` sweeps of one node, numbered from `from`. The number sets both the time and the
// values, so a call with from 0 and count 1 followed by one with from 1 gives a series without gap
// or repeat.
std::vector<vexa::DataSweep> sweeps(std::uint32_t node, std::size_t count, std::size_t from)
{
    std::vector<vexa::DataSweep> list(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        vexa::DataSweep& sweep = list[i];
        sweep.nodeAddress(node);
        sweep.samplingType(vexa::DataSweep::samplingType_sync);
        sweep.frequency(15);
        sweep.nodeRssi(-40);
        sweep.baseRssi(-55);
        sweep.timestamp(vexa::Timestamp(startNs + (from + i) * stepNs, vexa::Timestamp::EPOCH_UNIX));
        sweep.sampleRate(vexa::SampleRate(vexa::SampleRate::rateType_hertz, 1024));
        // The value names its channel and sweep: channel 2 of sweep 5 holds 2005. The largest, 4 *
        // 1000 + 20,000 = 24,000, is still exact as a float.
        for (std::uint8_t channel = 1; channel <= channelCount; ++channel)
            sweep.data().emplace_back(channel, channel, vexa::valueType_float,
                                      std::any(static_cast<float>(channel * 1000 + from + i)));
    }
    return list;
}

// The work is one call however many points it handles, so the indirection of std::function is paid
// once per measurement and not per point.
double secondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::shared_ptr<WirelessSensor> nodeOf(std::uint32_t address)
{
    bool created = false;
    return DeviceRepo::instance().wirelessSensorFor(address, 0, "local", created);
}

// The nodes' sweeps in turn, as a base station's batches interleave them.
struct Batch
{
    // Both vectors run in node order: sensors[n] belongs to sweeps[n], whose address is
    // firstAddress + n.
    std::vector<std::shared_ptr<WirelessSensor>> sensors;
    std::vector<std::vector<vexa::DataSweep>> sweeps;
};

// Does all that must stay outside the clock: it gets the sensors, sends sweep 0 through addSweep
// so that the channels exist, and builds sweeps 1 to 20,000 in memory. Both sides of the
// comparison start from such a batch and so from the same state.
Batch batchFrom(std::uint32_t firstAddress)
{
    Batch batch;
    for (std::uint32_t n = 0; n < nodeCount; ++n)
    {
        const std::shared_ptr<WirelessSensor> sensor = nodeOf(firstAddress + n);
        // Channels made by a first sweep.
        sensor->addSweep(sweeps(firstAddress + n, 1, 0)[0], baseStationName, 15, "local");
        batch.sensors.push_back(sensor);
        batch.sweeps.push_back(sweeps(firstAddress + n, sweepsPerNode, 1));
    }
    return batch;
}

void BM_IntakeBesideDirectIngest(benchmark::State& state)
{
    // Has to come before the first batchFrom, which already goes to DeviceRepo for its sensors.
    openRepository();
    // Channel points and the two signal strengths of every sweep.
    const std::size_t points = std::size_t{nodeCount} * sweepsPerNode * (channelCount + 2);
    // Both sides run once per round and the shortest time of each is kept, so a round slowed by
    // other work on the machine does not count.
    constexpr int rounds = 3;
    double intakeSeconds = std::numeric_limits<double>::infinity();
    double directSeconds = std::numeric_limits<double>::infinity();
    for (auto _ : state)
        for (int round = 0; round < rounds; ++round)
        {
            // Every batch gets addresses of its own: round 0 takes 9000 to 9003 here and 9010 to
            // 9013 below, round 1 starts at 9020 and 9030. Thus no batch adds to the channels of
            // an earlier one.
            const Batch intake = batchFrom(9000 + static_cast<std::uint32_t>(round) * 20);
            intakeSeconds = std::min(intakeSeconds, secondsOf(
                                                        [&]
                                                        {
                                                            for (std::size_t i = 0; i < sweepsPerNode; ++i)
                                                                for (std::uint32_t n = 0; n < nodeCount; ++n)
                                                                {
                                                                    WirelessSensor& sensor = *intake.sensors[n];
                                                                    // Taken anew for each sweep, so the cost of locking
                                                                    // is part of the intake time.
                                                                    std::lock_guard lock(sensor.nodeLock());
                                                                    sensor.addSweep(intake.sweeps[n][i],
                                                                                    baseStationName, 15, "local");
                                                                }
                                                        }));

            // The same points, straight to channels found beforehand.
            const Batch direct = batchFrom(9010 + static_cast<std::uint32_t>(round) * 20);
            // Converted once, outside the clock; the direct side does not pay for making a rate
            // per point.
            const SampleRate rate(vexa::SampleRate(vexa::SampleRate::rateType_hertz, 1024), SampleRate::standard);
            // Per node the order is ch1 to ch4 at 0 to 3, then the base station's signal strength
            // at 4 and the node's at 5; the timed loop relies on these positions. The names must
            // be those of channels made by the batch's first sweep, because the loop dereferences
            // the pointers as they are.
            std::vector<std::vector<std::shared_ptr<Channel>>> channels(nodeCount);
            for (std::uint32_t n = 0; n < nodeCount; ++n)
            {
                for (std::uint8_t c = 1; c <= channelCount; ++c)
                    channels[n].push_back(direct.sensors[n]->findChannel("ch" + std::to_string(c)));
                channels[n].push_back(direct.sensors[n]->findChannel("rssi_" + baseStationName));
                channels[n].push_back(direct.sensors[n]->findChannel("rssi_node"));
            }
            directSeconds = std::min(
                directSeconds,
                secondsOf(
                    [&]
                    {
                        // Same order as the intake loop, sweep by sweep across the nodes, so both
                        // sides move between channels in the same pattern.
                        for (std::size_t i = 0; i < sweepsPerNode; ++i)
                            for (std::uint32_t n = 0; n < nodeCount; ++n)
                            {
                                const vexa::DataSweep& sweep = direct.sweeps[n][i];
                                for (std::size_t c = 0; c < channelCount; ++c)
                                    channels[n][c]->addDataPoint(sweep.timestamp(), rate, sweep.data()[c], 1, false);
                                channels[n][channelCount]->addDataPoint(
                                    sweep.timestamp(), rate,
                                    vexa::DataPoint(vexa::valueType_int16, std::any(sweep.baseRssi())), 1, true);
                                channels[n][channelCount + 1]->addDataPoint(
                                    sweep.timestamp(), rate,
                                    vexa::DataPoint(vexa::valueType_int16, std::any(sweep.nodeRssi())), 1, true);
                            }
                    }));
        }
    // 4 nodes * 20,000 sweeps * 6 points make 480,000 points per side. The count cancels out of
    // the ratio: 0.10 s direct against 0.16 s through the intake gives 0.625.
    state.counters["intake_points_per_s"] = static_cast<double>(points) / intakeSeconds;
    state.counters["direct_points_per_s"] = static_cast<double>(points) / directSeconds;
    state.counters["ratio"] = directSeconds / intakeSeconds;
}

} // namespace

// One iteration, since the rounds and the clocks are inside the function; a second would reuse the
// same addresses and times. The time the library itself prints includes making the batches, so
// only the counters give the result.
BENCHMARK(BM_IntakeBesideDirectIngest)->Iterations(1)->Unit(benchmark::kSecond);
