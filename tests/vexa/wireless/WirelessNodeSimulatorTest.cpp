// The wireless node against the base-station simulator over TCP: what a new node sends, its identity and
// features from the simulated model, the guarded getters, radio operations, the datalog fill level, and
// the calibration and query commands with their old-firmware fallbacks.
#include "support/SimulatedBaseStation.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/NodeEeprom.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/WirelessNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace vexa;
using namespace basetest;

namespace
{

// Addresses no other test uses: the record of node times and states is shared by the whole process.
constexpr uint32_t node = 4300;
// Not among the nodes handed to the simulator's options, so a call to it gets no reply. It must
// also stay clear of 4310 to 4319, which the voltage test uses.
constexpr uint32_t absent = 4399;

// The first channel group of the model that has the setting.
ChannelMask groupWith(const NodeFeatures& features, WirelessTypes::ChannelGroupSetting setting)
{
    // Groups are searched in the order the features list them and the first match wins, so a model
    // with several groups for one setting yields only the first one's channels.
    for (const auto& group : features.channelGroups())
        for (auto has : group.settings())
            if (has == setting)
                return group.channels();
    // ADD_FAILURE marks the test failed but does not stop it, so the caller carries on with the
    // default mask returned below.
    ADD_FAILURE() << "no group has setting " << setting;
    return ChannelMask();
}

// Builds the simulator's arguments for one node. The entries of more go last, after the node and
// its model have been named; they are flag and value pairs, such as --node-eeprom followed by
// 4300:18=9.
std::vector<std::string> modelNode(const std::string& model, std::vector<std::string> more = {})
{
    std::vector<std::string> options{
        "--node", std::to_string(node), "--node-model", std::to_string(node) + "=" + model, "--restart-ms", "20"};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// The simulator's notation for one preset EEPROM word: nodeWord(18, 9) gives 4300:18=9.
std::string nodeWord(uint16_t location, uint16_t value)
{
    return std::to_string(node) + ":" + std::to_string(location) + "=" + std::to_string(value);
}

// The payload expected in the log for a single-word read, high byte first: nodeRead(124) is 00 07
// 00 7C. It holds no node address, so counts made with it cover whatever nodes the simulator
// serves.
Bytes nodeRead(uint16_t location)
{
    return join({word(0x0007), word(location)});
}

// The matching write payload: nodeWrite(250, 2) is 00 08 00 FA 00 02.
Bytes nodeWrite(uint16_t location, uint16_t value)
{
    return join({word(0x0008), word(location), word(value)});
}

// E cannot be deduced and must be named by the caller. An exception of another type is not caught
// here and fails the test, while a call that does not throw gives a text that matches none of the
// expected messages. The text is copied into the returned string before the exception object goes
// away.
template <typename E> std::string messageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const E& error)
    {
        return error.what();
    }
    return "(no exception)";
}

TEST(WirelessNodeSimulatorTest, ANewNodeSendsNothingUntilAskedThenReadsItsProtocolWordsOnce)
{
    SimulatedBase sim(Link::tcp, modelNode("kestro200"));
    sim.base().timeout(1000);
    WirelessNode wireless(node, sim.base());
    // Has to stand before the first getter, since getDefaultMode below already makes the node
    // object read words.
    EXPECT_EQ(sim.count(word(0x0007)) + sim.count(word(0x000A)), 0u);

    EXPECT_EQ(wireless.getDefaultMode(), 0u); // unset word 18 reads 0xFFFF, above 6
    std::vector<Bytes> nodeReads;
    // Keeps the framed single-word reads in the order they were sent. The size is tested before
    // the bytes are indexed, so shorter payloads in the log do no harm.
    for (const LoggedCommand& command : sim.log())
        if (command.framing != 0 && command.payload.size() == 4 && command.payload[0] == 0x00 &&
            command.payload[1] == 0x07)
            nodeReads.push_back(command.payload);
    // 124 first (unset, so the firmware words follow), then 126: one word at a time, each once, and no
    // group read before both are known.
    ASSERT_GE(nodeReads.size(), 2u);
    EXPECT_EQ(nodeReads[0], nodeRead(124));
    // Searched for rather than expected at index 1, because the firmware words are read between
    // 124 and 126.
    const auto at126 = std::find(nodeReads.begin(), nodeReads.end(), nodeRead(126));
    ASSERT_NE(at126, nodeReads.end());
    EXPECT_EQ(sim.count(nodeRead(124)), 1u);
    EXPECT_EQ(sim.count(nodeRead(126)), 1u);
    const std::vector<LoggedCommand> log = sim.log();
    // The log is walked in sending order, so the flag tells whether 126 had been asked for before
    // the command at hand. Unframed commands starting with 0x05 are the page reads, and each one
    // must come after that point.
    bool read126 = false;
    for (const LoggedCommand& command : log)
    {
        read126 = read126 || (command.framing != 0 && command.payload == nodeRead(126));
        if (command.framing == 0 && !command.payload.empty() && command.payload[0] == 0x05)
        {
            EXPECT_TRUE(read126) << "a page read before the protocol words were known";
        }
    }
}

