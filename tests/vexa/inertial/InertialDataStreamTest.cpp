// Data streams of the simulated device read through the inertial node: every data class arrives at its
// rate, decodes into named points, and carries a device time the node believes or not as it should.
#include "vexa/inertial/GyxNode.h"

#include "support/DevsimProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

using namespace vexa;
using testsupport::DevsimProcess;
using Clock = std::chrono::steady_clock;
using Q = GyxTypes::ChannelQualifier;

namespace
{

struct Streaming
{
    explicit Streaming(std::vector<std::string> options)
    {
        std::vector<std::string> args{"inertial", "--tcp", "0"};
        args.insert(args.end(), options.begin(), options.end());
        sim = std::make_unique<DevsimProcess>(args);
        node = std::make_unique<InertialNode>(Connection::TcpIp("127.0.0.1", sim->port()));
        node->setTimeout(5000); // a loaded machine must not turn this into a timing test
    }

    // A setting written with function selector 1.
    void set(uint16_t command, const Bytes& parameters)
    {
        ByteStream payload;
        payload.append_uint8(GyxTypes::USE_NEW_SETTINGS);
        payload.appendBytes(parameters);
        node->doCommandForData(static_cast<uint8_t>(command >> 8), static_cast<uint8_t>(command), payload, true, false,
                               0);
    }

    // The class's message format (descriptor, decimation), then its stream switched on.
    void stream(uint8_t dataClass, const std::vector<std::pair<uint8_t, uint16_t>>& fields)
    {
        if (!fields.empty())
        {
            Bytes format{dataClass, static_cast<uint8_t>(fields.size())};
            for (const auto& [descriptor, decimation] : fields)
                format.insert(format.end(),
                              {descriptor, static_cast<uint8_t>(decimation >> 8), static_cast<uint8_t>(decimation)});
            set(0x0C0F, format);
        }
        set(0x0C11, {dataClass, 0x01});
    }

    // Packets by class, until every class named has `count` of them.
    std::map<uint8_t, std::vector<GyxDataPacket>> collect(const std::vector<uint8_t>& classes, std::size_t count)
    {
        std::map<uint8_t, std::vector<GyxDataPacket>> byClass;
        std::vector<GyxDataPacket> packets;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        const auto enough = [&]
        { return std::all_of(classes.begin(), classes.end(), [&](uint8_t c) { return byClass[c].size() >= count; }); };
        while (!enough() && Clock::now() < deadline)
        {
            packets.clear();
            node->getDataPackets(packets);
            for (GyxDataPacket& packet : packets)
                byClass[packet.descriptorSet()].push_back(std::move(packet));
        }
        return byClass;
    }

    std::unique_ptr<DevsimProcess> sim;
    std::unique_ptr<InertialNode> node;
};

} // namespace

