/*
 * Checks which bytes level files hold and how they are read back. Samples go in through a
 * buffering writer, whose appends reach the disk at a flush or when the object goes out of scope,
 * or through a direct one that writes at once; both must give the same records of a time, a value
 * and, in some formats, a flag. On files with known times, the tests then pin which records range
 * reads and seeks choose, also for empty files, cut-off tails and files that grow between reads.
 * The last test makes one flush fail and checks what becomes of another open file.
 */
#include "Backend/storage/DataFile.h"
#include "Backend/storage/TimeseriesFile.h"
#include "Backend/storage/ValueFormat.h"

#include "Backend/storage/StorageTesting.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <random>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// All eight bytes differ, so a swapped or shifted byte in a written time shows up in the
// comparison.
constexpr std::uint64_t time0 = 0x0102030405060708ull;

// An empty validity stands for a format whose record has no flag, which differs from a flag that
// is present and false.
struct RecordCase
{
    std::uint16_t format;
    double value;
    std::optional<bool> validity;
    Bytes expected;
};

std::vector<RecordCase> recordCases()
{
    // The flag takes four bytes, so format 4 gives 8 + 8 + 4 = 20 bytes. Format 5 shows that an
    // integer record drops the fraction: 3.9 is kept as 3.
    return {
        {1, 1.5, std::nullopt, Bytes().u64(time0).f32(1.5f)},
        {2, 0.1, std::nullopt, Bytes().u64(time0).f64(0.1)},
        {3, -2.25, true, Bytes().u64(time0).f32(-2.25f).u32(1)},
        {4, 1e300, false, Bytes().u64(time0).f64(1e300).u32(0)},
        {5, 3.9, std::nullopt, Bytes().u64(time0).u32(3)},
        {6, 7.0, true, Bytes().u64(time0).u32(7).u32(1)},
    };
}

void appendByFormat(DataFile& file, std::uint16_t format, const TimeseriesDataPoint& point)
{
    // Formats 2 and 4 take the double path, 5 and 6 the integer path, and whatever is left is
    // written as float.
    if (ValueFormat::isDouble(format))
        file.appendDoubleRecord(point);
    else if (ValueFormat::isUint32(format))
        file.appendUint32Record(point);
    else
        file.appendFloatRecord(point);
}

fs::path pathIn(const testsupport::TempFolder& folder, const std::string& name)
{
    return fs::path(folder.path.string()) / name;
}

// A format-1 file with records at 100, 200, ... 500 ns.
fs::path fiveRecords(const testsupport::TempFolder& folder)
{
    // At 12 bytes a record, the five start at bytes 0, 12, 24, 36 and 48, the positions the seek
    // test expects. Each value equals its time, so either one identifies the record.
    const fs::path path = pathIn(folder, "L1");
    DataFile file(path, 12);
    for (std::uint64_t t = 100; t <= 500; t += 100)
        file.appendFloatRecord(TimeseriesDataPoint(at(t), static_cast<double>(t)));
    file.flush();
    return path;
}

std::vector<std::uint64_t> timesOf(const Xdr& reply, std::size_t recordSize)
{
    std::vector<std::uint64_t> times;
    // Only whole records are decoded; bytes left over at the end are ignored, so callers that care
    // about them check the reply's size as well. The time is stored highest byte first.
    for (std::size_t at = 0; at + recordSize <= reply.size(); at += recordSize)
    {
        std::uint64_t t = 0;
        for (std::size_t i = 0; i < 8; ++i)
            t = (t << 8) | reply[at + i];
        times.push_back(t);
    }
    return times;
}

} // namespace

