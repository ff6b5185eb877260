// How the node talks to the simulated device: a baud rate change the host follows, the replay of
// stored settings, reply time-outs per command, continuous data streams by model, and the NMEA
// sentence formats.
#include "vexa/core/Error.h"
#include "vexa/inertial/FilterSettingsCommands.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/inertial/GyxNodeFeatures.h"
#include "vexa/inertial/GyxPacketBuilder.h"

#include "vexa/inertial/GyxNodeOnSimulator.h"
#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vexa;
using gyxtest::errorOf;
using gyxtest::Link;

namespace
{

class Communication : public ::testing::Test, protected gyxtest::NodeOnSimulator
{
protected:
    // The baud rate the host's serial connection runs at (its description ends with it).
    uint8_t headingOption()
    {
        return HeadingUpdateControl::getResponseResult(node().runCommand(HeadingUpdateControl())).asOptionId();
    }

    std::string hostBaudRate()
    {
        const std::string description = node().impl()->connection().description();
        return description.substr(description.rfind(", ") + 2);
    }
};

// A setting packet of command `id`: selector and parameters.
ByteStream settingPacket(uint16_t id, const std::string& data)
{
    return GyxPacketBuilder::buildCommand(id, gyxtest::stream(data));
}

} // namespace

TEST_F(Communication, TheHostFollowsABaudRateChangeAfterThePause)
{
    for (const bool portSpeedCommand : {true, false})
    {
        InertialNode& node = start(Link::pty, portSpeedCommand ? std::vector<std::string>{}
                                                               : std::vector<std::string>{"--without", "0x0109"});
        ASSERT_EQ(hostBaudRate(), "115200");
        preloadDescriptors();
        const auto before = std::chrono::steady_clock::now();
        node.setUartBaudRate(230400, 1, true);
        EXPECT_GE(std::chrono::steady_clock::now() - before,
                  std::chrono::milliseconds(GyxNode_Impl::baudChangePauseMs));
        EXPECT_EQ(hostBaudRate(), "230400");
        EXPECT_EQ(count(portSpeedCommand ? GyxTypes::COMM_PORT_SPEED : GyxTypes::UART_BAUD_RATE), 1);
        EXPECT_TRUE(node.ping()); // still reached at the new rate
        EXPECT_EQ(node.getUartBaudRate(1), 230400u);
    }
}

TEST_F(Communication, ARefusedBaudRateLeavesTheHostAlone)
{
    InertialNode& node = start(Link::pty, {"--nack", "0x0109:3"});
    EXPECT_THROW(node.setUartBaudRate(230400, 1, true), Error_GyxCmdFailed);
    EXPECT_EQ(hostBaudRate(), "115200");
    EXPECT_TRUE(node.ping());

    // Without the reset the host stays too, the device takes the rate (on its second UART, port byte 0x12).
    InertialNode& other = start(Link::pty, {"--model", "model_opx_jp7_ins"});
    other.setUartBaudRate(57600, 0x12, false);
    EXPECT_EQ(hostBaudRate(), "115200");
    EXPECT_EQ(other.getUartBaudRate(0x12), 57600u);
}

TEST_F(Communication, ReplayKeepsGoingAfterAFailedPacketAndRemembersIt)
{
    InertialNode& node = start(Link::tcp);
    // Heading update option 9 is refused by the device; the option after it still goes.
    SettingCommandBytes heading;
    heading.commandId = GyxTypes::EF_HEADING_UPDATE_CTRL;
    heading.commands = {settingPacket(GyxTypes::EF_HEADING_UPDATE_CTRL, "01 02"),
                        settingPacket(GyxTypes::EF_HEADING_UPDATE_CTRL, "01 09"),
                        settingPacket(GyxTypes::EF_HEADING_UPDATE_CTRL, "01 05")};
    node.sendCommandBytesOne(heading);
    EXPECT_TRUE(heading.sendFailed);
    EXPECT_EQ(headingOption(), 5);

    heading.commands.pop_back();
    heading.commands.erase(heading.commands.begin() + 1);
    node.sendCommandBytesOne(heading);
    EXPECT_FALSE(heading.sendFailed);
    EXPECT_EQ(headingOption(), 2);
}

TEST_F(Communication, ADamagedStoredSettingSendsNothing)
{
    InertialNode& node = start(Link::tcp);
    const ByteStream good = settingPacket(GyxTypes::EF_HEADING_UPDATE_CTRL, "01 03");
    ByteStream badChecksum = good;
    badChecksum.data().back() ^= 0xFF;
    ByteStream otherCommand = settingPacket(GyxTypes::EF_VEHIC_DYNAMICS_MODE, "01 02");
    Bytes cut = good.data();
    cut.pop_back();

    for (const ByteStream& damaged : {badChecksum, otherCommand, ByteStream(cut)})
    {
        SettingCommandBytes setting;
        setting.commandId = GyxTypes::EF_HEADING_UPDATE_CTRL;
        setting.commands = {good, damaged};
        sent();
        node.sendCommandBytesOne(setting);
        EXPECT_TRUE(setting.sendFailed);
        EXPECT_TRUE(sent().empty());
    }
    EXPECT_EQ(headingOption(), 0);
}

