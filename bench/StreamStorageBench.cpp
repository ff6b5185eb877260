// Stream storage, each goal measured against its baseline in the same run:
//  - intake: points per second on one thread from a time-series stream's addPoint to the level files (the
//    pyramid included, the final flush included), beside batched SQLite inserts of the same points into a
//    table of their own, with the repository database's settings (goal: at least 10 times faster); reported
//    by wall time and by processor time;
//  - history: the time to serve a 2,000-bin window from the level routes, over recordings of 10^6 and of
//    10^8 points (goal: the larger within 1.5 times the smaller). QUENNIX_BENCH_LARGE_POINTS overrides the
//    size of the large recording.
#include "Backend/Preferences.h"
#include "Backend/Utils.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/storage/TimeseriesStream.h"
#include "support/BenchRepository.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include <time.h>

using namespace Quennix;
namespace fs = boost::filesystem;

namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t ms = 1'000'000;
constexpr std::uint64_t second = 1'000 * ms;
constexpr std::uint64_t start = 1'700'000'000 * second;
const SampleRate hz100(SampleRate::hertz, 100);

double secondsSince(Clock::time_point then)
{
    return std::chrono::duration<double>(Clock::now() - then).count();
}

// Processor time of the whole process (writer threads included): what "per core" counts, and steadier
// than wall time on a busy machine.
double processorSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Cost
{
    double wall = 0;
    double processor = 0;
};

template <class Work> Cost measure(Work&& work)
{
    const auto wallStart = Clock::now();
    const double processorStart = processorSeconds();
    work();
    return {secondsSince(wallStart), processorSeconds() - processorStart};
}

// A program folder and data repository of the benchmark's own, with the repository database open.
class Repository : public bench::BenchRepository
{
public:
    // One for the program: the preferences it sets up are a singleton.
    static Repository& instance()
    {
        static Repository repository;
        return repository;
    }
};

// A slow wave with noise, as a sensor gives it; made before the clocks start.
std::vector<double> samples(std::uint64_t count)
{
    std::vector<double> values(count);
    for (std::uint64_t i = 0; i < count; ++i)
        values[i] = std::sin(static_cast<double>(i) * 1e-3) * 100 + static_cast<double>(i * 7919 % 13);
    return values;
}

// Each point as a channel hands it over: a device-library data point.
void feed(TimeseriesStream& stream, const std::vector<double>& values)
{
    for (std::uint64_t i = 0; i < values.size(); ++i)
        stream.addPoint(vexa::Timestamp(start + i * 10 * ms, vexa::Timestamp::EPOCH_UNIX), hz100,
                        ValidatedDataPoint(vexa::DataPoint(vexa::valueType_double, values[i])), 1, true);
}

