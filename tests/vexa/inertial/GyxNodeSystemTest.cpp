// The node's system operations against the simulated device: communication mode and port protocols
// (sent without the support check; a change makes the node read the device's command list again), and
// the time and status commands with the device clock moved, including a GPS week roll-over.
#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/inertial/BaseCommands.h"
#include "vexa/inertial/DataStreamCommands.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/inertial/SensorSettingsCommands.h"

#include "support/DevsimProcess.h"
#include "vexa/inertial/GyxSimulatorLink.h"
#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace vexa;
using namespace std::chrono_literals;
using gyxtest::errorOf;
using gyxtest::Link;
using testsupport::DevsimProcess;

namespace
{

constexpr uint64_t nsPerSecond = 1'000'000'000ull;

// UTC nanoseconds since 1970 of a GPS time (18 leap seconds).
uint64_t unixOfGps(uint32_t week, double secondsOfWeek)
{
    const uint64_t weekStart = (315964800ull - 18 + uint64_t(week) * 604800) * nsPerSecond;
    return weekStart + static_cast<uint64_t>(std::llround(secondsOfWeek * 1e9));
}

// A sample the device took just before its clock moved still carries the old time.
constexpr double sampleSlack = 1.0;

struct GpsTime
{
    uint16_t week;
    double secondsOfWeek;
};

// The GPS time fields of the streamed packets, oldest first, until `enough` says so or the time is up.
template <typename Enough> std::vector<GpsTime> streamedTimes(InertialNode& node, Enough enough)
{
    std::vector<GpsTime> times;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline && !enough(times))
        for (const GyxDataPacket& packet : node.getDataPackets())
            for (const GyxDataField& field : packet.fields())
                if (field.fieldId() == 0x8012)
                    times.push_back({field.data().read_uint16(8), field.data().read_double(0)});
    return times;
}

void startSensorStream(InertialNode& node)
{
    ContinuousDataStream::Response on(std::weak_ptr<ResponseCollector>(), false, 0x80);
    node.doCommand(on, ContinuousDataStream::buildSetCommand(true, 0x80), false);
}

// How many times the node sent the command.
int sent(InertialNode& node, uint16_t commandId)
{
    int count = 0;
    for (const RawBytePacket& packet : node.getDebugData(0))
        if (packet.source == FROM_SEND && ((packet.payload[2] << 8) | packet.payload[5]) == commandId)
            ++count;
    return count;
}

class SystemCommandsOverLink : public ::testing::TestWithParam<Link>
{
protected:
    InertialNode& start(std::vector<std::string> options = {})
    {
        m_sim = std::make_unique<DevsimProcess>(gyxtest::simArgs(GetParam(), std::move(options)));
        m_node = std::make_unique<InertialNode>(gyxtest::connect(GetParam(), *m_sim));
        m_node->setTimeout(2000);
        return *m_node;
    }

    std::unique_ptr<DevsimProcess> m_sim;
    std::unique_ptr<InertialNode> m_node;
};

} // namespace

TEST_P(SystemCommandsOverLink, ACommunicationModeChangeMakesTheNodeAskForTheCommandListAgain)
{
    InertialNode& node = start();
    EXPECT_EQ(node.getCommunicationMode(), 1);
    EXPECT_EQ(sent(node, GyxTypes::GET_DESCRIPTOR_SETS), 0); // no support check for the mode

    EXPECT_TRUE(node.runCommand(AccelBias()).success()); // the support check reads the list once
    EXPECT_TRUE(node.runCommand(GyroBias()).success());
    EXPECT_EQ(sent(node, GyxTypes::GET_DESCRIPTOR_SETS), 1);

    // In mode 2 the device lists its device commands only, and not the mode command itself.
    node.setCommunicationMode(2);
    EXPECT_EQ(errorOf([&] { node.runCommand(AccelBias()); }), "The command (3127) is not supported.");
    EXPECT_EQ(sent(node, GyxTypes::GET_DESCRIPTOR_SETS), 1);
    const std::vector<uint16_t> listed = node.getDescriptorSets();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), GyxTypes::COMMUNICATION_MODE), 0);
    EXPECT_EQ(node.getCommunicationMode(), 2); // still reached

    node.setCommunicationMode(1);
    EXPECT_TRUE(node.runCommand(AccelBias()).success());
    EXPECT_EQ(sent(node, GyxTypes::GET_DESCRIPTOR_SETS), 2);

    // A mode the device does not have is refused with its error code, and nothing is dropped.
    try
    {
        node.setCommunicationMode(9);
        FAIL() << "no error";
    }
    catch (const Error_GyxCmdFailed& error)
    {
        EXPECT_STREQ(error.what(), "The Communication Mode command has failed. (Error Code: 3)");
    }
    EXPECT_TRUE(node.runCommand(AccelBias()).success());
    EXPECT_EQ(sent(node, GyxTypes::GET_DESCRIPTOR_SETS), 0);
}

