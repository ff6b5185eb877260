/*
 * Tests the data streams of a simulated inertial device without waiting for real time. Some tests
 * call streamFieldData directly with a fixed FieldTime and compare the payload bytes. The others
 * use a fixture that sends command packets to the device and mostly then asks dueData for the
 * packets due by a chosen time point. The fixture builds the device from its options on first use,
 * so a test sets the options before its first command. Time offsets count from the fixture's
 * start, and multi-byte values in payloads are read high byte first.
 */
#include "tools/devsim/InertialDevice.h"
#include "tools/devsim/Options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <optional>

using namespace devsim;
using namespace std::chrono_literals;

namespace
{

// Bytes 0x09 0x01 give 0x0901, which is 2305. The index is not checked, so the payload must reach
// at least to at + 1.
std::uint16_t u16At(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

double doubleAt(const Bytes& bytes, std::size_t at)
{
    // Built up as an integer by shifting, so the result does not depend on the byte order of the
    // host.
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i)
        bits = (bits << 8) | bytes[at + i];
    double value;
    // Copying the bits keeps within the aliasing rules, which reading the integer through a double
    // pointer would break.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Works as doubleAt does, on four bytes: 0xC0 0x20 0x00 0x00 gives -2.5.
float floatAt(const Bytes& bytes, std::size_t at)
{
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bits = (bits << 8) | bytes[at + i];
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Holds one device at a time, built late so that a test can still change the options it is built
// from.
class DevsimInertialStreams : public ::testing::Test
{
protected:
    // A command with function selector 1 and its parameters; the device's error code.
    std::uint8_t set(std::uint16_t id, Bytes parameters)
    {
        // The selector goes in front of what the caller gave. The parameters come by value, so the
        // caller's own bytes stay as they were.
        parameters.insert(parameters.begin(), 0x01);
        // The id splits into descriptor set and field descriptor: 0x0C11 goes out as field 0x11 of
        // set 0x0C.
        const auto replies = device().handle(
            GyxPacket{static_cast<std::uint8_t>(id >> 8), {GyxField{static_cast<std::uint8_t>(id), parameters}}},
            start);
        // The first field of the first reply carries the error code in its second byte, 0 for
        // success. A reply that is too short makes at() throw, which fails the test instead of
        // reading past the end.
        return replies.at(0).fields.at(0).data.at(1);
    }

    // Message format of a class through 0x0C0F: (descriptor, decimation) pairs; then the stream on.
    void stream(std::uint8_t dataClass, std::vector<std::pair<std::uint8_t, std::uint16_t>> fields)
    {
        // The class and the number of pairs come first, then three bytes a pair: 0x04 at
        // decimation 10 is appended as 04 00 0A.
        Bytes format{dataClass, static_cast<std::uint8_t>(fields.size())};
        for (const auto& [descriptor, decimation] : fields)
            format.insert(format.end(), {descriptor, static_cast<std::uint8_t>(decimation >> 8),
                                         static_cast<std::uint8_t>(decimation)});
        // A failed assertion leaves only this helper, not the calling test: the stream is then not
        // switched on, but the test goes on.
        ASSERT_EQ(set(0x0C0F, format), 0);
        ASSERT_EQ(set(0x0C11, {dataClass, 0x01}), 0);
    }

    // The first call builds the device, and later calls return the same one. Options changed after
    // that call need resetDevice before a device is built from them.
    InertialDevice& device()
    {
        if (!m_device)
            m_device.emplace(options);
        return *m_device;
    }

    // Only drops the device; the next call of device() builds the new one. The start moves too, so
    // that spans count from about the time of the new device.
    void resetDevice()
    {
        m_device.reset();
        start = InertialDevice::Clock::now();
    }

    Options options;
    // The time given to commands, and the zero from which the tests count their spans.
    InertialDevice::Clock::time_point start = InertialDevice::Clock::now();

private:
    // Empty until device() is first called, and again after resetDevice.
    std::optional<InertialDevice> m_device;
};

} // namespace

TEST(DevsimFieldLayouts, EveryStreamableFieldHasItsLayoutsLength)
{
    // Payload lengths of the field tables, by the id of the row.
    const std::map<std::uint16_t, std::size_t> lengths = {
        {0x8001, 12}, {0x8002, 12}, {0x8003, 12}, {0x8004, 12}, {0x8005, 12}, {0x8006, 12}, {0x8007, 12}, {0x8008, 12},
        {0x8009, 36}, {0x800A, 16}, {0x800B, 36}, {0x800C, 12}, {0x800E, 4},  {0x800F, 9},  {0x8010, 12}, {0x8011, 12},
        {0x8012, 12}, {0x8014, 12}, {0x8016, 4},  {0x8017, 4},  {0x8018, 2},  {0x8040, 10}, {0x80D0, 1},  {0x80D1, 4},
        {0x80D2, 4},  {0x80D3, 12}, {0x80D4, 8},  {0x80D5, 8},  {0x80D6, 8},  {0x80D7, 10}, {0x80D8, 10}, {0x8103, 42},
        {0x8104, 30}, {0x8105, 34}, {0x8106, 18}, {0x8107, 30}, {0x8108, 13}, {0x8109, 12}, {0x810A, 26}, {0x810B, 6},
        {0x810C, 12}, {0x810D, 5},  {0x810E, 12}, {0x810F, 15}, {0x8110, 34}, {0x8111, 3},  {0x8112, 16}, {0x8113, 25},
        {0x8114, 9},  {0x8120, 25}, {0x8122, 61}, {0x8130, 44}, {0x8131, 50}, {0x8171, 76}, {0x8173, 37}, {0x8201, 26},
        {0x8202, 14}, {0x8203, 18}, {0x8204, 38}, {0x8205, 14}, {0x8206, 14}, {0x8207, 14}, {0x8208, 14}, {0x8209, 14},
        {0x820A, 14}, {0x820B, 14}, {0x820C, 14}, {0x820D, 14}, {0x820E, 14}, {0x820F, 6},  {0x8210, 6},  {0x8211, 12},
        {0x8212, 18}, {0x8213, 14}, {0x8214, 12}, {0x8215, 22}, {0x8216, 14}, {0x8217, 14}, {0x8218, 14}, {0x8219, 14},
        {0x821A, 14}, {0x821B, 14}, {0x821C, 14}, {0x8220, 22}, {0x8221, 6},  {0x8225, 14}, {0x8226, 38}, {0x8228, 14},
        {0x8229, 38}, {0x822A, 38}, {0x822C, 14}, {0x8230, 14}, {0x8231, 14}, {0x8232, 11}, {0x8233, 11}, {0x8234, 15},
        {0x8235, 15}, {0x8236, 14}, {0x8237, 14}, {0x8240, 26}, {0x8241, 14}, {0x8242, 26}, {0x8243, 7},  {0x8244, 6},
        {0x8246, 7},  {0x8247, 6},  {0x8248, 6},  {0x8249, 17}, {0x8250, 29}, {0x8251, 25}, {0x9001, 4},  {0x9002, 4},
        {0x9004, 9},  {0xA001, 16}, {0xA002, 2},  {0xA003, 1},
    };
    const FieldTime clock{1'700'000'000'000'000'000, 12, 100, std::nullopt, false};
    // The encoders are checked against the device's own list of fields, so a field added there
    // without a row in the table fails here.
    const std::vector<std::uint16_t> fields = streamableFields();
    // 22 + 55 sensor and filter fields, 24 x 6 GNSS fields, 9 shared fields in nine sets, 3 + 3 others.
    EXPECT_EQ(fields.size(), 22u + 55u + 144u + 81u + 6u);
    for (std::uint16_t id : fields)
    {
        std::uint16_t row = id;
        // Fields found in several sets share one row: 0xA0D1 is looked up as 0x80D1, and 0x9409 as
        // 0x8109. The shared fields must be tested first, because 0x91D3 would otherwise become
        // 0x81D3, which has no row.
        if ((id & 0xFF) >= 0xD0)
            row = static_cast<std::uint16_t>(0x8000 | (id & 0xFF));
        else if ((id >> 8) == 0x81 || ((id >> 8) >= 0x91 && (id >> 8) <= 0x95))
            row = static_cast<std::uint16_t>(0x8100 | (id & 0xFF));
        // Stops with the id in the message; the lookup by at() below would only throw.
        ASSERT_TRUE(lengths.count(row)) << std::hex << id;
        EXPECT_EQ(streamFieldData(id, clock).size(), lengths.at(row)) << std::hex << id;
    }
    // An id without a layout gives an empty payload rather than an error.
    EXPECT_TRUE(streamFieldData(0x90D3, clock).empty());
    EXPECT_TRUE(streamFieldData(0x8015, clock).empty());
}

TEST(DevsimFieldLayouts, TimeFieldsFollowTheFieldTime)
{
    // 2024-03-14 12:30:15.25 UTC: GPS week 2305, 18 leap seconds ahead.
    const std::int64_t unixNanoseconds = 1'710'419'415'250'000'000;
    // 315964800 is the Unix time of the GPS epoch, 6 January 1980. The result is 1394454633.25,
    // which is week 2305 and 390633.25 seconds into it.
    const double gpsSeconds = 1710419415.25 - 315964800.0 + 18.0;
    const FieldTime clock{unixNanoseconds, 7, 100, std::nullopt, false};
    // Ids from several sets with one layout of 12 bytes: seconds of the week as a double, then the
    // week and the flags in two bytes each.
    for (std::uint16_t id : {0x80D3, 0x82D3, 0x8012, 0x8109, 0x9409, 0x8211})
    {
        const Bytes time = streamFieldData(id, clock);
        EXPECT_EQ(u16At(time, 8), 2305) << std::hex << id;
        // The week is added back to compare whole GPS times. Doubles of this size are about 2.4e-7
        // apart, so the tolerance is only a few steps wide.
        EXPECT_NEAR(doubleAt(time, 0) + 2305 * 604800.0, gpsSeconds, 1e-6) << std::hex << id;
        EXPECT_EQ(u16At(time, 10), 0x0007) << std::hex << id;
    }
    // 0x07E8 is the year 2024; month, day, hour, minute and second take one byte each, then come
    // 250 milliseconds in four bytes and the flags in two.
    EXPECT_EQ(streamFieldData(0x8108, clock), (Bytes{0x07, 0xE8, 3, 14, 12, 30, 15, 0, 0, 0, 250, 0, 7}));

    FieldTime forced = clock;
    // The forced flags replace the 0x0007 seen above. An unset UTC clears its whole field, flags
    // included, although gpsFlags is 1.
    forced.gpsFlags = 0x0001;
    forced.utcUnset = true;
    EXPECT_EQ(u16At(streamFieldData(0x80D3, forced), 10), 0x0001);
    EXPECT_EQ(streamFieldData(0x9108, forced), Bytes(13, 0));

    const Bytes displacement = streamFieldData(0x9004, clock);
    EXPECT_EQ(displacement[0], 1);
    // The tick number of the FieldTime, 7, as four bytes.
    const Bytes ticks = streamFieldData(0xA0D1, clock);
    EXPECT_EQ(ticks, (Bytes{0, 0, 0, 7}));
}

TEST(DevsimFieldLayouts, ToneMakesFloatValuesSinesOfItsFrequency)
{
    // 50 Hz at today's clock: a quarter period after a whole second is the crest, amplitude index + 1.
    const std::int64_t second = 1'765'000'000'000'000'000;
    // At 50 Hz a period lasts 20 ms, so 5 ms is a quarter of it. A whole second holds 50 full
    // periods and adds no phase.
    FieldTime clock{second + 5'000'000, 0, 1000, std::nullopt, false};
    clock.toneHz = 50;
    const Bytes crest = streamFieldData(0x8004, clock);
    ASSERT_EQ(crest.size(), 12u);
    // Each value runs one radian ahead of the one before, so at the crest of the first the three
    // read about 1, 1.08 and -1.25.
    const double phases[] = {0, 1, 2};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(floatAt(crest, i * 4), std::sin(std::numbers::pi / 2 + phases[i]) * (i + 1), 1e-5) << i;
    // One period later the same values; half a period later their negatives.
    clock.unixNanoseconds += 20'000'000;
    const Bytes next = streamFieldData(0x8004, clock);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(floatAt(next, i * 4), floatAt(crest, i * 4), 1e-5) << i;
    // Now 35 ms after the second, which is 1.75 periods: the first value has gone from 1 to -1.
    clock.unixNanoseconds += 10'000'000;
    EXPECT_NEAR(floatAt(streamFieldData(0x8004, clock), 0), -floatAt(crest, 0), 1e-5);

    EXPECT_EQ(parseOptions({"inertial", "--tcp", "0", "--tone", "50"}).toneHz, 50);
    // The whole argument must be a number, so 50x is refused although it starts with a good one.
    for (const char* bad : {"0", "-5", "x", "50x", "2e6"})
        EXPECT_THROW(parseOptions({"inertial", "--tcp", "0", "--tone", bad}), std::invalid_argument) << bad;
}

TEST_F(DevsimInertialStreams, EveryDataClassStreamsItsFormatAtItsRate)
{
    struct Case
    {
        std::uint8_t dataClass;
        std::vector<std::pair<std::uint8_t, std::uint16_t>> fields;
        std::chrono::milliseconds span;
        std::size_t packets;
        std::size_t fieldsInSecond; // fields of the second packet
    };
    // A field goes out on ticks that its decimation divides, and a tick with no field due sends no
    // packet. In the second row ticks are 100 ms apart: 1050 ms covers ticks 0, 5 and 10, hence
    // three packets, and tick 5 carries only the two fields at decimation 5.
    const Case cases[] = {
        {0x90, {{0x04, 1}, {0x01, 1}, {0x02, 2}}, 95ms, 10, 2},               // 100 Hz
        {0xA0, {{0x01, 5}, {0x02, 10}, {0x03, 5}, {0xD3, 10}}, 1050ms, 3, 2}, // 10 Hz, every fifth tick
        {0x93, {{0x09, 1}, {0x03, 2}, {0x0C, 4}}, 1100ms, 5, 1},              // 4 Hz
        {0x82, {{0x11, 5}, {0x05, 5}, {0x03, 10}}, 45ms, 5, 2},               // 500 Hz
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.dataClass));
        // A fresh device for each case, so that no stream of the case before adds packets.
        resetDevice();
        stream(c.dataClass, c.fields);
        ASSERT_TRUE(device().streaming(c.dataClass));
        // One late call returns the packets of the whole span together, oldest first.
        const std::vector<GyxPacket> packets = device().dueData(start + c.span);
        ASSERT_EQ(packets.size(), c.packets);
        EXPECT_EQ(packets[0].descriptorSet, c.dataClass);
        // Tick 0 is a multiple of every decimation, so the first packet carries the full format.
        EXPECT_EQ(packets[0].fields.size(), c.fields.size());
        EXPECT_EQ(packets[1].fields.size(), c.fieldsInSecond);
        for (const GyxPacket& packet : packets)
            for (const GyxField& field : packet.fields)
                EXPECT_FALSE(field.data.empty());
    }
}

