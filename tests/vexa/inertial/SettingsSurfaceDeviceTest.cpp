// The settings surface against the simulated device: which low-pass command a device gets, lists of
// filters and aiding frames that stop or skip, the waits of the capture, the startup save and the loads,
// the startup save per command, and the settings export replayed on a second device.
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/inertial/GyxNodeFeatures.h"

#include "vexa/inertial/GyxNodeOnSimulator.h"
#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

#include <future>

#include "support/Eventually.h"
#include "support/TempFolder.h"

#include <fstream>
#include <sstream>

using namespace vexa;
using gyxtest::errorOf;
using gyxtest::Link;
using gyxtest::NodeOnSimulator;

namespace
{

constexpr uint16_t lowPass = GyxTypes::LOWPASS_FILTER_SETTINGS;
constexpr uint16_t antiAliasing = GyxTypes::LOWPASS_ANTIALIASING_FILTER;

LowPassFilterConfig filterOn(uint16_t field, float cutoff)
{
    LowPassFilterConfig filter;
    filter.dataDescriptor = field;
    filter.manualBandwidthConfig = 1;
    filter.applyLowPassFilter = true;
    filter.cutoffFrequency = cutoff;
    return filter;
}

TEST(SettingsSurfaceDevice, TheLowPassCommandFollowsTheDescriptorList)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        uint16_t sent; // 0: refused before anything is sent
    };
    const std::vector<Case> cases{
        {"both listed", {}, antiAliasing},
        {"only the older one", {"--without", "0x0C54"}, lowPass},
        {"neither", {"--without", "0x0C50,0x0C54"}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NodeOnSimulator sim;
        InertialNode& node = sim.start(Link::tcp, c.options);
        sim.preloadDescriptors();
        const std::string error = errorOf([&] { node.setLowPassFilterSettings({filterOn(0x8005, 30)}); });
        if (c.sent == 0)
        {
            EXPECT_EQ(error, "The command (" + std::to_string(antiAliasing) + ") is not supported.");
            continue;
        }
        EXPECT_EQ(error, "no error");
        EXPECT_EQ(sim.sent(), std::vector<uint16_t>{c.sent});
        const LowPassFilterConfig read = node.getLowPassFilterSettings({0x8005}).at(0);
        EXPECT_EQ(read.dataDescriptor, 0x8005);
        EXPECT_TRUE(read.applyLowPassFilter);
        EXPECT_EQ(read.manualBandwidthConfig, 1u);
        EXPECT_EQ(read.cutoffFrequency, 30.0f);
    }
}

TEST(SettingsSurfaceDevice, ARefusedLowPassEntryStopsTheList)
{
    NodeOnSimulator sim;
    InertialNode& node = sim.start(Link::tcp);
    sim.preloadDescriptors();
    // The device has no filter on the second field.
    const std::vector<LowPassFilterConfig> filters{filterOn(0x8004, 10), filterOn(0x8099, 20), filterOn(0x8006, 40)};
    EXPECT_THROW(node.setLowPassFilterSettings(filters), Error_GyxCmdFailed);
    EXPECT_EQ(sim.count(antiAliasing), 2);
    const std::vector<LowPassFilterConfig> read = node.getLowPassFilterSettings({0x8004, 0x8006});
    EXPECT_EQ(read.at(0).cutoffFrequency, 10.0f);
    EXPECT_NE(read.at(1).cutoffFrequency, 40.0f);
}

TEST(SettingsSurfaceDevice, ASensorTypeWithoutRangesFailsAfterOneExchange)
{
    NodeOnSimulator sim;
    // The device answers the magnetometer's ranges short, so the node keeps none for it.
    InertialNode& node = sim.start(Link::tcp, {"--short-ranges", "3"});
    sim.preloadDescriptors();
    node.features().supportedSensorRanges();
    sim.sent();
    EXPECT_EQ(errorOf([&] { node.getSensorRange(3); }), "Sensor Range Type (3) not supported on this device.");
    EXPECT_EQ(sim.sent(), std::vector<uint16_t>{GyxTypes::SENSOR_RANGE});
    node.setSensorRange(1, 3);
    EXPECT_EQ(node.getSensorRange(1).range, 8.0f);
}

TEST(SettingsSurfaceDevice, AidingFramesTheDeviceRefusesAreLeftOut)
{
    NodeOnSimulator sim;
    InertialNode& node = sim.start(Link::tcp, {"--model-number", GyxModel::model_opx_pw7_gnss_ins.str(),
                                               "--aiding-frames", "3", "--refuse-frame", "2"});
    ASSERT_EQ(node.features().aidingFrameCount(), 3);
    const std::map<uint8_t, AidingFrameConfig> frames = node.getAidingFrameConfigs(2);
    std::vector<uint8_t> keys;
    for (const auto& frame : frames)
        keys.push_back(frame.first);
    EXPECT_EQ(keys, (std::vector<uint8_t>{1, 3}));
}

