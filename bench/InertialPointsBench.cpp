// Inertial data packets to channel points: points per second through an inertial sensor's packet handler
// (InertialLiveData::onDataPackets) into channels that exist, beside the same points handed straight to
// Channel::processDataPoint with their channels and rates found beforehand, in the same run (goal: at
// least half of that rate; "ratio" is handler rate / direct rate).
#include "Backend/Preferences.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceRepo.h"
#include "vexa/inertial/GyxPacket.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Quennix;
namespace fs = boost::filesystem;

namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t startNs = 1'700'000'000'000'000'000;
constexpr std::uint64_t stepNs = 1'000'000; // 1 kHz
constexpr std::size_t packetCount = 100'000;

// A program folder and data repository of the benchmark's own, with the repository's database open.
class Repository
{
public:
    Repository() : home_(fs::temp_directory_path() / fs::unique_path("quennix-bench-%%%%-%%%%"))
    {
        fs::create_directories(home_);
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
        Preferences& preferences = Preferences::instance();
        preferences.switchDataRepo(preferences.addDataRepo("bench", home_));
        DeviceRepo::instance().openDb();
    }
    ~Repository()
    {
        boost::system::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    // An inertial sensor with its row, not connected.
    std::shared_ptr<InertialSensor> newSensor(const std::string& name)
    {
        DeviceRepo& repository = DeviceRepo::instance();
        std::int64_t id = 0;
        {
            std::lock_guard lock(repository.dbLock());
            repository.database().exec("INSERT INTO connections (type) VALUES (1);");
            repository.database().exec(
                "INSERT INTO sensors (type, name, parentDeviceSerial, connection_id) VALUES (1, '" + name +
                "', 'local', last_insert_rowid());");
            id = repository.database().lastInsertRowId();
        }
        return std::make_shared<InertialSensor>(id, name, "local");
    }

private:
    fs::path home_;
};

// Sensor packets of the scaled accelerometer and gyroscope (six float points each), 1 ms apart.
std::vector<vexa::GyxDataPacket> packets()
{
    std::vector<vexa::GyxDataPacket> list(packetCount);
    for (std::size_t i = 0; i < packetCount; ++i)
    {
        vexa::ByteStream payload;
        for (std::uint8_t descriptor : {0x04, 0x05})
        {
            payload.append_uint8(14);
            payload.append_uint8(descriptor);
            for (int value = 0; value < 3; ++value)
                payload.append_float(static_cast<float>(i % 1000) * 0.001f + static_cast<float>(value));
        }
        list[i].decode(vexa::GyxPacket{0x80, payload}, startNs + i * stepNs);
    }
    return list;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PacketsToChannelPoints(benchmark::State& state)
{
    static Repository repository;
    const std::vector<vexa::GyxDataPacket> all = packets();
    const std::vector<vexa::GyxDataPacket> first(all.begin(), all.begin() + 1);
    const std::vector<vexa::GyxDataPacket> rest(all.begin() + 1, all.end());
    const std::size_t points = rest.size() * 6;

    auto maps = std::make_shared<InertialLiveData::RateMaps>();
    const vexa::SampleRate kilohertz(vexa::SampleRate::rateType_hertz, 1000);
    maps->fieldRates = {{0x8004, kilohertz}, {0x8005, kilohertz}};

    // Rounds alternate between the two, each on sensors of its own; the best round of each counts, so a
    // burst of load on a shared machine does not decide the ratio.
    constexpr int rounds = 3;
    double handlerSeconds = std::numeric_limits<double>::infinity();
    double directSeconds = std::numeric_limits<double>::infinity();
    for (auto _ : state)
        for (int round = 0; round < rounds; ++round)
        {
            const std::string suffix = std::to_string(round);
            // Through the handler, once its channels exist.
            const std::shared_ptr<InertialSensor> viaHandler = repository.newSensor("imu-handler-" + suffix);
            viaHandler->liveData().setRateMaps(maps);
            viaHandler->liveData().onDataPackets(first);
            handlerSeconds = std::min(handlerSeconds, secondsOf([&] { viaHandler->liveData().onDataPackets(rest); }));

            // Straight to the channels, found beforehand in point order.
            const std::shared_ptr<InertialSensor> direct = repository.newSensor("imu-direct-" + suffix);
            direct->liveData().setRateMaps(maps);
            direct->liveData().onDataPackets(first);
            std::vector<std::shared_ptr<Channel>> channels;
            for (const vexa::GyxDataPointRef point : first.front().points())
                channels.push_back(direct->findChannel(point.channelName(true)));
            const SampleRate rate(kilohertz, SampleRate::standard);
            directSeconds =
                std::min(directSeconds, secondsOf(
                                            [&]
                                            {
                                                for (const vexa::GyxDataPacket& packet : rest)
                                                {
                                                    const vexa::Timestamp time = packet.collectedTime();
                                                    const vexa::GyxDataPoints& list = packet.points();
                                                    for (std::size_t i = 0; i < list.size(); ++i)
                                                        channels[i]->processDataPoint(
                                                            time, rate, ValidatedDataPoint(list[i].point()), 1, true);
                                                }
                                            }));
            viaHandler->closeStreams();
            direct->closeStreams();
        }
    state.counters["handler_points_per_s"] = static_cast<double>(points) / handlerSeconds;
    state.counters["direct_points_per_s"] = static_cast<double>(points) / directSeconds;
    state.counters["ratio"] = directSeconds / handlerSeconds;
}

} // namespace

BENCHMARK(BM_PacketsToChannelPoints)->Iterations(1)->Unit(benchmark::kSecond);
