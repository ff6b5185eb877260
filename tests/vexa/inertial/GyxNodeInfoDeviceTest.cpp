// What the simulated device says about itself, through the node's information cache: identity read
// once, descriptor lists, sensor ranges, GNSS receivers and event support, with and without the
// commands that report them; and many threads asking a fresh node at once.
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/inertial/GyxNodeFeatures.h"

#include "vexa/inertial/GyxNodeOnSimulator.h"
#include "vexa/inertial/GyxTestBytes.h"
#include "vexa/inertial/ScriptedGyxNode.h"

#include <gtest/gtest.h>

#include <array>

#include <thread>

using namespace vexa;
using gyxtest::errorOf;
using gyxtest::Link;

namespace
{

// Test bodies are classes derived from this fixture, so the protected base lets them call sent()
// and count() directly.
class NodeInformation : public ::testing::Test, protected gyxtest::NodeOnSimulator
{
protected:
    // Fixes the link to TCP and passes on only the simulator options. No test uses an earlier node
    // again after a second start().
    InertialNode& start(std::vector<std::string> options = {}) { return NodeOnSimulator::start(Link::tcp, options); }
};

// A device whose information read fails the first time.
class FlakyInformation : public gyxtest::ScriptedGyxNode
{
public:
    using ScriptedGyxNode::ScriptedGyxNode;
    GyxDeviceInfo getDeviceInfo() override
    {
        // The counter goes up before the exception leaves, so only the first call fails and failed
        // reads are counted too.
        if (deviceInfoReads++ == 0)
            throw Error_Communication();
        GyxDeviceInfo info;
        info.serialNumber = "second";
        return info;
    }
};

} // namespace

TEST_F(NodeInformation, TheIdentityIsReadOnceUntilTheNodeForgetsIt)
{
    const GyxModel model = GyxModel::model_opx_pw7_ins;
    InertialNode& node = start(gyxtest::reportsModel(model));
    // The simulator's serial: the model's base number, a point and five digits.
    const std::string serial = std::to_string(model.baseNumber()) + ".00001";
    // The first getter triggers the read; the model, firmware and name below come from the same
    // answer, hence the single command counted at the end.
    EXPECT_EQ(node.serialNumber(), serial);
    EXPECT_EQ(node.model(), model);
    EXPECT_EQ(node.firmwareVersion(), Version(1, 1, 5));
    EXPECT_EQ(node.deviceName(), "inertial-" + serial);
    EXPECT_EQ(count(GyxTypes::GET_DEVICE_INFO), 1);

    node.features().resetNodeInfo();
    // The reset itself gives no value to check, so a getter is needed to make the node read its
    // information again.
    EXPECT_EQ(node.lotNumber(), "LOT1");
    EXPECT_EQ(count(GyxTypes::GET_DEVICE_INFO), 1);

    // A new communication mode may change what the device lists: the next check reads it again.
    node.features().supportsCommand(GyxTypes::PING);
    node.setCommunicationMode(1);
    // Takes the commands sent so far out of the record, so that the count below covers only the
    // check that follows the mode change.
    sent();
    node.features().supportsCommand(GyxTypes::PING);
    EXPECT_EQ(count(GyxTypes::GET_DESCRIPTOR_SETS), 1);
}

TEST(NodeInformationCache, AFailedReadIsNotKept)
{
    FlakyInformation node(GyxModel("9990-0001"), {});
    // The failure reaches the caller as the communication error itself, and no half-filled
    // information stays behind.
    EXPECT_EQ(errorOf([&] { node.serialNumber(); }), "Failed to communicate with the device.");
    EXPECT_EQ(node.serialNumber(), "second");
    EXPECT_EQ(node.serialNumber(), "second");
    // Three calls make two reads: the failed one and the one that worked. The third call is
    // answered from the cache.
    EXPECT_EQ(node.deviceInfoReads, 2);
}

