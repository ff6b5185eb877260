// CSV export through the repository's route: files compared with golden files written by hand
// (tests/fixtures/csv), the job's status record, conflicts, cancel, errors, and threads meeting at a job.
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/storage/CSVExport.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/storage/ValueFormat.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// Nanoseconds since the Unix epoch, with digits down to the last nanosecond. A double cannot hold
// a number of this size exactly, so a conversion through one would alter the exported times.
constexpr std::uint64_t recordStart = 1'549'031'189'800'486'644ull;
// One sample period at 256 Hz: 1,000,000,000 / 256 = 3,906,250 ns, with no remainder.
constexpr std::uint64_t period256 = 3'906'250;
constexpr std::uint64_t oneSecond = 1'000'000'000;

vexa::Timestamp unixTime(std::uint64_t nanoseconds)
{
    return vexa::Timestamp(nanoseconds, vexa::Timestamp::EPOCH_UNIX);
}

struct Export
{
    explicit Export(std::string path) : file(std::move(path)) {}

    std::string file;
    std::string timeFlag = "Unix";
    // The default range runs from one second before the first point to 200,000 s after it, which
    // covers the latest point fed here, one day and 1 ns after the start.
    std::uint64_t start = recordStart - oneSecond;
    std::uint64_t end = recordStart + 200'000 * oneSecond;
    std::uint32_t function = 0;
    // Sensor, channel and stream type of each exported stream, in column order.
    std::vector<std::array<std::string, 3>> streams;

    // The order of the writes is the request's format: file, time format, both range ends,
    // function, then the number of streams and three strings for each. The fields carry no names,
    // so swapping two of them would change their meaning.
    Xdr body() const
    {
        Xdr xdr;
        xdr.writeString(file);
        xdr.writeString(timeFlag);
        xdr.writeRaw64(start);
        xdr.writeRaw64(end);
        xdr.writeUint(function);
        xdr.writeUint(static_cast<std::uint32_t>(streams.size()));
        for (const auto& stream : streams)
            for (const std::string& text : stream)
                xdr.writeString(text);
        return xdr;
    }
};

struct Status
{
    std::int32_t status;
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t current;
    double fileSize;
};

Status readStatus(Xdr reply)
{
    // The braces matter: an initializer list is evaluated from left to right, so the reads follow
    // the order of the reply. As arguments in parentheses they could run in any order and mix up
    // the fields.
    Status status{static_cast<std::int32_t>(reply.readUint()), reply.readHyper(), reply.readHyper(), reply.readHyper(),
                  reply.readDouble()};
    // Bytes left over mean that the record has grown or was read with the wrong layout.
    EXPECT_TRUE(reply.empty());
    return status;
}

std::string fixture(const std::string& name)
{
    return fileText(fs::path(testsupport::sourceDir()) / "tests" / "fixtures" / "csv" / name);
}

class CsvExportJob : public DevicesTest
{
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        repo().newWirelessSensor(12345, 1, "base-9");
        node = repo().findWirelessSensor("12345");
    }

    // The channel is made on its first point, so a test needs no setup per channel. Without a
    // validity the point carries no flag at all, which differs from a flag that is false.
    void feed(const std::string& channel, std::uint64_t time, const vexa::DataPoint& point, std::uint16_t format,
              std::optional<bool> validity = std::nullopt, SampleRate rate = SampleRate(SampleRate::hertz, 256))
    {
        node->ensureChannel(channel)->processDataPoint(unixTime(time), rate, ValidatedDataPoint(point, validity),
                                                       format, false);
    }
    // Hands the number over as a double even when the format is float32, so any narrowing happens
    // behind this call.
    void feedNumber(const std::string& channel, std::uint64_t time, double value, std::uint16_t format,
                    std::optional<bool> validity = std::nullopt, SampleRate rate = SampleRate(SampleRate::hertz, 256))
    {
        feed(channel, time, vexa::DataPoint(vexa::valueType_double, value), format, validity, rate);
    }

    // Exports are written only where the save dialog pointed.
    std::string target(const std::string& file) { return choose(folder / file).string(); }

    Status start(const Export& request) { return readStatus(call("POST", "devices/local/exportCSV", request.body())); }
    Status poll() { return readStatus(call("GET", "devices/local/exportCSV")); }
    // Polls until the job has ended, as the page does.
    Status finished()
    {
        // If the job never ends, the expectation fails and the last polled status is returned.
        Status status{};
        EXPECT_TRUE(eventually(
            [&]
            {
                status = poll();
                // Relies on the numbering of the states: the ended ones must be no higher than
                // failed, and initializing and notComplete must be above it. A new state on the
                // wrong side would end the wait too early or never.
                return status.status <= CSVExport::failed;
            }));
        return status;
    }
    // The file is read as soon as the status says success, so the job must have put the complete
    // file in place before it reports that.
    std::string exported(const Export& request)
    {
        start(request);
        EXPECT_EQ(finished().status, CSVExport::success);
        return fileText(request.file);
    }

    std::shared_ptr<WirelessSensor> node;
};