TEST(LevelFiles, BothWritersGiveTheRecordOfEveryFormat)
{
    testsupport::TempFolder folder;
    for (const RecordCase& c : recordCases())
    {
        const TimeseriesDataPoint point(at(time0), c.value, c.validity);
        // Guards the table itself: an expected record of the wrong length would make the byte
        // comparisons below misleading.
        ASSERT_EQ(c.expected.size(), ValueFormat::recordSize(c.format)) << c.format;

        const fs::path buffered = pathIn(folder, "buffered" + std::to_string(c.format));
        {
            DataFile file(buffered, ValueFormat::recordSize(c.format));
            EXPECT_TRUE(fs::exists(buffered)) << "made empty by the constructor";
            appendByFormat(file, c.format, point);
            EXPECT_TRUE(fileBytes(buffered).empty()) << "appends stay in memory";
            file.flush();
        }
        EXPECT_EQ(fileBytes(buffered), c.expected) << "format " << c.format;

        const fs::path direct = pathIn(folder, "direct" + std::to_string(c.format));
        TimeseriesFile writer(direct, c.format);
        writer.writePoint(point);
        // Writing a point leaves the read position at the start of the file.
        EXPECT_EQ(writer.position(), 0u);
        EXPECT_EQ(fileBytes(direct), c.expected) << "format " << c.format;

        // Read back: the value as the record keeps it, the flag where the format has one.
        const TimeseriesDataPoint back = writer.readFirstPoint();
        EXPECT_EQ(back.nanoseconds(), time0);
        EXPECT_EQ(back.timestamp.epoch(), vexa::Timestamp::EPOCH_UNIX);
        // The comparison is with the value as the format stores it, not with the input: 3.9 in
        // format 5 comes back as 3.
        EXPECT_EQ(back.value, ValueFormat::storedValue(c.format, c.value));
        EXPECT_EQ(back.validPresent, c.validity.has_value());
        // Without a flag in the record, valid reads as false, so validPresent has to be looked at
        // first.
        EXPECT_EQ(back.valid, c.validity.value_or(false));
    }
}

TEST(LevelFiles, HistogramAndMatrixRecords)
{
    testsupport::TempFolder folder;
    const fs::path path = pathIn(folder, "L1");
    HistogramDataPoint histogram;
    histogram.timestamp = at(9);
    histogram.assign({1, 2, 0xFFFFFFFF});
    MatrixDataPoint matrix;
    matrix.timestamp = at(10);
    matrix.rows = 2;
    matrix.columns = 2;
    matrix.elementSize = 8;
    for (const double element : {1.0, 2.0, 3.0, 4.0})
        matrix.elements.append_double(element);
    MatrixDataPoint flagged;
    flagged.timestamp = at(11);
    flagged.rows = 1;
    flagged.columns = 4;
    flagged.elementSize = 4;
    for (const float element : {1.0f, 2.0f, 3.0f, 4.0f})
        flagged.elements.append_float(element);
    flagged.validPresent = true;
    flagged.valid = true;
    {
        // The record size given here is that of the histogram, 20 bytes, yet the matrix records
        // take 40 and 28. Appends write each record at its own length. No flush is called: the end
        // of the scope puts the records on disk.
        DataFile file(path, 8 + 3 * 4);
        file.appendHistogramRecord(histogram);
        file.appendMatrixDoubleRecord(matrix);
        file.appendMatrixFloatRecord(flagged);
    }
    EXPECT_EQ(fileBytes(path), Bytes()
                                   .u64(9)
                                   .u32(1)
                                   .u32(2)
                                   .u32(0xFFFFFFFF)
                                   .u64(10)
                                   .f64(1)
                                   .f64(2)
                                   .f64(3)
                                   .f64(4)
                                   .u64(11)
                                   .f32(1)
                                   .f32(2)
                                   .f32(3)
                                   .f32(4)
                                   .u32(1));
}

