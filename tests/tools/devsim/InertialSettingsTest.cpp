// The simulated device's settings commands and clock, without a link: what it stores, returns, saves
// and refuses, its communication modes, and its GPS time.
#include "tools/devsim/InertialSettings.h"
#include "tools/devsim/InertialDevice.h"

#include <gtest/gtest.h>

using namespace devsim;
using namespace std::chrono_literals;

namespace
{

constexpr std::uint8_t refused = InertialSettings::invalidParameter;

class DevsimInertialSettings : public ::testing::Test
{
protected:
    InertialSettings::Answer send(std::uint16_t id, const Bytes& data) { return settings.answer(id, data, now); }

    Bytes read(std::uint16_t id, const Bytes& key = {})
    {
        Bytes data{2};
        for (std::uint8_t byte : key)
            data.push_back(byte);
        const InertialSettings::Answer answer = send(id, data);
        EXPECT_EQ(answer.code, 0) << std::hex << id;
        return answer.data ? answer.data->data : Bytes{};
    }

    Options options;
    DeviceClock::Clock::time_point now = DeviceClock::Clock::now();
    InertialSettings settings{options, now};
};

Bytes withSelector(std::uint8_t selector, Bytes value)
{
    value.insert(value.begin(), selector);
    return value;
}

} // namespace

TEST_F(DevsimInertialSettings, WritesAreCheckedStoredAndReadBack)
{
    const Bytes bias{0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0xBF, 0x80, 0, 0};
    EXPECT_EQ(send(0x0C37, withSelector(1, bias)).code, 0);
    EXPECT_EQ(read(0x0C37), bias);
    EXPECT_EQ(send(0x0C37, {2}).data->descriptor, 0x9A);

    struct Refusal
    {
        std::uint16_t id;
        Bytes data;
    };
    const Refusal refusals[] = {
        {0x0C37, withSelector(1, Bytes(11, 0))},                  // too short
        {0x0C37, {7}},                                            // no such selector
        {0x0C37, {}},                                             // no selector at all
        {0x0C37, {2, 0}},                                         // a read takes nothing more
        {0x0C3E, {1, 2}},                                         // on or off only
        {0x0C40, {1, 0, 0, 0x30, 0x39}},                          // 12345 baud
        {0x0C50, {2, 0x99}},                                      // no filter on that field
        {0x0C50, {1, 0x04, 1, 2, 0, 0, 0}},                       // manual is 0 or 1
        {0x0D18, {1, 8}},                                         // heading option ids go to 7
        {0x0D43, {1, 0, 0, 0, 0, 0}},                             // sources 1 to 3
        {0x0D44, {1, 1, 0}},                                      // mode 1 needs its six floats
        {0x0D46, withSelector(1, withSelector(1, Bytes(24, 0)))}, // the dip angle has four
        {0x0C61, {2, 3}},                                         // instances 1 and 2
        {0x0C21, {1, 0, 33, 0}},                                  // more channels than the receiver has
        {0x0C21, {1, 0, 8, 1, 4, 1, 0, 0, 0, 0}},                 // no constellation 4
        {0x0C22, {1, 1, 0, 0, 2, 0, 0x83}},                       // two PRNs announced, one sent
        {0x7F02, {3}},                                            // port protocols are not startup settings
        {0x7F02, {2, 0x35}},                                      // no such port
        {0x7F10, {2}},                                            // the mode read is 02 00
        {0x7F10, {1, 7}},                                         // modes 0 to 6
        {0x0C39, {0, 0}},                                         // no sampling time
        {0x0D16, Bytes(69, 0)},                                   // 70 bytes exactly
        {0x0D27, {2}},                                            // nothing to read
        {0x0172, {1, 3, 0, 0, 0, 1}},                             // week 1 or seconds 2
        {0x0172, {1, 2, 0, 9, 0x3A, 0x80}},                       // 604800 is no second of a week
        {0x1104, {1, 0, 0, 0, 0}},                                // 64-bit time
        {0x1102, {1, 0, 0, 0, 1}},                                // read only
        {0x0F01, {2}},                                            // no payload
    };
    for (const Refusal& refusal : refusals)
        EXPECT_EQ(send(refusal.id, refusal.data).code, refused) << std::hex << refusal.id;
    EXPECT_EQ(read(0x0C37), bias); // refused writes changed nothing
}

