// Data classes against the simulated device, on a newer model (one command for every class) and an older
// one (a command per class): base rates, the rates a class can run at, message formats read, written
// and saved, and polls.
#include "vexa/core/Error.h"
#include "vexa/inertial/BaseCommands.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/inertial/GyxNodeFeatures.h"

#include "vexa/inertial/GyxNodeOnSimulator.h"
#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vexa;
using gyxtest::errorOf;
using gyxtest::Link;

namespace
{

// The parameter of one test run. Link and command family vary independently, so a failure in only
// the older runs points at the class-specific commands and not at the connection.
struct Setup
{
    Link link;
    bool newer;
};

SampleRate hertz(uint32_t value)
{
    return SampleRate(SampleRate::rateType_hertz, value);
}

SampleRate seconds(uint32_t value)
{
    return SampleRate(SampleRate::rateType_seconds, value);
}

class DataClasses : public ::testing::TestWithParam<Setup>, protected gyxtest::NodeOnSimulator
{
protected:
    // Hides the base class's start so that a test gets the model of its parameter without asking.
    // For an older model the newer data commands are taken from the simulator, after the caller's
    // own options. The descriptors are loaded before the node is handed out, which lets a test
    // compare sent() with just the commands of its own operation.
    InertialNode& start(std::vector<std::string> options = {})
    {
        if (!GetParam().newer)
            options.insert(options.end(), {"--without", gyxtest::newerDataCommands});
        InertialNode& node = NodeOnSimulator::start(GetParam().link, std::move(options));
        preloadDescriptors();
        return node;
    }

    bool newer() const { return GetParam().newer; }
    // The command of a class's operation on this model.
    uint16_t commandFor(uint16_t newerCommand, uint16_t olderCommand) const
    {
        return newer() ? newerCommand : olderCommand;
    }
};

// GoogleTest needs a distinct suffix for each parameter, made of letters, digits or underscores;
// link name plus model kind gives that.
std::string nameOf(const ::testing::TestParamInfo<Setup>& info)
{
    return gyxtest::linkName(info.param.link) + (info.param.newer ? "Newer" : "Older");
}

} // namespace

TEST_P(DataClasses, BaseRatesAndTheRatesAClassCanRunAt)
{
    InertialNode& node = start();
    EXPECT_EQ(node.getDataRateBase(0x80), 1000);
    EXPECT_EQ(node.getDataRateBase(0x81), 4);
    EXPECT_EQ(node.getDataRateBase(0x82), 500);
    // The rates are the whole divisors of the base rate in rising order: 4 Hz gives 1, 2 and 4,
    // while 3 is left out because 4 / 3 is no whole decimation.
    EXPECT_EQ(node.supportedSampleRates(0x81), (std::vector<SampleRate>{hertz(1), hertz(2), hertz(4)}));
    const std::vector<SampleRate> imu = node.supportedSampleRates(0x80);
    // 1000 is 2^3 * 5^3, hence (3 + 1) * (3 + 1) = 16 divisors. They begin 1, 2, 4, 5, 8, 10, 20,
    // 25, 40, which puts 40 Hz at index 8.
    ASSERT_EQ(imu.size(), 16u); // the divisors of 1000
    EXPECT_EQ(imu.front(), hertz(1));
    EXPECT_EQ(imu[8], hertz(40));
    EXPECT_EQ(imu.back(), hertz(1000));

    // Taking the record empties it, so the count below covers the two reads that follow and not
    // the ones above. count() empties it as well, or the newer model's second count would be 3
    // instead of 1.
    sent();
    node.getDataRateBase(0x80);
    node.getDataRateBase(0x80);
    // The older commands' rates are kept by the node; the newer command's by the node information.
    EXPECT_EQ(count(commandFor(GyxTypes::GET_BASE_RATE, GyxTypes::GET_SENSOR_RATE_BASE)), newer() ? 2 : 0);
    // On the newer model the first call asks the device and the second is answered from what was
    // kept. On the older one the rate is already known from getDataRateBase(0x82) above, so
    // neither call sends.
    node.features().baseDataRate(0x82);
    node.features().baseDataRate(0x82);
    EXPECT_EQ(count(commandFor(GyxTypes::GET_BASE_RATE, GyxTypes::GET_EF_RATE_BASE)), newer() ? 1 : 0);

    EXPECT_EQ(errorOf([&] { node.features().supportedSampleRates(0x83); }), "Invalid DataClass.");
    EXPECT_TRUE(sent().empty());
}