TEST(LevelFiles, AFlushRewritesAPartialTailFromTheLastWholeRecord)
{
    testsupport::TempFolder folder;
    const fs::path path = pathIn(folder, "L1");
    {
        fs::ofstream out(path, std::ios::binary);
        const std::string junk(25, 'x'); // two records and a byte of a third cut short
        out << junk;
    }
    // Opening an existing file keeps its content. The flush then places the new record at byte 24,
    // the last multiple of 12 within the 25 bytes, so it covers the odd byte and the file ends at
    // 36. Appending at byte 25 instead would misalign this record and those after it.
    DataFile file(path, 12);
    file.appendFloatRecord(TimeseriesDataPoint(at(7), 2.0));
    file.flush();
    const std::vector<unsigned char> bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 24, bytes.end()), Bytes().u64(7).f32(2.0f));
    EXPECT_EQ(file.bufferedBytes(), 0u);

    // A reader sees whole records only.
    {
        fs::ofstream out(path, std::ios::binary | std::ios::app);
        out << "stray";
    }
    TimeseriesFile reader(path, 1);
    // The file now has 41 bytes; 41 / 12 gives 3 records, and the last one is read from byte 24,
    // not from the stray tail.
    EXPECT_EQ(reader.recordCount(), 3u);
    EXPECT_EQ(reader.readLastPoint().nanoseconds(), 7u);
}

TEST(LevelFiles, BlockReadsStartAtTheSearchedRecordAndStopBeforeTheEnd)
{
    testsupport::TempFolder folder;
    const fs::path path = fiveRecords(folder);
    DataFile file(path, 12);
    // The end is exclusive, but the start is not exact: a reply may open with one record before
    // it, so a caller has to expect a sample earlier than it asked for. A range that ends before
    // the first record gives nothing.
    const struct
    {
        std::uint64_t start, end;
        std::vector<std::uint64_t> times;
    } cases[] = {
        {200, 400, {200, 300}},
        {250, 400, {200, 300}}, // the search ended on the record just before the start
        {350, 600, {400, 500}}, // ... or just after it
        {400, 500, {400}},      // a record at the end time is left out
        {0, 50, {}},
        {600, 700, {500}}, // the record before the start opens the reply
        {50, 100, {}},
        {0, ~0ull, {100, 200, 300, 400, 500}},
    };
    for (const auto& c : cases)
    {
        Xdr reply;
        file.readRange(c.start, c.end, reply);
        EXPECT_EQ(timesOf(reply, 12), c.times) << c.start << ".." << c.end;
        EXPECT_EQ(reply.size(), c.times.size() * 12);
    }

    DataFile empty(pathIn(folder, "L2"), 12);
    Xdr reply;
    empty.readRange(0, ~0ull, reply);
    EXPECT_TRUE(reply.empty());
}

