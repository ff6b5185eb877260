// Datalog downloads from the base-station simulator over TCP, the caller retrying after a lost answer as
// the backend does: a whole 4 MB flash, a session that wraps past the end of the flash, a node that drops
// answers, a paged node and a corrupt block. The simulator logs sessions of 5,000 sweeps an hour apart
// from 1,700,000,000 s, sample k of channel c being c x 1000 + k.
#include "support/Eventually.h"
#include "support/SimulatedBaseStation.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/DatalogDownloader.h"
#include "vexa/wireless/WirelessNode.h"
#include "vexa/wireless/commands/SetToIdle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace vexa;
using namespace basetest;

namespace
{

constexpr uint32_t node = 5300;
constexpr uint64_t second = 1000000000;
constexpr uint64_t firstSession = 1700000000;
constexpr uint32_t sweepsPerSession = 5000;

std::vector<std::string> loggingNode(const std::string& datalog, std::vector<std::string> more = {})
{
    const std::string address = std::to_string(node);
    std::vector<std::string> options{
        "--node", address, "--node-model", address + "=kestro200", "--node-datalog", address + "=" + datalog};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// A third-framing node: 1,000-byte logged-data replies.
std::vector<std::string> thirdFraming()
{
    return {"--node-eeprom", std::to_string(node) + ":124=768"};
}

struct Download
{
    uint64_t sweeps = 0;
    uint16_t sessions = 0; // sessions that started with their first sweep
    uint64_t gaps = 0;     // places where sweeps were left out
    uint64_t missing = 0;  // sweeps the gaps left out
    uint64_t retries = 0;
    std::string failure; // the first sweep that broke the rules
};

// Every sweep, checked against the simulator's rule as it comes: values and time from the sweep's place in
// its session, each sweep after the one before it.
Download download(BaseStation& base, uint64_t maxRetries = 100000)
{
    Download result;
    WirelessNode wireless(node, base);
    std::unique_ptr<DatalogDownloader> downloader;
    while (!downloader)
    {
        try
        {
            downloader = std::make_unique<DatalogDownloader>(wireless);
        }
        catch (const Error_Communication&)
        {
            if (++result.retries > maxRetries)
                throw;
        }
    }
    int64_t previous = -1; // the last sweep's index over all sessions
    while (!downloader->isFinished())
    {
        DatalogSweep sweep;
        try
        {
            sweep = downloader->getNextData();
        }
        catch (const Error_NodeCommunication&)
        {
            if (++result.retries > maxRetries)
                throw;
            continue;
        }
        catch (const Error_NoData&)
        {
            break;
        }
        ++result.sweeps;
        if (sweep.data.empty())
        {
            result.failure = result.failure.empty() ? "an empty sweep" : result.failure;
            continue;
        }
        const uint16_t session = downloader->sessionNumber();
        const uint64_t k = static_cast<uint16_t>(sweep.data[0].as_uint16() - sweep.data[0].channelNumber() * 1000);
        if (downloader->newSessionStarted() && k == 0)
            ++result.sessions;
        const int64_t index = static_cast<int64_t>(session - 1) * sweepsPerSession + static_cast<int64_t>(k);
        if (index > previous + 1)
        {
            ++result.gaps;
            result.missing += static_cast<uint64_t>(index - previous - 1);
        }
        const uint64_t period = downloader->sampleRate().samplePeriod();
        const uint64_t expected = (firstSession + 3600 * (session - 1)) * second + k * period;
        if ((index <= previous || sweep.timestamp.nanoseconds() != expected) && result.failure.empty())
            result.failure = "sweep " + std::to_string(result.sweeps) + " of session " + std::to_string(session) +
                             " k " + std::to_string(k) + " time " + std::to_string(sweep.timestamp.nanoseconds());
        for (const WirelessDataPoint& point : sweep.data)
            if (point.as_uint16() != static_cast<uint16_t>(point.channelNumber() * 1000 + k) && result.failure.empty())
                result.failure = "channel " + std::to_string(point.channelNumber());
        previous = index;
    }
    EXPECT_FLOAT_EQ(downloader->progressPercent(), 100.0f);
    return result;
}

// Sweeps of one session fit whole; the sweep bytes are the active channels' words.
uint64_t atLeastSweeps(uint64_t bytes, uint32_t sweepBytes)
{
    return bytes / sweepBytes * 9 / 10;
}

uint32_t sweepBytesOf(BaseStation& base)
{
    WirelessNode wireless(node, base);
    return wireless.getActiveChannels().count() * 2u;
}

TEST(DatalogDownloadSimulatorTest, AWholeFourMegabyteFlash)
{
    SimulatedBase sim(Link::tcp, loggingNode("4194304", thirdFraming()));
    const Download result = download(sim.base());
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.gaps, 0u);
    EXPECT_GE(result.sweeps, atLeastSweeps(4194304, sweepBytesOf(sim.base())));
    EXPECT_EQ(result.sessions, (result.sweeps + sweepsPerSession - 1) / sweepsPerSession);
    WirelessNode wireless(node, sim.base());
    EXPECT_EQ(wireless.getNumDatalogSessions(), result.sessions);
    EXPECT_FLOAT_EQ(wireless.percentFull(), 100.0f);
}

TEST(DatalogDownloadSimulatorTest, ASessionWrapsPastTheEndOfTheFlash)
{
    SimulatedBase sim(Link::tcp, loggingNode("300000:start=4100000", thirdFraming()));
    const Download result = download(sim.base());
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.gaps, 0u);
    EXPECT_GE(result.sweeps, atLeastSweeps(300000, sweepBytesOf(sim.base())));
}