// The same points, as rows of a table of their own, in transactions of 10,000 prepared inserts.
void insertIntoSqlite(SqliteWrap::Database& database, const std::vector<double>& values)
{
    SqliteWrap::Statement insert = database.prepare("INSERT INTO points (time, value) VALUES (?, ?);");
    for (std::uint64_t i = 0; i < values.size();)
    {
        SqliteWrap::Transaction transaction = database.transaction();
        for (const std::uint64_t end = std::min<std::uint64_t>(values.size(), i + 10'000); i < end; ++i)
        {
            insert.bindInt64(1, static_cast<std::int64_t>(start + i * 10 * ms))
                .bindDouble(2, static_cast<float>(values[i]))
                .exec();
            insert.reset();
        }
        transaction.commit();
    }
}

void BM_IngestBesideSqlite(benchmark::State& state)
{
    const std::uint64_t count = 5'000'000;
    const std::vector<double> values = samples(count);
    Repository& repository = Repository::instance();
    Cost storage;
    Cost sqlite;
    for (auto _ : state)
    {
        auto stream = repository.newStream("ingest");
        storage = measure(
            [&]
            {
                feed(*stream, values);
                stream->stopWriters();
            });
        SqliteWrap::Database database;
        database.open((repository.home() / "points.db").string(), SqliteWrap::openReadWriteCreate);
        database.exec("CREATE TABLE points(time INTEGER NOT NULL, value REAL);");
        sqlite = measure([&] { insertIntoSqlite(database, values); });
    }
    // One intake thread each: the wall time is what that thread can take in; the processor time leaves out
    // the time SQLite waits for its commits to reach the disk.
    state.counters["storage_points_per_s"] = count / storage.wall;
    state.counters["sqlite_points_per_s"] = count / sqlite.wall;
    state.counters["ratio"] = sqlite.wall / storage.wall;
    state.counters["ratio_processor_time"] = sqlite.processor / storage.processor;
    std::printf("ingest on one thread: %.2f M points/s to level files, %.2f M points/s as SQLite rows: %.1f times "
                "faster\n",
                count / storage.wall / 1e6, count / sqlite.wall / 1e6, sqlite.wall / storage.wall);
    std::printf("ingest per processor second: %.2f M points to level files, %.2f M points as SQLite rows: %.1f times "
                "faster\n",
                count / storage.processor / 1e6, count / sqlite.processor / 1e6, sqlite.processor / storage.processor);
}
BENCHMARK(BM_IngestBesideSqlite)->Iterations(1)->Unit(benchmark::kSecond);

// Serves `windows` random windows of 2,000 bins, each at the coarsest level that still has a point per bin,
// through the level route, and returns the mean seconds per window. The widths run from the narrowest window
// that level 1 fills (2,000 sample periods) to the whole of the smaller recording, spread evenly over the
// decades; a seed gives the same widths over every recording, at places spread over the whole recording.
double windowSeconds(TimeseriesStream& stream, std::uint64_t count, std::uint64_t smallest, int windows, unsigned seed)
{
    const std::uint64_t span = count * 10 * ms;
    const double narrowest = 2000.0 * 10 * ms;
    const auto partition = stream.partitionList().at(0);
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> zoom(0, std::log10(static_cast<double>(smallest * 10 * ms) / narrowest));
    std::size_t records = 0;
    const auto began = Clock::now();
    for (int w = 0; w < windows; ++w)
    {
        const auto width = static_cast<std::uint64_t>(narrowest * std::pow(10.0, zoom(random)));
        const std::uint64_t from = start + random() % (span - width + 1);
        const double binNs = static_cast<double>(width) / 2000;
        int level = 1;
        while (partition->findLevel(static_cast<std::uint8_t>(level + 1)) &&
               binPeriodNs(level + 1, hz100, Partition::binFactor) <= binNs)
            ++level;
        const auto& timeseriesLevel = static_cast<const TimeseriesLevel&>(*partition->findLevel(level));
        const auto blockSpan = timeseriesLevel.blockSpan().convert_to<std::uint64_t>();
        for (std::uint64_t block = from - from % blockSpan; block < from + width; block += blockSpan)
        {
            const std::string path =
                "partitions/100-hertz/data/L" + std::to_string(level) + "/" + std::to_string(block / 1000) + "/";
            client::PlainRequest request("GET", "https://host/Quennix/devices/local/" + path + "?version=1");
            ApiCallHandler::ResponseBody reply;
            stream.delegate(path, "version=1")(request, reply);
            records += reply.size() / 12;
        }
    }
    const double seconds = secondsSince(began) / windows;
    benchmark::DoNotOptimize(records);
    return seconds;
}

void BM_HistoryWindow(benchmark::State& state)
{
    const std::uint64_t small = 1'000'000;
    std::uint64_t large = 100'000'000;
    if (const char* points = std::getenv("QUENNIX_BENCH_LARGE_POINTS"))
        large = std::strtoull(points, nullptr, 10);
    Repository& repository = Repository::instance();
    double smallSeconds = 0;
    double largeSeconds = 0;
    for (auto _ : state)
    {
        auto smallStream = repository.newStream("small");
        feed(*smallStream, samples(small));
        smallStream->stopWriters();
        auto largeStream = repository.newStream("large");
        for (std::uint64_t done = 0; done < large;)
        {
            // In pieces, so that the values never take much memory.
            std::vector<double> values = samples(std::min<std::uint64_t>(large - done, 10'000'000));
            for (std::uint64_t i = 0; i < values.size(); ++i)
                largeStream->addPoint(vexa::Timestamp(start + (done + i) * 10 * ms, vexa::Timestamp::EPOCH_UNIX), hz100,
                                      ValidatedDataPoint(vexa::DataPoint(vexa::valueType_double, values[i])), 1, true);
            done += values.size();
        }
        largeStream->stopWriters();
        // Alternating rounds, so that both meet the same state of the machine; the best round of each counts,
        // as the one least disturbed by other work on the machine.
        constexpr int rounds = 9;
        smallSeconds = largeSeconds = std::numeric_limits<double>::infinity();
        for (unsigned round = 0; round < rounds; ++round)
        {
            smallSeconds = std::min(smallSeconds, windowSeconds(*smallStream, small, small, 200, round));
            largeSeconds = std::min(largeSeconds, windowSeconds(*largeStream, large, small, 200, round));
        }
    }
    state.counters["small_window_us"] = smallSeconds * 1e6;
    state.counters["large_window_us"] = largeSeconds * 1e6;
    state.counters["ratio"] = largeSeconds / smallSeconds;
    std::printf("history: a 2,000-bin window takes %.0f us over %llu points, %.0f us over %llu points: %.2f times\n",
                smallSeconds * 1e6, static_cast<unsigned long long>(small), largeSeconds * 1e6,
                static_cast<unsigned long long>(large), largeSeconds / smallSeconds);
}
BENCHMARK(BM_HistoryWindow)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