// The number of values must be rows times columns; nothing here checks it. A type other than float
// is written as double, so just these two element types fit.
vexa::DataPoint matrixPoint(std::uint16_t rows, std::uint16_t columns, vexa::ValueType type,
                            const std::vector<double>& values)
{
    vexa::ByteStream bytes;
    for (const double value : values)
    {
        if (type == vexa::valueType_float)
            bytes.append_float(static_cast<float>(value));
        else
            bytes.append_double(value);
    }
    return vexa::DataPoint(vexa::valueType_Matrix, vexa::Matrix(rows, columns, type, bytes));
}

// Bin i runs from start + size * i to start + size * (i + 1). With start 0, size 0.25 and counts
// 4, 0, 7 the bins are 0 to 0.25, 0.25 to 0.5 and 0.5 to 0.75; the empty middle one is kept, so
// that later counts stay in their columns.
vexa::DataPoint histogramPoint(double start, double size, const std::vector<std::uint32_t>& counts)
{
    vexa::StructuralHealth health;
    health.histogram = vexa::Histogram(vexa::Value(start), vexa::Value(size));
    for (std::size_t i = 0; i < counts.size(); ++i)
        health.histogram.addBin(
            vexa::Bin(vexa::Value(start + size * i), vexa::Value(start + size * (i + 1)), vexa::Value(counts[i])));
    return vexa::DataPoint(vexa::valueType_StructuralHealth, health);
}

} // namespace

TEST_F(CsvExportJob, TimeSeriesWithValidFlagsInUnixAndStandardTime)
{
    // A float32 holds all three values exactly, so the expected texts need no rounding.
    const double values[] = {1.5, -2.25, 3};
    const bool flags[] = {true, false, true};
    for (int i = 0; i < 3; ++i)
        feedNumber("ch1", recordStart + i * period256, values[i], ValueFormat::float32Valid, flags[i]);
    Export unixTimes{target("unix.csv")};
    unixTimes.streams = {{"12345", "ch1", "timeseries"}};
    EXPECT_EQ(exported(unixTimes), fixture("valid-unix.csv"));
    // The copy keeps the range and the stream, so the two golden files can differ only by the time
    // format.
    Export standard = unixTimes;
    standard.file = target("standard.csv");
    standard.timeFlag = "Standard";
    EXPECT_EQ(exported(standard), fixture("valid-standard.csv"));
}

TEST_F(CsvExportJob, PointsWithin10NanosecondsShareARow)
{
    // The first pair is exactly 10 ns apart and shares a row; the second, at 1000 and 1011, is 11
    // ns apart and does not. The four points thus make three rows.
    feedNumber("ch1", recordStart, 1, ValueFormat::float32);
    feedNumber("ch2", recordStart + 10, 2, ValueFormat::float32);
    feedNumber("ch1", recordStart + 1000, 3, ValueFormat::float32);
    feedNumber("ch2", recordStart + 1011, 4, ValueFormat::float32);
    Export request{target("merge.csv")};
    request.streams = {{"12345", "ch1", "timeseries"}, {"12345", "ch2", "timeseries"}};
    EXPECT_EQ(exported(request), fixture("merge.csv"));
}

TEST_F(CsvExportJob, LoggedPointsWinOverTheSameStandardPoints)
{
    const SampleRate logged(SampleRate::hertz, 256, SampleRate::logged);
    // The log stored first (a download after the transmitted points are stored keeps none of their copies),
    // as a repository of an earlier version may hold both.
    feedNumber("ch1", recordStart + 5, 10, ValueFormat::float64, std::nullopt, logged);
    // The first logged point lies 5 ns from its standard point, within the 10 ns that make a
    // shared row; this one lies 11 ns away, just beyond it.
    feedNumber("ch1", recordStart + period256 + 11, 20, ValueFormat::float64, std::nullopt, logged);
    feedNumber("ch1", recordStart, 1, ValueFormat::float64);
    feedNumber("ch1", recordStart + period256, 2, ValueFormat::float64);
    Export request{target("logged.csv")};
    request.streams = {{"12345", "ch1", "timeseries"}};
    EXPECT_EQ(exported(request), fixture("logged.csv"));
}

