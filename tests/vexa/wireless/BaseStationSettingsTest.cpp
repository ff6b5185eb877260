// The base station's settings beyond its identity (transmit power, buttons, analog output ports, radio
// protocol) and its pending configuration: verification issues, the order of an apply's writes and the
// reset that follows, all against the simulator over a pseudo-terminal.
#include "support/SimulatedBaseStation.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStationConfig.h"
#include "vexa/wireless/BaseStationEepromHelper.h"
#include "vexa/wireless/BaseStationEepromMap.h"
#include "vexa/wireless/BaseStationFeatures.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NoValueFloat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>

using namespace vexa;
using namespace basetest;

namespace
{

// Runs the call and hands back the text of the E it throws, classes derived from E included. An
// exception of another type is not caught here and fails the calling test.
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
    // ADD_FAILURE records the failure but does not leave the function, so an empty string is
    // returned, which also fails the caller's comparison with a real message.
    ADD_FAILURE() << "no exception";
    return {};
}

// The two words of a float as the device stores them: least significant byte first.
std::pair<uint16_t, uint16_t> floatWords(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    // Byte 0 is the least significant. 1.5f has the bits 0x3FC00000, so its bytes in storage order
    // are 00 00 C0 3F and the words are 0x0000 and 0xC03F, the values given for words 228 and 230
    // further down.
    const auto byte = [bits](int i) { return static_cast<uint16_t>((bits >> (8 * i)) & 0xFF); };
    return {static_cast<uint16_t>((byte(0) << 8) | byte(1)), static_cast<uint16_t>((byte(2) << 8) | byte(3))};
}

// Location and value of every framed EEPROM write logged from entry `from` on, in order.
std::vector<std::pair<uint16_t, uint16_t>> writesFrom(const SimulatedBase& sim, std::size_t from)
{
    std::vector<std::pair<uint16_t, uint16_t>> writes;
    const std::vector<LoggedCommand> log = sim.log();
    for (std::size_t i = from; i < log.size(); ++i)
    {
        const Bytes& p = log[i].payload;
        // A framed write is six bytes: command 0x0078, location and value, each high byte first.
        // 00 78 00 5E 00 10 becomes {94, 16}. Reads and unframed commands are skipped, and the
        // first and third framing are treated alike.
        if (log[i].framing != 0 && p.size() == 6 && p[0] == 0x00 && p[1] == 0x78)
            writes.emplace_back(static_cast<uint16_t>((p[2] << 8) | p[3]), static_cast<uint16_t>((p[4] << 8) | p[5]));
    }
    return writes;
}

// Given to --model by the tests that need buttons and analog ports; the simulator's default model
// has neither.
const std::string analogModel = "kivoBase_101_analog";

TEST(BaseStationSettingsTest, SettingsFromTheirWords)
{
    {
        SimulatedBase sim(Link::pty, {"--eeprom", "20=0xFFFF", "--eeprom", "22=0xFFFF", "--eeprom", "114=42",
                                      "--eeprom", "280=0xAAAA", "--eeprom", "94=16"});
        sim.base().timeout(3000);
        BaseStationEepromHelper& helper = sim.base().impl().eepromHelper();
        const std::string serial = sim.base().serial();
        // Needed before the substr below: on a shorter string size() - 6 would wrap around and
        // substr would throw.
        ASSERT_GE(serial.size(), 6u);
        // The last part of the serial is word 114 padded with zeros to five digits, so 42 gives
        // 00042.
        EXPECT_EQ(serial.substr(serial.size() - 6), "-00042");
        // 0xAAAA in word 280 reads as the USA and 0xFFFE, in the second simulator below, as the
        // European Union.
        EXPECT_EQ(helper.readRegionCode(), WirelessTypes::region_usa);
        EXPECT_EQ(helper.readTransmitPower(), WirelessTypes::power_dBm16);
        helper.writeTransmitPower(WirelessTypes::power_dBm20);
        // Here word 94 holds the power as plain dBm: 16 was read from it above and 20 is stored as
        // 20.
        EXPECT_EQ(sim.count(framedWrite(94, 20)), 1u);
    }
    {
        SimulatedBase sim(Link::pty, {"--eeprom", "280=0xFFFE"});
        sim.base().timeout(3000);
        EXPECT_EQ(sim.base().impl().eepromHelper().readRegionCode(), WirelessTypes::region_europeanUnion);
    }
}

