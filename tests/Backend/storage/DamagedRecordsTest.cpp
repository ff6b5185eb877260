// A level file damaged where it lies (bytes overwritten in place, as a failing disk or a user leaves it) costs
// only its damaged records: the history, the crawlers and the loader read past them, later samples are
// stored and read, and the user is told once which channel lost how many points.
#include "Backend/storage/DamagedRecords.h"
#include "Backend/storage/CSVExport.h"
#include "Backend/storage/Crawler.h"
#include "Backend/storage/StorageTesting.h"
#include "Backend/storage/ValueFormat.h"
#include "Backend/support/PushRecorder.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// Offsets in the history route and the 500 later samples both build on this spacing: 5,000 records
// span 50 seconds.
constexpr std::uint64_t period = 10 * ms; // 100 Hz
// Eight bytes of time, then four of value. Byte offsets, record numbers and the parsing in history
// rest on it, so it must change together with the format used in feed.
constexpr std::uint64_t recordSize = 12;  // float32
constexpr int points = 20'000;            // four history blocks of 5,000 records

std::uint64_t timeOf(int point)
{
    return t0 + static_cast<std::uint64_t>(point) * period;
}

enum class Fill
{
    random,
    zeros,
    ones,
};

struct Region
{
    std::uint64_t offset;
    std::uint64_t length;
};

// One row of the damage table; rows that name no fill get random bytes.
struct Damage
{
    const char* name;
    std::vector<Region> regions;
    Fill fill = Fill::random;
};

void overwrite(const fs::path& file, const Region& region, Fill fill, std::mt19937& random)
{
    std::vector<unsigned char> bytes(region.length, fill == Fill::ones ? 0xFF : 0);
    if (fill == Fill::random)
        for (unsigned char& byte : bytes)
            byte = static_cast<unsigned char>(random());
    // Mode r+b writes over the existing bytes and keeps the length of the file. Mode wb would
    // empty it first and turn damage in place into truncation.
    std::FILE* out = std::fopen(file.c_str(), "r+b");
    ASSERT_NE(out, nullptr);
    std::fseek(out, static_cast<long>(region.offset), SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// The records whose time the damage reaches: a region starts at a record or in its value, so a damaged
// time has its first byte overwritten.
std::set<int> damagedRecords(const Damage& damage)
{
    std::set<int> lost;
    // Rounding the offset up skips a record hit only in its value, while a time hit in part still
    // counts. Offset 0 with 1,000 bytes gives records 0 to 83, 84 in all, because record 83 starts
    // at byte 996. The set keeps a record reached by two regions from counting twice.
    for (const Region& region : damage.regions)
        for (std::uint64_t record = (region.offset + recordSize - 1) / recordSize;
             record * recordSize < region.offset + region.length && record < points; ++record)
            lost.insert(static_cast<int>(record));
    return lost;
}

// Damage reports outlive the stream objects, so they are forgotten before and after each test;
// otherwise a channel already reported could stay silent in a later test.
class DamagedRecords : public StorageTest
{
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        forgetDamageReportsForTests();
    }
    void TearDown() override
    {
        forgetDamageReportsForTests();
        StorageTest::TearDown();
    }

    static void feed(TimeseriesStream& stream, int from, int to)
    {
        // Each value is its own point number, so the values read back tell which records survived.
        // A float32 holds these whole numbers exactly, as they are far below 2^24.
        for (int i = from; i < to; ++i)
            stream.addPoint(at(timeOf(i)), hz100, number(i), ValueFormat::float32, true);
    }
    static fs::path levelFile(const TimeseriesStream& stream, int level)
    {
        return stream.partitionList().at(0)->dataFolder() / ("L" + std::to_string(level));
    }
    // The values of the level-1 records the history route serves, block by block.
    static std::vector<int> history(TimeseriesStream& stream, int blocks)
    {
        std::vector<int> values;
        for (int block = 0; block < blocks; ++block)
        {
            // The route names a block by its start in microseconds, while the times here are
            // nanoseconds. Block 2, for example, starts at point 10,000, which is 100 seconds
            // after t0.
            const std::uint64_t micros = (t0 + static_cast<std::uint64_t>(block) * 5000 * period) / 1000;
            const Xdr::Bytes reply =
                callStream(stream, "GET", "partitions/100-hertz/data/L1/" + std::to_string(micros) + "/", "version=1");
            for (std::size_t at = 0; at + recordSize <= reply.size(); at += recordSize)
            {
                std::uint32_t bits = 0;
                // Bytes 0 to 7 are the time and are passed over. The four value bytes come highest
                // first and are joined into an integer before being reinterpreted as a float.
                for (std::size_t i = 8; i < 12; ++i)
                    bits = bits << 8 | reply[at + i];
                values.push_back(static_cast<int>(std::bit_cast<float>(bits)));
            }
        }
        return values;
    }
    // What a crawl of the whole stream reads: the values, each at the time it was sampled at.
    static std::vector<int> crawled(TimeseriesStream& stream, std::uint64_t* lost = nullptr)
    {
        std::vector<int> values;
        auto crawler = stream.createCrawler(0, ~std::uint64_t{0});
        crawler->reset();
        for (; !crawler->isComplete(); crawler->next())
        {
            const int value = static_cast<int>(crawler->currentValue());
            // Value and time must stem from the same record: a time shifted by skipped records
            // would not match the one derived from the value.
            EXPECT_EQ(crawler->currentTime(), timeOf(value));
            values.push_back(value);
        }
        if (lost != nullptr)
            *lost = crawler->lostToDamage();
        return values;
    }
};

} // namespace