TEST(LevelFiles, BlockReadsOfALongFileThatGrowsAnswerAsAFreshReaderDoes)
{
    testsupport::TempFolder folder;
    const fs::path path = pathIn(folder, "L1");
    DataFile file(path, 12);
    std::uint64_t t = 1000;
    std::vector<std::uint64_t> written;
    // The steps between times vary from 10 to 16 ns, so a position cannot be computed from a fixed
    // spacing. Times keep rising across calls because t is captured by reference, and the binary
    // search in written depends on that order.
    auto grow = [&](int records)
    {
        for (int i = 0; i < records; ++i, t += 10 + i % 7)
        {
            file.appendFloatRecord(TimeseriesDataPoint(at(t), 1.0));
            written.push_back(t);
        }
        file.flush();
    };
    // Long enough that searches look at single records far apart before they read the last stretch whole.
    grow(20'000);
    std::mt19937_64 random(11);
    for (int round = 0; round < 3; ++round)
    {
        // The start is a written time plus 0, 1 or 2, minus 1. The unsigned arithmetic cannot
        // wrap, as times begin at 1000.
        for (int i = 0; i < 300; ++i)
        {
            // At a record, or a nanosecond beside one.
            const std::uint64_t start = written[random() % written.size()] + random() % 3 - 1;
            // A range covers at most 2,999 ns, and an end equal to the start is possible, so empty
            // replies do occur.
            const std::uint64_t end = start + random() % 3000;
            Xdr reply;
            file.readRange(start, end, reply);
            Xdr fresh;
            // This object is built for a single query and has no earlier reads behind it. Whatever
            // the long-lived one keeps between reads must therefore not alter a reply, even after
            // the file has grown.
            DataFile(path, 12).readRange(start, end, fresh);
            ASSERT_EQ(Xdr::Bytes(reply), Xdr::Bytes(fresh)) << start << ".." << end;
            // The reply opens at the first record at or after the start, or at the one just before it.
            const std::vector<std::uint64_t> times = timesOf(reply, 12);
            if (times.empty())
                continue;
            // A start just past the last time gives end(), which must not be dereferenced; then
            // the record before it is the one allowed opening.
            const auto first = std::lower_bound(written.begin(), written.end(), start);
            EXPECT_TRUE((first != written.end() && times.front() == *first) ||
                        (first != written.begin() && times.front() == *(first - 1)))
                << start;
            EXPECT_LT(times.back(), end);
        }
        // The rounds query 20,000, 27,000 and 34,000 records through the same object.
        grow(7'000); // the searches of a longer file look at other records
    }
}

TEST(LevelFiles, TheReaderSeeksByTimeAndReadsWithoutMoving)
{
    testsupport::TempFolder folder;
    TimeseriesFile reader(fiveRecords(folder), 1);
    // Reading a point does not advance, so the same record comes back until skipRecord or a seek
    // moves the position.
    EXPECT_EQ(reader.readPoint().nanoseconds(), 100u);
    EXPECT_EQ(reader.readPoint().nanoseconds(), 100u);
    reader.skipRecord();
    EXPECT_EQ(reader.readTimestamp(), 200u);

    // Pairs of a time and the byte position of the first record at or after it: 250 leads to the
    // record at 300, third in the file, at byte 24. A time past the last record leads to the end,
    // byte 60, where a read throws.
    const std::pair<std::uint64_t, std::uint64_t> seeks[] = {{0, 0},    {100, 0},  {250, 24},
                                                             {300, 24}, {500, 48}, {501, 60}};
    for (const auto& [time, position] : seeks)
    {
        reader.seekToTime(time);
        EXPECT_EQ(reader.position(), position) << time;
    }
    EXPECT_THROW(reader.readPoint(), std::ios_base::failure); // at the end
    reader.seekToTime(450);
    // Asking for more points than remain returns those that are left instead of throwing.
    const std::vector<TimeseriesDataPoint> rest = reader.readPoints(10);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].value, 500.0);

    // Constructing a reader for an empty file succeeds; the seek and the read are what throw.
    TimeseriesFile empty(pathIn(folder, "empty"), 1);
    EXPECT_THROW(empty.seekToTime(1), std::ios_base::failure);
    EXPECT_THROW(empty.readLastPoint(), std::ios_base::failure);
}

TEST(LevelFilesDeathTest, AFailedFlushWritesTheOtherFilesBeforeTheProcessEnds)
{
    // The fast style forks the running test, so the child inherits both objects with their
    // buffered records.
    GTEST_FLAG_SET(death_test_style, "fast");
    testsupport::ScopedEnv display("DISPLAY", nullptr);
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    testsupport::TempFolder folder;
    const fs::path failing = pathIn(folder, "a") / "L1";
    const fs::path other = pathIn(folder, "b") / "L1";
    fs::create_directories(failing.parent_path());
    fs::create_directories(other.parent_path());
    DataFile a(failing, 12);
    DataFile b(other, 12);
    a.appendFloatRecord(TimeseriesDataPoint(at(1), 1.0));
    b.appendFloatRecord(TimeseriesDataPoint(at(2), 2.0));
    // The level file becomes a folder: it can no longer be written.
    fs::remove(failing);
    // A folder at that path makes opening it for writing fail, while the record of a is still in
    // memory.
    fs::create_directory(failing);

    // The flush runs in the child process. Its memory is separate from the parent's but the disk
    // is shared, so the parent can check the file of b afterwards, although the test itself calls
    // no flush on b.
    EXPECT_EXIT(a.flush(), ::testing::ExitedWithCode(1), "exception in DataFile::flush - .*L1");
    EXPECT_EQ(fileBytes(other), Bytes().u64(2).f32(2.0f));
    // The parent's own copy still holds b's record; it must not write it again at exit.
    fs::remove(other);
    fs::remove(failing);
}