TEST_F(Communication, ReplayedBaudRatesChangeTheHostOnlyWhenWhole)
{
    InertialNode& node = start(Link::pty, {"--without", "0x0109"});
    // A UART baud write of 10 bytes holds no whole rate: refused, not sent as rate 0.
    ByteStream shortWrite = settingPacket(GyxTypes::UART_BAUD_RATE, "01 00 01");
    SettingCommandBytes truncated(GyxTypes::UART_BAUD_RATE, shortWrite);
    node.sendCommandBytesOne(truncated);
    EXPECT_TRUE(truncated.sendFailed);
    EXPECT_EQ(hostBaudRate(), "115200");

    SettingCommandBytes whole(GyxTypes::UART_BAUD_RATE, settingPacket(GyxTypes::UART_BAUD_RATE, "01 00 03 84 00"));
    node.sendCommandBytesOne(whole);
    EXPECT_FALSE(whole.sendFailed);
    EXPECT_EQ(hostBaudRate(), "230400");

    // A stored read of the port speed goes as it is.
    InertialNode& newer = start(Link::pty);
    SettingCommandBytes read(GyxTypes::COMM_PORT_SPEED, settingPacket(GyxTypes::COMM_PORT_SPEED, "02 01"));
    preloadDescriptors();
    newer.sendCommandBytesOne(read);
    EXPECT_FALSE(read.sendFailed);
    EXPECT_EQ(sent(), (std::vector<uint16_t>{GyxTypes::COMM_PORT_SPEED}));
    EXPECT_EQ(hostBaudRate(), "115200");

    // The speed of another port changes that port only: the host stays on port 1's rate.
    InertialNode& twoPorts = start(Link::pty, {"--model", "model_opx_jp7_ins"});
    SettingCommandBytes otherPort(GyxTypes::COMM_PORT_SPEED,
                                  settingPacket(GyxTypes::COMM_PORT_SPEED, "01 12 00 00 E1 00"));
    twoPorts.sendCommandBytesOne(otherPort);
    EXPECT_FALSE(otherPort.sendFailed);
    EXPECT_EQ(hostBaudRate(), "115200");
    EXPECT_EQ(twoPorts.getUartBaudRate(0x12), 57600u);
    EXPECT_TRUE(twoPorts.ping());
}

TEST_F(Communication, AReplyTimeOutOfItsOwnLeavesTheNodes)
{
    InertialNode& node = start(Link::tcp, {"--reply-delay", "400"});
    preloadDescriptors();
    node.setTimeout(50);
    const HeadingUpdateControl read;
    EXPECT_THROW(node.runCommand(read), Error_Communication);
    EXPECT_TRUE(node.runCommand(read, replyTimeoutMs).success());
    EXPECT_EQ(node.timeout(), 50u);
}

TEST_F(Communication, ContinuousStreamsTakeTheFormOfTheModel)
{
    // A newer model: the class itself, then Resume so that it streams at once.
    InertialNode& newer = start(Link::tcp, gyxtest::reportsModel(GyxModel::model_opx_pw7_ins));
    newer.features().legacyDataStreamControl();
    preloadDescriptors();
    newer.enableDataStream(0x82, true);
    EXPECT_EQ(sent(), (std::vector<uint16_t>{GyxTypes::CONTINUOUS_DATA_STREAM, GyxTypes::RESUME}));
    EXPECT_TRUE(newer.impl()->getContinuousDataStream(0x82));
    newer.enableDataStream(0x82, false);
    EXPECT_EQ(count(GyxTypes::RESUME), 0);
    EXPECT_FALSE(newer.impl()->getContinuousDataStream(0x82));

    // An older model: the class's own selector, no Resume.
    InertialNode& older = start(Link::tcp, gyxtest::reportsModel(GyxModel::model_opx_kt5_25));
    older.features().legacyDataStreamControl();
    preloadDescriptors();
    older.enableDataStream(0x82, true);
    EXPECT_EQ(sent(), (std::vector<uint16_t>{GyxTypes::CONTINUOUS_DATA_STREAM}));
    EXPECT_TRUE(older.impl()->getContinuousDataStream(0x82));
    EXPECT_FALSE(older.impl()->getContinuousDataStream(0x80));
    EXPECT_FALSE(older.impl()->getContinuousDataStream(0x81));
}

TEST_F(Communication, NmeaSentencesComeBackWithTheBaseRatesOfTheirClasses)
{
    InertialNode& node = start(Link::tcp);
    NmeaMessageFormat position;
    position.sentenceType = inertialValue(InertialTypes::NmeaSentenceType::GGA);
    position.talkerId = inertialValue(InertialTypes::NmeaTalkerId::GNSS);
    position.sourceDataClass = 0x82;
    position.rate.set(SampleRate::rateType_hertz, 5, node.features().baseDataRate(0x82));
    NmeaMessageFormat unknownClass = position;
    unknownClass.sourceDataClass = 0x83; // no data class: no base rate to find
    node.setNmeaMessageFormat({position, unknownClass});

    const std::vector<NmeaMessageFormat> formats = node.getNmeaMessageFormat();
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].rate, DecimatedRate(500, 100));
    EXPECT_EQ(formats[0].rate.sampleRate(), SampleRate(SampleRate::rateType_hertz, 5));
    EXPECT_EQ(formats[1].rate, DecimatedRate(0, 100));

    node.setNmeaMessageFormat({});
    EXPECT_TRUE(node.getNmeaMessageFormat().empty());
}
