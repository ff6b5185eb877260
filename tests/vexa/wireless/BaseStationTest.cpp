// The base station against the simulator over a pseudo-terminal: old base stations that speak only the
// legacy forms, one that does not answer, refused EEPROM words, RF sweeps by model and firmware, resets
// and power cycles, the frequency, time-outs, identity and the messages the user sees.
#include "support/SimulatedBaseStation.h"
#include "vexa/core/Error.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/BaseStationEeprom.h"
#include "vexa/wireless/BaseStationEepromHelper.h"
#include "vexa/wireless/BaseStationEepromMap.h"
#include "vexa/wireless/BaseStationFeatures.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/commands/BaseStation_Ping.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <functional>
#include <string>

using namespace vexa;
using namespace basetest;
using Clock = std::chrono::steady_clock;

namespace
{

// The message of the exception the call throws as E; fails the test when it throws nothing.
template <typename E> std::string messageOf(const std::function<void()>& call)
{
    // Catches E and what derives from it. Any other exception passes through and fails the test in
    // the framework.
    try
    {
        call();
    }
    catch (const E& error)
    {
        return error.what();
    }
    // The failure is recorded without stopping the test, and the empty string returned then fails
    // the caller's comparison as well.
    ADD_FAILURE() << "no exception";
    return {};
}

// Measured on the steady clock, so a change of the system time cannot upset the lower bounds
// tested with it.
int64_t millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(BaseStationTest, ALegacyBaseStationGetsTheRawForms)
{
    // The simulator ignores framed commands here, so the base station object has to find out by
    // itself that only the raw forms work.
    SimulatedBase sim(Link::pty, {"--legacy-only", "--firmware", "3.20.0"});
    BaseStation& base = sim.base();
    base.timeout(1000);

    EXPECT_TRUE(base.ping());
    // Version 0.0.0 marks the table of legacy commands.
    EXPECT_EQ(base.impl().protocol(WirelessTypes::commProtocol_zynt).version, Version(0, 0, 0));
    // The framed attempt was made once, without retries, then the legacy forms answered.
    EXPECT_EQ(sim.count(framedRead(108)), 1u);
    // The second argument of count selects the framing in which the bytes arrived: 0 for raw
    // bytes, 1 or 3 for the framed forms.
    EXPECT_EQ(sim.count(legacyRead(108), 0), 1u);
    // The ping itself comes last, as the single raw byte, after reading word 108 has settled which
    // forms to use.
    EXPECT_EQ(sim.log().back().payload, Bytes{0x01});
    // The probing went without retries; afterwards the usual setting of 2 must be in force again.
    EXPECT_EQ(base.impl().eeprom().numRetries(), 2);

    EXPECT_EQ(base.frequency(), WirelessTypes::freq_15);
    base.writeEeprom(40, 0x0102);
    // The raw write form is 0x78, the address 0x0028 = 40 and then the value 0x0102, each high
    // byte first.
    EXPECT_EQ(sim.count(Bytes{0x78, 0x00, 0x28, 0x01, 0x02}, 0), 1u);
    // Firmware 3 has no extended EEPROM and the legacy table no beacon status.
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { base.readEeprom(1024); }), "EEPROM 1024 is not supported.");
    // Nothing was sent for word 1024: the refusal comes from what is known about the firmware and
    // not from the device.
    EXPECT_EQ(sim.count(legacyRead(1024)), 0u);
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { base.beaconStatus(); }),
              "The Beacon Status command is not supported by this BaseStation.");
    EXPECT_NO_THROW(base.enableBeacon(12345));
    // The start time follows the two command bytes as four bytes, high byte first: 12345 =
    // 0x00003039.
    EXPECT_EQ(sim.count(Bytes{0xBE, 0xAC, 0x00, 0x00, 0x30, 0x39}, 0), 1u);
}