TEST_P(SystemCommandsOverLink, PortProtocolsAreReadAndWrittenPerPort)
{
    InertialNode& node = start();
    const InterfaceControlConfig uart = node.getInterfaceControl(0x11);
    EXPECT_EQ(uart.portType, InterfaceControlConfig::UART);
    EXPECT_EQ(uart.portNumber, 1);
    EXPECT_EQ(uart.inputProtocols, 1u);
    EXPECT_EQ(uart.outputProtocols, 1u);
    EXPECT_EQ(sent(node, GyxTypes::GET_DESCRIPTOR_SETS), 0);

    node.runCommand(AccelBias()); // the node now knows the device's list
    node.impl()->setInterfaceControlFrom(InterfaceControlConfig{InterfaceControlConfig::USB, 1, 5, 6});
    const InterfaceControlConfig usb = node.getInterfaceControl(0x21);
    EXPECT_EQ(usb.inputProtocols, 5u);
    EXPECT_EQ(usb.outputProtocols, 6u);
    EXPECT_EQ(node.getInterfaceControl(0x11).outputProtocols, 1u); // the other port is untouched
    node.runCommand(AccelBias());
    EXPECT_EQ(sent(node, GyxTypes::GET_DESCRIPTOR_SETS), 2); // read again after the change

    EXPECT_EQ(errorOf([&] { node.getInterfaceControl(0x35); }),
              "The Interface Control command has failed. (Error Code: 3)");
}

TEST_P(SystemCommandsOverLink, TheGpsWeekRollsOverOnTheDeviceClock)
{
    InertialNode& node = start();
    startSensorStream(node);
    // Move the clock to just before the end of GPS week 2199 and watch the stream cross into 2200. A
    // machine too busy to see a packet before the roll-over tries again with more time before it.
    std::vector<GpsTime> times;
    for (double margin : {0.3, 1.0, 3.0, 8.0})
    {
        node.impl()->setDeviceTimeTo(unixOfGps(2199, 604800.0 - margin));
        std::vector<GpsTime> seen = streamedTimes(node, [](const std::vector<GpsTime>& all)
                                                  { return !all.empty() && all.back().week == 2200; });
        // Packets sampled before the clock moved carry the computer's week.
        std::erase_if(seen, [](const GpsTime& time) { return time.week != 2199 && time.week != 2200; });
        if (!seen.empty() && seen.front().week == 2199)
        {
            times = seen;
            break;
        }
    }
    ASSERT_GE(times.size(), 2u);
    EXPECT_GE(times.front().secondsOfWeek, 604800.0 - 8.0 - sampleSlack);
    EXPECT_EQ(times.back().week, 2200);
    EXPECT_LT(times.back().secondsOfWeek, 5.0);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GT(times[i].week * 604800.0 + times[i].secondsOfWeek,
                  times[i - 1].week * 604800.0 + times[i - 1].secondsOfWeek)
            << i;
}