TEST_F(DevsimInertialStreams, DisplacementStreamsAtTheOutputRateItReports)
{
    // The empty list runs the default rate, whatever that is; the test only compares it with what
    // the device reports.
    for (const std::vector<std::string>& rate : {std::vector<std::string>{}, {"--output-rate", "250"}})
    {
        std::vector<std::string> arguments{"displacement", "--pty"};
        arguments.insert(arguments.end(), rate.begin(), rate.end());
        // Parsed before the reset, because the command after it builds the new device from these
        // options.
        options = parseOptions(arguments);
        resetDevice();
        const std::vector<GyxPacket> reply =
            device().handle(GyxPacket{0x11, {GyxField{0x02, {0x02}}}}, start);
        const Bytes& reported = reply.at(0).fields.at(1).data;
        // The rate is a 32-bit value read in two halves: 250 comes as 0x0000 and 0x00FA. It sits
        // in the second field of the reply.
        const std::uint32_t hertz = (std::uint32_t{u16At(reported, 0)} << 16) | u16At(reported, 2);
        SCOPED_TRACE(hertz);
        ASSERT_TRUE(device().streaming(0x90)) << "from power-on";
        // Two seconds of ticks, the first at the start.
        const std::vector<GyxPacket> packets = device().dueData(start + std::chrono::seconds(2));
        // Both ends of the span count: at 250 Hz two seconds hold 500 intervals and so 501 ticks.
        EXPECT_EQ(packets.size(), 2 * hertz + 1);
    }
    EXPECT_EQ(options.outputRate, 250u);
    for (const char* bad : {"0", "65536", "x"})
        EXPECT_THROW(parseOptions({"displacement", "--pty", "--output-rate", bad}), std::invalid_argument) << bad;
}