TEST(BaseStationTest, ASilentBaseStationKeepsNoTablesAndIsAskedAgain)
{
    SimulatedBase sim(Link::pty, {"--silent"});
    BaseStation& base = sim.base();

    // A missing answer makes ping return false, while the EEPROM read further down throws for the
    // same cause.
    EXPECT_FALSE(base.ping());
    // With no reply to wait for, the command can return before the simulator has logged the bytes,
    // hence waitForCount. The framed read was sent earlier, so its count is settled once the
    // legacy one is there.
    EXPECT_EQ(sim.waitForCount(legacyRead(108), 1, 0), 1u);
    EXPECT_EQ(sim.count(framedRead(108)), 1u);
    EXPECT_EQ(base.impl().eeprom().numRetries(), 2);

    EXPECT_EQ(messageOf<Error_Communication>([&] { base.readEeprom(BaseStationEepromMap::FREQUENCY); }),
              "Failed to read the Frequency (EEPROM 90) from the BaseStation");
    // Each attempt probes afresh, framed and then legacy, so both counts go from 1 to 2. Had the
    // failed ping left a table behind, this read would have gone straight to word 90.
    EXPECT_EQ(sim.waitForCount(legacyRead(108), 2, 0), 2u);
    EXPECT_EQ(sim.count(framedRead(108)), 2u);
    // The read never got as far as the word asked for, although the error message names it.
    EXPECT_EQ(sim.count(framedRead(90)), 0u);
    EXPECT_EQ(base.impl().eeprom().numRetries(), 2);
    EXPECT_THROW(base.impl().protocol(WirelessTypes::commProtocol_zynt), Error_Communication);
}

TEST(BaseStationTest, RefusedEepromWords)
{
    {
        // Option 12=3 makes the simulator refuse word 12 with error code 3, which both reading and
        // writing must report as read only.
        SimulatedBase sim(Link::pty, {"--eeprom-error", "12=3"});
        sim.base().timeout(3000);
        EXPECT_EQ(messageOf<Error_NotSupported>([&] { sim.base().readEeprom(12); }), "EEPROM 12 is read only.");
        EXPECT_EQ(messageOf<Error_NotSupported>([&] { sim.base().writeEeprom(12, 1); }), "EEPROM 12 is read only.");
        // A definite refusal is final: the write went out once and was not retried.
        EXPECT_EQ(sim.count(framedWrite(12)), 1u);
    }
    {
        // Each word gets its own code: 7 ends as a plain communication failure, 1 as not supported
        // and 2 as a value out of bounds.
        SimulatedBase sim(Link::pty, {"--eeprom-error", "12=7", "--eeprom-error", "14=1", "--eeprom-error", "16=2",
                                      "--eeprom-error", "118=1"});
        BaseStation& base = sim.base();
        base.timeout(3000);
        EXPECT_EQ(messageOf<Error_Communication>([&] { base.writeEeprom(12, 1); }),
                  "Failed to write EEPROM 12 to the BaseStation.");
        // Code 7 is treated as a failure that may pass, so the write is tried once and then
        // retried twice, 3 in all.
        EXPECT_EQ(sim.count(framedWrite(12, 1)), 3u);
        EXPECT_EQ(messageOf<Error_NotSupported>([&] { base.readEeprom(14); }), "EEPROM 14 is not supported.");
        EXPECT_EQ(messageOf<Error_NotSupported>([&] { base.writeEeprom(16, 9); }),
                  "The value is out of bounds for EEPROM 16.");
        // The same code 1 as for word 14, but a named word has a message of its own.
        EXPECT_EQ(messageOf<Error_NotSupported>([&] { base.readEeprom(BaseStationEepromMap::RADIO_ID); }),
                  "The BaseStation does not support reading the Radio ID (EEPROM 118)");
    }
}