TEST(BaseStationSettingsTest, LegacyTransmitPowerCodesBeforeFirmware4)
{
    SimulatedBase sim(Link::pty, {"--firmware", "3.40.0", "--eeprom", "124=0x0103", "--eeprom", "94=0x640B"});
    sim.base().timeout(3000);
    BaseStationEepromHelper& helper = sim.base().impl().eepromHelper();
    // With firmware 3 the word is a code and not a number of dBm: 0x640B stands for 5 dBm and
    // 0x640F, written next, for 10 dBm.
    EXPECT_EQ(helper.readTransmitPower(), WirelessTypes::power_dBm5);
    helper.writeTransmitPower(WirelessTypes::power_dBm10);
    EXPECT_EQ(sim.count(framedWrite(94, 0x640F)), 1u);
    // 20 dBm has no legacy code: refused, nothing sent.
    EXPECT_THROW(helper.writeTransmitPower(WirelessTypes::power_dBm20), Error);
    // Counted without a value, so the write of 10 dBm must be the only one to word 94, whatever
    // the refused call might have sent.
    EXPECT_EQ(sim.count(framedWrite(94)), 1u);
}

TEST(BaseStationSettingsTest, ButtonsAndAnalogPorts)
{
    // Words 228 and 230 together hold 1.5f, 226 the timeout of 30, and 224 and 356 the two
    // switches that the end of this test reads. Word 164 is set to answer with an error.
    SimulatedBase sim(Link::pty, {"--model", analogModel, "--eeprom", "228=0", "--eeprom", "230=0xC03F", "--eeprom",
                                  "226=30", "--eeprom", "224=1", "--eeprom", "356=0", "--eeprom-error", "164=7"});
    BaseStation& base = sim.base();
    base.timeout(3000);
    BaseStationEepromHelper& helper = base.impl().eepromHelper();

    // Port 3's node address is word 152, and its record is named for it.
    EXPECT_EQ(BaseStationEepromMap::analogNodeAddressLocation(3).location(), 152);
    EXPECT_EQ(BaseStationEepromMap::analogNodeAddressLocation(3).description(), "Analog Node Address (EEPROM 152)");
    // The constructor takes -1.5 before 2.5, but the device stores them the other way round: 2.5
    // goes to words 156 and 158, -1.5 to 160 and 162.
    helper.writeAnalogPortConfig(3, BaseStationAnalogPair(200, BaseStationAnalogPair::noChannel, -1.5f, 2.5f));
    const auto max = floatWords(2.5f);
    const auto min = floatWords(-1.5f);
    // A port takes six words, that is twelve locations, starting at 128 for port 1. Port 3 starts
    // at 128 + 2 * 12 = 152, port 4 at 164 and port 5 at 176.
    const std::vector<std::pair<uint16_t, uint16_t>> expected{{152, 200},        {154, 0xFFFF},    {156, max.first},
                                                              {158, max.second}, {160, min.first}, {162, min.second}};
    EXPECT_EQ(writesFrom(sim, 0), expected);
    // Without this the read below could be answered from what the write left in the cache, and
    // would say nothing about the words on the device.
    base.clearCaches();
    // The channel went out as 0xFFFF and comes back as 255, the value of noChannel.
    EXPECT_EQ(helper.readAnalogPortConfig(3), BaseStationAnalogPair(200, 255, -1.5f, 2.5f));

    // A pairing without outputs turns stored numbers into the no-value float, never another NaN, and leaves
    // outputs that already read as none (port 5's unwritten 0xFFFF words, then port 3's) as they are.
    using Writes = std::vector<std::pair<uint16_t, uint16_t>>;
    const float quietNaN = std::numeric_limits<float>::quiet_NaN();
    const auto none = floatWords(noValueFloat);
    // In storage order the no-value float is 7F FF FF FF, which is a NaN too. The usual quiet NaN,
    // 0x7FC00000, would give the words 0x0000 and 0xC07F, so the writes below show which of the
    // two was stored.
    EXPECT_EQ(none, (std::pair<uint16_t, uint16_t>{0x7FFF, 0xFFFF}));
    std::size_t from = sim.log().size();
    // The node address is still 200 and is not sent again; the channel changes to 1 and the two
    // stored numbers are replaced, which makes five writes.
    helper.writeAnalogPortConfig(3, BaseStationAnalogPair(200, 1, quietNaN, quietNaN));
    EXPECT_EQ(writesFrom(sim, from),
              (Writes{{154, 1}, {156, none.first}, {158, none.second}, {160, none.first}, {162, none.second}}));
    from = sim.log().size();
    helper.writeAnalogPortConfig(3, BaseStationAnalogPair(200, 2, noValueFloat, quietNaN));
    helper.writeAnalogPortConfig(5, BaseStationAnalogPair(300, 1, noValueFloat, noValueFloat));
    // Port 3 sends only its new channel, although one output was given as the no-value float and
    // the other as a plain NaN. Port 5 sends its node and channel and leaves the four output words
    // alone.
    EXPECT_EQ(writesFrom(sim, from), (Writes{{154, 2}, {176, 300}, {178, 1}}));
    base.clearCaches();
    const BaseStationAnalogPair raw = helper.readAnalogPortConfig(5);
    // Checked with isnan, because a NaN compares unequal to everything, itself included.
    EXPECT_TRUE(std::isnan(raw.output0v()) && std::isnan(raw.output3v()));
    // A failure names the port's own word.
    EXPECT_EQ(
        messageOf<Error_Communication>([&] { helper.writeAnalogPortConfig(4, BaseStationAnalogPair(1, 1, 0, 1)); }),
        "Failed to write the Analog Node Address (EEPROM 164) to the BaseStation");
    // Ports run from 1 to 8, so 9 is the first number past the end.
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { helper.readAnalogPortConfig(9); }), "Unsupported Analog Port Number");

    // Button 2's short press: the function word, then the node word.
    const std::size_t before = sim.log().size();
    // The second argument selects the press: 0 is the short one, 1 the long one. Cycling the power
    // is stored as function code 7.
    helper.writeButtonConfig(2, 0, BaseStationButton(WirelessTypes::button_cyclePower, 0xFFFF));
    EXPECT_EQ(writesFrom(sim, before), (std::vector<std::pair<uint16_t, uint16_t>>{{262, 7}, {264, 0xFFFF}}));
    EXPECT_EQ(helper.readButtonConfig(2, 0), BaseStationButton(WirelessTypes::button_cyclePower, 0xFFFF));
    helper.writeButtonConfig(1, 0, BaseStationButton(WirelessTypes::button_nodeStop, 5));
    // The two words of button 1's short press are not neighbours: the function is at 236 and the
    // node at 256. Locations therefore can't be worked out from the button number by a fixed step.
    EXPECT_EQ(sim.count(framedWrite(236, 1)) + sim.count(framedWrite(256, 5)), 2u);
    EXPECT_EQ(messageOf<Error_NotSupported>(
                  [&] { helper.writeButtonConfig(3, 1, BaseStationButton(WirelessTypes::button_nodeStop, 5)); }),
              "Unsupported Button Number");
    // Buttons 1 and 2 are the ones the device has. Reading button 3 is refused with the same text
    // as writing it.
    EXPECT_EQ(messageOf<Error>([&] { helper.readButtonConfig(3, 1); }), "Unsupported Button Number");

    EXPECT_TRUE(base.getAnalogPairingEnabled());
    EXPECT_EQ(base.getAnalogTimeoutTime(), 30);
    // An exact comparison is enough, since 1.5 has an exact binary form and is rebuilt from its
    // two stored words.
    EXPECT_EQ(base.getAnalogTimeoutVoltage(), 1.5f);
    EXPECT_FALSE(base.getAnalogExceedanceEnabled());
}