TEST_F(DevsimInertialStreams, StreamOptionsSwitchClassesOnFromPowerOn)
{
    options =
        parseOptions({"inertial", "--tcp", "0", "--stream", "0x80:0x04/1+0x05/1+0x06/1+0x17/1", "--stream", "0xA0"});
    ASSERT_TRUE(device().streaming(0x80));
    ASSERT_TRUE(device().streaming(0xA0));
    EXPECT_FALSE(device().streaming(0x82));
    std::vector<GyxPacket> packets = device().dueData(start); // its first tick
    for (GyxPacket& packet : device().dueData(start + 95ms))
        packets.push_back(std::move(packet));
    std::size_t sensorPackets = 0;
    // Packets of class 0xA0 come in the same list and are passed over.
    for (const GyxPacket& packet : packets)
        if (packet.descriptorSet == 0x80)
        {
            ++sensorPackets;
            ASSERT_EQ(packet.fields.size(), 4u);
            EXPECT_EQ(packet.fields[3].descriptor, 0x17);
        }
    // Ticks from 0 to 95 ms would make 96 packets; the bound leaves room for a few less.
    EXPECT_GE(sensorPackets, 90u) << "1,000 Hz at decimation 1";

    // Switched on as a start-up setting: switching off and loading the start-up settings brings it back.
    EXPECT_EQ(set(0x0C11, {0x80, 0x00}), 0);
    EXPECT_FALSE(device().streaming(0x80));
    // Selector 0x04 loads the start-up setting. The packet is built here because set() puts
    // selector 1 in front.
    EXPECT_EQ(device().handle(GyxPacket{0x0C, {GyxField{0x11, {0x04, 0x80}}}}, start).at(0).fields.at(0).data.at(1), 0);
    EXPECT_TRUE(device().streaming(0x80));

    for (const char* bad : {"0x10", "0x80:0x04", "0x80:0x04/x", "0x80:0xEE/1", "x"})
    {
        // Parsing and building both run inside the check, so a value may be refused at either
        // step. Without the reset, device() would return the device already there and the new
        // options would not be tried.
        EXPECT_THROW(
            {
                options = parseOptions({"inertial", "--tcp", "0", "--stream", bad});
                resetDevice();
                device();
            },
            std::invalid_argument)
            << bad;
    }
}