TEST_F(DamagedRecords, ADamagedRegionCostsOnlyItsOwnRecords)
{
    const std::uint64_t fileBytes = points * recordSize;
    // Each region starts on a record boundary. The row for the end starts at byte 239,004, record
    // 19,917, and costs 83 records. The row with several regions costs 9 + 100 + 1 = 110; its last
    // region touches just three bytes of record 12,500, enough to lose it.
    const Damage table[] = {
        {"start, 1,000 bytes", {{0, 1000}}},
        {"middle, 4,000 bytes", {{9'000 * recordSize, 4000}}},
        {"end, the last 1,000 bytes", {{fileBytes - 1000 + 4, 1000 - 4}}},
        {"several regions", {{24, 100}, {5'000 * recordSize, 1200}, {150'000, 3}}},
        {"zeros", {{12'000 * recordSize, 2400}}, Fill::zeros},
        {"all bits set", {{12'000 * recordSize, 2400}}, Fill::ones},
        {"the first and the last record", {{0, 8}, {fileBytes - recordSize, recordSize}}},
    };
    for (const Damage& damage : table)
    {
        SCOPED_TRACE(damage.name);
        PushRecorder pushes;
        // The rows share one test, so SetUp does not run between them; the reports are cleared
        // here and each row uses a channel of its own.
        forgetDamageReportsForTests();
        const std::string channel = "ch" + std::to_string(&damage - table);
        auto stream = newStream("node-1", channel);
        feed(*stream, 0, points);
        // Writing has to be over before the bytes are overwritten, since the damage is meant for
        // records already in the file.
        stream->stopWriters();
        std::mt19937 random(static_cast<unsigned>(&damage - table) + 7);
        for (const Region& region : damage.regions)
            overwrite(levelFile(*stream, 1), region, damage.fill, random);
        const std::set<int> lost = damagedRecords(damage);

        std::vector<int> expected;
        for (int i = 0; i < points; ++i)
            if (lost.count(i) == 0)
                expected.push_back(i);
        auto loaded = reload(*stream);
        // The end is the last readable sample: point 19,916 in the row for the end of the file,
        // not 19,999.
        EXPECT_EQ(loaded->endTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX), timeOf(expected.back()));
        EXPECT_EQ(history(*loaded, 4), expected);
        std::uint64_t lostInCrawl = 0;
        EXPECT_EQ(crawled(*loaded, &lostInCrawl), expected);
        EXPECT_EQ(lostInCrawl, lost.size());

        // Told once, with the channel, the device and the count, however often the damage is read.
        const std::vector<std::string> notices = pushes.containing(damagedDataTitle);
        // An assertion that stops the test, because the next check indexes the first notice.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("channel " + channel +
                                  " of device node-1 are damaged: " + std::to_string(lost.size()) + " points"),
                  std::string::npos)
            << notices[0];

        // Later samples are stored after the damaged ones and read with the rest.
        feed(*loaded, points, points + 500);
        loaded->stopWriters();
        for (int i = points; i < points + 500; ++i)
            expected.push_back(i);
        EXPECT_EQ(crawled(*loaded), expected);
        // The fifth block starts at point 20,000 and holds the 500 new samples.
        EXPECT_EQ(history(*loaded, 5), expected);
        EXPECT_EQ(crawled(*reload(*loaded)), expected);
        EXPECT_EQ(pushes.containing(damagedDataTitle).size(), 1u);
    }
}

TEST_F(DamagedRecords, AnUndamagedFileIsReadWholeAndNothingIsTold)
{
    PushRecorder pushes;
    auto stream = newStream();
    feed(*stream, 0, points);
    stream->stopWriters();
    std::vector<int> expected;
    for (int i = 0; i < points; ++i)
        expected.push_back(i);
    auto loaded = reload(*stream);
    EXPECT_EQ(history(*loaded, 4), expected);
    // Starting from 1 means the 0 expected below has to come from the crawler.
    std::uint64_t lost = 1;
    EXPECT_EQ(crawled(*loaded, &lost), expected);
    EXPECT_EQ(lost, 0u);
    EXPECT_TRUE(pushes.containing(damagedDataTitle).empty());
}

TEST_F(DamagedRecords, TheExportSaysWhatItLacks)
{
    PushRecorder pushes;
    auto stream = newStream();
    feed(*stream, 0, points);
    stream->stopWriters();
    std::mt19937 random(3);
    overwrite(levelFile(*stream, 1), {0, 1000}, Fill::random, random);
    auto loaded = reload(*stream);

    const fs::path target = folder / "export.csv";
    Xdr body;
    body.writeString(target.string());
    body.writeString("Unix");
    body.writeRaw64(std::uint64_t{0});
    body.writeRaw64(~std::uint64_t{0});
    body.writeUint(0);
    body.writeUint(1);
    for (const char* text : {"node-1", "ch1", "timeseries"})
        body.writeString(text);
    Xdr request(std::vector<Xdr::Bytes>{Xdr::Bytes(body)});
    // The job gets its stream from this callback, which ignores the names passed in and hands over
    // the reloaded stream with the damaged file.
    CSVExport job(request,
                  [&](const std::string&, const std::string&, std::uint16_t) -> std::shared_ptr<Stream>
                  { return loaded; });
    job.writeFile();
    ASSERT_EQ(job.status(), CSVExport::success);

    const std::string text = fileText(target);
    const std::size_t data = text.find("DATA_START\n");
    ASSERT_NE(data, std::string::npos);
    // The count includes the newline of the DATA_START line itself and one more line that is no
    // sample, hence the 2. With records 0 to 83 lost, 19,916 rows remain.
    const std::size_t rows = static_cast<std::size_t>(std::count(text.begin() + data, text.end(), '\n')) - 2;
    EXPECT_EQ(rows, points - 84u);
    const std::vector<std::string> notices = pushes.containing("is complete without 84 points of node-1:ch1");
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(pushes.containing(damagedDataTitle).size(), 2u) << "the channel's notice and the export's";
}