TEST(BaseStationSettingsTest, WhatAModelWithoutThemRefuses)
{
    // No --model here, so this is the default model, without buttons and without analog ports.
    SimulatedBase sim(Link::pty, {"--firmware", "4.30448.0"});
    BaseStation& base = sim.base();
    base.timeout(3000);
    BaseStationEepromHelper& helper = base.impl().eepromHelper();
    const std::string noButtons = "Button Configuration is not supported by this BaseStation.";
    const std::string noAnalog = "Analog Pairing is not supported by this BaseStation.";
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { helper.readButtonConfig(1, 1); }), noButtons);
    // A default button will do, because the refusal depends on the model and not on what is to be
    // written.
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { helper.writeButtonConfig(1, 1, {}); }), noButtons);
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { helper.readAnalogPortConfig(1); }), noAnalog);
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { base.getAnalogPairingEnabled(); }), noAnalog);
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { base.getAnalogTimeoutVoltage(); }), noAnalog);

    // Firmware 4 stores no radio protocol: zynt needs nothing written, zyntPlus cannot be had.
    helper.writeCommProtocol(WirelessTypes::commProtocol_zynt);
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { helper.writeCommProtocol(WirelessTypes::commProtocol_zyntPlus); }),
              "The Communication Protocol cannot be written to the BaseStation.");
    // Word 1024 holds the radio protocol. Neither the accepted zynt nor the refused zyntPlus may
    // write it on this firmware.
    EXPECT_EQ(sim.count(framedWrite(1024)), 0u);
}