TEST_F(DevsimInertialSettings, KeyedSettingsAndReplyShapes)
{
    EXPECT_EQ(send(0x0C50, {1, 0x05, 1, 1, 0x00, 0x19, 0}).code, 0);
    EXPECT_EQ(read(0x0C50, {0x05}), (Bytes{0x05, 1, 1, 0x00, 0x19})); // without the reserved byte
    EXPECT_EQ(read(0x0C50, {0x04}), (Bytes{0x04, 0, 0, 0, 0}));
    EXPECT_EQ(send(0x0C61, {1, 2, 9}).code, 0);
    EXPECT_EQ(read(0x0C61, {2}), (Bytes{2, 9}));
    EXPECT_EQ(read(0x0C61, {1}), (Bytes{1, 0}));
    EXPECT_EQ(read(0x7F02, {0x21}), (Bytes{0x21, 0, 0, 0, 1, 0, 0, 0, 1}));

    // Constellations: the receiver's channel count in front; a write changes the constellations it lists and
    // keeps the others (the factory's GPS, Galileo and GLONASS), a new one joins them.
    EXPECT_EQ(send(0x0C21, {1, 0, 20, 1, 2, 0, 0, 0, 0, 1}).code, 0);
    EXPECT_EQ(read(0x0C21), (Bytes{0, 32, 0, 20, 3, 0, 1, 4, 16, 0, 0, 2, 0, 0, 0, 0, 1, 6, 1, 4, 16, 0, 0}));
    EXPECT_EQ(send(0x0C21, {1, 0, 24, 2, 1, 1, 1, 3, 0, 0, 6, 0, 4, 16, 0, 0}).code, 0);
    EXPECT_EQ(read(0x0C21),
              (Bytes{0, 32, 0, 24, 4, 0, 1, 4, 16, 0, 0, 2, 0, 0, 0, 0, 1, 6, 0, 4, 16, 0, 0, 1, 1, 1, 3, 0, 0}));

    // Another adaptive mode keeps the limits.
    Bytes fixed{1};
    fixed.resize(25, 0x11);
    EXPECT_EQ(send(0x0D44, withSelector(1, fixed)).code, 0);
    EXPECT_EQ(send(0x0D44, {1, 2}).code, 0);
    Bytes automatic = fixed;
    automatic[0] = 2;
    EXPECT_EQ(read(0x0D44), automatic);

    // The capture answers with the bias it found and makes it the gyro bias.
    const InertialSettings::Answer capture = send(0x0C39, {0x27, 0x10});
    ASSERT_TRUE(capture.data);
    EXPECT_EQ(capture.data->descriptor, 0x9B);
    EXPECT_EQ(read(0x0C38), capture.data->data);

    EXPECT_TRUE(send(0x0C37, withSelector(6, Bytes(12, 1))).silent);
    EXPECT_EQ(read(0x0C37), Bytes(12, 1));
}

TEST_F(DevsimInertialSettings, SaveLoadAndDefaults)
{
    EXPECT_EQ(send(0x0D10, {1, 4}).code, 0);
    EXPECT_EQ(send(0x0D10, {3}).code, 0);
    EXPECT_EQ(send(0x0D10, {1, 5}).code, 0);
    EXPECT_EQ(send(0x0D10, {4}).code, 0);
    EXPECT_EQ(read(0x0D10), Bytes{4});
    EXPECT_EQ(send(0x0D10, {5}).code, 0);
    EXPECT_EQ(read(0x0D10), Bytes{1});

    // Every startup setting at once; port protocols are not among them.
    EXPECT_EQ(send(0x0D15, {1, 2}).code, 0);
    EXPECT_EQ(send(0x7F02, {1, 0x11, 0, 0, 0, 7, 0, 0, 0, 7}).code, 0);
    settings.saveStartup();
    EXPECT_EQ(send(0x0D15, {1, 3}).code, 0);
    settings.loadStartup();
    EXPECT_EQ(read(0x0D15), Bytes{2});
    settings.loadDefaults();
    EXPECT_EQ(read(0x0D15), Bytes{1});
    EXPECT_EQ(read(0x7F02, {0x11}), (Bytes{0x11, 0, 0, 0, 7, 0, 0, 0, 7}));
}

TEST_F(DevsimInertialSettings, CommunicationModesLimitWhatTheDeviceSpeaks)
{
    EXPECT_EQ(read(0x7F10, {0}), Bytes{1});
    EXPECT_TRUE(settings.reachable(0x0C37));
    EXPECT_EQ(send(0x7F10, {1, 2}).code, 0);
    EXPECT_EQ(read(0x7F10, {0}), Bytes{2});
    EXPECT_FALSE(settings.reachable(0x0C37));
    EXPECT_TRUE(settings.reachable(0x0103));
    EXPECT_TRUE(settings.reachable(0x7F02));

    // The whole device: commands of other sets are unknown, and the list holds set 0x01 only.
    InertialDevice device(options);
    const auto command = [&](std::uint16_t id, Bytes data) {
        return device.handle(GyxPacket{std::uint8_t(id >> 8), {GyxField{std::uint8_t(id), std::move(data)}}}, now);
    };
    ASSERT_EQ(command(0x7F10, {1, 3}).at(0).fields.at(0).data, (Bytes{0x10, 0}));
    EXPECT_EQ(command(0x0C37, {2}).at(0).fields.at(0).data, (Bytes{0x37, InertialDevice::unknownCommand}));
    const Bytes list = command(0x0104, {}).at(0).fields.at(1).data;
    ASSERT_FALSE(list.empty());
    for (std::size_t at = 0; at < list.size(); at += 2)
        EXPECT_EQ(list[at], 0x01) << at;
    // A power cycle brings the device back in mode 1.
    ASSERT_EQ(command(0x017E, {}).at(0).fields.at(0).data, (Bytes{0x7E, 0}));
    EXPECT_EQ(command(0x7F10, {2, 0}).at(0).fields.at(1).data, Bytes{1});
    const Bytes full = command(0x0104, {}).at(0).fields.at(1).data;
    for (std::uint16_t id : settings.commandIds())
    {
        bool listed = false;
        for (std::size_t at = 0; at < full.size(); at += 2)
            listed = listed || ((full[at] << 8) | full[at + 1]) == id;
        EXPECT_TRUE(listed) << std::hex << id;
    }
}

