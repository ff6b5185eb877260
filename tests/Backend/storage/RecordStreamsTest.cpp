// Histogram and matrix storage: level-file readers, levels and partitions, the streams' routes, live
// pushes and loading after a restart.
#include "Backend/PagePush.h"
#include "Backend/storage/Crawler.h"
#include "Backend/storage/HistogramFile.h"
#include "Backend/storage/HistogramStream.h"
#include "Backend/storage/MatrixFile.h"
#include "Backend/storage/MatrixStream.h"
#include "Backend/storage/StorageTesting.h"

#include <gtest/gtest.h>

#include <boost/filesystem/fstream.hpp>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// The count vector alone sets the number of bins; the first two values of each bin stay 0, since
// the tests tell histograms apart by start, size and counts. No validity is passed along with the
// value.
ValidatedDataPoint histogramValue(double start, double size, const std::vector<std::uint32_t>& counts)
{
    vexa::StructuralHealth health;
    health.histogram = vexa::Histogram(vexa::Value(start), vexa::Value(size));
    for (std::size_t i = 0; i < counts.size(); ++i)
        health.histogram.addBin(vexa::Bin(vexa::Value(0.0), vexa::Value(0.0), vexa::Value(counts[i])));
    return ValidatedDataPoint(vexa::DataPoint(vexa::valueType_StructuralHealth, health));
}

// The elements go in as floats, row after row: rows 1, columns 2 and {2, 3} is pushed to the page
// as [[2,3]]. The vector must hold rows times columns values, as nothing here checks it. An unset
// validity is different from false: the streams report the two with different numbers.
ValidatedDataPoint matrixValue(std::uint16_t rows, std::uint16_t columns, const std::vector<float>& values,
                               std::optional<bool> validity = std::nullopt)
{
    vexa::ByteStream bytes;
    for (const float value : values)
        bytes.append_float(value);
    return ValidatedDataPoint(
        vexa::DataPoint(vexa::valueType_Matrix, vexa::Matrix(rows, columns, vexa::valueType_float, bytes)), validity);
}

// Collects what the streams push to the page.
struct Pushes
{
    Pushes()
    {
        setPagePush(
            [this](const std::string& code)
            {
                std::lock_guard lock(mutex);
                codes.push_back(code);
            });
    }
    ~Pushes() { setPagePush(nullptr); }
    // Hands over the codes collected since the last call and leaves the list empty, so each check
    // sees only the pushes made after the previous one.
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(codes, {});
    }
    std::mutex mutex;
    std::vector<std::string> codes;
};

// Makes histogram and matrix streams with rows in the test database, and loads them a second time
// as a restart would.
class RecordStreams : public StorageTest
{
protected:
    std::shared_ptr<HistogramStream> histograms(const std::string& channel = "ch1")
    {
        return std::make_shared<HistogramStream>(database().newStreamRow(1, Stream::histogram),
                                                 owner("node-1", channel));
    }
    std::shared_ptr<MatrixStream> matrices(const std::string& channel = "ch1")
    {
        return std::make_shared<MatrixStream>(database().newStreamRow(1, Stream::matrix), owner("node-1", channel));
    }
    // Builds a second object on the same stream id, sensor and channel, and fills it from the
    // database and the level files. Call stopWriters on the first stream beforehand, or points it
    // still holds may be absent from the files that are read here.
    template <class Kind> std::shared_ptr<Kind> reloaded(const Kind& stream)
    {
        auto loaded = std::make_shared<Kind>(stream.id(), owner(stream.sensorName(), stream.channelName()));
        loaded->initFromDB();
        return loaded;
    }
};

// The route of a record stream as the bridge runs it (the stream's own type name in the URL).
Xdr::Bytes callKind(Stream& stream, const std::string& method, const std::string& path, const std::string& query = "")
{
    const std::string address = "https://host/Quennix/devices/local/sensors/" + stream.sensorName() + "/channels/" +
                                stream.channelName() + "/streams/" + Stream::typeName(stream.type()) + "/" + path +
                                (query.empty() ? "" : "?" + query);
    client::PlainRequest request(method, address, {});
    ApiCallHandler::ResponseBody reply;
    stream.delegate(path, query)(request, reply);
    return Xdr::Bytes(reply);
}