// ---- configuration -----------------------------------------------------------------------------------------

struct Issue
{
    ConfigIssue::ConfigOption id;
    std::string text;
    // Compares id and text, which lets whole vectors of issues be compared in one EXPECT_EQ, order
    // included.
    bool operator==(const Issue&) const = default;
};

// Copies the issues, in their order, into values that can be compared. Each one is also checked to
// carry no channel mask, so every caller gets that check with it.
std::vector<Issue> issuesOf(const ConfigIssues& issues)
{
    std::vector<Issue> out;
    for (const ConfigIssue& issue : issues)
    {
        EXPECT_FALSE(issue.hasChannelMask());
        out.push_back({issue.id(), issue.description()});
    }
    return out;
}

TEST(BaseStationSettingsTest, VerificationIssues)
{
    // The set functions below capture these two by reference, so both must outlive the loop that
    // runs the cases.
    const BaseStationButton sleepAll(WirelessTypes::button_nodeSleep, 0xFFFF);
    const BaseStationAnalogPair pair(100, 1, 0, 1);
    const auto buttonIssue = [](int button) {
        return Issue{ConfigIssue::BUTTON,
                     "Button " + std::to_string(button) + " is not supported by this BaseStation."};
    };
    const auto portIssue = [](int port)
    {
        return Issue{ConfigIssue::ANALOG_PAIR,
                     "Analog Port " + std::to_string(port) + " is not supported by this BaseStation."};
    };
    const Issue powerIssue{ConfigIssue::TRANSMIT_POWER,
                           "The Transmit Power is not supported by this BaseStation, for the current Communication "
                           "Protocol."};
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        // Fills a configuration that starts empty, so a case names only the options it is about.
        std::function<void(BaseStationConfig&)> set;
        // The expected issues in the order verify reports them; an empty list means the
        // configuration is valid.
        std::vector<Issue> issues;
    };
    // The last three cases show that power is judged together with region and protocol, and that
    // what the configuration leaves out comes from the EEPROM. In region 2, 16 dBm is allowed
    // under the stored protocol but not under zyntPlus, and 20 dBm is refused under the stored
    // one.
    const Case cases[] = {
        {"nothing set", {}, [](BaseStationConfig&) {}, {}},
        {"button 0, on a model with buttons",
         {"--model", analogModel},
         [&](BaseStationConfig& c) { c.buttonShortPress(0, sleepAll); },
         {buttonIssue(0)}},
        {"long presses first, each map in button order",
         {"--model", analogModel},
         [&](BaseStationConfig& c)
         {
             // Set in the order 0, 4, 3, 2 but reported as 3, 4, 0: the long presses come first in
             // ascending order, then the short ones. Button 2 exists and gives no issue.
             c.buttonShortPress(0, sleepAll);
             c.buttonLongPress(4, sleepAll);
             c.buttonLongPress(3, sleepAll);
             c.buttonLongPress(2, sleepAll);
         },
         {buttonIssue(3), buttonIssue(4), buttonIssue(0)}},
        {"no buttons, entries in both maps",
         {},
         [&](BaseStationConfig& c)
         {
             // A model without buttons gives one issue for the whole subject, not one for each
             // entry or map.
             c.buttonLongPress(1, sleepAll);
             c.buttonShortPress(2, sleepAll);
         },
         {{ConfigIssue::BUTTON, "Buttons are not supported by this BaseStation."}}},
        {"no analog ports, only the timeout voltage",
         {},
         [](BaseStationConfig& c) { c.analogTimeoutVoltage(1.0f); },
         {{ConfigIssue::ANALOG_PAIR, "Analog Pairing is not supported by this BaseStation."}}},
        {"ports 0 and 9",
         {"--model", analogModel},
         [&](BaseStationConfig& c)
         {
             // Port 8 is the last valid one and gives no issue; 0 and 9 are reported in ascending
             // order although 9 was set first.
             c.analogPairing(9, pair);
             c.analogPairing(8, pair);
             c.analogPairing(0, pair);
         },
         {portIssue(0), portIssue(9)}},
        {"a protocol firmware 4 lacks",
         {"--firmware", "4.30448.0", "--eeprom", "94=10"},
         [](BaseStationConfig& c) { c.commProtocol(WirelessTypes::commProtocol_zyntPlus); },
         {{ConfigIssue::COMM_PROTOCOL, "The Communication Protocol is not supported by this BaseStation."}}},
        {"a protocol under which the stored power is not allowed",
         {"--eeprom", "280=2", "--eeprom", "94=16"},
         [](BaseStationConfig& c) { c.commProtocol(WirelessTypes::commProtocol_zyntPlus); },
         {powerIssue}},
        {"the stored power under the stored protocol",
         {"--eeprom", "280=2", "--eeprom", "94=16"},
         [](BaseStationConfig& c) { c.transmitPower(WirelessTypes::power_dBm16); },
         {}},
        {"a power the region does not allow",
         {"--eeprom", "280=2"},
         [](BaseStationConfig& c) { c.transmitPower(WirelessTypes::power_dBm20); },
         {powerIssue}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new simulator for each case, since the options are fixed at its start and no stored or
        // cached word may carry over to the next case.
        SimulatedBase sim(Link::pty, c.options);
        sim.base().timeout(3000);
        BaseStationConfig config;
        c.set(config);
        // The list starts with an unrelated issue: verify has to drop it, and in the valid cases
        // must leave the list empty.
        ConfigIssues issues{ConfigIssue(ConfigIssue::SWEEPS, "left over")};
        const bool valid = config.verify(*sim.base().features(), sim.base().impl().eepromHelper(), issues);
        EXPECT_EQ(valid, c.issues.empty());
        EXPECT_EQ(issuesOf(issues), c.issues);
        if (c.issues.empty())
            continue;
        // Applying it writes nothing and says why.
        const std::size_t before = sim.log().size();
        // A try block and not EXPECT_THROW, because both the issues and the text of the exception
        // are examined.
        try
        {
            sim.base().applyConfig(config);
            ADD_FAILURE() << "applied";
        }
        catch (const Error_InvalidConfig& error)
        {
            EXPECT_EQ(issuesOf(error.issues()), c.issues);
            // The text is the prefix followed by the issue texts, separated by spaces. This
            // expression handles up to three, the largest number a case has; a case with four
            // would need it extended.
            EXPECT_EQ(std::string(error.what()), "Invalid Configuration: " + c.issues.front().text +
                                                     (c.issues.size() > 1 ? " " + c.issues[1].text : "") +
                                                     (c.issues.size() > 2 ? " " + c.issues[2].text : ""));
        }
        EXPECT_TRUE(writesFrom(sim, before).empty());
    }
}