TEST_F(DevsimInertialSettings, GnssDirectModesLeaveOnlyTheSystemCommands)
{
    options.communicationMode = 5;
    InertialDevice device(options);
    const auto command = [&](std::uint16_t id, Bytes data) {
        return device.handle(GyxPacket{std::uint8_t(id >> 8), {GyxField{std::uint8_t(id), std::move(data)}}}, now);
    };
    EXPECT_EQ(command(0x0103, {}).at(0).fields.at(0).data, (Bytes{0x03, InertialDevice::unknownCommand}));
    EXPECT_EQ(command(0x7F10, {2, 0}).at(0).fields.at(1).data, Bytes{5});
    // Mode 0 is one the device takes; back in mode 1 it speaks everything again.
    EXPECT_EQ(command(0x7F10, {1, 0}).at(0).fields.at(0).data, (Bytes{0x10, 0}));
    EXPECT_EQ(command(0x7F10, {1, 1}).at(0).fields.at(0).data, (Bytes{0x10, 0}));
    EXPECT_EQ(command(0x0103, {}).at(0).fields.at(0).data, (Bytes{0x03, 0}));
}

TEST_F(DevsimInertialSettings, BuiltInTestReportsTheReceiverFaults)
{
    for (const auto& [faults, byte13] :
         {std::pair{0, 0x00}, std::pair{1, 0x02}, std::pair{2, 0x40}, std::pair{3, 0x42}})
    {
        options.receiverFaults = static_cast<std::uint8_t>(faults);
        InertialDevice device(options);
        const std::vector<GyxPacket> reply = device.handle(GyxPacket{0x01, {GyxField{0x08, {}}}}, now);
        ASSERT_EQ(reply.at(0).fields.size(), 2u);
        EXPECT_EQ(reply.at(0).fields[1].descriptor, 0x88);
        EXPECT_EQ(reply.at(0).fields[1].data.size(), 16u);
        EXPECT_EQ(reply.at(0).fields[1].data.at(13), byte13) << faults;
    }
}

TEST_F(DevsimInertialSettings, StatusReads)
{
    options.rtkStatus = 0x40000123;
    options.outputRate = 250;
    EXPECT_EQ(send(0x0F01, {}).data->data, (Bytes{0x40, 0x00, 0x01, 0x23}));
    EXPECT_EQ(send(0x0F01, {}).data->descriptor, 0x81);
    EXPECT_EQ(send(0x1102, {2}).data->data, (Bytes{0, 0, 0, 250}));
    EXPECT_EQ(send(0x1102, {2}).data->descriptor, 0x82);
}

TEST(DevsimDeviceClock, GpsTimeFromTheUtcClockAndBack)
{
    const auto start = DeviceClock::Clock::now();
    // 2022-03-06 00:00:00 UTC is GPS week 2200, 18 seconds into it.
    DeviceClock clock(1646524800ull * 1'000'000'000ull, start);
    EXPECT_EQ(clock.gpsTime(start).week, 2200u);
    EXPECT_DOUBLE_EQ(clock.gpsTime(start).secondsOfWeek, 18.0);
    EXPECT_DOUBLE_EQ(clock.gpsTime(start + 1500ms).secondsOfWeek, 19.5);

    // The week keeps the time of week; the seconds keep the week.
    clock.setGpsWeek(2300, start);
    EXPECT_EQ(clock.gpsTime(start).week, 2300u);
    EXPECT_DOUBLE_EQ(clock.gpsTime(start).secondsOfWeek, 18.0);
    clock.setGpsSecondsOfWeek(604799, start);
    EXPECT_EQ(clock.gpsTime(start).week, 2300u);
    EXPECT_DOUBLE_EQ(clock.gpsTime(start + 500ms).secondsOfWeek, 604799.5);
    // Past the end of the week: the next week from 0.
    EXPECT_EQ(clock.gpsTime(start + 1250ms).week, 2301u);
    EXPECT_DOUBLE_EQ(clock.gpsTime(start + 1250ms).secondsOfWeek, 0.25);
    EXPECT_EQ(clock.unixNanoseconds(start + 1250ms),
              (315964800ull - 18 + 2301ull * 604800) * 1'000'000'000ull + 250'000'000ull);
}