TEST(BaseStationTest, AFailedWriteForgetsTheWord)
{
    // Replies come late: a write that times out may still have reached the device.
    SimulatedBase sim(Link::pty,
                      {"--eeprom", "40=5", "--firmware", "3.40.0", "--eeprom", "124=0x0103", "--reply-delay", "400"});
    BaseStation& base = sim.base();
    // Far above the reply delay of 400 ms, so the reads that find the command forms and fill the
    // cache all succeed.
    base.timeout(5000);
    EXPECT_EQ(base.readEeprom(40), 5);
    EXPECT_EQ(base.readEeprom(40), 5);
    // Two reads but one on the wire: the second was answered from the cache.
    EXPECT_EQ(sim.count(framedRead(40)), 1u);

    // At 20 ms the write gives up long before its reply at 400 ms, although the simulator does
    // carry it out. Without retries it is sent just once.
    base.timeout(20);
    base.readWriteRetries(0);
    EXPECT_THROW(base.writeEeprom(40, 6), Error_Communication);
    base.timeout(5000);
    EXPECT_EQ(base.readEeprom(40), 6); // asked again, not the old word from the cache
    // The second read on the wire shows that the failed write dropped the cached 5, which would
    // now be wrong.
    EXPECT_EQ(sim.count(framedRead(40)), 2u);
}

TEST(BaseStationTest, RfSweepsAsTheFeaturesAllow)
{
    const std::string sweepOff = "RF Sweep Mode is not supported by this BaseStation.";
    const std::string customOff = "Custom RF Sweep Mode is not supported by this BaseStation.";
    struct Case
    {
        const char* model;
        const char* firmware;
        bool standard;
        bool custom;
    };
    // The rows cover both sides of the firmware limit (39166 has both sweeps, 39165 neither), a
    // model with the standard sweep only, and a model that has neither even on firmware that gives
    // them to others.
    const Case cases[] = {
        {"kivoBase_200", "5.39166.0", true, true},      {"kivoBase_200", "5.39165.0", false, false},
        {"kivoBase_104_usb", "4.30448.0", true, false}, {"kivo_1000", "5.39166.0", false, false},
        {"kivo_2000", "5.39166.0", true, true},
    };
    // Every row runs its own simulator, so counts and cached features start afresh.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.model) + " " + c.firmware);
        SimulatedBase sim(Link::pty, {"--model", c.model, "--firmware", c.firmware});
        BaseStation& base = sim.base();
        base.timeout(3000);
        if (c.standard)
            EXPECT_NO_THROW(base.startRfSweepMode());
        else
            EXPECT_EQ(messageOf<Error_NotSupported>([&] { base.startRfSweepMode(); }), sweepOff);
        if (c.custom)
            EXPECT_NO_THROW(base.startCustomRfSweepMode(2405000, 2480000, 5000, 0x0102));
        else
            EXPECT_EQ(
                messageOf<Error_NotSupported>([&] { base.startCustomRfSweepMode(2405000, 2480000, 5000, 0x0102); }),
                customOff);
        // The counts also show that an unsupported sweep is refused before anything is sent. The
        // word after 0x00ED differs, 0 for the standard sweep and 0x0102 for the custom one, so
        // neither is counted as the other.
        EXPECT_EQ(sim.count(join({word(0x00ED), word(0), word(0)})), c.standard ? 1u : 0u);
        // The start frequency goes out as two words, high word first: 2405000 = 0x0024B288. The
        // end and the step are not compared here.
        EXPECT_EQ(sim.count(join({word(0x00ED), word(0x0102), word(0x0024), word(0xB288)})), c.custom ? 1u : 0u);
        // Sweep mode ends with the next command.
        EXPECT_TRUE(base.ping());
    }
}