TEST(SettingsSurfaceDevice, SettingAidingFramesWritesOnlyTheDevicesFramesOfTheMap)
{
    NodeOnSimulator sim;
    InertialNode& node = sim.start(Link::tcp);
    ASSERT_EQ(node.features().aidingFrameCount(), 4);
    sim.sent();
    AidingFrameConfig turned(GeometricVector(1, 2, 3), Rotation(EulerAngles(0.5f, 0, 0)));
    turned.trackingEnabled = true;
    node.setAidingFrameConfigs({{2, turned}, {7, turned}});
    EXPECT_EQ(sim.sent(), std::vector<uint16_t>{GyxTypes::AIDING_FRAME_CONFIG});
    const AidingFrameConfig read = node.getAidingFrameConfig(2, 1);
    EXPECT_TRUE(read.trackingEnabled);
    EXPECT_EQ(read.translation.y, 2.0f);
    EXPECT_EQ(read.rotation.asEulerAngles().roll(), 0.5f);
}

// The long commands wait as long as their own time-out, whatever the node's; another thread's command
// meanwhile keeps the node's 250 ms, and so does the node afterwards.
TEST(SettingsSurfaceDevice, LongCommandsWaitTheirOwnTime)
{
    struct Case
    {
        const char* name;
        std::string delay; // --command-delay of the simulator
        std::function<void(InertialNode&)> call;
        bool answered;
    };
    auto capture = [](InertialNode& node) { node.captureGyroBias(300); };       // waits 2000 + 300 ms
    auto save = [](InertialNode& node) { node.impl()->saveAsStartup(); };       // waits 2500 ms
    auto load = [](InertialNode& node) { node.impl()->loadStartupSettings(); }; // waits 1200 ms
    auto reset = [](InertialNode& node) { node.impl()->loadFactoryDefaultSettings(); };
    // A late answer can only come later under load, so the cases outside are close to the wait; the cases
    // inside leave room for a busy machine.
    const std::vector<Case> cases{
        {"capture inside", "0x0C39:1300", capture, true}, {"capture outside", "0x0C39:2150", capture, false},
        {"save inside", "0x0C30:1700", save, true},       {"save outside", "0x0C30:2700", save, false},
        {"load inside", "0x0C30:400", load, true},        {"load outside", "0x0C30:1400", load, false},
        {"defaults inside", "0x0C30:400", reset, true},   {"defaults outside", "0x0C30:1400", reset, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NodeOnSimulator sim;
        // The vehicle dynamics mode answers after 1000 ms: late for the node's 250 ms.
        InertialNode& node = sim.start(Link::tcp, {"--command-delay", c.delay, "--command-delay", "0x0D10:1000"});
        sim.preloadDescriptors();
        node.setTimeout(250);
        const uint16_t longCommand = static_cast<uint16_t>(std::stoul(c.delay.substr(0, 6), nullptr, 16));
        auto running = std::async(std::launch::async, [&] { return errorOf([&] { c.call(node); }); });
        // Once the long command is out, another thread asks something the device answers late.
        ASSERT_TRUE(testsupport::eventually([&] { return sim.count(longCommand) > 0; }));
        const std::string otherError = errorOf([&] { node.getVehicleDynamicsMode(); });
        const std::string error = running.get();
        EXPECT_EQ(otherError, "Failed to communicate with the device.");
        if (c.answered)
            EXPECT_EQ(error, "no error");
        else
            EXPECT_EQ(error, "Failed to communicate with the device.");
        EXPECT_EQ(node.timeout(), 250u);
    }
}

// The device's answer names only the command: a second thread asking the same command while the first
// still waits must not hand its answer to the first.
TEST(SettingsSurfaceDevice, OneCommandFromTwoThreadsTakesTurns)
{
    NodeOnSimulator sim;
    // The GNSS class's stream switch (selector 2) goes unanswered.
    InertialNode& node = sim.start(Link::tcp, {"--command-delay", "0x0C11/2:600000"});
    sim.preloadDescriptors();
    auto switching = std::async(std::launch::async,
                                [&] { return errorOf([&] { node.enableDataStream(GyxTypes::CLASS_GNSS, true); }); });
    ASSERT_TRUE(testsupport::eventually([&] { return sim.count(GyxTypes::CONTINUOUS_DATA_STREAM) > 0; }));
    EXPECT_FALSE(node.impl()->getContinuousDataStream(GyxTypes::CLASS_AHRS_IMU));
    EXPECT_EQ(switching.get(), "Failed to communicate with the device.");
}

TEST(SettingsSurfaceDevice, StartupSaveIsOneCommandWhenTheDeviceListsIt)
{
    NodeOnSimulator sim;
    InertialNode& node = sim.start(Link::tcp);
    sim.preloadDescriptors();
    node.setVehicleDynamicsMode(3);
    sim.sent();
    node.impl()->saveAsStartup();
    EXPECT_EQ(sim.sent(), std::vector<uint16_t>{GyxTypes::SAVE_STARTUP_SETTINGS});
    node.setVehicleDynamicsMode(1);
    node.impl()->loadStartupSettings();
    EXPECT_EQ(node.getVehicleDynamicsMode(), 3);
    node.impl()->loadFactoryDefaultSettings();
    EXPECT_EQ(node.getVehicleDynamicsMode(), 1);
}

TEST(SettingsSurfaceDevice, WithoutTheStartupCommandEachSavableCommandIsSavedInListOrder)
{
    NodeOnSimulator sim;
    InertialNode& node = sim.start(Link::tcp, {"--without", "0x0C30"});
    sim.preloadDescriptors();
    std::vector<uint16_t> expected;
    for (uint16_t id : node.getDescriptorSets())
        if (!GyxNodeFeatures::isDataField(id) && GyxCommand::acceptsSelector(id, GyxTypes::SAVE_CURRENT_SETTINGS))
            expected.push_back(id);
    ASSERT_GT(expected.size(), 10u);
    sim.sent();
    node.setAdaptiveFilterOptions({3, 120});
    node.impl()->saveAsStartup();
    node.setAdaptiveFilterOptions({1, 5});

    std::vector<uint16_t> saved;
    for (const RawBytePacket& packet : node.getDebugData(0))
        if (packet.source == FROM_SEND)
        {
            const Bytes& bytes = packet.payload.data();
            if (bytes[4] >= 3 && bytes[6] == GyxTypes::SAVE_CURRENT_SETTINGS)
            {
                EXPECT_EQ(bytes[4], 3) << "a save carries no parameters";
                saved.push_back(static_cast<uint16_t>((bytes[2] << 8) | bytes[5]));
            }
        }
    EXPECT_EQ(saved, expected);
    node.impl()->runCommand(GyxCommand(GyxTypes::EF_ADAPTIVE_FILTER_OPTIONS, GyxTypes::LOAD_STARTUP_SETTINGS));
    EXPECT_EQ(node.getAdaptiveFilterOptions().timeLimit, 120);
}

bool sameRecords(const std::vector<SettingCommandBytes>& a, const std::vector<SettingCommandBytes>& b,
                 std::string& difference)
{
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    {
        if (i >= a.size() || i >= b.size() || a[i].commandId != b[i].commandId ||
            a[i].commands.size() != b[i].commands.size())
        {
            difference = "record " + std::to_string(i);
            return false;
        }
        for (std::size_t p = 0; p < a[i].commands.size(); ++p)
            if (a[i].commands[p].data() != b[i].commands[p].data())
            {
                difference = "record " + std::to_string(a[i].commandId) + ": " +
                             gyxtest::toHex(a[i].commands[p].data()) + " / " + gyxtest::toHex(b[i].commands[p].data());
                return false;
            }
    }
    return true;
}

TEST(SettingsSurfaceDevice, AnExportIsSortedAndSkipsDataSetsAndTheGpioState)
{
    NodeOnSimulator sim;
    InertialNode& node = sim.start(Link::tcp, {"--nack", "0x0C37:3"});
    const std::vector<SettingCommandBytes> exported = node.getConfigCommandBytes();
    ASSERT_GT(exported.size(), 20u);
    std::vector<uint16_t> failed;
    for (std::size_t i = 0; i < exported.size(); ++i)
    {
        const uint16_t id = exported[i].commandId;
        SCOPED_TRACE(id);
        if (i > 0)
        {
            EXPECT_LT(exported[i - 1].commandId, id);
        }
        EXPECT_FALSE(GyxNodeFeatures::isDataField(id));
        EXPECT_NE(id, GyxTypes::GPIO_STATE);
        EXPECT_NE(id, lowPass) << "the device lists the anti-aliasing filter";
        EXPECT_FALSE(exported[i].sendFailed);
        if (exported[i].readFailed)
            failed.push_back(id);
        for (const ByteStream& packet : exported[i].commands)
            EXPECT_EQ(packet.data()[6], GyxTypes::USE_NEW_SETTINGS);
    }
    // The refused read is marked and the export goes on past it.
    const auto bias = std::find_if(exported.begin(), exported.end(),
                                   [](const SettingCommandBytes& s) { return s.commandId == GyxTypes::ACCEL_BIAS; });
    ASSERT_NE(bias, exported.end());
    EXPECT_TRUE(bias->readFailed);
    EXPECT_TRUE(bias->commands.empty());
    EXPECT_GT(exported.end() - bias, 10);
    EXPECT_NE(std::find(failed.begin(), failed.end(), GyxTypes::ACCEL_BIAS), failed.end());
}

// A model with USB ports: they have no speed, so the export reads the serial ports' speeds only, and a healthy
// device exports every setting it lists.
TEST(SettingsSurfaceDevice, AnExportOfAModelWithUsbPortsReadsEverySetting)
{
    NodeOnSimulator sim;
    InertialNode& node = sim.start(Link::tcp, {"--model", "model_opx_pw7_gnss_ins"});
    const std::vector<SettingCommandBytes> exported = node.getConfigCommandBytes();
    std::string failed;
    for (const SettingCommandBytes& setting : exported)
    {
        if (setting.readFailed)
            failed += " " + std::to_string(setting.commandId);
        if (setting.commandId == GyxTypes::COMM_PORT_SPEED)
        {
            // Port bytes 0x01, 0x11, 0x12, 0x13: the packet's eighth byte after the selector.
            std::vector<uint8_t> ports;
            for (const ByteStream& packet : setting.commands)
                ports.push_back(packet.data()[7]);
            EXPECT_EQ(ports, (std::vector<uint8_t>{0x01, 0x11, 0x12, 0x13}));
        }
    }
    EXPECT_EQ(failed, "") << "the reads that failed";
}

// The command ids of the writes (selector 1) in a simulator's command log, in order.
std::vector<uint16_t> loggedWrites(const std::string& log)
{
    std::vector<uint16_t> ids;
    std::ifstream file(log);
    for (std::string line; std::getline(file, line);)
    {
        std::istringstream fields(line);
        std::string ms;
        std::vector<unsigned> bytes;
        fields >> ms;
        for (std::string byte; fields >> byte;)
            bytes.push_back(static_cast<unsigned>(std::stoul(byte, nullptr, 16)));
        if (bytes.size() > 6 && bytes[6] == GyxTypes::USE_NEW_SETTINGS)
            ids.push_back(static_cast<uint16_t>((bytes[2] << 8) | bytes[5]));
    }
    return ids;
}

TEST(SettingsSurfaceDevice, AnExportReplayedOnASecondDeviceExportsTheSame)
{
    NodeOnSimulator first;
    const std::vector<SettingCommandBytes> fromFirst = first.start(Link::tcp).getConfigCommandBytes();
    testsupport::TempFolder folder;
    const std::string log = (folder.path / "commands.log").string();
    NodeOnSimulator second;
    InertialNode& other = second.start(Link::tcp, {"--second-values", "--log", log});
    const std::vector<SettingCommandBytes> before = other.getConfigCommandBytes();
    std::string difference;
    ASSERT_FALSE(sameRecords(fromFirst, before, difference)) << "the second device starts from other values";

    std::vector<SettingCommandBytes> replay = fromFirst;
    other.impl()->sendCommandBytes(replay);
    for (const SettingCommandBytes& setting : replay)
        EXPECT_FALSE(setting.sendFailed) << setting.commandId;
    // The port speeds and then the UART baud rate go last; the node sets the UART's rate through the
    // port-speed command, which the device lists.
    std::size_t baudPackets = 0;
    for (const SettingCommandBytes& setting : fromFirst)
        if (setting.commandId == GyxTypes::COMM_PORT_SPEED || setting.commandId == GyxTypes::UART_BAUD_RATE)
            baudPackets += setting.commands.size();
    ASSERT_GT(baudPackets, 1u);
    std::vector<uint16_t> writes;
    testsupport::eventually(
        [&]
        {
            writes = loggedWrites(log);
            return writes.size() >= baudPackets;
        });
    ASSERT_GE(writes.size(), baudPackets);
    const auto tail = writes.end() - static_cast<std::ptrdiff_t>(baudPackets);
    EXPECT_TRUE(std::all_of(tail, writes.end(), [](uint16_t id) { return id == GyxTypes::COMM_PORT_SPEED; }));
    EXPECT_TRUE(std::none_of(writes.begin(), tail, [](uint16_t id) { return id == GyxTypes::COMM_PORT_SPEED; }));
    const std::vector<SettingCommandBytes> after = other.getConfigCommandBytes();
    EXPECT_TRUE(sameRecords(fromFirst, after, difference)) << difference;
}

} // namespace