// Runs the same request for its failure, giving the error as text that begins with the status,
// such as "404-010".
std::string kindError(Stream& stream, const std::string& method, const std::string& path, const std::string& query = "")
{
    return bridgeErrorOf([&] { callKind(stream, method, path, query); });
}

} // namespace

// A histogram record is an 8-byte time and 4 bytes a bin: 8 + 4 x 21 = 92. Matrix formats 1 and 3
// take 4 bytes an element, 2 and 4 take 8, and formats 3 and 4 add 4 bytes for the validity: 2x2
// in format 4 is 8 + 32 + 4 = 44. Formats 5 and 0 have no layout and give 255.
TEST(RecordFiles, RecordSizesByKindAndFormat)
{
    struct Case
    {
        std::uint32_t size;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {HistogramFile::recordSizeOf(10), 48},
        {HistogramFile::recordSizeOf(21), 92},
        {MatrixFile::computeRecordSize({3, 3}, 1), 44},
        {MatrixFile::computeRecordSize({3, 3}, 3), 48},
        {MatrixFile::computeRecordSize({16, 16}, 1), 1032},
        {MatrixFile::computeRecordSize({16, 16}, 2), 2056},
        {MatrixFile::computeRecordSize({2, 2}, 4), 44},
        {MatrixFile::computeRecordSize({2, 2}, 5), 255},
        {MatrixFile::computeRecordSize({2, 2}, 0), 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, c.expected);
}

TEST_F(RecordStreams, ReadersSeekByTimeAndLeaveThePosition)
{
    // Two bins make records of 16 bytes, so times 100, 200, 300 and 400 start at bytes 0, 16, 32
    // and 48, and the file ends at 64. The inner scope closes the writer before the reader opens
    // the file.
    const fs::path file = folder / "L1";
    {
        DataFile writer(file, HistogramFile::recordSizeOf(2));
        for (std::uint32_t i = 1; i <= 4; ++i)
        {
            HistogramDataPoint point;
            point.timestamp = at(i * 100);
            point.assign({i, 10 * i});
            writer.appendHistogramRecord(point);
        }
    }
    HistogramFile reader(file, 2);
    struct Case
    {
        std::uint64_t from;
        std::uint64_t time;
        std::uint64_t expected; // byte position
    };
    // The seek stops at the first record whose time is not before the one asked for: 250 lands on
    // 300 at byte 32, and 401 runs to the end at 64. It only searches forward from where the
    // reader stands, so asking for 100 from byte 48 stays at 48.
    const Case cases[] = {{0, 50, 0},   {0, 100, 0},   {0, 300, 32}, {0, 250, 32},
                          {0, 401, 64}, {32, 100, 32}, {48, 100, 48}};
    for (const Case& c : cases)
    {
        reader.seek(c.from);
        reader.seekToTime(c.time);
        EXPECT_EQ(reader.position(), c.expected) << c.from << " " << c.time;
    }
    // Reading the time or the bins does not advance the reader, so both calls describe the record
    // at byte 16 and the position is unchanged afterwards.
    reader.seek(16);
    EXPECT_EQ(reader.readTimestamp(), 200u);
    EXPECT_EQ(reader.readBins(), (std::vector<std::uint32_t>{2, 20}));
    EXPECT_EQ(reader.position(), 16u);
    EXPECT_FALSE(reader.atEnd());
    // Byte 64 is just past the fourth record: atEnd turns true there, and a read throws instead of
    // returning empty bins.
    reader.seek(64);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_THROW(reader.readBins(), std::ios_base::failure);

    // A record cut short by an interrupted write does not count: the last whole record is read.
    {
        fs::ofstream append(file, std::ios::binary | std::ios::app);
        // The length is given explicitly because the bytes contain zeros, which would end a plain
        // string. The file is now 71 bytes, and the last whole record still starts at byte 48.
        append.write("\0\0\0\0\0\0\x01", 7);
    }
    HistogramFile cut(file, 2);
    cut.seekToLastRecord();
    EXPECT_EQ(cut.readTimestamp(), 400u);
}

TEST_F(RecordStreams, MatrixReaderWidensElementsAndReadsTheFlag)
{
    const fs::path file = folder / "M1";
    {
        DataFile writer(file, MatrixFile::computeRecordSize({2, 1}, 3));
        // The matrix arrives as doubles but is stored in format 3, which keeps floats. 1.5 and -3
        // are exact in both, so the comparisons below need no tolerance.
        MatrixDataPoint point = makeMatrixPoint(at(5),
                                                vexa::Matrix(2, 1, vexa::valueType_double,
                                                             []
                                                             {
                                                                 vexa::ByteStream b;
                                                                 b.append_double(1.5);
                                                                 b.append_double(-3);
                                                                 return b;
                                                             }()),
                                                true);
        writer.appendMatrixFloatRecord(point);
    }
    // 8 bytes of time, two floats and 4 bytes of validity make 20; a double layout would have
    // taken 28.
    EXPECT_EQ(fs::file_size(file), 20u);
    MatrixFile reader(file, {2, 1}, 3);
    const MatrixDataPoint point = reader.readLastPoint();
    EXPECT_EQ(point.nanoseconds(), 5u);
    EXPECT_TRUE(point.validPresent && point.valid);
    ASSERT_EQ(point.count(), 2u);
    EXPECT_EQ(point.element(0), 1.5);
    EXPECT_EQ(point.element(1), -3.0);
}

TEST_F(RecordStreams, HistogramKeysBlocksAndRoutes)
{
    // With a delay this long and no stopWriters before the requests, the blocks below have to be
    // served without waiting for the level writers.
    Level::setWriterDelay(std::chrono::milliseconds(10'000));
    auto stream = histograms();
    stream->addPoint(at(t0), hz100, histogramValue(10.5, 2, std::vector<std::uint32_t>(20, 7)));
    stream->addPoint(at(t0 + 10'000'000), hz100, histogramValue(10.5, 2, std::vector<std::uint32_t>(20, 8)));
    stream->addPoint(at(t0 + 20'000'000), hz100, histogramValue(11, 2, std::vector<std::uint32_t>(20, 9)));
    ASSERT_EQ(stream->partitionList().size(), 2u) << "another bins start, another partition";
    // The folder name carries the rate, the number of bins, then their start and size in exponent
    // form with six decimals. Histograms differing in one of these do not share a partition.
    EXPECT_EQ(stream->partitionList()[0]->folder().filename(), "100-hertz-20-1.050000e+1-2.000000e+0");

    // The block holding t, by three spellings of the key; records of 8 + 4 x 20 bytes.
    const std::string block = std::to_string(t0 / 1000) + "/";
    // The start and size in a key are compared as numbers, not as text, so every spelling of 10.5
    // and 2 reaches the same partition. It holds the first two points only, the third having gone
    // to the partition that starts at 11.
    for (const std::string key :
         {"100-hertz-20-10.5-2", "100-hertz-20-1.05e1-2e0", "100-hertz-20-1.050000e+1-2.000000e+0"})
    {
        const Xdr::Bytes bytes = callKind(*stream, "GET", "partitions/" + key + "/data/L1/" + block);
        ASSERT_EQ(bytes.size(), 2u * 88) << key;
        Bytes expected;
        expected.u64(t0);
        for (int i = 0; i < 20; ++i)
            expected.u32(7);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin())) << key;
    }
    const std::string missing = "404-010 Specified Channel does not have any histogram streams.";
    // Two points are too few to make a level 2. 257 is 1 modulo 256, so a level number cut to
    // eight bits would wrongly find L1.
    EXPECT_EQ(kindError(*stream, "GET", "partitions/100-hertz-20-10.5-2/data/L2/" + block), missing);
    EXPECT_EQ(kindError(*stream, "GET", "partitions/100-hertz-20-10.5-2/data/L257/" + block), missing);
    EXPECT_EQ(kindError(*stream, "GET", "partitions/100-hertz-20-10.5-3/data/L1/" + block), missing);
    // Block numbers are multiplied by 1000 to get nanoseconds. 18446744073709552 x 1000 is just
    // above the largest 64-bit value and would wrap to 384; the next number does not fit 64 bits
    // even before that. Both must end as a plain 404.
    EXPECT_EQ(kindError(*stream, "GET", "partitions/100-hertz-20-10.5-2/data/L1/18446744073709552/"), missing);
    EXPECT_EQ(kindError(*stream, "GET", "partitions/100-hertz-20-10.5-2/data/L1/99999999999999999999999/"), missing);
    EXPECT_EQ(kindError(*stream, "POST", "partitions/100-hertz-20-10.5-2/data/L1/" + block),
              "405-001 Method (POST) Not Allowed.");
    EXPECT_EQ(kindError(*stream, "POST", "partitions/"), "405-001 Method (POST) Not Allowed.");
    // A query is not part of the block path.
    EXPECT_EQ(callKind(*stream, "GET", "partitions/100-hertz-20-10.5-2/data/L1/" + block, "version=1").size(), 176u);

    // The partition list, version 1, nothing after the last entry.
    Bytes expected;
    expected.u32(1).u32(2);
    // Each entry opens with the times of the partition's first and last point. The second
    // partition holds a single point, so its start and end are equal.
    for (const auto& [start, end] : {std::pair{t0, t0 + 10'000'000}, std::pair{t0 + 20'000'000, t0 + 20'000'000}})
        expected.u64(start).u64(end).u32(10).u32(5000).u32(1).u32(100).u32(0);
    EXPECT_EQ(callKind(*stream, "GET", "partitions/"), expected);
}

TEST_F(RecordStreams, LatestPointsAndLatePoints)
{
    auto histogram = histograms();
    auto matrix = matrices("ch2");
    // Before the first point the latest-point route answers with zeros instead of an error. The
    // matrix reply has a validity number after the time: 0 for false, 1 for true and 2 for not
    // given, which is why an empty stream reports 2.
    EXPECT_EQ(callKind(*histogram, "GET", "data/latest/"), Bytes().u64(0).f64(0).f64(0).u32(0));
    EXPECT_EQ(callKind(*matrix, "GET", "data/latest/"), Bytes().u64(0).u32(2).u32(0).u32(0));

    histogram->addPoint(at(t0 + 100), hz100, histogramValue(0, 1, {1, 2}));
    // This point is older than the one before it. It still replaces the latest point, which
    // follows arrival and not time, but it is kept out of the level file, whose records stay in
    // time order.
    histogram->addPoint(at(t0), hz100, histogramValue(0, 1, {3, 4}));
    EXPECT_EQ(callKind(*histogram, "GET", "data/latest/"), Bytes().u64(t0).f64(0).f64(1).u32(2).u32(3).u32(4));
    histogram->stopWriters();
    // One record of two bins is 8 + 2 x 4 = 16 bytes.
    EXPECT_EQ(fs::file_size(histogram->partitionList()[0]->dataFolder() / "L1"), 16u) << "the late point is not stored";

    // Stored as floats in format 3, the elements are nevertheless sent as doubles in the reply.
    matrix->addPoint(at(t0), hz100, matrixValue(1, 2, {1.5f, 2}, false), 3);
    EXPECT_EQ(callKind(*matrix, "GET", "data/latest/"), Bytes().u64(t0).u32(0).u32(1).u32(2).f64(1.5).f64(2));
}

TEST_F(RecordStreams, MatrixPartitionsByFormatAndShape)
{
    auto stream = matrices();
    // The first two points have the same rate and shape and differ only in format, which is enough
    // to separate them. The key in the URL names rate and shape, so the version in the query has
    // to choose between these two.
    stream->addPoint(at(t0), hz100, matrixValue(3, 3, std::vector<float>(9, 1)), 1);
    stream->addPoint(at(t0 + 1), hz100, matrixValue(3, 3, std::vector<float>(9, 2), true), 3);
    stream->addPoint(at(t0 + 2), hz100, matrixValue(2, 2, std::vector<float>(4, 3)), 5);
    ASSERT_EQ(stream->partitionList().size(), 3u);
    const std::string block = "partitions/100-hertz/3x3/data/L1/" + std::to_string(t0 / 1000) + "/";
    EXPECT_EQ(callKind(*stream, "GET", block).size(), 44u) << "format 1 without version=";
    EXPECT_EQ(callKind(*stream, "GET", block, "version=3").size(), 48u);
    EXPECT_EQ(kindError(*stream, "GET", block, "version=2"),
              "404-005 Specified Channel does not have any matrix streams.");
    // Only the code is compared, as the rest of the message is not what matters here.
    EXPECT_EQ(kindError(*stream, "GET", block, "version=x").substr(0, 7), "500-001");
    // Format 5 stores nothing; its level reports 255.
    const auto format5 = stream->partitionList()[2];
    EXPECT_EQ(format5->recordLevel1()->recordSize(), 255u);
    stream->stopWriters();
    // file_size throws for a missing file, so this also shows that L1 is created although no
    // record goes into it.
    EXPECT_EQ(fs::file_size(format5->dataFolder() / "L1"), 0u);
    EXPECT_EQ(format5->dataFolder(), stream->folder() / "partitions" / "100-hertz" / "2x2" / "dataV5");
}

TEST_F(RecordStreams, SensorListDescriptionsFlagMatrixDataOnly)
{
    const auto description = [](Stream& stream)
    {
        Xdr bytes;
        stream.writeType(bytes);
        return Xdr::Bytes(bytes);
    };
    // The expected XDR string: a 4-byte length, the characters, then zeros up to a multiple of
    // four. "matrix" takes 4 + 6 + 2 = 12 bytes and "histogram" 4 + 9 + 3 = 16.
    const auto named = [](const std::string& name)
    {
        Bytes bytes;
        bytes.u32(static_cast<std::uint32_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return bytes;
    };
    auto matrix = matrices();
    auto histogram = histograms();
    // The number after the name says whether the matrix stream has data: 0 here, and 1 once a
    // point has been added.
    EXPECT_EQ(description(*matrix), Bytes(named("matrix")).u32(0));
    EXPECT_EQ(description(*histogram), named("histogram"));
    matrix->addPoint(at(t0), hz100, matrixValue(1, 1, {1}), 1);
    histogram->addPoint(at(t0), hz100, histogramValue(0, 1, {1}));
    EXPECT_EQ(description(*matrix), Bytes(named("matrix")).u32(1));
    EXPECT_EQ(description(*histogram), named("histogram")) << "a histogram carries no flag";
}

TEST_F(RecordStreams, LivePushesCarryEachPointsOwnShape)
{
    Pushes pushes;
    auto stream =
        std::make_shared<HistogramStream>(database().newStreamRow(1, Stream::histogram), owner("node \"1\"", "c\\h"));
    stream->addPoint(at(t0), hz100, histogramValue(0, 1, {1}));
    stream->pushLiveData();
    EXPECT_TRUE(pushes.take().empty()) << "flow off: nothing queues";
    // POST on the flow route starts the queueing and DELETE ends it. The point at t0 came before
    // the start and is absent from the push below, whose first time is t0 + 1.
    callKind(*stream, "POST", "flow/");
    stream->addPoint(at(t0 + 1), hz100, histogramValue(0, 1, {1}));
    stream->addPoint(at(t0 + 2), hz100, histogramValue(5, 2, {2, 3}));
    stream->pushLiveData();
    // Both points travel in one call, each with its own bins, start and size, although they belong
    // to different partitions. A time is split into 32-bit halves: 395812094 x 2^32 + 908722177 is
    // t0 + 1.
    EXPECT_EQ(pushes.take(),
              std::vector<std::string>{
                  "LiveData.receive([[\"node "
                  "\\\"1\\\"\",\"c\\\\h\",\"histogram\",{\"histogramseries\":[{\"bins\":[1],\"histogramBinsSize\":1,"
                  "\"histogramBinsStart\":0,\"timestamp\":{\"lsw\":908722177,\"msw\":395812094}},{\"bins\":[2,3],"
                  "\"histogramBinsSize\":2,\"histogramBinsStart\":5,\"timestamp\":{\"lsw\":908722178,\"msw\":"
                  "395812094}}]}]]);"});
    callKind(*stream, "DELETE", "flow/");
    stream->addPoint(at(t0 + 3), hz100, histogramValue(0, 1, {1}));
    stream->pushLiveData();
    EXPECT_TRUE(pushes.take().empty());

    auto matrix = matrices("ch2");
    callKind(*matrix, "POST", "flow/");
    matrix->addPoint(at(t0), hz100, matrixValue(1, 1, {1}), 1);
    matrix->addPoint(at(t0 + 1), hz100, matrixValue(1, 2, {2, 3}, true), 3);
    matrix->pushLiveData();
    const std::vector<std::string> pushed = pushes.take();
    ASSERT_EQ(pushed.size(), 1u);
    // The first point was added without a validity and shows 2, the second with true and shows 1.
    // Searching for the points alone leaves the text around them out of the comparison.
    EXPECT_NE(pushed[0].find("{\"matrixColumns\":1,\"matrixRows\":1,\"timestamp\":{\"lsw\":908722176,\"msw\":"
                             "395812094},\"valid\":2,\"value\":[[1]]},{\"matrixColumns\":2,\"matrixRows\":1,"
                             "\"timestamp\":{\"lsw\":908722177,\"msw\":395812094},\"valid\":1,\"value\":[[2,3]]}"),
              std::string::npos)
        << pushed[0];
}

TEST_F(RecordStreams, LoadingReadsTheLastWholeRecord)
{
    auto histogram = histograms();
    histogram->addPoint(at(t0), hz100, histogramValue(0, 1, {1, 2}));
    histogram->addPoint(at(t0 + 10), hz100, histogramValue(0, 1, {3, 4}));
    histogram->stopWriters();
    const fs::path l1 = histogram->partitionList()[0]->dataFolder() / "L1";
    {
        fs::ofstream append(l1, std::ios::binary | std::ios::app);
        // Five stray bytes after two records of 16 leave a file of 37 bytes, whose last whole
        // record is the one at t0 + 10.
        append.write("\xff\xff\xff\xff\xff", 5);
    }
    // This changes every partition row, so it has to run before the matrix stream below adds its
    // own, which must keep their formats. A histogram row without a format still loads.
    execute("UPDATE partitions SET hasData = NULL, format = NULL;");
    auto loaded = reloaded(*histogram);
    ASSERT_EQ(loaded->partitionList().size(), 1u);
    EXPECT_TRUE(loaded->partitionList()[0]->hasData()) << "NULL hasData turns true once L1 is read";
    EXPECT_EQ(loaded->endTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX), t0 + 10);
    EXPECT_EQ(callKind(*loaded, "GET", "data/latest/"), Bytes().u64(t0 + 10).f64(0).f64(1).u32(2).u32(3).u32(4));
    // The next point is accepted after the last whole record.
    loaded->addPoint(at(t0 + 11), hz100, histogramValue(0, 1, {5, 6}));
    EXPECT_EQ(loaded->endTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX), t0 + 11);

    // Histogram format 2 and matrix format 5 rows are skipped; a missing L1 keeps its partition, without data.
    auto matrix = matrices("ch2");
    matrix->addPoint(at(t0), hz100, matrixValue(1, 1, {1}), 1);
    matrix->addPoint(at(t0), hz100, matrixValue(1, 1, {1}), 5);
    matrix->stopWriters();
    // Index 0 is the partition of format 1, the one that should survive the load; the format 5
    // partition was added after it.
    fs::remove(matrix->partitionList()[0]->dataFolder() / "L1");
    execute("UPDATE partitions SET format = 2 WHERE stream_id = " + std::to_string(histogram->id()) + ";");
    EXPECT_TRUE(reloaded(*histogram)->partitionList().empty());
    auto loadedMatrix = reloaded(*matrix);
    ASSERT_EQ(loadedMatrix->partitionList().size(), 1u);
    const auto partition = loadedMatrix->partitionList()[0];
    EXPECT_FALSE(partition->hasData());
    // With L1 gone no record can supply this time, yet the partition keeps the end it had before
    // the restart.
    EXPECT_EQ(partition->endTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX), t0);
}