TEST(WirelessNodeSimulatorTest, IdentityAndFeaturesOfTheSimulatedModel)
{
    // Word 18 is preset to 9, which is above 6 like the unset 0xFFFF, so getDefaultMode must again
    // fall back to 0.
    SimulatedBase sim(Link::tcp, modelNode("kestro200", {"--node-eeprom", nodeWord(18, 9)}));
    sim.base().timeout(1000);
    WirelessNode wireless(node, sim.base());
    EXPECT_EQ(wireless.model(), WirelessModels::kestro200);
    EXPECT_EQ(wireless.serial(), "2090-0008-04300");
    EXPECT_EQ(wireless.firmwareVersion(), Version(10, 33392, 0));
    EXPECT_EQ(wireless.getDefaultMode(), 0u);
    const std::shared_ptr<const NodeFeatures> features = wireless.features();
    EXPECT_TRUE(features->supportsExcitationVoltageConfig());
    EXPECT_FALSE(features->supportsPoll()); // from 12.44849.0 on

    // A getter the model lacks names the setting.
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { wireless.impl().getFatigueOptions(); }),
              "FatigueOptions configuration is not supported by this Node.");
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { wireless.impl().getActivitySense(); }),
              "ActivitySense configuration is not supported by this Node.");
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { wireless.autoCal_nimbo(); }),
              "AutoCal is not supported by this Node.");
    EXPECT_EQ(wireless.getActiveChannels().toMask(), 0x0001);

    // Only the two radio protocols have command tables; every route checks the protocol before this.
    EXPECT_EQ(messageOf<Error>([&] { wireless.impl().protocol(static_cast<WirelessTypes::CommProtocol>(7)); }),
              "Invalid RadioMode");
}

// Asking for 5 must write 11 and asking for 30 must write 26, the two ends of the accepted range,
// to word 90. Each change must also write 2 to word 250, which resets the radio.
TEST(WirelessNodeSimulatorTest, FrequencyChangesAreClampedAndResetTheRadio)
{
    SimulatedBase sim(Link::tcp, modelNode("kestro200"));
    sim.base().timeout(1000);
    WirelessNode wireless(node, sim.base());
    struct Case
    {
        uint32_t asked;
        uint16_t written;
    };
    for (const Case& c : {Case{5, 11}, Case{30, 26}})
    {
        // Both rounds write the same reset word, so it is counted against what is already logged:
        // the first round goes from 0 to 1, the second from 1 to 2. The frequency words differ, so
        // each of those is expected just once.
        const std::size_t resets = sim.count(nodeWrite(250, 2));
        wireless.changeFrequency(static_cast<WirelessTypes::Frequency>(c.asked));
        EXPECT_EQ(sim.waitForCount(nodeWrite(90, c.written), 1), 1u) << c.asked;
        EXPECT_EQ(sim.waitForCount(nodeWrite(250, 2), resets + 1), resets + 1) << c.asked;
        // The node now listens on its new channel only: the base station follows it there.
        sim.base().changeFrequency(static_cast<WirelessTypes::Frequency>(c.written));
    }
}