TEST_F(NodeInformation, DescriptorListsWithAndWithoutTheExtendedList)
{
    InertialNode& node = start();
    // Going through impl() asks the device for its list directly, so the exact commands and their
    // order can be checked.
    const std::vector<uint16_t> both = node.impl()->getDescriptorSets();
    EXPECT_EQ(sent(), (std::vector<uint16_t>{GyxTypes::GET_DESCRIPTOR_SETS, GyxTypes::GET_EXT_DESCRIPTOR_SETS}));
    // Commands first (from 0x0104), the data fields after them (from 0x0107).
    const auto firstField = std::find_if(both.begin(), both.end(), [](uint16_t id) { return id >= 0x8000; });
    // Must be an ASSERT: with no data field at all, the all_of() below would run over an empty
    // range and pass.
    ASSERT_NE(firstField, both.end());
    EXPECT_TRUE(std::all_of(firstField, both.end(), [](uint16_t id) { return id >= 0x8000; }));
    EXPECT_TRUE(node.features().supportsCommand(GyxTypes::MESSAGE_FORMAT));
    EXPECT_TRUE(node.features().supportsDescriptorSet(0x82));

    // Takes away two commands, the extended list (0x0107) and the message format (0x0C0F), so both
    // must be missing from the features below.
    InertialNode& older = start({"--without", "0x0107,0x0C0F"});
    const std::vector<uint16_t> one = older.impl()->getDescriptorSets();
    // The extended list is not even tried, because the first list does not name its command.
    EXPECT_EQ(sent(), (std::vector<uint16_t>{GyxTypes::GET_DESCRIPTOR_SETS}));
    // The one list holds what fits of the data fields after the commands.
    EXPECT_TRUE(std::any_of(one.begin(), one.end(), [](uint16_t id) { return id >= 0x8000; }));
    EXPECT_FALSE(older.features().supportsCommand(GyxTypes::MESSAGE_FORMAT));
    EXPECT_FALSE(older.features().supportsCommand(GyxTypes::GET_EXT_DESCRIPTOR_SETS));
}

TEST_F(NodeInformation, SensorRangesPerType)
{
    InertialNode& node = start();
    const SupportedSensorRanges ranges = node.features().supportedSensorRanges();
    ASSERT_EQ(ranges.size(), 3u); // no pressure ranges: the device refuses type 4
    ASSERT_EQ(ranges.at(1).size(), 3u);
    // A range holds its type, its value and its id: the third range of type 1 is 8.0 with id 3.
    EXPECT_EQ(ranges.at(1)[2], (SensorRange{1, 8.0f, 3}));
    EXPECT_EQ(ranges.at(2)[0], (SensorRange{2, 250.0f, 1}));
    EXPECT_EQ(node.features().supportedSensorRangeOptions(3).size(), 1u);
    // Asking for a single type that the device lacks throws, while the full query above just
    // leaves that type out.
    EXPECT_EQ(errorOf([&] { node.features().supportedSensorRangeOptions(4); }),
              "Sensor Range Type (4) not supported on this device.");

    // A reply that lists fewer ranges than its count drops that type only.
    InertialNode& damaged = start({"--short-ranges", "2"});
    const SupportedSensorRanges rest = damaged.features().supportedSensorRanges();
    EXPECT_FALSE(rest.count(2));
    EXPECT_TRUE(rest.count(1) && rest.count(3));

    InertialNode& without = start({"--without", "0x0C53"});
    // The result does not matter: the call makes the node read its descriptor list now, and the
    // sent() below drops that command from the record.
    without.features().supportsCommand(0);
    sent();
    EXPECT_TRUE(without.features().supportedSensorRanges().empty());
    // The missing command is noticed from the list, so the empty answer costs no command to the
    // device.
    EXPECT_EQ(count(GyxTypes::SUPPORTED_SENSOR_RANGES), 0);
}

