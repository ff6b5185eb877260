// The simulator's default node of every model it knows, read as a new user's program reads it: every setting
// a configuration screen lists holds a value of the model's list, its calibration is a number, and its
// settings pass the library's verification unchanged, so that it can be configured and sampled without a word
// written by hand.
#include "tools/devsim/NodeModels.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/WirelessNode.h"
#include "vexa/wireless/WirelessNodeConfig.h"
#include "vexa/wireless/support/SimulatedBaseStation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace vexa;
using namespace basetest;
namespace WT = vexa::WirelessTypes;

namespace
{

// Addresses no other test uses: the record of node times and states is shared by the whole process.
constexpr uint32_t firstAddress = 4800;

// Pairs a model with the node address that stands for it in the simulation, so that options, node
// handles and failure messages agree on which is which.
struct Named
{
    std::string model; // a name of the simulator's table, or a model number
    uint32_t address;
};

// Numbers the models upwards from firstAddress, with one more entry at the end for the last model
// given by its number. The second test uses 4890 to 4892, so the table may grow to 89 models
// before the two ranges meet.
std::vector<Named> everyModel()
{
    std::vector<Named> models;
    uint32_t address = firstAddress;
    for (const devsim::NodeModel& model : devsim::nodeModels)
        models.push_back({model.name, address++});
    // A model given by its number gets the same image.
    models.push_back({std::to_string(devsim::nodeModels.back().number), address++});
    return models;
}

// A linear search by ==, for any list of plain values; the input ranges are entries with a range
// inside and are searched by hand below.
template <typename List, typename Item> bool listed(const List& list, const Item& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Asked before a setting is read, because a getter for something the model lacks throws instead of
// returning a value.
bool hasSetting(const ChannelGroup& group, WT::ChannelGroupSetting setting)
{
    return listed(group.settings(), setting);
}

// What a configuration screen would show wrong for the node: one line per setting outside its list.
std::vector<std::string> problemsOf(WirelessNode& node)
{
    // Problems are collected and not asserted, so one run shows everything wrong with a model. An
    // empty result means that nothing was found.
    std::vector<std::string> problems;
    const std::shared_ptr<const NodeFeatures> features = node.features();
    NodeEepromHelper& eeprom = node.eepromHelper();
    WirelessNodeConfig config;
    // The mode comes first because the sample rate is read for a given mode. What is read here
    // also goes into the configuration, so that the verification at the end judges the node's own
    // values together.
    const WT::SamplingMode mode = eeprom.readSamplingMode();
    config.samplingMode(mode);
    config.sampleRate(eeprom.readSampleRate(mode));
    config.activeChannels(node.getActiveChannels());
    config.dataFormat(eeprom.readDataFormat());
    config.dataCollectionMethod(eeprom.readDataCollectionMethod());
    config.dataMode(eeprom.readDataMode());
    const WT::TransmitPower power = eeprom.readTransmitPower();
    config.transmitPower(power);
    if (!listed(features->transmitPowers(WT::commProtocol_zynt), power))
        problems.push_back("transmit power " + std::to_string(power) + " is not listed");
    // The support check stands in front so that the voltage is not read from a model without one.
    if (features->supportsExcitationVoltageConfig() &&
        !listed(features->excitationVoltages(), static_cast<WT::Voltage>(eeprom.readExcitationVoltage())))
        problems.push_back("excitation voltage " + std::to_string(eeprom.readExcitationVoltage()) + " is not listed");
    for (const ChannelGroup& group : features->channelGroups())
    {
        const ChannelMask& mask = group.channels();
        const std::string where = " of channels " + std::to_string(mask.toMask());
        if (hasSetting(group, WT::chSetting_linearEquation))
        {
            // A blank word reads as 0xFFFF, and four bytes of 0xFF are not a number when taken as
            // a float. That is what an unset calibration would look like, and what the check for
            // finite values finds.
            const LinearEquation equation = eeprom.readLinearEquation(mask);
            if (!std::isfinite(equation.slope()) || !std::isfinite(equation.offset()))
                problems.push_back("calibration" + where + " is not a number");
        }
        if (hasSetting(group, WT::chSetting_inputRange))
        {
            // The range is passed to the configuration even when it is not in the list, so the
            // verification below sees the value the node really holds.
            const WT::InputRange range = eeprom.readInputRange(mask);
            // A model with a bridge excitation offers the ranges of the excitation it has.
            const auto offered = features->supportsInputRangePerExcitationVoltage()
                                     ? features->inputRangesForExcitationVoltage(
                                           mask, static_cast<WT::Voltage>(eeprom.readExcitationVoltage()))
                                     : features->inputRanges(mask);
            bool found = false;
            for (const auto& entry : offered)
                found = found || entry.range == range;
            if (!found)
                problems.push_back("input range " + std::to_string(range) + where + " is not listed");
            config.inputRange(mask, range);
        }
        if (hasSetting(group, WT::chSetting_filterSettlingTime))
        {
            const WT::SettlingTime time = eeprom.readSettlingTime(mask);
            // Settling times are held against fixed limits, 1 to 12, and not against a list of the
            // model as the filters and ranges are.
            if (time < 1 || time > 12)
                problems.push_back("settling time " + std::to_string(time) + where + " is not one there is");
            config.filterSettlingTime(mask, time);
        }
        if (hasSetting(group, WT::chSetting_lowPassFilter))
        {
            const auto filter = static_cast<WT::Filter>(eeprom.readLowPassFilter(mask));
            if (!listed(features->lowPassFilters(), filter))
                problems.push_back("low-pass filter " + std::to_string(filter) + where + " is not listed");
            config.lowPassFilter(mask, filter);
        }
        // The gauge factor and the debounce filter are checked here alone; like the calibration
        // they are not put into the configuration, so the verification would not notice a bad one
        // there.
        if (hasSetting(group, WT::chSetting_gaugeFactor) && !std::isfinite(node.getGaugeFactor(mask)))
            problems.push_back("gauge factor" + where + " is not a number");
        if (hasSetting(group, WT::chSetting_debounceFilter) && node.getDebounceFilter(mask) > 250)
            problems.push_back("debounce filter" + where + " is above 250 ms");
        if (hasSetting(group, WT::chSetting_tempSensorOptions))
            config.tempSensorOptions(mask, eeprom.readTempSensorOptions(mask));
    }
    // The node-wide settings of the screen's other tabs, each within what its field accepts.
    if (features->supportsDiagnosticInfo())
    {
        const uint16_t interval = eeprom.readDiagnosticInterval();
        // 0 switches the diagnostics off and is allowed apart from the range: 0 and 10 pass, 9 and
        // 64801 are reported.
        if (interval != 0 && (interval < 10 || interval > 64800))
            problems.push_back("diagnostic interval " + std::to_string(interval) + " is neither off nor 10-64800 s");
        config.diagnosticInterval(interval);
    }
    if (features->supportsLoggedData())
        config.storageLimitMode(eeprom.readStorageLimitMode());
    if (features->supportsSamplingMode(WT::samplingMode_syncBurst))
        config.timeBetweenBursts(eeprom.readTimeBetweenSessions());
    if (features->supportsFatigueConfig())
        config.fatigueOptions(eeprom.readFatigueOptions());
    if (features->supportsHistogramConfig())
        config.histogramOptions(eeprom.readHistogramOptions());
    if (features->supportsActivitySense())
    {
        const ActivitySense sense = eeprom.readActivitySense();
        // Written as !(x > 0) because a comparison with a value that is not a number is false: x
        // <= 0 would let such a time pass, while this form reports it.
        if (!std::isfinite(sense.activeThreshold()) || !std::isfinite(sense.inactiveThreshold()) ||
            !(sense.activeTime() > 0) || !(sense.inactiveTimeout() > 0))
            problems.push_back("activity sense thresholds or times are not numbers above 0");
        config.activitySense(sense);
    }
    ConfigIssues issues;
    // Runs last, when the settings have been gathered, since it judges them in combination. Its
    // issues join the list next to the direct checks, so a bad value may be reported twice.
    if (!config.verify(*features, eeprom, issues))
        for (const ConfigIssue& issue : issues)
            problems.push_back("verification: " + issue.description());
    return problems;
}

} // namespace

TEST(SimulatedNodeModelsTest, EveryModelsDefaultNodeVerifiesClean)
{
    const std::vector<Named> models = everyModel();
    // One simulator carries the nodes of all models. Each model adds four arguments, for the first
    // one --node, 4800, --node-model and 4800= with its name.
    std::vector<std::string> options{"--restart-ms", "20"};
    for (const Named& model : models)
        for (const std::string& item : {std::string("--node"), std::to_string(model.address),
                                        std::string("--node-model"), std::to_string(model.address) + "=" + model.model})
            options.push_back(item);
    SimulatedBase sim(Link::tcp, options);
    sim.base().timeout(1000);
    for (const Named& model : models)
    {
        WirelessNode node(model.address, sim.base());
        std::ostringstream text;
        for (const std::string& problem : problemsOf(node))
            text << "\n  " << problem;
        // An expectation and not an assertion, so a bad model does not hide those after it.
        // Comparing the text with an empty one prints the problems themselves, one per line, along
        // with the model's name.
        EXPECT_EQ(text.str(), "") << model.model;
    }
}

// The node handle answers each setting getter of its implementation, and the words it reads itself.
TEST(SimulatedNodeModelsTest, TheNodeHandleAnswersEveryGetter)
{
    const uint32_t darvo = 4890;
    const uint32_t hulvar = 4891;
    const uint32_t corvane = 4892;
    // Two words are set by hand, 1 in word 438 of the first node and 3 in word 306 of the second,
    // so that the sensor mode and the thermocouple type have values to find. The other expected
    // values come from the models' defaults.
    SimulatedBase sim(Link::tcp,
                      {"--node", std::to_string(darvo), "--node-model", std::to_string(darvo) + "=darvo200", "--node",
                       std::to_string(hulvar), "--node-model", std::to_string(hulvar) + "=hulvar_pro", "--node",
                       std::to_string(corvane), "--node-model", std::to_string(corvane) + "=corvane", "--node-eeprom",
                       std::to_string(darvo) + ":438=1", "--node-eeprom", std::to_string(hulvar) + ":306=3"});
    sim.base().timeout(1000);
    WirelessNode d(darvo, sim.base());
    WirelessNode h(hulvar, sim.base());
    WirelessNode c(corvane, sim.base());
    EXPECT_EQ(d.getNumSweeps(), 100u);
    // The line above fixes the value, and this one compares the handle with the implementation
    // behind it, so the two cannot drift apart.
    EXPECT_EQ(d.getNumSweeps(), d.impl().getNumSweeps());
    EXPECT_EQ(d.getChannelAntiAliasingFilter(ChannelMask(0x0001)), 128u);
    EXPECT_EQ(d.getSensorMode(), 1u);
    EXPECT_EQ(h.getFilterSettlingTime(ChannelMask(0x0003)), 1u);
    EXPECT_EQ(h.getThermocoupleType(ChannelMask(0x0003)), 3u);
    EXPECT_EQ(c.getAntiAliasingFilter(), 33000u);
    EXPECT_EQ(c.getTimeBetweenBursts().nanoseconds(), c.impl().getTimeBetweenBursts().nanoseconds());
    // What a model lacks fails as the implementation's getter does.
    const auto notSupported = [](const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const Error_NotSupported& error)
        {
            return std::string(error.what());
        }
        return std::string("(no error)");
    };
    EXPECT_EQ(notSupported([&] { d.getFatigueOptions(); }),
              "FatigueOptions configuration is not supported by this Node.");
    // Another kind of refusal than the one above: the message names the channel mask, here the
    // single bit 0x0010, and not the setting.
    EXPECT_EQ(notSupported([&] { d.getDebounceFilter(ChannelMask(0x0010)); }),
              "The requested ChannelMask is not supported for this Node.");
    EXPECT_EQ(notSupported([&] { d.getPullUpResistor(ChannelMask(0x0010)); }),
              "The requested ChannelMask is not supported for this Node.");
    // No fixed text here: whatever the implementation says for this model, the handle has to say
    // the same.
    EXPECT_EQ(notSupported([&] { c.getNumSweeps(); }), notSupported([&] { c.impl().getNumSweeps(); }));
}