TEST(WirelessNodeSimulatorTest, FirstGenerationFillLevelAndAnAbsentNode)
{
    // The older firmware and the three preset words fix the inputs of the fill level, so it can be
    // compared with a constant, leaving 0.01 for float rounding.
    SimulatedBase sim(Link::tcp, modelNode("kestro200", {"--node-firmware", std::to_string(node) + "=10.30000.0",
                                                         "--node-eeprom", nodeWord(116, 4), "--node-eeprom",
                                                         nodeWord(0, 2), "--node-eeprom", nodeWord(2, 100)}));
    sim.base().timeout(500);
    WirelessNode wireless(node, sim.base());
    EXPECT_NEAR(wireless.percentFull(), 59.47f, 0.01f);

    // Shares the base station connection of the node above. A ping without a reply does not throw:
    // it returns an unsuccessful response in which both signal strengths read 999.
    WirelessNode missing(absent, sim.base());
    const PingResponse ping = missing.ping();
    EXPECT_FALSE(ping.success());
    EXPECT_EQ(ping.nodeRssi(), 999);
    EXPECT_EQ(ping.baseRssi(), 999);
}

TEST(WirelessNodeSimulatorTest, AutoBalanceFramedAndOnOldFirmware)
{
    // The framed reply carries the error flag the node is given; only a completed balance keeps an offset.
    for (const auto& [flag, offset] : {std::pair{WirelessTypes::autoBalanceError_success, 0x0800},
                                       std::pair{WirelessTypes::autoBalanceError_maybeInvalid, 0x0800},
                                       std::pair{WirelessTypes::autoBalanceError_failed, 0x0064}})
    {
        SCOPED_TRACE(flag);
        // Word 26 starts at 0x0064, so the last check can tell a stored offset from an untouched
        // one. All three replies report 0x0800, but after the failed balance the word must still
        // be 0x0064.
        SimulatedBase sim(
            Link::tcp, modelNode("kestro", {"--node-balance-error", std::to_string(node) + "=" + std::to_string(flag),
                                            "--node-eeprom", nodeWord(26, 0x0064)}));
        sim.base().timeout(1000);
        WirelessNode wireless(node, sim.base());
        const ChannelMask mask = groupWith(*wireless.features(), WirelessTypes::chSetting_autoBalance);
        const AutoBalanceResult result = wireless.autoBalance(mask, 50.0f);
        EXPECT_EQ(result.errorCode(), flag);
        EXPECT_FLOAT_EQ(result.percentAchieved(), 50.0f);
        EXPECT_EQ(result.hardwareOffset(), 0x0800);
        // With the cache on, the read below could be answered from memory; switched off, it shows
        // what the node itself holds.
        wireless.useEepromCache(false);
        EXPECT_EQ(wireless.readEeprom(26), offset);
    }
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        float achieved;
        WirelessTypes::AutoBalanceErrorFlag flag;
    };
    // The simulated channel reads 2048: half of the 4096 of the legacy analog node (a legacy model number),
    // a small part of the 65536 of its successor.
    const std::vector<std::string> legacyModel{"--node-eeprom", nodeWord(46, 0), "--node-eeprom", nodeWord(112, 1210)};
    for (const Case& c : {Case{"darvo_legacy", legacyModel, 50.0f, WirelessTypes::autoBalanceError_success},
                          Case{"darvo", {}, 3.125f, WirelessTypes::autoBalanceError_maybeInvalid}})
    {
        SCOPED_TRACE(c.name);
        // Firmware 9.5.0 makes autoBalance take the older command, whose bytes are checked below.
        // The case's own options are appended, so the legacy case also replaces the model words 46
        // and 112.
        std::vector<std::string> options{"--node-firmware", std::to_string(node) + "=9.5.0"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        SimulatedBase sim(Link::tcp, modelNode("darvo", options));
        sim.base().timeout(1000);
        WirelessNode wireless(node, sim.base());
        const ChannelMask mask = groupWith(*wireless.features(), WirelessTypes::chSetting_autoBalance);
        const AutoBalanceResult result = wireless.autoBalance(mask, 50.0f);
        // Node 4300 is 0x10CC, so the command is 62 10 CC, the channel, then 08 00. The last two
        // bytes are 2048 for both models; only the reading is scaled differently: 2048 / 4096 is
        // 50 percent and 2048 / 65536 is 3.125 percent.
        EXPECT_EQ(sim.count(Bytes{0x62, node >> 8, node & 0xFF, mask.lastChEnabled(), 0x08, 0x00}), 1u);
        EXPECT_EQ(result.errorCode(), c.flag);
        EXPECT_FLOAT_EQ(result.percentAchieved(), c.achieved);
    }
}