TEST(BaseStationSettingsTest, UnsetOptionsHaveNoValue)
{
    const BaseStationConfig config;
    // Reading an option that was never set throws and names the option, so a caller cannot mistake
    // a default for a choice.
    EXPECT_EQ(messageOf<Error_NoData>([&] { config.transmitPower(); }), "The Transmit Power option has not been set");
    EXPECT_THROW(config.commProtocol(), Error_NoData);
    EXPECT_THROW(config.analogTimeoutVoltage(), Error_NoData);
    BaseStationConfig set;
    set.analogTimeoutTime(7);
    set.buttonLongPress(1, BaseStationButton(WirelessTypes::button_nodeStop, 1));
    // Setting the same button again replaces the earlier entry, as the at(1) below confirms.
    set.buttonLongPress(1, BaseStationButton(WirelessTypes::button_nodeSleep, 2));
    EXPECT_EQ(set.analogTimeoutTime(), 7);
    EXPECT_EQ(set.buttonLongPress().at(1), BaseStationButton(WirelessTypes::button_nodeSleep, 2));
}

TEST(BaseStationSettingsTest, AnApplyWritesInOrderThenResetsTheRadioOnce)
{
    SimulatedBase sim(Link::pty, {"--model", analogModel, "--restart-ms", "50"});
    BaseStation& base = sim.base();
    base.timeout(3000);

    BaseStationConfig empty;
    std::size_t before = sim.log().size();
    EXPECT_FALSE(base.applyConfig(empty));
    // A radio reset would also show up here, as a write to word 250, so an empty configuration
    // causes neither writes nor a reset.
    EXPECT_TRUE(writesFrom(sim, before).empty());

    BaseStationConfig config;
    // The options are set in an order unlike that of the writes: port 3 before port 1, short
    // presses before long ones and the power last. The order found in the log must therefore come
    // from the apply itself.
    config.analogPairing(3, BaseStationAnalogPair(200, BaseStationAnalogPair::noChannel, 0.0f, 10.0f));
    config.analogPairing(1, BaseStationAnalogPair(201, 2, -1.0f, 1.0f));
    config.analogExceedanceEnable(false);
    config.analogTimeoutVoltage(1.5f);
    config.analogTimeoutTime(30);
    config.analogPairingEnable(true);
    config.buttonShortPress(2, BaseStationButton(WirelessTypes::button_nodeStop, 6));
    config.buttonShortPress(1, BaseStationButton(WirelessTypes::button_cyclePower, 5));
    config.buttonLongPress(2, BaseStationButton(WirelessTypes::button_enableBeacon, 0xFFFF));
    config.buttonLongPress(1, BaseStationButton(WirelessTypes::button_nodeSleep, 100));
    config.commProtocol(WirelessTypes::commProtocol_zynt);
    config.transmitPower(WirelessTypes::power_dBm16);

    before = sim.log().size();
    EXPECT_TRUE(base.applyConfig(config));
    const auto voltage = floatWords(1.5f);
    const auto port1Max = floatWords(1.0f);
    const auto port1Min = floatWords(-1.0f);
    const auto port3Max = floatWords(10.0f);
    const auto port3Min = floatWords(0.0f);
    // The whole sequence is compared, so a missing, additional or misplaced write fails the test,
    // and so does a second reset. Port 2 was not set, and its words from 140 on must not appear.
    const std::vector<std::pair<uint16_t, uint16_t>> expected{
        {94, 16},  // transmit power
        {1024, 0}, // radio protocol
        {232, 0},
        {234, 100},
        {258, 2},
        {260, 0xFFFF}, // long presses: function, node
        {236, 7},
        {256, 5},
        {262, 1},
        {264, 6}, // short presses
        {224, 1},
        {226, 30},
        {228, voltage.first},
        {230, voltage.second},
        {356, 0},
        {128, 201},
        {130, 2},
        {132, port1Max.first},
        {134, port1Max.second},
        {136, port1Min.first},
        {138, port1Min.second},
        {152, 200},
        {154, 0xFFFF},
        {156, port3Max.first},
        {158, port3Max.second},
        {160, port3Min.first},
        {162, port3Min.second},
        {250, 2}, // the radio reset that makes them effective (no reset command in this table)
    };
    EXPECT_EQ(writesFrom(sim, before), expected);
    // Rules out a reset by command beside the one made by writing 2 to word 250.
    EXPECT_EQ(sim.count(join({word(0x0030)})), 0u);
}