TEST_F(NodeInformation, GnssReceivers)
{
    InertialNode& node = start();
    const GnssReceivers receivers = node.features().gnssReceiverInfo();
    ASSERT_EQ(receivers.size(), 2u);
    EXPECT_EQ(receivers[0].id(), 1);
    EXPECT_EQ(receivers[0].targetDataClass(), 0x91);
    EXPECT_EQ(receivers[0].moduleName(), "SIMRX-A1");
    EXPECT_EQ(receivers[0].firmware(), "1.32");
    // A firmware text with two parts gets 0 as its third: 1.32 becomes 1.32.0.
    EXPECT_EQ(receivers[0].firmwareVersion(), Version(1, 32, 0));
    EXPECT_EQ(receivers[1].description(), "SIMRX-B2, 2.01 ROV"); // without the text field's padding

    // The command is there but reports no receivers. The result is as empty as without the
    // command, where nothing is sent at all.
    EXPECT_TRUE(start({"--gnss-receivers", "0"}).features().gnssReceiverInfo().empty());
    InertialNode& without = start({"--without", "0x0E01"});
    EXPECT_TRUE(without.features().gnssReceiverInfo().empty());
    EXPECT_EQ(count(GyxTypes::GNSS_RECEIVER_INFO), 0);
}

TEST_F(NodeInformation, EventSupport)
{
    InertialNode& node = start();
    const EventSupportInfo triggers = node.features().supportedEventTriggerInfo();
    EXPECT_EQ(triggers.query, EventSupportInfo::TRIGGERS);
    EXPECT_EQ(triggers.maxInstances, 6);
    // Each pair is a type and its own limit. The limits add up to 10 while maxInstances is 6, so
    // the total is a separate limit and not their sum.
    EXPECT_EQ(triggers.entries, (std::vector<std::pair<uint8_t, uint8_t>>{{1, 4}, {2, 4}, {3, 2}}));
    const EventSupportInfo actions = node.features().supportedEventActionInfo();
    EXPECT_EQ(actions.query, EventSupportInfo::ACTIONS);
    EXPECT_EQ(actions.entries.size(), 2u);

    InertialNode& without = start({"--without", "0x0C2A"});
    const EventSupportInfo none = without.features().supportedEventActionInfo();
    // The kind of query is filled in even when the command is missing, so an empty answer still
    // says what was asked.
    EXPECT_EQ(none.query, EventSupportInfo::ACTIONS);
    EXPECT_EQ(none.maxInstances, 0);
    EXPECT_TRUE(none.entries.empty());
}

TEST_F(NodeInformation, EightThreadsAskAFreshNodeAtOnce)
{
    std::vector<std::string> options = gyxtest::reportsModel(GyxModel::model_opx_ey7);
    options.insert(options.end(), {"--serial", "EY7.42"});
    InertialNode& node = start(options);
    constexpr int threads = 8;
    // The lists get their full size before the threads start. Each thread writes only its own
    // element and nothing is resized, so no lock is needed.
    std::vector<std::string> serials(threads);
    std::vector<std::size_t> ranges(threads);
    std::vector<uint16_t> rates(threads);
    std::array<bool, threads> legacy{}; // not vector<bool>: its elements share words across threads
    std::vector<std::thread> workers;
    // The index is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(
            [&, i]
            {
                serials[i] = node.serialNumber();
                ranges[i] = node.features().supportedSensorRanges().size();
                rates[i] = node.features().baseDataRate(0x82);
                legacy[i] = node.features().legacyDataStreamControl();
            });
    // join() also makes the results written by the threads visible here, so they may be read only
    // after this loop.
    for (std::thread& worker : workers)
        worker.join();
    for (int i = 0; i < threads; ++i)
    {
        EXPECT_EQ(serials[i], "EY7.42");
        EXPECT_EQ(ranges[i], 3u);
        EXPECT_EQ(rates[i], 500);
        EXPECT_FALSE(legacy[i]);
    }
    // One read of each, whoever came first.
    const std::vector<uint16_t> ids = sent();
    // The record is taken once and counted several times, so the four checks look at the same
    // commands.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), GyxTypes::GET_DEVICE_INFO), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), GyxTypes::GET_DESCRIPTOR_SETS), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), GyxTypes::GET_BASE_RATE), 1);
    // Four commands and not one, because each range type is asked for separately: types 1 to 3
    // answer and type 4 is refused, which is why each thread sees three. Eight separate reads
    // would have sent 32.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), GyxTypes::SUPPORTED_SENSOR_RANGES), 4);
}