TEST(WirelessNodeSimulatorTest, CalibrationsPollAndDiagnostics)
{
    // 12.44849.0 is the first firmware for which the features report poll support, so the poll
    // below is not turned down before it is sent.
    SimulatedBase sim(Link::tcp, modelNode("kestro200", {"--node-eeprom", nodeWord(124, 0x0109), "--node-firmware",
                                                         std::to_string(node) + "=12.44849.0"}));
    sim.base().timeout(1000);
    WirelessNode wireless(node, sim.base());

    ShuntCalCmdInfo info;
    info.inputRange = WirelessTypes::range_78_125mV;
    info.excitationVoltage = 2500;
    const AutoShuntCalResult shunt =
        wireless.autoShuntCal(groupWith(*wireless.features(), WirelessTypes::chSetting_autoShuntCal), info);
    EXPECT_EQ(shunt.completionFlag(), WirelessTypes::autoCalCompletion_success);
    EXPECT_FLOAT_EQ(shunt.slope(), 1.25f);

    // Mask 0x0005 has bits 0 and 2 set, and channel ids count from 1, so the result is keyed by 1
    // and 3.
    const auto values = wireless.poll(ChannelMask(0x0005));
    EXPECT_EQ(values, (std::map<WirelessChannel::ChannelId, float>{{1, 1.5f}, {3, 3.5f}}));

    std::vector<WirelessDataPoint> points;
    EXPECT_TRUE(wireless.getDiagnosticInfo(points));
    // A lower bound, so a node reporting further diagnostic items still passes.
    EXPECT_GE(points.size(), 13u);
}

TEST(WirelessNodeSimulatorTest, ARefusedPollFails)
{
    // The firmware supports polling, so the command does go out and the error comes from the
    // node's refusal, as Error_NodeCommunication rather than Error_NotSupported.
    SimulatedBase sim(Link::tcp, modelNode("kestro200", {"--node-eeprom", nodeWord(124, 0x0109), "--node-refuse",
                                                         std::to_string(node) + ":0xDA7A", "--node-firmware",
                                                         std::to_string(node) + "=12.44849.0"}));
    sim.base().timeout(1000);
    WirelessNode wireless(node, sim.base());
    EXPECT_EQ(messageOf<Error_NodeCommunication>([&] { wireless.poll(ChannelMask(0x0001)); }),
              "The Poll command has failed.");
}