TEST_F(DevsimInertialStreams, StreamsStopWhenSwitchedOffOrIdle)
{
    stream(0xA0, {{0x02, 1}});
    // Ticks at 0, 100 and 200 ms.
    EXPECT_EQ(device().dueData(start + 250ms).size(), 3u);
    EXPECT_EQ(set(0x0C11, {0xA0, 0x00}), 0);
    EXPECT_FALSE(device().streaming(0xA0));
    EXPECT_TRUE(device().dueData(start + 2s).empty());
    // With no stream left there is no next time for a caller to wait for.
    EXPECT_FALSE(device().nextDataTime());

    // The old selector form still switches the sensor class, with its own format command.
    EXPECT_EQ(set(0x0C08, {0x01, 0x04, 0x00, 0x0A}), 0);
    // Here 0x01 is the old selector of the sensor class and not a data class, yet class 0x80
    // starts. The format before it had one field, 0x04, at decimation 10.
    EXPECT_EQ(set(0x0C11, {0x01, 0x01}), 0);
    EXPECT_TRUE(device().streaming(0x80));
    EXPECT_EQ(device().handle(GyxPacket{0x01, {GyxField{0x02, {}}}}, start).size(), 1u); // idle
    EXPECT_FALSE(device().streaming(0x80));
}