// One thread adds points while this one asks for the latest and pushes live data. Both elements of
// a point equal its index, so a reply mixing two points would show up as unequal elements or as a
// time that does not match.
TEST_F(RecordStreams, IntakeBesideLatestPointRequests)
{
    auto stream = matrices();
    callKind(*stream, "POST", "flow/");
    std::atomic<bool> done{false};
    std::thread intake(
        [&]
        {
            for (std::uint64_t i = 0; i < 2000; ++i)
                stream->addPoint(at(t0 + i), hz100, matrixValue(1, 2, {float(i), float(i)}), 1);
            done = true;
        });
    std::size_t reads = 0;
    // The second condition forces at least one request even if the intake finishes before the loop
    // starts.
    while (!done || reads == 0)
    {
        Xdr reply(std::vector<Xdr::Bytes>{callKind(*stream, "GET", "data/latest/")});
        const std::uint64_t time = reply.readHyper();
        // Skips the validity number, which sits between the time and the shape.
        reply.readUint();
        const std::uint32_t rows = reply.readUint();
        const std::uint32_t columns = reply.readUint();
        // Time 0 means that no point had arrived yet, so there are no elements to read.
        if (time != 0)
        {
            // A whole point: both elements are its index.
            ASSERT_EQ(rows * columns, 2u);
            const double first = reply.readDouble();
            EXPECT_EQ(reply.readDouble(), first);
            // Indexes up to 1999 are exact as floats, so the element converts back to the very
            // offset from t0.
            EXPECT_EQ(static_cast<std::uint64_t>(first), time - t0);
        }
        stream->pushLiveData();
        ++reads;
    }
    intake.join();
    EXPECT_EQ(stream->endTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX), t0 + 1999);
}