TEST(BaseStationSettingsTest, ThirdFramingBaseStationsResetByCommand)
{
    // Version 3.0 is enough for the reset command, which the simulator of the previous test did
    // not use.
    SimulatedBase sim(Link::pty, {"--eeprom", "124=0x0300", "--restart-ms", "50"});
    sim.base().timeout(3000);
    BaseStationConfig config;
    config.transmitPower(WirelessTypes::power_dBm10);
    EXPECT_TRUE(sim.base().applyConfig(config));
    EXPECT_EQ(sim.count(framedWrite(94, 10), 3), 1u);
    // The command is 0x0030 with the single byte 2. With no write to word 250 either, the radio is
    // reset once and by this way alone.
    EXPECT_EQ(sim.count(join({word(0x0030), Bytes{2}}), 3), 1u);
    EXPECT_EQ(sim.count(framedWrite(250)), 0u);
}

TEST(BaseStationSettingsTest, OlderFirmwareCyclesThePower)
{
    SimulatedBase sim(Link::pty, {"--firmware", "3.40.0", "--eeprom", "124=0x0103", "--restart-ms", "50"});
    sim.base().timeout(3000);
    BaseStationConfig config;
    config.transmitPower(WirelessTypes::power_dBm10);
    EXPECT_TRUE(sim.base().applyConfig(config));
    EXPECT_EQ(sim.count(framedWrite(94, 0x640F)), 1u);
    // For word 250 the value 1 cycles the power and 2 resets the radio. This firmware must get the
    // 1 and never the 2.
    EXPECT_EQ(sim.count(framedWrite(250, 1)), 1u);
    EXPECT_EQ(sim.count(framedWrite(250, 2)), 0u);
    // The base station has just restarted, so an answer shows that the connection can still be
    // used after the apply.
    EXPECT_TRUE(sim.base().ping());
}

TEST(BaseStationSettingsTest, WhatAWriteWouldRefuseIsFoundBeforeTheFirstWrite)
{
    // Japan allows 11 dBm on this model under zynt, but firmware 3 stores legacy codes, and 11 dBm has none.
    SimulatedBase sim(Link::pty, {"--firmware", "3.40.0", "--eeprom", "124=0x0103", "--eeprom", "280=2"});
    sim.base().timeout(3000);
    BaseStationConfig config;
    config.transmitPower(WirelessTypes::power_dBm11);
    ConfigIssues issues;
    // verify accepts this configuration, because it does not look at whether the power has a
    // legacy code. The refusal has to come from the apply.
    EXPECT_TRUE(config.verify(*sim.base().features(), sim.base().impl().eepromHelper(), issues));
    const std::size_t before = sim.log().size();
    EXPECT_THROW(sim.base().applyConfig(config), Error);
    // The log is examined from a point after verify, so this covers the apply alone: it threw
    // before any word was changed, and no half-written configuration is left on the device.
    EXPECT_TRUE(writesFrom(sim, before).empty());
}

} // namespace
