// The datalog downloader over images of both logging formats from the test's own writer: the session
// facts of each header kind, sweep values and their times, calibrations, derived data, retries after a
// failed fetch, and the headers and data it must refuse.
#include "vexa/wireless/DatalogDownloader.h"
#include "support/DatalogImage.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/packets/WirelessDataPacket.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vexa;
using namespace datalogtest;

namespace
{

constexpr uint32_t fourMiB = 4 * 1024 * 1024;
constexpr uint64_t second = 1000000000;

// The end of the data comes from the image's size, so source.pages has to be filled before this
// call. Pages hold 264 bytes and the first logged one is page 2: 3,000 bytes end at page 13 (3000
// / 264 = 11, plus 2), offset 96.
std::unique_ptr<DatalogDownloader> firstGeneration(FakeSource& source)
{
    const auto pages = static_cast<uint32_t>(source.pages.size());
    auto memory = std::make_unique<NodeMemory_v1>(source, static_cast<uint16_t>(pages / 264 + 2),
                                                  static_cast<uint16_t>(pages % 264));
    return std::make_unique<DatalogDownloader>(std::move(memory), 1);
}

// The end is given as a count of logged bytes from the flash's start, not as a page and offset as
// in firstGeneration. The final 2 selects the format, where firstGeneration passes 1.
std::unique_ptr<DatalogDownloader> secondGeneration(FakeSource& source, const Flash& flash, uint32_t logged)
{
    auto memory = std::make_unique<NodeMemory_v2>(source, FlashInfo(0), flash.start(), logged);
    return std::make_unique<DatalogDownloader>(std::move(memory), 2);
}

// The point is a position in the sweep from 0, not a channel number: in a sweep of channels 1 and
// 2, point 1 is channel 2. A sweep that is too short throws from at() and fails the test.
uint16_t u16(const DatalogSweep& sweep, std::size_t point)
{
    return sweep.data.at(point).as_uint16();
}

// Tells the ways of running out of data apart by their message. If a sweep does come back it is
// used up and the returned text matches no expected message; other errors pass through and fail
// the test.
std::string noDataMessage(DatalogDownloader& downloader)
{
    try
    {
        downloader.getNextData();
    }
    catch (const Error_NoData& error)
    {
        return error.what();
    }
    return "no exception";
}

TEST(DatalogDownloaderTest, FirstGenerationHeaderFactsValuesAndTimes)
{
    HeaderV1 h;
    h.text = "odd"; // three bytes, then a pad byte
    FakeSource source;
    source.pages = headerV1(h);
    const Bytes sweeps = sweepsV1(h.mask, 3);
    source.pages.insert(source.pages.end(), sweeps.begin(), sweeps.end());
    auto downloader = firstGeneration(source);

    const DatalogSweep first = downloader->getNextData();
    // These flags describe the sweep just returned, and the next getNextData sets them anew, so
    // they are checked before it is called.
    EXPECT_TRUE(downloader->newSessionStarted());
    EXPECT_TRUE(downloader->sessionInfoChanged());
    EXPECT_TRUE(downloader->calibrationChanged());
    // The header's count is reported as it stands: 300, though only three sweeps follow in the
    // image. What ends the download is the end of the memory, not this count.
    EXPECT_EQ(downloader->sweepsPerSession(), 300u);
    EXPECT_EQ(downloader->sessionNumber(), 7);
    EXPECT_EQ(downloader->triggerType(), 1);
    EXPECT_EQ(downloader->sessionText(), "odd");
    EXPECT_EQ(downloader->channels(), ChannelMask(0x0003));
    EXPECT_EQ(downloader->sampleRate(), SampleRate(SampleRate::rateType_hertz, 32));
    const auto& calibrations = downloader->channelCalibrations();
    ASSERT_EQ(calibrations.size(), 2u);
    EXPECT_EQ(calibrations.at(1), (DatalogCalibration{4, 2, 1.5f, -0.25f}));
    EXPECT_EQ(calibrations.at(2), (DatalogCalibration{4, 0, 2.0f, 0.5f})); // unit 0xAA reads as 0

    EXPECT_EQ(first.tick, 0u);
    EXPECT_EQ(first.timestamp.nanoseconds(), 1700000000 * second);
    ASSERT_EQ(first.data.size(), 2u);
    EXPECT_EQ(first.data[0].channelNumber(), 1);
    EXPECT_EQ(u16(first, 0), 1000);
    EXPECT_EQ(u16(first, 1), 2000);
    EXPECT_FALSE(first.calibrated);

    const DatalogSweep next = downloader->getNextData();
    EXPECT_FALSE(downloader->newSessionStarted());
    EXPECT_FALSE(downloader->sessionInfoChanged());
    EXPECT_FALSE(downloader->calibrationChanged()); // cleared for sweeps without a header
    EXPECT_EQ(next.tick, 1u);
    // One tick at 32 Hz is 1,000,000,000 / 32 = 31,250,000 ns after the header's time.
    EXPECT_EQ(next.timestamp.nanoseconds(), 1700000000 * second + 31250000);
    EXPECT_EQ(u16(next, 1), 2001);
    downloader->getNextData();
    // True straight after the last sweep, with no further read needed to find the end; asking for
    // more anyway throws.
    EXPECT_TRUE(downloader->isFinished());
    EXPECT_FLOAT_EQ(downloader->progressPercent(), 100.0f);
    EXPECT_EQ(noDataMessage(*downloader), NodeMemory::noMoreData);
}

TEST(DatalogDownloaderTest, FirstGenerationHeaderVersions)
{
    struct Case
    {
        // Version and data type go into the header; the last two fields are what the downloader
        // must make of them. The same header apart from its version reads as 3 sweeps in 1.0 and
        // 2.0 but as 300 in 2.1.
        uint8_t major;
        uint8_t minor;
        uint8_t dataType;
        uint32_t sweeps;
        bool calibrated;
    };
    // 1.0 has no data type field: 3 (16-bit) whatever the writer would have put.
    const Case cases[] = {{1, 0, 2, 3, false}, {2, 0, 3, 3, false}, {2, 0, 2, 3, true}, {2, 1, 3, 300, false}};
    for (const Case& c : cases)
    {
        HeaderV1 h;
        h.major = c.major;
        h.minor = c.minor;
        h.dataType = c.dataType;
        // Four bytes of text need no pad byte, the counterpart of the odd length in the test
        // above.
        h.text = "even";
        FakeSource source;
        source.pages = headerV1(h);
        // Calibrated sweeps hold a four-byte float per channel, high byte first: 3F C0 00 00 is
        // 1.5 and 40 20 00 00 is 2.5, together one sweep of two channels. Raw sweeps hold 16-bit
        // words.
        Bytes values = c.calibrated ? Bytes{0x3F, 0xC0, 0x00, 0x00, 0x40, 0x20, 0x00, 0x00} : sweepsV1(h.mask, 1);
        source.pages.insert(source.pages.end(), values.begin(), values.end());
        auto downloader = firstGeneration(source);
        const DatalogSweep sweep = downloader->getNextData();
        EXPECT_EQ(downloader->sweepsPerSession(), c.sweeps);
        EXPECT_EQ(sweep.calibrated, c.calibrated);
        if (c.calibrated)
        {
            EXPECT_FLOAT_EQ(sweep.data[0].as_float(), 1.5f);
            EXPECT_FLOAT_EQ(sweep.data[1].as_float(), 2.5f);
        }
        else
            EXPECT_EQ(u16(sweep, 0), 1000);
    }
}

TEST(DatalogDownloaderTest, DataWithoutAHeaderHasNoTriggers)
{
    FakeSource source;
    source.pages = sweepsV1(0x0001, 10);
    auto downloader = firstGeneration(source);
    // The first call gives up on the whole memory when it finds no header, which leaves the
    // downloader finished. The second call therefore reports the plain end of data, so the order
    // of these checks matters.
    EXPECT_EQ(noDataMessage(*downloader), DatalogDownloader::noTriggers);
    EXPECT_TRUE(downloader->isFinished());
    EXPECT_EQ(noDataMessage(*downloader), NodeMemory::noMoreData);
}

TEST(DatalogDownloaderTest, AFailedFetchGivesTheSameSweepAgain)
{
    HeaderV1 h;
    h.mask = 0x0001;
    // One calibration entry for the one channel left in the mask; the default header carries two.
    h.calibrations.resize(1);
    FakeSource source;
    source.pages = headerV1(h);
    // 400 sweeps of one 16-bit channel are 800 bytes, more than three pages of 264, so the data
    // needs several fetches and failures fall between sweeps as well as at the header.
    const Bytes sweeps = sweepsV1(h.mask, 400);
    source.pages.insert(source.pages.end(), sweeps.begin(), sweeps.end());
    auto downloader = firstGeneration(source);
    // Set once the downloader exists, so that failures strike only the reads made by getNextData.
    source.failEvery = 2;
    std::vector<uint16_t> values;
    int failures = 0;
    while (!downloader->isFinished())
    {
        try
        {
            const DatalogSweep sweep = downloader->getNextData();
            values.push_back(u16(sweep, 0));
            // The value is already stored, so size() - 1 is this sweep's index. A failed call must
            // not advance the tick, or it would run ahead of the count here.
            EXPECT_EQ(sweep.tick, values.size() - 1);
        }
        catch (const Error_NodeCommunication&)
        {
            ++failures;
        }
    }
    // Without at least one failure the loop would prove nothing about retries.
    EXPECT_GT(failures, 0);
    ASSERT_EQ(values.size(), 400u);
    for (uint16_t k = 0; k < 400; ++k)
        ASSERT_EQ(values[k], 1000 + k);
}

TEST(DatalogDownloaderTest, InconsistentFirstGenerationHeadersEndTheDownload)
{
    // The image is a header with no sweeps. After the error the downloader must count as finished,
    // or a caller looping on isFinished would meet the same bad header again. Each image below has
    // a single field wrong.
    const auto refused = [](const Bytes& image)
    {
        FakeSource source;
        source.pages = image;
        auto downloader = firstGeneration(source);
        EXPECT_THROW(downloader->getNextData(), Error);
        EXPECT_TRUE(downloader->isFinished());
    };
    HeaderV1 unknownRate;
    unknownRate.rateCode = 999;
    refused(headerV1(unknownRate));

    HeaderV1 shortBlock;
    shortBlock.channelBlock = 4;
    refused(headerV1(shortBlock));

    HeaderV1 longText;
    // The length is changed in the finished image, so the writer lays out the rest of the header
    // as usual.
    Bytes image = headerV1(longText);
    image[19] = 60; // text length beyond its section
    refused(image);
}

TEST(DatalogDownloaderTest, SecondGenerationBlocksAndSessions)
{
    SessionV2 session;
    Flash flash(fourMiB, 500);
    flash.add(headerV2(session, 2, sweepsV2(0x0003, 2)));
    // A plain block has no time of its own: its sweep goes on from the two ticks of the header's
    // block. The last argument is the first k of the values, here 2.
    flash.add(plainBlockV2(1, sweepsV2(0x0003, 1, 2)));
    // The clock restarts; the same session goes on.
    flash.add(timedBlockV2(1, session.start + 60 * second, 1, sweepsV2(0x0003, 1, 3)));
    // A new session through a timed block.
    flash.add(timedBlockV2(1, session.start + 120 * second, 2, sweepsV2(0x0003, 1, 0)));
    FakeSource source;
    source.flash = flash.bytes();
    auto downloader = secondGeneration(source, flash, flash.logged());

    DatalogSweep sweep = downloader->getNextData();
    EXPECT_TRUE(downloader->newSessionStarted());
    EXPECT_TRUE(downloader->calibrationChanged());
    EXPECT_EQ(downloader->sessionNumber(), 1);
    EXPECT_EQ(downloader->channelCalibrations().at(2).unit, 0); // 0xFF reads as 0
    EXPECT_EQ(sweep.timestamp.nanoseconds(), session.start);
    EXPECT_EQ(u16(sweep, 0), 1000);
    sweep = downloader->getNextData();
    EXPECT_EQ(sweep.tick, 1u);
    EXPECT_EQ(u16(sweep, 1), 2001);
    sweep = downloader->getNextData(); // the plain block
    EXPECT_FALSE(downloader->sessionInfoChanged());
    EXPECT_EQ(sweep.tick, 2u);
    EXPECT_EQ(sweep.timestamp.nanoseconds(), session.start + 2 * 31250000);

    // Ticks count from the latest block that gave a time, so this one is 0 again although the
    // value is the session's fourth, k = 3. The session number is unchanged, hence no new session.
    sweep = downloader->getNextData();
    EXPECT_FALSE(downloader->newSessionStarted());
    EXPECT_EQ(sweep.tick, 0u);
    EXPECT_EQ(sweep.timestamp.nanoseconds(), session.start + 60 * second);
    EXPECT_EQ(u16(sweep, 0), 1003);

    // The changed session number alone starts a session here; no new header was written.
    sweep = downloader->getNextData();
    EXPECT_TRUE(downloader->newSessionStarted());
    EXPECT_TRUE(downloader->sessionInfoChanged());
    EXPECT_EQ(downloader->sessionNumber(), 2);
    EXPECT_EQ(sweep.timestamp.nanoseconds(), session.start + 120 * second);
    EXPECT_TRUE(downloader->isFinished());
}

TEST(DatalogDownloaderTest, SecondGenerationDerivedData)
{
    struct Case
    {
        const char* name;
        uint32_t rateWord;
        // Expected nanoseconds between neighbouring sweeps, four steps for the five sweeps
        // written. Times at 3 Hz are 333,333,333, then 666,666,666, then 1,000,000,000 ns, so the
        // third step is one longer. Adding a rounded period each time would lose that nanosecond
        // every second.
        std::vector<uint64_t> steps;
    };
    const Case cases[] = {
        // Three per second, without drift: the third step takes the remainder.
        {"3 Hz", 0x80000003, {333333333, 333333333, 333333334, 333333333}},
        {"every 5 s", 5, {5 * second, 5 * second, 5 * second, 5 * second}},
    };
    for (const Case& c : cases)
    {
        SessionV2 session;
        session.kind1 = true;
        session.derivedFlag = 1;
        session.derivedRate = c.rateWord;
        // The first entry covers channels 1 and 2, the second channel 2 alone, which makes three
        // floats a sweep, written in that order.
        session.derived = {{0, 0x0003}, {4, 0x0002}};
        Bytes values;
        for (int k = 0; k < 5; ++k)
            for (float v : {1.0f + k, 2.0f + k, 3.0f + k})
                leFloat(values, v);
        Flash flash(fourMiB, 0);
        flash.add(headerV2(session, 5, values));
        FakeSource source;
        source.flash = flash.bytes();
        auto downloader = secondGeneration(source, flash, flash.logged());

        std::vector<DatalogSweep> sweeps;
        for (int k = 0; k < 5; ++k)
            sweeps.push_back(downloader->getNextData());
        EXPECT_TRUE(downloader->isFinished()) << c.name;
        EXPECT_TRUE(downloader->derivedDataSession()) << c.name;
        // One entry for each category and mask, not for each value: two entries here give the
        // three points checked below.
        ASSERT_EQ(downloader->derivedChannels().size(), 2u);
        EXPECT_EQ(downloader->derivedChannels()[1].first, WirelessTypes::derivedCategory_mean);
        for (std::size_t k = 1; k < sweeps.size(); ++k)
            EXPECT_EQ(sweeps[k].timestamp.nanoseconds() - sweeps[k - 1].timestamp.nanoseconds(), c.steps[k - 1])
                << c.name << " " << k;

        // The third sweep has k = 2, so its values are 3, 4 and 5, and the mean of channel 2 comes
        // last.
        const DatalogSweep& sweep = sweeps[2];
        ASSERT_EQ(sweep.data.size(), 3u);
        EXPECT_EQ(sweep.data[0].channelId(), WirelessDataPacket::getMathChannelId(0, 1));
        EXPECT_EQ(sweep.data[1].channelId(), WirelessDataPacket::getMathChannelId(0, 2));
        EXPECT_EQ(sweep.data[2].channelId(), WirelessDataPacket::getMathChannelId(4, 2));
        EXPECT_FLOAT_EQ(sweep.data[2].as_float(), 5.0f);
        EXPECT_EQ(sweep.data[2].channelProperty(channelPropertyId_sourceChannels).as_ChannelMask(),
                  ChannelMask(0x0002));
        EXPECT_EQ(sweep.data[2].channelProperty(channelPropertyId_derivedAlgorithm).as_uint8(), 4);
        // In the channel's units already, as the same values of a live math packet are.
        EXPECT_TRUE(sweep.calibrated) << c.name;
    }
}

TEST(DatalogDownloaderTest, SwitchingBetweenRawAndDerivedData)
{
    SessionV2 session;
    session.kind1 = true;
    // The flag says what the header's own block holds: 0 for raw sweeps, though the header also
    // describes derived data. Later timed blocks switch with their last argument, 1 for derived
    // and 0 for raw.
    session.derivedFlag = 0;
    session.derivedRate = 0x80000001;
    session.derived = {{1, 0x0001}};
    Flash flash(fourMiB, 0);
    flash.add(headerV2(session, 1, sweepsV2(0x0003, 1)));
    Bytes derived;
    leFloat(derived, 9.5f);
    flash.add(timedBlockV2(1, session.start + 10 * second, 1, derived, 1));
    flash.add(timedBlockV2(1, session.start + 20 * second, 1, sweepsV2(0x0003, 1, 7), 0));
    FakeSource source;
    source.flash = flash.bytes();
    auto downloader = secondGeneration(source, flash, flash.logged());

    EXPECT_EQ(u16(downloader->getNextData(), 0), 1000);
    EXPECT_FALSE(downloader->derivedDataSession());
    DatalogSweep sweep = downloader->getNextData();
    EXPECT_TRUE(downloader->derivedDataSession());
    // The kind of data changed but the session number did not, so the session facts are reported
    // as changed without a new session.
    EXPECT_TRUE(downloader->sessionInfoChanged());
    EXPECT_FALSE(downloader->newSessionStarted());
    EXPECT_FLOAT_EQ(sweep.data.at(0).as_float(), 9.5f);
    EXPECT_TRUE(sweep.calibrated);
    EXPECT_EQ(sweep.data.at(0).channelId(), WirelessDataPacket::getMathChannelId(1, 1));
    sweep = downloader->getNextData();
    EXPECT_FALSE(downloader->derivedDataSession());
    EXPECT_FALSE(sweep.calibrated);
    // 2007 is channel 2 with k = 7: the sweep is read as two 16-bit words again, in the header's
    // raw layout, after the single float of the block before.
    EXPECT_EQ(u16(sweep, 1), 2007);
    EXPECT_EQ(sweep.timestamp.nanoseconds(), session.start + 20 * second);
}

} // namespace