TEST_F(RecordStreams, DamagedHistogramRecordsAreSteppedOverAtTheLoadAndInACrawl)
{
    auto histogram = histograms();
    // Points lie 10 ms apart and the first bin holds the index, so record i starts at byte 16 x i.
    for (std::uint64_t i = 0; i < 300; ++i)
        histogram->addPoint(at(t0 + i * 10'000'000), hz100, histogramValue(0, 1, {std::uint32_t(i), 1}));
    histogram->stopWriters();
    const fs::path l1 = histogram->partitionList()[0]->dataFolder() / "L1";
    const std::uint32_t record = HistogramFile::recordSizeOf(2);
    {
        // Zeros over records 100 to 149, and all bits set over the last ten.
        std::fstream file(l1.string(), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(100 * record);
        file.write(std::string(50 * record, '\0').data(), 50 * record);
        file.seekp(290 * record);
        file.write(std::string(10 * record, '\xff').data(), 10 * record);
    }
    auto loaded = reloaded(*histogram);
    // The load walks back over the ten damaged records at the end to record 289. Their times read
    // as the largest 64-bit value, which would otherwise become the end of the stream.
    EXPECT_EQ(loaded->endTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX), t0 + 289 * 10 * ms);
    // The range covers every 64-bit time, including the 0 and the largest value that the damaged
    // records show, so they cannot drop out merely by lying outside it.
    auto crawler = loaded->createCrawler(0, ~std::uint64_t{0});
    crawler->reset();
    std::vector<std::uint64_t> times;
    // Dividing the offset from t0 by the 10 ms step turns each time back into its record's index.
    for (; !crawler->isComplete(); crawler->next())
        times.push_back((crawler->currentTime() - t0) / 10'000'000);
    std::vector<std::uint64_t> expected;
    for (std::uint64_t i = 0; i < 290; ++i)
        if (i < 100 || i >= 150)
            expected.push_back(i);
    EXPECT_EQ(times, expected);
    // The 50 zeroed records and the 10 at the end are counted together, leaving 240 of the 300
    // points in the crawl.
    EXPECT_EQ(crawler->lostToDamage(), 60u);
}