TEST_F(DevsimInertialStreams, ReceiverSetsStreamTheirDefaultFieldsWhenSwitchedOn)
{
    // No format is sent first, so the packet below shows the fields the class starts with.
    EXPECT_EQ(set(0x0C11, {0x95, 0x01}), 0);
    ASSERT_TRUE(device().streaming(0x95));
    // 10 ms reach only the first tick, hence one packet.
    const std::vector<GyxPacket> packets = device().dueData(start + 10ms);
    ASSERT_EQ(packets.size(), 1u);
    ASSERT_EQ(packets[0].fields.size(), 2u);
    EXPECT_EQ(packets[0].fields[0].descriptor, 0x09);
    EXPECT_EQ(packets[0].fields[1].descriptor, 0x03);
    EXPECT_EQ(packets[0].fields[1].data.size(), 42u);
}

TEST_F(DevsimInertialStreams, TimeFieldsCarryTheDeviceClock)
{
    // The device clock set to 2024-03-14 12:30:15.25 UTC when the device starts.
    options.deviceTime = 1'710'419'415'250'000'000ull;
    // The helper builds the device, so the device time has to be set above it. Decimation 100 at
    // 1,000 Hz gives a packet each 100 ms: at 0, 100 and 200 ms.
    stream(0x80, {{0xD3, 100}});
    const auto packets = device().dueData(start + 205ms);
    ASSERT_EQ(packets.size(), 3u);
    const double gpsSeconds = 1710419415.25 - 315964800.0 + 18.0;
    for (std::size_t i = 0; i < packets.size(); ++i)
    {
        const Bytes& time = packets[i].fields[0].data;
        // The stream starts with the command, a moment after the clock was set.
        EXPECT_NEAR(doubleAt(time, 0) + u16At(time, 8) * 604800.0, gpsSeconds + 0.1 * static_cast<double>(i), 5.0);
        if (i > 0)
        {
            // The spacing comes from the ticks and not from when the command ran, so it is held
            // far tighter than the 5 seconds above. Seconds of the week are enough, as the time is
            // far from the end of its week.
            EXPECT_NEAR(doubleAt(time, 0) - doubleAt(packets[i - 1].fields[0].data, 0), 0.1, 1e-6);
        }
    }
}