// The voltages over the link: fixed by the model, or the Excitation Voltage word (410) where the model
// configures or reads it.
TEST(WirelessNodeSimulatorTest, VoltagesByModelOverTheLink)
{
    using namespace WirelessModels;
    // Negative markers cannot be mistaken for a voltage, as the getters return uint16_t. This one
    // stands for the value in word 410, the other for a getter that must throw.
    constexpr int32_t fromEeprom = -1;
    constexpr int32_t unknown = -3; // Error_NotSupported
    struct Case
    {
        NodeModel model;
        int32_t excitation;
        int32_t adc;
        int32_t gain;
    };
    const std::vector<Case> cases{
        {kestro, 3000, 3000, 3000},
        {darvo, 3000, 3000, 3000},
        {nimbo, 2700, 2700, 2700},
        {darvo200, 4096, 5120, 5000},
        {corvane, unknown, 2750, 2750},
        {nimbo201_fullbridge, 2500, 2500, 2500},
        {nimbo210_qbridge_3K, 2500, fromEeprom, fromEeprom},
        {kestro_herm_2700, 2800, 2800, 2800},
        {fennow200, unknown, unknown, unknown},
        {kestro200, fromEeprom, fromEeprom, fromEeprom},
    };
    const uint32_t first = 4310;
    std::vector<std::string> options{"--restart-ms", "20"};
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const std::string a = std::to_string(first + i);
        // Word 410 is set to 1234 on every node, also where the model fixes the voltage, so a
        // getter that reads the word when it should not shows up as 1234.
        options.insert(options.end(), {"--node", a, "--node-model", a + "=" + std::to_string(cases[i].model),
                                       "--node-eeprom", a + ":410=1234"});
    }
    SimulatedBase sim(Link::tcp, options);
    sim.base().timeout(1000);
    // Covers both outcomes. A returned value is compared with 1234 or the table entry, and can
    // never equal the -3 of unknown; an Error_NotSupported passes only if unknown was expected.
    const auto check = [&](int32_t expected, const std::function<uint16_t()>& read, const char* what)
    {
        try
        {
            EXPECT_EQ(read(), expected == fromEeprom ? 1234 : expected) << what;
        }
        catch (const Error_NotSupported&)
        {
            EXPECT_EQ(expected, unknown) << what;
        }
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.model);
        WirelessNode wireless(static_cast<uint32_t>(first + i), sim.base());
        // Fatal on purpose: with the wrong model the voltages below would be compared with another
        // model's row.
        ASSERT_EQ(wireless.model(), c.model);
        // The excitation column counts only for models that cannot configure the voltage. Where
        // the features say it is configurable, word 410 is expected whatever the table holds.
        const int32_t excitation = wireless.features()->supportsExcitationVoltageConfig() ? fromEeprom : c.excitation;
        check(
            excitation, [&] { return wireless.impl().getExcitationVoltage(); }, "excitation");
        check(
            c.adc, [&] { return wireless.impl().getAdcVoltageRef(); }, "ADC reference");
        check(
            c.gain, [&] { return wireless.impl().getGainAmplifierVoltageRef(); }, "gain reference");
    }
}

// Only a calibration the node says it did not apply leaves the cached calibration words standing.
TEST(WirelessNodeSimulatorTest, AStructuralHealthCalibrationDropsTheCachedCalibrationUnlessNotApplied)
{
    struct Case
    {
        WirelessTypes::AutoCalCompletionFlag flag;
        bool readAgain;
    };
    for (const Case& c : {Case{WirelessTypes::autoCalCompletion_success, true},
                          Case{WirelessTypes::autoCalCompletion_maybeInvalid_applied, true},
                          Case{WirelessTypes::autoCalCompletion_maybeInvalid_notApplied, false}})
    {
        SCOPED_TRACE(c.flag);
        SimulatedBase sim(
            Link::tcp, modelNode("nimbo201", {"--node-cal-flag", std::to_string(node) + "=" + std::to_string(c.flag)}));
        sim.base().timeout(1000);
        WirelessNode wireless(node, sim.base());
        // Without group reads each uncached word costs one single-word command, which is what the
        // counts below rely on.
        wireless.useGroupRead(false);
        // Fills the cache with three calibration words, one logged read each. After the
        // calibration a second read means the word was dropped, and a count still at 1 means it
        // came from the cache.
        for (uint16_t location : {150, 152, 156})
            wireless.readEeprom(location);
        const std::size_t before = sim.log().size();
        const AutoCalResult_nimbo201 result = wireless.autoCal_nimbo201();
        EXPECT_EQ(result.completionFlag(), c.flag);
        // Taken before the words are read again, so it covers the calibration alone. It must
        // exceed the size before it, and when nothing was applied the log must not grow past it.
        const std::size_t afterCalibration = sim.log().size();
        for (uint16_t location : {150, 152, 156})
        {
            wireless.readEeprom(location);
            EXPECT_EQ(sim.count(nodeRead(location)), c.readAgain ? 2u : 1u) << location;
        }
        EXPECT_GT(afterCalibration, before);
        if (!c.readAgain)
        {
            EXPECT_EQ(sim.log().size(), afterCalibration);
        }
    }
}