TEST(BaseStationTest, ResetsByCommandOnThirdFramingTablesElseThroughCyclePower)
{
    {
        // Word 124 holds the protocol version, major in the high byte: 0x0300 is 3.0, whose table
        // has a reset command of its own.
        SimulatedBase sim(Link::pty, {"--eeprom", "124=0x0300", "--restart-ms", "100"});
        BaseStation& base = sim.base();
        base.timeout(3000);
        base.cyclePower(true);
        // The byte after 0x0030 chooses the reset: 0x01 for a power cycle, 0x02 for the radio
        // alone.
        EXPECT_EQ(sim.count(join({word(0x0030), Bytes{0x01}}), 3), 1u);
        base.resetRadio();
        EXPECT_EQ(sim.count(join({word(0x0030), Bytes{0x02}}), 3), 1u);
        EXPECT_TRUE(base.ping());
        // With the reset command available, word 250 must stay untouched.
        EXPECT_EQ(sim.count(framedWrite(250)), 0u);
    }
    {
        // Without that version word the resets are writes to word 250, value 1 for the power cycle
        // and 2 for the radio.
        SimulatedBase sim(Link::pty, {"--restart-ms", "100"});
        BaseStation& base = sim.base();
        base.timeout(3000);
        const auto start = Clock::now();
        base.cyclePower(true);
        // With `true`, cyclePower returns only when the base station answers again, so at least
        // the restart time of 100 ms has passed.
        EXPECT_GE(millisecondsSince(start), 100);
        EXPECT_EQ(sim.count(framedWrite(250, 1), 1), 1u); // one attempt, whatever came back
        base.resetRadio();
        EXPECT_EQ(sim.count(framedWrite(250, 2), 1), 1u);
        // Resetting sends its write once only; the caller's retries and time-out must be unchanged
        // afterwards.
        EXPECT_EQ(base.impl().eeprom().numRetries(), 2);
        EXPECT_EQ(base.baseCommandsTimeout(), 3000u);
        EXPECT_EQ(sim.count(word(0x0030)), 0u);
    }
    {
        // A base station that does not come back.
        SimulatedBase sim(Link::pty, {"--restart-ms", "60000"});
        sim.base().timeout(3000);
        // Pinging with the long time-out first settles the command forms, so the failure below
        // comes from the restart and not from probing with 100 ms.
        ASSERT_TRUE(sim.base().ping());
        sim.base().timeout(100);
        EXPECT_EQ(messageOf<Error_Communication>([&] { sim.base().cyclePower(true); }),
                  "Failed to communicate with the Base Station.");
        // With `false` nobody waits for the device to come back, so even a base station that is
        // still silent raises no error.
        EXPECT_NO_THROW(sim.base().cyclePower(false));
    }
}

TEST(BaseStationTest, ChangeFrequencyClampsWritesAndResetsTheRadio)
{
    SimulatedBase sim(Link::pty, {"--eeprom", "124=0x0300", "--restart-ms", "50"});
    BaseStation& base = sim.base();
    base.timeout(3000);
    EXPECT_EQ(base.frequency(), WirelessTypes::freq_15);

    // The cast brings in a value below the lowest frequency: 5 is written as 11, and 30 further
    // down as 26.
    base.changeFrequency(static_cast<WirelessTypes::Frequency>(5));
    EXPECT_EQ(sim.count(framedWrite(90, 11)), 1u);
    EXPECT_EQ(base.frequency(), WirelessTypes::freq_11);
    base.changeFrequency(static_cast<WirelessTypes::Frequency>(30));
    EXPECT_EQ(sim.count(framedWrite(90, 26)), 1u);
    EXPECT_EQ(base.frequency(), WirelessTypes::freq_26);
    // One radio reset for each of the two changes.
    EXPECT_EQ(sim.count(join({word(0x0030), Bytes{0x02}})), 2u);
    // Only the first call to frequency() asked the device; the later answers came from the values
    // written.
    EXPECT_EQ(sim.count(framedRead(90)), 1u);

    // Kept through clearCaches.
    base.clearCaches();
    // The count after this call stays at 1, so the frequency was not read from the device again.
    EXPECT_EQ(base.frequency(), WirelessTypes::freq_26);
    EXPECT_EQ(sim.count(framedRead(90)), 1u);
}