TEST(InertialDataStream, EveryDataClassArrivesAsNamedPoints)
{
    Streaming device({});
    device.set(0x0C11, {0x01, 0x01}); // the sensor class by its old selector, with its stored format
    device.stream(0x82, {{0x11, 50}, {0x10, 50}, {0x01, 50}, {0x03, 50}, {0xD0, 50}, {0xD7, 50}});
    device.stream(0x92, {});
    device.stream(0x90, {});
    device.stream(0xA0, {{0x01, 1}, {0x02, 1}, {0x03, 1}, {0xD0, 1}});
    const auto packets = device.collect({0x80, 0x82, 0x92, 0x90, 0xA0}, 3);

    std::map<uint8_t, std::vector<std::string>> names;
    for (uint8_t dataClass : {0x80, 0x82, 0x92, 0x90, 0xA0})
    {
        ASSERT_GE(packets.at(dataClass).size(), 3u) << std::hex << int(dataClass);
        for (const GyxDataPacket& packet : packets.at(dataClass))
        {
            ASSERT_FALSE(packet.points().empty());
            for (const auto point : packet.points())
            {
                EXPECT_EQ(point.channelName().rfind("unknown", 0), std::string::npos) << point.channelName();
                if (point.hasValidFlag())
                {
                    EXPECT_TRUE(point.valid()) << point.channelName();
                }
            }
            // Every class has a time field here but the system class; they all agree with the host's clock.
            if (dataClass != 0xA0)
            {
                EXPECT_TRUE(packet.hasUtcTime()) << std::hex << int(dataClass);
                EXPECT_TRUE(packet.utcTimeValid()) << std::hex << int(dataClass);
            }
        }
        for (const auto point : packets.at(dataClass).front().points())
            names[dataClass].push_back(point.channelName());
    }
    EXPECT_EQ(names[0x80], (std::vector<std::string>{"scaledAccelX", "scaledAccelY", "scaledAccelZ", "scaledGyroX",
                                                     "scaledGyroY", "scaledGyroZ", "gpsCorrelTimestampTow",
                                                     "gpsCorrelTimestampWeekNum", "gpsCorrelTimestampFlags"}));
    EXPECT_EQ(names[0x82],
              (std::vector<std::string>{"estFilterGpsTimeTow", "estFilterGpsTimeWeekNum", "estFilterState",
                                        "estFilterDynamicsMode", "estFilterStatusFlags", "estLatitude", "estLongitude",
                                        "estHeightAboveElipsoid", "estOrientQuaternion",
                                        "eventInfo_triggerId_estFilter", "timeInfo_externalTimestamp_estFilter"}));
    EXPECT_EQ(names[0x92].front(), "gnss2_gpsTimeTow");
    EXPECT_EQ(names[0x92][2], "gnss2_latitude");
    EXPECT_EQ(names[0x90], (std::vector<std::string>{"rawDisplacement", "displacementMillimeters"}));
    EXPECT_EQ(names[0xA0], (std::vector<std::string>{"builtInTest", "timeSync_ppsValid", "timeSync_lastPps",
                                                     "gpioState", "eventInfo_triggerId_system"}));
    EXPECT_EQ(packets.at(0xA0).front().eventSourceOrNone(), 1);

    // The device clock runs at the base rate: the sensor class at 1000 Hz, decimation 10.
    const auto& sensor = packets.at(0x80);
    EXPECT_NEAR(static_cast<double>(sensor[1].utcTime().nanoseconds() - sensor[0].utcTime().nanoseconds()), 1e7, 100);
}

TEST(InertialDataStream, ADeviceClockOffTheHostsIsNotBelieved)
{
    const auto twoHoursAhead = std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(2);
    Streaming device({"--device-time",
                      std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(twoHoursAhead).count()),
                      "--utc-unset"});
    device.stream(0x81, {{0x08, 1}, {0x09, 1}, {0x0B, 1}});
    const auto packets = device.collect({0x81}, 2);
    for (const GyxDataPacket& packet : packets.at(0x81))
    {
        ASSERT_TRUE(packet.hasUtcTime());
        EXPECT_FALSE(packet.utcTimeValid());
        // The UTC field of a receiver without time is kept, marked invalid; the fields after it decode.
        const GyxDataPoints& points = packet.points();
        ASSERT_EQ(points.size(), 2u + 2u + 3u);
        EXPECT_EQ(points[0].qualifier(), Q::TIMESTAMP);
        EXPECT_FALSE(points[0].valid());
        EXPECT_EQ(points[4].channelName(), "gnssFixType");
    }
}

TEST(InertialDataStream, ArrivalJitterIsSmoothedByTheDeviceClock)
{
    Streaming device({"--jitter", "30"});
    device.stream(0x80, {{0x04, 10}, {0xD3, 10}});
    const auto packets = device.collect({0x80}, 60);
    const auto& sensor = packets.at(0x80);
    ASSERT_GE(sensor.size(), 60u);
    std::size_t steady = 0;
    for (std::size_t i = 1; i < sensor.size(); ++i)
    {
        // The device's own clock steps evenly whatever the arrival.
        EXPECT_NEAR(static_cast<double>(sensor[i].utcTime().nanoseconds() - sensor[i - 1].utcTime().nanoseconds()), 1e7,
                    100);
        const int64_t step = static_cast<int64_t>(sensor[i].collectedTime().nanoseconds()) -
                             static_cast<int64_t>(sensor[i - 1].collectedTime().nanoseconds());
        if (std::llabs(step - 10'000'000) < 1'000'000)
            ++steady;
    }
    // Arrivals scatter by up to 30 ms; collected times keep to the device's 10 ms steps, but for a
    // restart after a long stall of the reader.
    EXPECT_GE(steady, sensor.size() / 2);
}