TEST_P(DataClasses, MessageFormatsReadWrittenAndSaved)
{
    InertialNode& node = start();
    const uint16_t formatCommand = commandFor(GyxTypes::MESSAGE_FORMAT, GyxTypes::SENSOR_MESSAGE_FORMAT);

    const GyxChannels defaults = node.getMessageFormat(0x80);
    ASSERT_EQ(defaults.size(), 3u);
    EXPECT_EQ(defaults[0].channelField, 0x8004);
    EXPECT_EQ(defaults[0].rate, hertz(100));
    EXPECT_GE(count(formatCommand), 1);

    // 50 Hz of 1000 Hz is decimation 20; one sample every 2 s is 2000.
    node.setMessageFormat(0x80, {GyxChannel(0x8004, hertz(50)), GyxChannel(0x8005, seconds(2))});
    const GyxChannels written = node.getMessageFormat(0x80);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].rate, hertz(50));
    EXPECT_EQ(written[1].channelField, 0x8005);
    EXPECT_EQ(written[1].rate, seconds(2));

    // Decimation counts from the class's own base rate: 2 Hz of 4 Hz is 2 here, where class 0x80
    // would need 500.
    node.setMessageFormat(0x81, {GyxChannel(0x8103, hertz(2))});
    const GyxChannels gnss = node.getMessageFormat(0x81);
    ASSERT_EQ(gnss.size(), 1u);
    EXPECT_EQ(gnss[0].rate, hertz(2));

    // Saved as startup, it is what the device comes back with.
    node.saveMessageFormat(0x80);
    // This one-channel format is written but not saved. Reading two channels after the power cycle
    // therefore proves that the saved format came back, not merely the last one written.
    node.setMessageFormat(0x80, {GyxChannel(0x8006, hertz(10))});
    EXPECT_EQ(node.getMessageFormat(0x80).size(), 1u);
    ASSERT_TRUE(node.cyclePower());
    const GyxChannels restored = node.getMessageFormat(0x80);
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored[0].rate, hertz(50));
}

TEST_P(DataClasses, AChannelOfAnotherClassOrANonsenseRateSendsNothing)
{
    InertialNode& node = start();
    const uint16_t formatCommand = commandFor(GyxTypes::MESSAGE_FORMAT, GyxTypes::SENSOR_MESSAGE_FORMAT);
    // The message gives the field in decimal: 33281 is 0x8201. One foreign channel refuses the
    // whole list, including the valid 0x8004 before it.
    EXPECT_EQ(errorOf(
                  [&] {
                      node.setMessageFormat(0x80, {GyxChannel(0x8004, hertz(10)), GyxChannel(0x8201, hertz(1))});
                  }),
              "GyxChannel (33281) is not in the Sensor descriptor set");
    EXPECT_THROW(node.setMessageFormat(0x80, {GyxChannel(0x8004, hertz(0))}), Error);
    // Cut to 16 bits, 66000 would become 464, a rate of about 2.2 Hz instead of one sample every
    // 66 s. 65 s, or 65000, still fits.
    EXPECT_THROW(node.setMessageFormat(0x80, {GyxChannel(0x8004, seconds(66))}), Error); // 66000 > 65535
    // Counted before the format is read back, because that read uses the same command and would be
    // counted too.
    EXPECT_EQ(count(formatCommand), 0);
    EXPECT_EQ(node.getMessageFormat(0x80).size(), 3u); // unchanged
}

