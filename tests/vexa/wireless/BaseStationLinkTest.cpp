// The base station over TCP and a pseudo-terminal against the simulator: how the first command finds the
// command forms, ping, the EEPROM cache as the simulator's command log counts it, the beacon, and many
// threads at once.
#include "support/SimulatedBaseStation.h"
#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/BaseStationEeprom.h"
#include "vexa/wireless/BaseStationEepromMap.h"
#include "vexa/wireless/BaseStation_Impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace vexa;
using namespace basetest;

namespace
{

// Every test of this suite runs once per Link value listed in the instantiation at the end and
// takes its transport from GetParam(), so what a test expects must hold over TCP and over the
// pseudo-terminal alike.
class BaseStationOverLink : public ::testing::TestWithParam<Link>
{
};

TEST_P(BaseStationOverLink, TheFirstCommandFindsTheCommandForms)
{
    // The high byte of word 124 is the major version and the low byte the minor, so 0x0301 reads
    // as 3.1.
    SimulatedBase sim(GetParam(), {"--eeprom", "124=0x0301"});
    BaseStation& base = sim.base();
    base.timeout(3000);

    EXPECT_TRUE(base.ping());
    const std::vector<LoggedCommand> log = sim.log();
    // An ASSERT, since front() and back() below must not be called on an empty log.
    ASSERT_GE(log.size(), 2u);
    // Construction sent nothing: the first command the device saw is the first-framing version read.
    EXPECT_EQ(log.front().framing, 1);
    EXPECT_EQ(log.front().payload, framedRead(BaseStationEepromMap::FIRMWARE_VER.location()));
    // Word 124 reports 3.1, so the ping itself went out in the third framing.
    EXPECT_EQ(log.back().framing, 3);
    EXPECT_EQ(log.back().payload, word(0x0001));

    // Versions are kept per radio protocol: 3.1 comes from the word 124 set above, 3.0 from what
    // the simulator holds without an option.
    EXPECT_EQ(base.impl().protocol(WirelessTypes::commProtocol_zynt).version, Version(3, 1, 0));
    EXPECT_EQ(base.impl().protocol(WirelessTypes::commProtocol_zyntPlus).version, Version(3, 0, 0));
    EXPECT_EQ(base.communicationProtocol(), WirelessTypes::commProtocol_zynt);
    // The determination read each word once; asking again reads nothing more.
    EXPECT_EQ(sim.count(framedRead(108)), 1u);
    // A second ping on the same object has to use the forms already found, so the count for word
    // 108 stays at one.
    EXPECT_TRUE(base.ping());
    EXPECT_EQ(sim.count(framedRead(108)), 1u);
}

TEST_P(BaseStationOverLink, WordsAreCachedExceptWhereTheyMustNotBe)
{
    SimulatedBase sim(GetParam(), {"--eeprom", "40=1234", "--eeprom", "1030=7"});
    BaseStation& base = sim.base();
    base.timeout(3000);

    EXPECT_EQ(base.readEeprom(40), 1234);
    EXPECT_EQ(base.readEeprom(40), 1234);
    EXPECT_EQ(sim.count(framedRead(40)), 1u);
    // Word 1030 is one that must not be cached: two reads give two commands, where word 40 above
    // gave one.
    EXPECT_EQ(base.readEeprom(1030), 7);
    EXPECT_EQ(base.readEeprom(1030), 7);
    EXPECT_EQ(sim.count(framedRead(1030)), 2u);

    // 99 differs from the cached 1234 and is sent; the second call finds 99 in the cache and sends
    // nothing. The count below names no value, so a write of any other value to word 40 would show
    // up too.
    base.writeEeprom(40, 99);
    base.writeEeprom(40, 99);
    EXPECT_EQ(sim.count(framedWrite(40)), 1u);
    // The write also updated the cache: 99 comes back while the device has still seen only the
    // first read.
    EXPECT_EQ(base.readEeprom(40), 99);
    EXPECT_EQ(sim.count(framedRead(40)), 1u);

    // Writing these has an effect of its own: they are sent even when the cache holds the value.
    for (const auto& [location, value] : {std::pair<uint16_t, uint16_t>{90, 15}, {250, 0}, {1024, 0}, {1030, 7}})
    {
        base.writeEeprom(location, value);
        base.writeEeprom(location, value);
        EXPECT_EQ(sim.count(framedWrite(location, value)), 2u) << location;
    }

    // With the cache off every read goes to the device.
    base.useEepromCache(false);
    // The cache was holding 99 for this word, yet the count goes from one to two.
    base.readEeprom(40);
    EXPECT_EQ(sim.count(framedRead(40)), 2u);
}

TEST_P(BaseStationOverLink, BeaconOnAtTheNextWholeSecondThenOff)
{
    SimulatedBase sim(GetParam(), {});
    BaseStation& base = sim.base();
    base.timeout(3000);
    // The first command also reads the version words. Pinging here keeps that work out of the
    // interval measured below.
    ASSERT_TRUE(base.ping());

    const uint64_t before = Utils::getCurrentSystemTime();
    const Timestamp start = base.enableBeacon();
    // The start must be a whole second inside (before, before + 3 s]. With before at 10.4 s, the
    // accepted starts are 11, 12 and 13 s.
    EXPECT_EQ(start.nanoseconds() % 1000000000ull, 0u);
    EXPECT_GT(start.nanoseconds(), before);
    EXPECT_LE(start.nanoseconds(), before + 3000000000ull);
    EXPECT_TRUE(base.beaconStatus().enabled());

    base.disableBeacon();
    EXPECT_FALSE(base.beaconStatus().enabled());
    // Switching off is 0xBEAC followed by four 0xFF bytes in place of a time. A count of one shows
    // that enabling sent something different.
    EXPECT_EQ(sim.count(join({word(0xBEAC), word(0xFFFF), word(0xFFFF)})), 1u);
}

TEST_P(BaseStationOverLink, ManyThreadsWhileCachesAreClearedAndDataStreams)
{
    // Words 40 and 42 hold different values, so an answer handed to the wrong reader is noticed.
    // Node 300 supplies the data that the reader thread collects.
    SimulatedBase sim(GetParam(), {"--eeprom", "40=1234", "--eeprom", "42=4321", "--eeprom", "124=0x0301", "--node",
                                   "300:ldc:rate=104"});
    BaseStation& base = sim.base();
    base.timeout(2000);

    // Both are atomic because several threads touch them: stop ends the two endless loops below,
    // and failures is raised by any of the eight workers.
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::future<void>> workers;
    constexpr int rounds = 100;
    for (int thread = 0; thread < 8; ++thread)
        workers.push_back(std::async(std::launch::async,
                                     [&, thread]
                                     {
                                         for (int round = 0; round < rounds; ++round)
                                         {
                                             bool good = true;
                                             // Eight threads over four cases: threads 0 and 4
                                             // ping, 1 and 5 read word 40, and so on, so each
                                             // operation competes with itself as well as with the
                                             // others.
                                             switch (thread % 4)
                                             {
                                             case 0:
                                                 good = base.ping();
                                                 break;
                                             case 1:
                                                 good = base.readEeprom(40) == 1234;
                                                 break;
                                             case 2:
                                                 // This word bypasses the cache, so each round is a
                                                 // real exchange with the device; 0xFFFF is what a
                                                 // word without a set value reads as.
                                                 good = base.readEeprom(1030) == 0xFFFF;
                                                 break;
                                             default:
                                                 good = base.readEeprom(BaseStationEepromMap::FREQUENCY).as_uint16() ==
                                                            15 &&
                                                        base.readEeprom(42) == 4321;
                                             }
                                             if (!good)
                                                 ++failures;
                                         }
                                     }));
    auto clearer = std::async(std::launch::async,
                              [&]
                              {
                                  // Clearing every 2 ms makes the readers of cached words go back
                                  // to the device again and again in the middle of the run.
                                  while (!stop)
                                  {
                                      base.clearCaches();
                                      std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                  }
                              });
    auto reader = std::async(std::launch::async,
                             [&]
                             {
                                 std::size_t sweeps = 0;
                                 while (!stop)
                                     sweeps += base.getData().size();
                                 return sweeps;
                             });

    // The wait has a limit because get() has none: a deadlock then ends in a failed assertion.
    for (auto& worker : workers)
        ASSERT_EQ(worker.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "deadlock";
    // Set only after the workers have finished, so clearing and streaming go on beside all of
    // their rounds.
    stop = true;
    ASSERT_EQ(clearer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // An exception in a worker is kept in its future and rethrown here, so it cannot pass
    // unnoticed.
    for (auto& worker : workers)
        worker.get();
    EXPECT_EQ(failures.load(), 0);
    // At least one sweep must have arrived, or the commands never had to share the link with data.
    EXPECT_GT(reader.get(), 0u);
    EXPECT_EQ(base.impl().eeprom().numRetries(), 2);
}

// The last argument turns each Link into the suffix of the test's name; GoogleTest requires these
// to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Links, BaseStationOverLink, ::testing::Values(Link::tcp, Link::pty),
                         [](const auto& info) { return linkName(info.param); });

} // namespace