TEST(BaseStationTest, TimeoutsByLinkAndTheBeaconsLongerWait)
{
    {
        // The defaults depend on the link, TCP being given far more time than the serial form. In
        // each pair the node time-out is 1.5 times the base time-out plus 50: 500 gives 800, 1000
        // gives 1550 and 20 gives 80.
        SimulatedBase tcp(Link::tcp, {});
        EXPECT_EQ(tcp.base().baseCommandsTimeout(), 500u);
        EXPECT_EQ(tcp.base().nodeCommandsTimeout(), 800u);
        tcp.base().timeout(1000);
        EXPECT_EQ(tcp.base().baseCommandsTimeout(), 1000u);
        EXPECT_EQ(tcp.base().nodeCommandsTimeout(), 1550u);
    }
    {
        SimulatedBase pty(Link::pty, {});
        EXPECT_EQ(pty.base().baseCommandsTimeout(), 20u);
        EXPECT_EQ(pty.base().nodeCommandsTimeout(), 80u);
    }
    // Firmware 3.20 reads one version word, so finding the forms is quick even with slow replies.
    {
        // The ping under the long time-out finds the command forms first; under 20 ms, with
        // replies taking 300 ms, that would fail before the beacon is tried.
        SimulatedBase pty(Link::pty, {"--firmware", "3.20.0", "--reply-delay", "300"});
        BaseStation& base = pty.base();
        base.timeout(5000);
        ASSERT_TRUE(base.ping());
        base.timeout(20);
        // The beacon's reply comes at the second it starts: at 20 ms it is still waited for.
        EXPECT_EQ(base.enableBeacon(1000).nanoseconds(), 1000000000000ull);
    }
    {
        // A reply after 1300 ms comes too late even for the beacon's longer wait, whereas the 300
        // ms above were within it.
        SimulatedBase pty(Link::pty, {"--firmware", "3.20.0", "--reply-delay", "1300"});
        BaseStation& base = pty.base();
        base.timeout(5000);
        ASSERT_TRUE(base.ping());
        base.timeout(20);
        const auto start = Clock::now();
        EXPECT_EQ(messageOf<Error_Communication>([&] { base.enableBeacon(1000); }),
                  "The Enable Beacon command has failed");
        // Shows that the wait really was the long one and not the 20 ms set before.
        EXPECT_GE(millisecondsSince(start), 1100);
    }
}

TEST(BaseStationTest, DisablingTheBeaconOfASilentBaseStation)
{
    SimulatedBase sim(Link::pty, {"--firmware", "3.20.0", "--legacy-only", "--restart-ms", "60000"});
    BaseStation& base = sim.base();
    base.timeout(1000);
    // The forms must be known before the restart, else the failure below would come from probing
    // and carry another message.
    ASSERT_TRUE(base.ping());
    // Beacon commands of this one are answered, so cut the answers off by restarting it.
    sim.connection().write(Bytes{0x78, 0x00, 0xFA, 0x00, 0x01, 0x00, 0xFB});
    // The bytes written above are a raw write of 1 to word 0x00FA = 250, ending in the checksum
    // 0x00FA + 0x0001 = 0x00FB. They bypass the base station object, which therefore waits for
    // nothing. Until the simulator has seen them, the beacon command could still be answered.
    EXPECT_EQ(sim.waitForCount(Bytes{0x78, 0x00, 0xFA}, 1, 0), 1u);
    EXPECT_EQ(messageOf<Error_Communication>([&] { base.disableBeacon(); }), "The Disable Beacon command has failed");
}

TEST(BaseStationTest, DoCommandKeepsWhatItSentAndWaitsForThePattern)
{
    SimulatedBase sim(Link::pty, {});
    BaseStation& base = sim.base();
    const ByteStream ping = BaseStation_Ping_v2::buildCommand(WirelessPacket::aspp_v3);
    {
        // Built without a collector, so it could not receive anything by itself; doCommand has to
        // register it for the wait to succeed.
        BaseStation_Ping_v2::Response unregistered(std::weak_ptr<ResponseCollector>{});
        EXPECT_TRUE(base.doCommand(unregistered, ping, 5000));
    }
    {
        // A pattern that already belongs to the collector must work in the same way.
        BaseStation_Ping_v2::Response built(base.impl().responseCollector());
        EXPECT_TRUE(base.doCommand(built, ping, 5000));
    }
    // The raw packets hold both directions, so those sent are picked out by their source.
    std::vector<RawBytePacket> sent;
    for (const RawBytePacket& packet : base.getRawBytePackets(0))
        if (packet.source == FROM_SEND)
            sent.push_back(packet);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, COMMAND_PACKET);
    // The complete frame is kept, byte for byte as it was passed in.
    EXPECT_EQ(sent[0].payload.data(), ping.data());
    EXPECT_EQ(sim.count(word(0x0001), 3), 2u);
}