TEST_P(DataClasses, APollBringsOnePacketOfTheNamedFields)
{
    InertialNode& node = start();
    node.pollData(0x80, {0x8004, 0x8005});
    // The whole record is compared, so a poll that also sent a format or resume command would fail
    // here.
    EXPECT_EQ(sent(), (std::vector<uint16_t>{commandFor(GyxTypes::POLL, GyxTypes::POLL_SENSOR_DATA)}));
    const std::vector<GyxDataPacket> packets = packetsOf(0x80);
    ASSERT_EQ(packets.size(), 1u);
    std::vector<uint16_t> fields;
    for (const GyxDataField& field : packets[0].fields())
        fields.push_back(field.fieldId());
    EXPECT_EQ(fields, (std::vector<uint16_t>{0x8004, 0x8005}));
    // An answer, not a stream: the device is not taken to be sampling.
    EXPECT_TRUE(packets[0].pollAnswer());
    EXPECT_NE(node.deviceState(), DeviceState::sampling);

    node.pollData(0x82, {0x8211});
    EXPECT_EQ(packetsOf(0x82).size(), 1u);
}

TEST_P(DataClasses, EveryPacketOfALongPollsAnswerIsTheAnswer)
{
    InertialNode& node = start();
    // More than a packet holds: the device answers in several.
    const std::vector<uint16_t> asked{0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0x8006, 0x8007, 0x8008,
                                      0x8009, 0x800A, 0x800B, 0x800C, 0x8010, 0x8011, 0x8014};
    node.pollData(0x80, asked);
    std::vector<GyxDataPacket> packets;
    std::vector<uint16_t> fields;
    // The answer arrives over several reads, so packets are gathered until as many fields as asked
    // are in. The deadline turns a missing packet into a failed comparison below instead of an
    // endless loop.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fields.size() < asked.size() && std::chrono::steady_clock::now() < end)
        for (GyxDataPacket& packet : node.getDataPackets())
        {
            for (const GyxDataField& field : packet.fields())
                fields.push_back(field.fieldId());
            packets.push_back(packet);
        }
    // Compares order as well as content: the fields must follow the request across packet borders.
    EXPECT_EQ(fields, asked);
    // Makes sure the answer really was split; with a single packet the loop below would show
    // nothing about the later ones.
    EXPECT_GT(packets.size(), 1u);
    for (const GyxDataPacket& packet : packets)
        EXPECT_TRUE(packet.pollAnswer());
    EXPECT_NE(node.deviceState(), DeviceState::sampling);
}

// Concerns the older commands alone, so it stands outside the parameterized fixture and has to
// remove the newer commands and preload the descriptors itself.
TEST(OlderDataClasses, TheFilterCommandServesTheOtherClasses)
{
    gyxtest::NodeOnSimulator sim;
    InertialNode& node = sim.start(Link::tcp, {"--without", gyxtest::newerDataCommands});
    sim.preloadDescriptors();
    EXPECT_EQ(node.getDataRateBase(0x90), 500);
    EXPECT_EQ(sim.sent(), (std::vector<uint16_t>{GyxTypes::GET_EF_RATE_BASE}));
    // The older commands offer no poll for this class, so the node refuses it before anything
    // reaches the device.
    EXPECT_EQ(errorOf([&] { node.pollData(0xA0, {0xA002}); }), "Unsupported DataClass");
    EXPECT_TRUE(sim.sent().empty());
}

// Both links combined with both command families: four runs of each DataClasses test.
INSTANTIATE_TEST_SUITE_P(Models, DataClasses,
                         ::testing::Values(Setup{Link::tcp, true}, Setup{Link::tcp, false}, Setup{Link::pty, true},
                                           Setup{Link::pty, false}),
                         nameOf);