TEST(WirelessNodeSimulatorTest, ApplyingChangesResetsTheRadioFromItsFirmwareOn)
{
    struct Case
    {
        const char* firmware;
        uint16_t word;
    };
    // The two versions are neighbours on either side of the change: 10.30072.0 writes 2 to word
    // 250, 10.30071.0 still writes 1.
    for (const Case& c : {Case{"10.30072.0", 2}, Case{"10.30071.0", 1}})
    {
        SCOPED_TRACE(c.firmware);
        SimulatedBase sim(Link::tcp,
                          modelNode("kestro200", {"--node-firmware", std::to_string(node) + "=" + c.firmware}));
        sim.base().timeout(1000);
        WirelessNode wireless(node, sim.base());
        wireless.eepromHelper().applyEepromChanges();
        EXPECT_EQ(sim.waitForCount(nodeWrite(250, c.word), 1), 1u);
    }
}

// Eight threads read settings and features while a ninth empties and refills the EEPROM cache.
TEST(WirelessNodeSimulatorTest, ReadersAndCacheResetsTogether)
{
    SimulatedBase sim(Link::tcp, modelNode("kestro200"));
    sim.base().timeout(1000);
    WirelessNode wireless(node, sim.base());
    // The same identity the simulated node reports: 2090, 8 and the node number make up its
    // serial, and 0x0A00 with 0x8270 (33392) is firmware 10.33392. Cache and node must agree, or
    // the readers' condition would hold in only one of the two states.
    const std::map<uint16_t, uint16_t> image{{46, 2090}, {48, 8},    {108, 0x0A00}, {110, 0x8270}, {12, 1}, {18, 9},
                                             {20, 0},    {22, node}, {124, 0xFFFF}, {126, 0xFFFF}, {280, 0}};
    wireless.impl().importEepromCache(image);

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    // The threads use wireless, stop and reads by reference, so they must be joined before these
    // go out of scope. A fatal assertion between here and the join would leave the function with
    // running threads and end the process.
    for (int i = 0; i < 8; ++i)
        readers.emplace_back(
            [&]
            {
                while (!stop)
                {
                    // Only communication errors are tolerated. Any other exception would leave the
                    // thread's function and terminate the whole test program.
                    try
                    {
                        const auto features = wireless.features();
                        // True whether the values come from the cache or the node: firmware
                        // 10.33392 has no poll, mode 9 or unset both give 0, and channel 1 alone
                        // is active.
                        if (!features->supportsPoll() && wireless.getDefaultMode() == 0 &&
                            wireless.getActiveChannels().toMask() == 1)
                            ++reads;
                    }
                    catch (const Error_Communication&)
                    {
                        // A read that reaches the node may time out on a busy machine.
                    }
                }
            });
    // Each empty cache sends the readers to the node, so the rounds are few.
    for (int round = 0; round < 100; ++round)
    {
        // Even rounds empty the cache and odd ones refill it. The last round is 99, so the loop
        // ends with a full cache and the readers can go on without the node.
        if (round % 2 == 0)
            wireless.clearEepromCache();
        else
            wireless.impl().importEepromCache(image);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Counted from the end of the resets, so the wait asks for 100 further good reads on the
    // settled cache; earlier ones do not shorten it. The deadline keeps a stuck reader from
    // holding this loop forever.
    const int target = reads.load() + 100;
    while (reads.load() < target && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Must come before the joins, since the readers loop until they see it.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_GE(reads.load(), 100);
}

} // namespace