TEST(BaseStationTest, LastCommunicationTimeStartsWithAnyByte)
{
    SimulatedBase sim(Link::pty, {});
    BaseStation& base = sim.base();
    // No command has been given yet, so this also shows that creating the base station object
    // exchanges no bytes.
    EXPECT_EQ(messageOf<Error_NoData>([&] { base.lastCommunicationTime(); }),
              "The BaseStation has not yet been communicated with.");
    // Taken before the bytes go out, so it is a lower bound for the time of the answer.
    const uint64_t before = Utils::getCurrentSystemTime();
    // A legacy read with a bad checksum: the answer is the refusal byte, which no command waits for.
    sim.connection().write(Bytes{0x73, 0x00, 0x5A, 0x00, 0x00});
    // No command is waiting for this answer, so its arrival can only be polled for. The limit of
    // 10 seconds ends the test when nothing comes.
    const auto end = Clock::now() + std::chrono::seconds(10);
    std::optional<Timestamp> time;
    while (!time && Clock::now() < end)
    {
        try
        {
            time = base.lastCommunicationTime();
        }
        catch (const Error_NoData&)
        {
            // Error_NoData only means that no byte has arrived yet; another exception would end
            // the test.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Must be an ASSERT, as the optional is dereferenced next.
    ASSERT_TRUE(time);
    EXPECT_GE(time->nanoseconds(), before);
}

TEST(BaseStationTest, MessagesForWhatCannotBeDone)
{
    // A model whose number is known but which has no features defined, so the identity is read and
    // only features() fails.
    SimulatedBase sim(Link::pty, {"--model", "kivoBase_mini"});
    BaseStation& base = sim.base();
    base.timeout(3000);
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { base.features(); }),
              "The BaseStation model (" + std::to_string(WirelessModels::kivoBase_mini) +
                  ") is not supported by VEXA.");
    // The cast makes a value outside the known protocols; the message shows its number.
    EXPECT_EQ(messageOf<Error>([&] { base.impl().protocol(static_cast<WirelessTypes::CommProtocol>(2)); }),
              "Invalid CommProtocol (2)");
    // The space and the slash each become a hyphen, so the name consists of letters, digits and
    // hyphens here.
    EXPECT_EQ(BaseStation::deviceName("12 34/56"), "base-12-34-56");
}

TEST(BaseStationTest, IdentityFromTheEepromWords)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        Version firmware;
        WirelessTypes::CommProtocol protocol;
    };
    // Word 108 has the major version in its high byte: 0x0305 is 3.5. For 4.x the low byte and
    // word 110 together form the minor part, so 0x0410 with 0x0012 gives 0x10 * 65536 + 0x12 =
    // 1048594. Word 1024 decides the protocol from major version 5 on: 1 and 2 both give zynt+, 0
    // gives zynt.
    const Case cases[] = {
        {"3.5", {"--eeprom", "108=0x0305"}, Version(3, 5, 0), WirelessTypes::commProtocol_zynt},
        {"4.x with word 110",
         {"--eeprom", "108=0x0410", "--eeprom", "110=0x0012"},
         Version(4, 0x10 * 65536 + 0x12, 0),
         WirelessTypes::commProtocol_zynt},
        {"4.x ignores word 1024",
         {"--firmware", "4.30448.0", "--eeprom", "1024=2"},
         Version(4, 30448, 0),
         WirelessTypes::commProtocol_zynt},
        {"5.x, 1024 = 2",
         {"--firmware", "5.100.0", "--eeprom", "1024=2"},
         Version(5, 100, 0),
         WirelessTypes::commProtocol_zyntPlus},
        {"5.x, 1024 = 1",
         {"--firmware", "5.100.0", "--eeprom", "1024=1"},
         Version(5, 100, 0),
         WirelessTypes::commProtocol_zyntPlus},
        {"5.x, 1024 = 0",
         {"--firmware", "5.100.0", "--eeprom", "1024=0"},
         Version(5, 100, 0),
         WirelessTypes::commProtocol_zynt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SimulatedBase sim(Link::pty, c.options);
        BaseStation& base = sim.base();
        base.timeout(3000);
        EXPECT_EQ(base.impl().eepromHelper().readFirmwareVersion(), c.firmware);
        EXPECT_EQ(base.communicationProtocol(), c.protocol);
        // Both read forms are added up, so the check holds whichever one is used. Below major
        // version 5 the word is not even asked for.
        EXPECT_EQ(sim.count(framedRead(1024)) + sim.count(legacyRead(1024)), c.firmware.majorPart() >= 5 ? 1u : 0u);
    }
}