TEST_F(CsvExportJob, AUnitChangeAppliesFromItsTimeAndRelativeTimesStayExact)
{
    // All three points have the same value, so a difference between their rows comes from the unit
    // in force and not from the input.
    feedNumber("ch1", recordStart, 1.25, ValueFormat::float64);
    feedNumber("ch1", recordStart + period256, 1.25, ValueFormat::float64);
    // One day and 1 ns after the first point: a relative time that loses its last digit would show
    // here.
    feedNumber("ch1", recordStart + 86'400 * oneSecond + 1, 1.25, ValueFormat::float64);
    // The stream exists only once a point was fed, so its id cannot be looked up earlier.
    const std::int64_t stream = node->findChannel("ch1")->findStream(Stream::timeseries)->id();
    // The first unit holds from time 0. The second starts exactly at the second point's timestamp,
    // which checks that a change already covers a point at the same instant.
    execute("INSERT INTO units (stream_id, timestamp, type, stored, preferred, slope, offset, logged) VALUES (" +
            std::to_string(stream) + ", 0, 3, 5, 5, NULL, NULL, 0), (" + std::to_string(stream) + ", " +
            std::to_string(recordStart + period256) + ", 4, 5, 5, 2.0, 1.0, 0);");
    Export request{target("units.csv")};
    request.timeFlag = "Relative";
    request.streams = {{"12345", "ch1", "timeseries"}};
    EXPECT_EQ(exported(request), fixture("unit-change.csv"));
}

TEST_F(CsvExportJob, HistogramsWriteStartSizeAndCounts)
{
    const SampleRate hertz1(SampleRate::hertz, 1);
    feed("ch1", recordStart, histogramPoint(0, 0.25, {4, 0, 7}), 1, std::nullopt, hertz1);
    // This histogram has another start and one bin more than the first, so the export must cope
    // with rows of different lengths in one stream.
    feed("ch1", recordStart + oneSecond, histogramPoint(1, 0.25, {1, 2, 3, 4}), 1, std::nullopt, hertz1);
    Export request{target("histogram.csv")};
    request.streams = {{"12345", "ch1", "histogram"}};
    EXPECT_EQ(exported(request), fixture("histogram.csv"));
}

TEST_F(CsvExportJob, MatricesOfTwoShapesCrawlAtTheLargestShape)
{
    const SampleRate hertz10(SampleRate::hertz, 10);
    feed("ch1", recordStart, matrixPoint(2, 2, vexa::valueType_float, {1, 2.5, 3, 4}), 1, std::nullopt, hertz10);
    // Neither shape contains the other: 3x1 has a row more and 2x2 a column more. Taking the shape
    // of the first or of the last matrix alone would drop cells. The element type changes too,
    // from float to double.
    feed("ch1", recordStart + 1000, matrixPoint(3, 1, vexa::valueType_double, {5, 6, 1e-7}), 2, std::nullopt, hertz10);
    Export request{target("matrix.csv")};
    request.streams = {{"12345", "ch1", "matrix"}};
    EXPECT_EQ(exported(request), fixture("matrix.csv"));
}

TEST_F(CsvExportJob, SpectraOfTwoTimeSeriesLeaveTheHistogramOut)
{
    // Both signals are constant, which keeps their spectra simple enough to derive by hand. The
    // 1000 samples span 1000 / 256, about 3.9 s.
    for (std::uint64_t i = 0; i < 1000; ++i)
    {
        feedNumber("ch1", recordStart + i * period256, 5, ValueFormat::float32);
        feedNumber("ch2", recordStart + i * period256, -2.5, ValueFormat::float32);
    }
    feed("ch3", recordStart, histogramPoint(0, 1, {1}), 1);
    Export request{target("fft.csv")};
    request.function = 1;
    // The histogram stands between the two time series, so leaving it out must not move or drop
    // the column of ch2.
    request.streams = {{"12345", "ch1", "timeseries"}, {"12345", "ch3", "histogram"}, {"12345", "ch2", "timeseries"}};
    EXPECT_EQ(exported(request), fixture("fft.csv"));
}

TEST_F(CsvExportJob, AStreamWithNothingInRangeKeepsItsColumnsEmpty)
{
    feedNumber("ch1", recordStart, 1, ValueFormat::float32);
    feedNumber("ch2", recordStart + 100 * oneSecond, 2, ValueFormat::float32);
    Export request{target("empty.csv")};
    // The range ends one second after the first point, while ch2's only point comes after 100 s.
    request.end = recordStart + oneSecond;
    request.streams = {{"12345", "ch1", "timeseries"}, {"12345", "ch2", "timeseries"}};
    const std::string text = exported(request);
    // The comma after the 1 is ch2's empty cell; without it the row would have fewer cells than
    // the header.
    EXPECT_NE(text.find("Time,12345:ch1,12345:ch2\n" + std::to_string(recordStart) + ",1,\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(CsvExportJob, StatusRecordAndTheJobSlot)
{
    // Before the first POST there is no job, so both asking for it and canceling it answer 404; a
    // method the route does not know answers 405 instead.
    EXPECT_EQ(errorOf("GET", "devices/local/exportCSV"),
              "404-013 The stateful activity (CSV Export) is not in progress.");
    EXPECT_EQ(errorOf("DELETE", "devices/local/exportCSV"),
              "404-013 The stateful activity (CSV Export) is not in progress.");
    EXPECT_EQ(errorOf("PUT", "devices/local/exportCSV"), "405-001 Method (PUT) Not Allowed.");

    feedNumber("ch1", recordStart, 1, ValueFormat::float32);
    Export request{target("status.csv")};
    request.streams = {{"12345", "ch1", "timeseries"}};
    const Status started = start(request);
    EXPECT_EQ(started.status, CSVExport::initializing);
    EXPECT_EQ(started.start, request.start);
    EXPECT_EQ(started.end, request.end);
    // No row has been written yet, so the position still equals the requested start, one second
    // before the first point.
    EXPECT_EQ(started.current, request.start);
    const Status done = finished();
    EXPECT_EQ(done.status, CSVExport::success);
    // A finished job reports the largest 64-bit value as its position, which lies past every
    // possible end.
    EXPECT_EQ(done.current, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(done.fileSize, static_cast<double>(fs::file_size(request.file)));
    // A finished job is replaced by the next POST.
    request.file = target("oneSecond.csv");
    start(request);
    EXPECT_EQ(finished().status, CSVExport::success);
    EXPECT_TRUE(fs::exists(request.file));
}

TEST_F(CsvExportJob, RequestsThatCannotStartLeaveNoFile)
{
    feedNumber("ch1", recordStart, 1, ValueFormat::float32);
    const auto errorFor = [&](Export request) { return errorOf("POST", "devices/local/exportCSV", request.body()); };
    Export request{target("refused.csv")};
    // An unknown sensor has its own 404, while an unknown channel or stream type surfaces as a 500
    // with the text of the failed lookup.
    request.streams = {{"99", "ch1", "timeseries"}};
    EXPECT_EQ(errorFor(request), "404-001 A Sensor name was used that doesn't exist (Sensor: 99).");
    request.streams = {{"12345", "ch9", "timeseries"}};
    EXPECT_EQ(errorFor(request), "500-001 Unknown Error Occurred: invalid unordered_map<K, T> key.");
    request.streams = {{"12345", "ch1", "histogram"}};
    EXPECT_EQ(errorFor(request), "500-001 Unknown Error Occurred: invalid unordered_map<K, T> key.");
    request.streams = {{"12345", "ch1", "pictures"}};
    EXPECT_EQ(errorFor(request), "500-001 Unknown Error Occurred: undefined channel type.");
    // All four requests named this target, so the file must not be created before every stream has
    // been found.
    EXPECT_FALSE(fs::exists(request.file));

    request.streams = {{"12345", "ch1", "timeseries"}};
    // The stream is valid from here on, so the file name alone is refused: a folder that does not
    // exist, a relative path, and a folder in place of a file.
    const std::string missing = (folder / "no-such-folder" / "out.csv").string();
    request.file = missing;
    EXPECT_EQ(errorFor(request), "500-001 Unknown Error Occurred: Invalid file name: " + missing + ".");
    request.file = "relative.csv";
    EXPECT_EQ(errorFor(request), "500-001 Unknown Error Occurred: Invalid file name: relative.csv.");
    request.file = folder.string();
    EXPECT_EQ(errorFor(request), "500-001 Unknown Error Occurred: Invalid file name: " + folder.string() + ".");

    // A body announcing more streams than it holds is refused before anything is looked up.
    Xdr shortBody;
    // Written field by field because body() can only announce the true number of streams. A
    // million are announced here and none follows.
    shortBody.writeString(target("short.csv"));
    shortBody.writeString("Unix");
    shortBody.writeRaw64(std::uint64_t{0});
    shortBody.writeRaw64(std::uint64_t{1});
    shortBody.writeUint(0u);
    shortBody.writeUint(1'000'000u);
    EXPECT_EQ(errorOf("POST", "devices/local/exportCSV", shortBody).substr(0, 7), "400-007");
    // An existing target stays as it was when the POST fails.
    {
        // The inner scope closes the stream, so the text is on disk before the request runs.
        fs::ofstream existing(folder / "kept.csv");
        existing << "kept";
    }
    request.file = target("kept.csv");
    request.streams = {{"99", "ch1", "timeseries"}};
    errorFor(request);
    EXPECT_EQ(fileText(folder / "kept.csv"), "kept");
}

TEST_F(CsvExportJob, ConflictCancelAndShutdownWhileRowsAreWritten)
{
    constexpr std::uint64_t count = 2'000'000;
    // Two million points span 7812.5 s, well within the default range, and give the job enough
    // work to still be running when it is polled. A float32 holds whole numbers up to 16,777,216
    // exactly, so each index survives as a value.
    for (std::uint64_t i = 0; i < count; ++i)
        feedNumber("ch1", recordStart + i * period256, static_cast<double>(i), ValueFormat::float32);
    Export request{target("long.csv")};
    request.timeFlag = "Standard";
    request.streams = {{"12345", "ch1", "timeseries"}};
    start(request);
    // Past the first row, so that the canceled file has rows to end with.
    ASSERT_TRUE(eventually(
        [&]
        {
            const Status status = poll();
            return status.status == CSVExport::notComplete && status.current > recordStart;
        }));
    EXPECT_EQ(errorOf("POST", "devices/local/exportCSV", request.body()),
              "409-001 A stateful activity is already in progress.");
    EXPECT_EQ(poll().status, CSVExport::notComplete) << "the running job goes on";

    // Requests on several threads while the job writes.
    std::atomic<bool> stop{false};
    std::vector<std::thread> pollers;
    for (int i = 0; i < 3; ++i)
        pollers.emplace_back(
            [&]
            {
                // Once the job is released a poll answers 404-013, as the page sees it.
                while (!stop)
                    bridgeErrorOf([] { callRaw("GET", "devices/local/exportCSV"); });
            });
    const Status canceled = readStatus(call("DELETE", "devices/local/exportCSV"));
    // Set only after the DELETE has returned, so that polls also meet the moment at which the job
    // is released.
    stop = true;
    // The threads must be joined before the skip below: it returns from the test, and destroying a
    // thread that is still joinable ends the process.
    for (auto& poller : pollers)
        poller.join();
    if (canceled.status == CSVExport::success)
        GTEST_SKIP() << "the export ended before the cancel (a very fast machine)";
    EXPECT_EQ(canceled.status, CSVExport::canceled);
    // The slot is free as soon as the cancel has answered, even if the job's thread is still
    // finishing its file.
    EXPECT_EQ(errorOf("GET", "devices/local/exportCSV"),
              "404-013 The stateful activity (CSV Export) is not in progress.");
    // The canceled file lands at the target once its thread has ended; it ends after a whole row.
    ASSERT_TRUE(eventually([&] { return fs::exists(request.file); }));
    const std::string text = fileText(request.file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::size_t dataStart = text.find("Time,12345:ch1\n");
    ASSERT_NE(dataStart, std::string::npos);
    // 15 is the length of the header line just searched for, with its newline.
    const std::string rows = text.substr(dataStart + 15);
    const auto rowCount = static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n'));
    // Also guards the arithmetic below: without a row, the count less one and the size less two
    // would wrap around.
    ASSERT_GT(rowCount, 0u);
    // Each row's value is its index, so a whole last row ends with the count less one.
    const std::size_t lastRow = rows.rfind('\n', rows.size() - 2) + 1;
    // The search began before the final newline and so found the one ending the row before. For
    // "a,0\nb,1\n" of 8 characters it starts at 6, finds 3, and the last row is "b,1\n", whose 1
    // is the row count of 2 less one. With a single row nothing is found, and npos + 1 wraps to 0,
    // the start of that row.
    const std::string row = rows.substr(lastRow);
    EXPECT_EQ(row.substr(row.rfind(',') + 1), std::to_string(rowCount - 1) + "\n") << row;

    // A shutdown in the middle of a second export cancels it and waits for its thread.
    request.file = target("shutdown.csv");
    start(request);
    repo().shutdown();
    // Checked without waiting: the file is put in place by the job's thread, so it exists here
    // only if shutdown() has waited for that thread.
    EXPECT_TRUE(fs::exists(request.file));
}