TEST_P(SystemCommandsOverLink, TimeUpdatesMoveTheDeviceClock)
{
    // The clock starts where the command line puts it.
    InertialNode& node = start({"--device-time", std::to_string(unixOfGps(2100, 1000.0))});
    startSensorStream(node);
    auto times = streamedTimes(node, [](const std::vector<GpsTime>& seen) { return !seen.empty(); });
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front().week, 2100);
    EXPECT_GE(times.front().secondsOfWeek, 1000.0);
    EXPECT_LT(times.front().secondsOfWeek, 1000.0 + 60.0);

    // Week first, then the seconds of the week.
    node.sendGpsTimeUpdate(false, 2200);
    node.sendGpsTimeUpdate(true, 345600);
    times = streamedTimes(node, [](const std::vector<GpsTime>& seen)
                          { return !seen.empty() && seen.back().secondsOfWeek >= 345600.0; });
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.back().week, 2200);
    EXPECT_LT(times.back().secondsOfWeek, 345600.0 + 10.0);

    // The device time in nanoseconds since 1970, and the packets' time follows it.
    const uint64_t instant = unixOfGps(2300, 7200.5);
    node.impl()->setDeviceTimeTo(instant);
    times =
        streamedTimes(node, [](const std::vector<GpsTime>& seen) { return !seen.empty() && seen.back().week == 2300; });
    ASSERT_FALSE(times.empty());
    EXPECT_GE(times.back().secondsOfWeek, 7200.5 - sampleSlack);
    EXPECT_LT(times.back().secondsOfWeek, 7200.5 + 10.0);
    std::vector<GyxDataPacket> packets;
    for (int i = 0; i < 1000 && packets.empty(); ++i)
        packets = node.getDataPackets();
    ASSERT_FALSE(packets.empty());
    EXPECT_NEAR(double(packets.back().utcTime().nanoseconds()) / nsPerSecond, double(instant) / nsPerSecond, 10.0);

    // Seeding with the computer's clock brings the device back to now.
    node.impl()->setDeviceTime();
    const uint64_t now = Utils::getCurrentSystemTime();
    times = streamedTimes(
        node, [&](const std::vector<GpsTime>& seen)
        { return !seen.empty() && unixOfGps(seen.back().week, seen.back().secondsOfWeek) >= now - nsPerSecond; });
    ASSERT_FALSE(times.empty());
    EXPECT_NEAR(double(unixOfGps(times.back().week, times.back().secondsOfWeek)) / nsPerSecond,
                double(now) / nsPerSecond, 10.0);

    // The seconds field takes only seconds within a week.
    EXPECT_EQ(errorOf([&] { node.sendGpsTimeUpdate(true, 604800); }),
              "The GPSTimeUpdate command has failed. (Error Code: 3)");
}

TEST_P(SystemCommandsOverLink, StatusWordAndOutputRateReadAsTheDeviceHasThem)
{
    start({"--rtk-status", "0x80000001", "--output-rate", "500"});
    m_node.reset(); // one node per connection: the RTK and displacement facades take the link in turn
    const Connection connection = gyxtest::connect(GetParam(), *m_sim);
    {
        RTKNode rtk(connection);
        const RTKDeviceStatusFlags flags = rtk.getDeviceStatusFlags();
        EXPECT_EQ(flags.value, 0x80000001ull);
        EXPECT_EQ(flags.get(0x80000000), 1u);
        EXPECT_EQ(flags.get(0x00000001), 1u);
    }
    {
        DisplacementNode displacement(connection);
        const SampleRate rate = displacement.getDisplacementOutputDataRate();
        EXPECT_EQ(rate.rateType(), SampleRate::rateType_hertz);
        EXPECT_EQ(rate.samples(), 500u);
        EXPECT_NO_THROW(displacement.setDeviceTime());
        EXPECT_TRUE(displacement.ping());
    }
}

INSTANTIATE_TEST_SUITE_P(Links, SystemCommandsOverLink, ::testing::Values(Link::tcp, Link::pty),
                         [](const auto& info) { return gyxtest::linkName(info.param); });