TEST(BaseStationTest, ProtocolVersionsFromWordsOrFirmware)
{
    {
        // Before 3.39 there are no version words to read.
        SimulatedBase sim(Link::pty, {"--firmware", "3.38.0", "--eeprom", "124=0x0301"});
        sim.base().timeout(3000);
        EXPECT_EQ(sim.base().impl().protocol(WirelessTypes::commProtocol_zynt).version, Version(0, 0, 0));
        EXPECT_EQ(sim.count(framedRead(124)) + sim.count(legacyRead(124)), 0u);
        EXPECT_EQ(sim.count(framedRead(126)) + sim.count(legacyRead(126)), 0u);
    }
    {
        // Word 124 is for zynt and 126 for zynt+, major in the high byte and minor in the low one:
        // 0x0107 is 1.7 and 0x0301 is 3.1.
        SimulatedBase sim(Link::pty, {"--firmware", "5.0.0", "--eeprom", "124=0x0107", "--eeprom", "126=0x0301"});
        BaseStationEepromHelper& helper = sim.base().impl().eepromHelper();
        sim.base().timeout(3000);
        EXPECT_EQ(helper.readProtocolVersion(WirelessTypes::commProtocol_zynt), Version(1, 7, 0));
        EXPECT_EQ(helper.readProtocolVersion(WirelessTypes::commProtocol_zyntPlus), Version(3, 1, 0));
        EXPECT_EQ(sim.base().impl().protocol(WirelessTypes::commProtocol_zyntPlus).version, Version(3, 1, 0));
    }
    {
        // Unset words: what the firmware implies, and 3.0 for zynt+.
        SimulatedBase sim(Link::pty, {"--firmware", "4.30447.0", "--eeprom", "124=0xAAAA"});
        BaseStationEepromHelper& helper = sim.base().impl().eepromHelper();
        sim.base().timeout(3000);
        EXPECT_EQ(helper.readProtocolVersion(WirelessTypes::commProtocol_zynt), Version(1, 1, 0));
        EXPECT_EQ(helper.readProtocolVersion(WirelessTypes::commProtocol_zyntPlus), Version(3, 0, 0));
        // Protocol 1.1 has no command to start an RF sweep. Firmware 4.30448, one build later,
        // does start one in RfSweepsAsTheFeaturesAllow.
        EXPECT_FALSE(sim.base().impl().protocol(WirelessTypes::commProtocol_zynt).baseStartRfSweep);
    }
}