TEST_F(DevsimInertialStreams, JitterDelaysPacketsButKeepsTheirOrder)
{
    // Set before stream(), which builds the device.
    options.jitterMs = 40;
    stream(0x90, {{0x01, 1}});
    std::vector<GyxPacket> all;
    std::size_t early = 0;
    // Steps of half a tick, as a running loop would call, so that delayed packets leave over
    // several calls.
    for (auto at = start; at <= start + 300ms; at += 5ms)
    {
        const auto packets = device().dueData(at);
        if (at <= start + 200ms)
            early += packets.size();
        all.insert(all.end(), packets.begin(), packets.end());
        ASSERT_TRUE(device().nextDataTime());
    }
    // 31 ticks by 300 ms at 100 Hz; fewer than the 21 of the first 200 ms left by then.
    EXPECT_LT(early, 21u);
    // With delays of up to 40 ms the ticks to 260 ms are out by the end, 27 of them; the bound
    // leaves a little slack.
    ASSERT_GE(all.size(), 25u);
    for (std::size_t i = 1; i < all.size(); ++i)
    {
        const Bytes& before = all[i - 1].fields[0].data;
        const Bytes& after = all[i].fields[0].data;
        // Byte 3 is the lowest of the four-byte value. A step of exactly one shows a lost,
        // repeated or swapped packet alike, and the cast lets 255 be followed by 0.
        EXPECT_EQ(after[3], static_cast<std::uint8_t>(before[3] + 1)) << i; // raw displacement follows the tick
    }
}

TEST_F(DevsimInertialStreams, AStalledLoopSendsEveryTickLateAndNoneTwice)
{
    // Five seconds without a call at 100 Hz, then a few calls more: every tick once, in order.
    stream(0x90, {{0x01, 1}});
    std::vector<GyxPacket> all = device().dueData(start + 5s);
    // Five seconds at 100 Hz are 500 intervals, so 501 ticks with both ends.
    EXPECT_EQ(all.size(), 501u);
    for (auto at = start + 5s + 5ms; at <= start + 5s + 50ms; at += 5ms)
    {
        const auto packets = device().dueData(at);
        all.insert(all.end(), packets.begin(), packets.end());
    }
    // The ten calls, 5 ms apart, pass five more ticks, at 10 to 50 ms. A tick sent again after the
    // stall would raise the count.
    ASSERT_EQ(all.size(), 506u);
    for (std::size_t i = 1; i < all.size(); ++i)
    {
        const Bytes& before = all[i - 1].fields[0].data;
        const Bytes& after = all[i].fields[0].data;
        ASSERT_EQ(after[3], static_cast<std::uint8_t>(before[3] + 1)) << i; // raw displacement follows the tick
    }
}

