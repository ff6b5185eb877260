// The simulator's default base station of every model it knows, read as a new user's program reads it: every
// setting the configuration screen shows holds a value the screen can show, and the settings pass the library's
// verification unchanged, so that the base station configures as it comes.
#include "tools/devsim/BaseStationModels.h"
#include "vexa/wireless/BaseStationConfig.h"
#include "vexa/wireless/BaseStationEepromHelper.h"
#include "vexa/wireless/BaseStationFeatures.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/support/SimulatedBaseStation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace vexa;
using namespace basetest;
namespace WT = vexa::WirelessTypes;

namespace
{

template <typename List, typename Item> bool listed(const List& list, const Item& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

constexpr std::array buttonCommands{
    WT::button_nodeSleep,
    WT::button_nodeStop,
    WT::button_enableBeacon,
    WT::button_disableBeacon,
    WT::button_nodeNonSyncSampling,
    WT::button_nodeSyncSampling,
    WT::button_nodeArmedDatalogging,
    WT::button_cyclePower,
    WT::button_disabled,
};

// A flag word the screen shows as a check box: 0 or 1.
bool isFlag(BaseStation& base, uint16_t location)
{
    const uint16_t word = base.readEeprom(location);
    return word == 0 || word == 1;
}

// What the configuration screen would show wrong for the base station: one line per setting it cannot show.
std::vector<std::string> problemsOf(BaseStation& base)
{
    std::vector<std::string> problems;
    const std::shared_ptr<const BaseStationFeatures> features = base.features();
    BaseStationEepromHelper& eeprom = base.impl().eepromHelper();
    BaseStationConfig config;
    const WT::CommProtocol protocol = eeprom.readCommProtocol();
    config.commProtocol(protocol);
    const WT::TransmitPower power = eeprom.readTransmitPower();
    config.transmitPower(power);
    if (!listed(features->transmitPowers(protocol), power))
        problems.push_back("transmit power " + std::to_string(power) + " is not listed");
    for (uint8_t button = 1; features->supportsButtons() && button <= features->buttonCount(); ++button)
    {
        const BaseStationButton longPress = eeprom.readButtonConfig(button, 1);
        const BaseStationButton shortPress = eeprom.readButtonConfig(button, 0);
        for (const BaseStationButton& press : {longPress, shortPress})
            if (!listed(buttonCommands, press.command()))
                problems.push_back("button " + std::to_string(button) + " command " + std::to_string(press.command()) +
                                   " is no command");
        config.buttonLongPress(button, longPress);
        config.buttonShortPress(button, shortPress);
    }
    if (features->supportsAnalogPairing())
    {
        for (const uint16_t flag : {uint16_t{224}, uint16_t{356}})
            if (!isFlag(base, flag))
                problems.push_back("word " + std::to_string(flag) + " is neither on nor off");
        const float voltage = base.getAnalogTimeoutVoltage();
        if (!std::isfinite(voltage))
            problems.push_back("the voltage on timeout is not a number");
        if (base.getAnalogTimeoutTime() != 0)
            problems.push_back("an analog timeout is set");
        config.analogPairingEnable(base.getAnalogPairingEnabled());
        config.analogTimeoutTime(base.getAnalogTimeoutTime());
        config.analogTimeoutVoltage(voltage);
        config.analogExceedanceEnable(base.getAnalogExceedanceEnabled());
        for (uint8_t port = 1; port <= features->analogPortCount(); ++port)
        {
            const BaseStationAnalogPair pair = eeprom.readAnalogPortConfig(port);
            // Unpaired, and raw: no node, no channel, no outputs.
            if (pair.nodeAddress() != 0xFFFF || pair.nodeChannel() != BaseStationAnalogPair::noChannel ||
                !std::isnan(pair.output0v()) || !std::isnan(pair.output3v()))
                problems.push_back("analog port " + std::to_string(port) + " is paired");
            config.analogPairing(port, pair);
        }
    }
    ConfigIssues issues;
    if (!config.verify(*features, eeprom, issues))
        for (const ConfigIssue& issue : issues)
            problems.push_back("verification: " + issue.description());
    return problems;
}

} // namespace

TEST(SimulatedBaseStationModelsTest, EveryModelsDefaultBaseStationConfiguresClean)
{
    std::vector<std::vector<std::string>> cases;
    for (const devsim::BaseStationModel& model : devsim::baseStationModels)
        // No feature class of the library knows that one.
        if (std::string(model.name) != "kivoBase_mini")
            cases.push_back({"--model", model.name});
    // Legacy power codes, and regions whose lists lack most powers, in each radio protocol.
    cases.push_back({"--model", "kivoBase_200", "--firmware", "3.40.0"});
    cases.push_back({"--model", "kivoBase_101_analog", "--firmware", "3.40.0"});
    for (const char* region : {"280=1", "280=2"})
        for (const char* protocol : {"1024=0", "1024=1"})
            for (const char* model : {"kivoBase_200", "kivoBase_104_usb"})
                cases.push_back({"--model", model, "--eeprom", region, "--eeprom", protocol});
    for (const std::vector<std::string>& options : cases)
    {
        std::string what;
        for (const std::string& option : options)
            what += " " + option;
        SimulatedBase sim(Link::tcp, options);
        sim.base().timeout(1000);
        std::ostringstream text;
        for (const std::string& problem : problemsOf(sim.base()))
            text << "\n  " << problem;
        EXPECT_EQ(text.str(), "") << what;
    }
}