TEST(BaseStationTest, ModelRegionAndSerial)
{
    // Takes the first pair from the library's own table, so the test needs no fixed code or model
    // number.
    const auto [legacyCode, legacyModel] = WirelessModels::legacyBaseCodes.front();
    {
        // The region word 0xFFFE reads as the European Union; the second block has 7 for
        // Singapore.
        SimulatedBase sim(Link::pty, {"--model", "kivo_1500", "--eeprom", "280=0xFFFE"});
        BaseStationEepromHelper& helper = sim.base().impl().eepromHelper();
        sim.base().timeout(3000);
        EXPECT_EQ(helper.readModel(), WirelessModels::kivo_1500);
        EXPECT_EQ(helper.readRegionCode(), WirelessTypes::region_europeanUnion);
    }
    {
        // Word 46 is marked unset with 0xAAAA, so the model must come from the legacy code in word
        // 112 by way of the table.
        SimulatedBase sim(Link::pty, {"--eeprom", "46=0xAAAA", "--eeprom", "112=" + std::to_string(legacyCode),
                                      "--eeprom", "20=0", "--eeprom", "22=42", "--eeprom", "280=7"});
        BaseStationEepromHelper& helper = sim.base().impl().eepromHelper();
        sim.base().timeout(3000);
        EXPECT_EQ(helper.readModel(), legacyModel);
        EXPECT_EQ(helper.readRegionCode(), WirelessTypes::region_singapore);
        const uint32_t model = legacyModel;
        char expected[32];
        // The model is printed as two groups of four digits and the serial number as five, with
        // leading zeros: model 12345678 with serial 42 would give 1234-5678-00042. The copy into a
        // uint32_t above matches the %u format.
        std::snprintf(expected, sizeof expected, "%04u-%04u-00042", model / 10000, model % 10000);
        EXPECT_EQ(sim.base().serial(), expected);
        // The serial number holds digits and hyphens only, so the device name takes it over
        // unchanged.
        EXPECT_EQ(sim.base().deviceName(), std::string("base-") + expected);
    }
}

// A simulated base station has a serial number unless told otherwise; tests that run several set the low word.
TEST(BaseStationTest, SerialOfTheSimulatorAndOfItsWords)
{
    struct Case
    {
        std::vector<std::string> options;
        const char* ending;
    };
    // The second case changes only the low serial word, 22, and gives 01001. In the third both
    // words are 0xFFFF, which counts as unset, and the number comes from word 114.
    for (const Case& c : {Case{{}, "-00001"}, Case{{"--eeprom", "22=1001"}, "-01001"},
                          Case{{"--eeprom", "20=0xFFFF", "--eeprom", "22=0xFFFF", "--eeprom", "114=77"}, "-00077"}})
    {
        SimulatedBase sim(Link::pty, c.options);
        sim.base().timeout(3000);
        const std::string serial = sim.base().serial();
        // Guards the substr below: with fewer than six characters, size() - 6 would wrap round to
        // a huge position.
        ASSERT_GE(serial.size(), 6u) << serial;
        EXPECT_EQ(serial.substr(serial.size() - 6), c.ending);
    }
}

TEST(BaseStationTest, TwoWordValuesOnTheDevice)
{
    SimulatedBase sim(Link::pty, {});
    BaseStation& base = sim.base();
    base.timeout(3000);
    // The high word goes to the lower address: 65538 = 1 * 65536 + 2, so word 20 gets 1 and word
    // 22 gets 2.
    base.writeEeprom(BaseStationEepromMap::SERIAL_ID, Value(uint32_t(65538)));
    EXPECT_EQ(sim.count(framedWrite(20, 1)), 1u);
    EXPECT_EQ(sim.count(framedWrite(22, 2)), 1u);

    const uint32_t bits = 0x7FC01234; // a NaN with a payload
    base.writeEeprom(BaseStationEepromMap::ANALOG_TIMEOUT_VOLTAGE, Value(std::bit_cast<float>(bits)));
    // Makes the next read go to the device; from the cache it would only return the value just
    // written.
    base.clearCaches();
    // Compared as bits, because a NaN is not equal even to itself and a changed payload would go
    // unnoticed.
    EXPECT_EQ(std::bit_cast<uint32_t>(base.readEeprom(BaseStationEepromMap::ANALOG_TIMEOUT_VOLTAGE).as_float()), bits);
    EXPECT_EQ(sim.count(framedRead(228)), 1u);
    // The caches were cleared, so this joins the two words read from the device into one number
    // again.
    EXPECT_EQ(base.readEeprom(BaseStationEepromMap::SERIAL_ID).as_uint32(), 65538u);
}

} // namespace