TEST_F(DevsimInertialStreams, FieldValuesFixValuesInStreamedAndPolledPackets)
{
    // The number after the colon counts values, not bytes. Value 2 of 0x8210 starts at byte 4
    // after two 16-bit values, and value 1 of 0x82D3 at byte 8 after a double.
    options = parseOptions({"inertial", "--tcp", "0", "--field-value", "0x8210:0=4", "--field-value", "0x8210:2=0x10",
                            "--field-value", "0x8004:1=-2.5", "--field-value", "0x82D3:1=7"});
    struct Case
    {
        std::uint16_t field;
        std::size_t at;  // byte offset of the fixed value
        double expected; // read in the value's type
        char type;
    };
    const Case cases[] = {
        {0x8210, 0, 4, 'H'},    // filter state
        {0x8210, 2, 2, 'H'},    // not fixed: the moving value stays
        {0x8210, 4, 16, 'H'},   // status flags
        {0x8004, 4, -2.5, 'f'}, // the second float
        {0x82D3, 8, 7, 'H'},    // a clock field's week
    };
    stream(0x82, {{0x10, 1}, {0xD3, 1}});
    stream(0x80, {{0x04, 1}});
    const std::vector<GyxPacket> streamed = device().dueData(start + 50ms);
    // The poll names the class, then after a zero byte the number of descriptors and the
    // descriptors. The data comes in the second reply packet.
    const auto replies = device().handle(GyxPacket{0x0C, {GyxField{0x0D, {0x82, 0x00, 0x02, 0x10, 0xD3}}}}, start);
    ASSERT_EQ(replies.size(), 2u);
    const GyxPacket& polled = replies[1];
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.field << " at " << std::dec << c.at);
        std::vector<Bytes> payloads;
        for (const GyxPacket& packet : streamed)
            for (const GyxField& field : packet.fields)
                if (packet.descriptorSet == (c.field >> 8) && field.descriptor == (c.field & 0xFF))
                    payloads.push_back(field.data);
        for (const GyxField& field : polled.fields)
            if (polled.descriptorSet == (c.field >> 8) && field.descriptor == (c.field & 0xFF))
                payloads.push_back(field.data);
        // Without this a case that matched no field would pass with nothing compared.
        ASSERT_GE(payloads.size(), 2u);
        // Exact comparison works: the choice yields a float, which holds any 16-bit value exactly,
        // and -2.5 too.
        for (const Bytes& data : payloads)
            EXPECT_EQ(c.type == 'f' ? floatAt(data, c.at) : u16At(data, c.at), c.expected);
    }
    for (const char* bad : {"0x8210", "0x8210:0", "0x8210:x=1", "0x8210:0=", "0x8210:0=4y", "0x10000:0=1"})
        EXPECT_THROW(parseOptions({"inertial", "--tcp", "0", "--field-value", bad}), std::invalid_argument) << bad;
}

TEST_F(DevsimInertialStreams, ALongPollAnswersInPacketsOfAtMost255Bytes)
{
    // By the layout lengths these 15 fields hold 227 bytes; with two more for each they need 257,
    // just over what one packet takes.
    const Bytes descriptors{0x10, 0x05, 0x0A, 0x01, 0x08, 0x40, 0x36, 0x42, 0x02, 0x09, 0x41, 0x37, 0x46, 0x43, 0x49};
    Bytes poll{0x82, 0x00, static_cast<std::uint8_t>(descriptors.size())};
    poll.insert(poll.end(), descriptors.begin(), descriptors.end());
    const auto replies = device().handle(GyxPacket{0x0C, {GyxField{0x0D, poll}}}, start);
    ASSERT_GE(replies.size(), 3u);
    Bytes seen;
    // Packet 0 is the acknowledgment and carries no polled data.
    for (std::size_t i = 1; i < replies.size(); ++i)
    {
        std::size_t size = 0;
        for (const GyxField& field : replies[i].fields)
        {
            // Each field has two bytes besides its data, its length and its descriptor.
            size += field.data.size() + 2;
            seen.push_back(field.descriptor);
        }
        EXPECT_EQ(replies[i].descriptorSet, 0x82);
        EXPECT_LE(size, 255u);
    }
    // The split must not drop, repeat or reorder a field.
    EXPECT_EQ(seen, descriptors);
}