TEST(DatalogDownloadSimulatorTest, ANodeThatDropsAnswers)
{
    SimulatedBase sim(Link::tcp, loggingNode("20000", {"--drop-answers", std::to_string(node) + "=7"}));
    // Read with the usual time-out: the download retries what goes unanswered, a single read does not.
    const uint32_t sweepBytes = sweepBytesOf(sim.base());
    sim.base().timeout(100);
    const Download result = download(sim.base());
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.gaps, 0u);
    EXPECT_GT(result.retries, 0u);
    EXPECT_GE(result.sweeps, atLeastSweeps(20000, sweepBytes));
}

TEST(DatalogDownloadSimulatorTest, APagedNode)
{
    SimulatedBase sim(Link::tcp, loggingNode("50000", {"--node-firmware", std::to_string(node) + "=10.30000.0"}));
    const Download result = download(sim.base());
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.gaps, 0u);
    EXPECT_GE(result.sweeps, atLeastSweeps(50000, sweepBytesOf(sim.base())));
    WirelessNode wireless(node, sim.base());
    EXPECT_EQ(wireless.getNumDatalogSessions(), result.sessions);
}

TEST(DatalogDownloadSimulatorTest, ACorruptBlockLosesOnlyTheRestOfItsFlashBlock)
{
    SimulatedBase sim(Link::tcp, loggingNode("200000", {"--node-datalog-corrupt", std::to_string(node) + "=70000",
                                                        "--node-eeprom", std::to_string(node) + ":124=768"}));
    const Download result = download(sim.base());
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.gaps, 1u);
    const uint32_t sweepBytes = sweepBytesOf(sim.base());
    // From the damaged block (which starts before 70,000) to the flash block boundary at 131,072: session
    // headers and checksums take some of those bytes.
    EXPECT_GE(result.missing, (131072 - 70000) / sweepBytes * 9 / 10);
    EXPECT_LE(result.missing, (131072 - 65536) / sweepBytes);
}

// A node sampling with the log-only method logs what it samples from its start: the download gives one
// session of its sweeps from the first, each once, in order, with the sampled values at the logged rate.
TEST(DatalogDownloadSimulatorTest, WhatASamplingNodeLoggedDownloads)
{
    const std::string address = std::to_string(node);
    SimulatedBase sim(Link::tcp, {"--node", address, "--node-model", address + "=kestro200", "--node-eeprom",
                                  address + ":38=1", "--node-eeprom", address + ":72=105", "--idle-ms", "50"});
    WirelessNode wireless(node, sim.base());
    const auto wallNs = []
    {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    const uint64_t started = wallNs();
    ASSERT_TRUE(wireless.startNonSyncSampling());
    // A few blocks of 100 sweeps of 2 bytes: about a second at 256 Hz.
    ASSERT_TRUE(testsupport::eventually([&] { return wireless.percentFull() * 4194304.0f / 100.0f > 1000.0f; }));
    const SetToIdleStatus idle = wireless.setToIdle();
    ASSERT_TRUE(testsupport::eventually([&] { return idle.result() == SetToIdle::setToIdleResult_success; }));
    const uint64_t stopped = wallNs();
    EXPECT_EQ(wireless.getNumDatalogSessions(), 1u);

    DatalogDownloader downloader(wireless);
    uint64_t sweeps = 0;
    uint64_t first = 0;
    while (!downloader.isFinished())
    {
        DatalogSweep sweep;
        try
        {
            sweep = downloader.getNextData();
        }
        catch (const Error_NoData&)
        {
            break;
        }
        ASSERT_EQ(sweep.data.size(), 1u) << sweeps;
        EXPECT_EQ(sweep.data[0].channelNumber(), 1u);
        ASSERT_EQ(sweep.data[0].as_uint16(), static_cast<uint16_t>(1000 + sweeps)) << sweeps;
        if (sweeps == 0)
        {
            EXPECT_TRUE(downloader.newSessionStarted());
            EXPECT_EQ(downloader.sampleRate().samplePeriod(), second / 256);
            first = sweep.timestamp.nanoseconds();
            EXPECT_GE(first + second, started); // the clocks of test and simulator are the same computer's
            EXPECT_LE(first, stopped);
        }
        EXPECT_EQ(sweep.timestamp.nanoseconds(), first + sweeps * (second / 256)) << sweeps;
        ++sweeps;
    }
    EXPECT_GE(sweeps, 400u);
    // No more than it could take between start and stop.
    EXPECT_LE(sweeps, (stopped - started) * 256 / second + 1);
}

TEST(DatalogDownloadSimulatorTest, AnUnknownFlashIsRefusedBeforeAnythingIsRead)
{
    SimulatedBase sim(Link::tcp, loggingNode("1000", {"--node-eeprom", std::to_string(node) + ":136=7"}));
    WirelessNode wireless(node, sim.base());
    EXPECT_THROW(DatalogDownloader{wireless}, Error_NotSupported);
    EXPECT_EQ(sim.count(word(0x0040)), 0u);
    EXPECT_EQ(sim.count(word(0x0041)), 0u);
}

} // namespace
