// Every model of the node features factory against tests/fixtures/node-features.txt, a file written by
// hand from the model descriptions: each model, at firmware 9.0.0 and 10.0.0 and at both sides of every
// firmware threshold its family has, must give exactly the channels, groups and answers its block lists.
// The factory's refusals are checked here too.
#include "support/BuildPaths.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/NodeFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace vexa;
using namespace vexa::WirelessModels;
using namespace vexa::WirelessTypes;

namespace
{

// ---- how an object reads as text

template <typename T> std::string join(const std::vector<T>& values, std::string (*name)(T))
{
    std::string text;
    // The separator goes in only once there is text, so an empty list gives an empty string, the
    // same as a fixture line with nothing after its colon.
    for (const T& value : values)
        text += (text.empty() ? "" : " ") + name(value);
    return text;
}

// std::to_string has no overload for scoped enumerators and small integers should print as
// numbers, so both go through uint32_t first.
template <typename T> std::string number(T value)
{
    return std::to_string(static_cast<uint32_t>(value));
}

std::string samplingModeName(SamplingMode mode)
{
    // at() throws for a mode without a name here, so an unlisted value fails the test instead of
    // being printed as something else. The other map lookups below work the same way.
    static const std::map<SamplingMode, std::string> names{
        {samplingMode_sync, "sync"},           {samplingMode_syncBurst, "syncBurst"},
        {samplingMode_nonSync, "nonSync"},     {samplingMode_armedDatalog, "armedDatalog"},
        {samplingMode_syncEvent, "syncEvent"}, {samplingMode_nonSyncEvent, "nonSyncEvent"}};
    return names.at(mode);
}

std::string formatName(DataFormat format)
{
    static const std::map<DataFormat, std::string> names{
        {dataFormat_raw_uint16, "raw_uint16"}, {dataFormat_cal_float, "cal_float"},
        {dataFormat_raw_uint24, "raw_uint24"}, {dataFormat_raw_int24, "raw_int24"},
        {dataFormat_raw_int16, "raw_int16"},   {dataFormat_cal_int16_x10, "cal_int16_x10"}};
    return names.at(format);
}

std::string methodName(DataCollectionMethod method)
{
    static const std::map<DataCollectionMethod, std::string> names{{collectionMethod_logOnly, "logOnly"},
                                                                   {collectionMethod_transmitOnly, "transmitOnly"},
                                                                   {collectionMethod_logAndTransmit, "logAndTransmit"}};
    return names.at(method);
}

std::string dataModeName(DataMode mode)
{
    static const std::map<DataMode, std::string> names{{dataMode_none, "none"},
                                                       {dataMode_raw, "raw"},
                                                       {dataMode_derived, "derived"},
                                                       {dataMode_raw_derived, "raw_derived"}};
    return names.at(mode);
}

std::string categoryName(DerivedCategory category)
{
    static const std::map<DerivedCategory, std::string> names{{derivedCategory_rms, "rms"},
                                                              {derivedCategory_peakToPeak, "peakToPeak"},
                                                              {derivedCategory_velocity, "velocity"},
                                                              {derivedCategory_crestFactor, "crestFactor"},
                                                              {derivedCategory_mean, "mean"}};
    return names.at(category);
}

std::string fatigueModeName(FatigueMode mode)
{
    static const std::map<FatigueMode, std::string> names{{fatigueMode_angleStrain, "angleStrain"},
                                                          {fatigueMode_distributedAngle, "distributedAngle"},
                                                          {fatigueMode_rawGaugeStrain, "rawGaugeStrain"}};
    return names.at(mode);
}

std::string storageLimitName(StorageLimitMode mode)
{
    // A two-way choice: a value other than storageLimit_stop reads as "overwrite".
    return mode == storageLimit_stop ? "stop" : "overwrite";
}

std::string transducerName(TransducerType type)
{
    static const std::map<TransducerType, std::string> names{
        {transducer_thermocouple, "thermocouple"}, {transducer_rtd, "rtd"}, {transducer_thermistor, "thermistor"}};
    return names.at(type);
}

std::string outputModeName(SensorOutputMode mode)
{
    return mode == sensorOutput_accel ? "accel" : "tilt";
}

std::string channelTypeName(ChannelType type)
{
    // Indexed by the enumerator's numeric value, so the order here must follow ChannelType: value
    // 3 reads "battery". at() throws for a value past the end.
    static const std::vector<std::string> names{
        "none",         "fullDifferential", "singleEnded", "battery",         "temperature", "rh",
        "acceleration", "displacement",     "voltage",     "diffTemperature", "digital",     "tilt"};
    return names.at(type);
}

std::string settingName(ChannelGroupSetting setting)
{
    // Also indexed by numeric value. A setting inserted in the middle of the enum must be inserted
    // at the same place here, or the names after it shift.
    static const std::vector<std::string> names{
        "inputRange",     "filterSettlingTime", "thermocoupleType", "linearEquation", "unit",
        "equationType",   "hardwareOffset",     "autoBalance",      "gaugeFactor",    "antiAliasingFilter",
        "legacyShuntCal", "autoShuntCal",       "lowPassFilter",    "highPassFilter", "tempSensorOptions",
        "debounceFilter", "pullUpResistor",     "factoryLinearEq",  "factoryUnit",    "factoryEqType"};
    return names.at(setting);
}

// Each mode is asked of each model, supported or not, so refusals are compared as well as rates.
const std::vector<SamplingMode> allModes{samplingMode_sync,         samplingMode_syncBurst, samplingMode_nonSync,
                                         samplingMode_armedDatalog, samplingMode_syncEvent, samplingMode_nonSyncEvent};

// Turns a refusal into text led by "! ", so that an expected refusal is compared like an ordinary
// answer. Only Error_NotSupported is turned into text; another exception ends the test.
template <typename Call> std::string answerOrError(Call call)
{
    try
    {
        return call();
    }
    catch (const Error_NotSupported& error)
    {
        return std::string("! ") + error.what();
    }
}

// The text form of one model at one firmware. render() fills it from the object and expected()
// from the fixture. Channels and groups are lists because their order is compared; answers are
// found by key.
struct Rendering
{
    std::vector<std::string> channels;
    std::vector<std::string> groups;
    std::map<std::string, std::string> answers;
};

// Asks the object for its properties and writes them in the fixture's wording. The strings built
// here and the fixture lines must match to the character, so a change of wording or order here
// needs the same change in the file.
Rendering render(const NodeFeatures& features)
{
    Rendering out;
    for (const WirelessChannel& channel : features.channels())
        out.channels.push_back("channel " + number(channel.channelNumber()) + " " + channel.name() + " " +
                               channelTypeName(channel.type()) + " \"" + channel.description() + "\" " +
                               number(channel.adcResolution()));
    for (const ChannelGroup& group : features.channelGroups())
    {
        // The channels appear as a bit mask: a group of channel 4 alone prints 8. The settings
        // follow in the order the object gives them, each with the location and name of its EEPROM
        // record.
        std::string line = "group " + number(group.channels().toMask()) + " \"" + group.name() + "\"";
        for (ChannelGroupSetting setting : group.settings())
        {
            const EepromLocation& location = group.eepromLocation(setting);
            line += " | " + settingName(setting) + " " + number(location.location()) + " " + location.name();
        }
        out.groups.push_back(line);
    }

    auto& a = out.answers;
    a["sampleBufferSize"] = number(features.sampleBufferSize());
    a["samplingModes"] = join(features.samplingModes(), samplingModeName);
    a["dataFormats"] = join(features.dataFormats(), formatName);
    a["dataCollectionMethods"] = join(features.dataCollectionMethods(), methodName);
    a["dataModes"] = join(features.dataModes(), dataModeName);
    for (SamplingMode mode : allModes)
    {
        // Rates are asked for raw data, once for transmitting and once for logging. Logging and
        // transmitting together is not asked.
        const auto rates = [&](DataCollectionMethod method)
        {
            return answerOrError(
                [&] { return join(features.sampleRates(mode, method, dataMode_raw), number<WirelessSampleRate>); });
        };
        const std::string transmitted = rates(collectionMethod_transmitOnly);
        const std::string logged = rates(collectionMethod_logOnly);
        // Equal answers share one key such as "rates sync"; different ones get two, "rates sync
        // transmitOnly" and "rates sync logOnly". expected() has to arrive at the same keys.
        if (transmitted == logged)
            a["rates " + samplingModeName(mode)] = transmitted;
        else
        {
            a["rates " + samplingModeName(mode) + " transmitOnly"] = transmitted;
            a["rates " + samplingModeName(mode) + " logOnly"] = logged;
        }
    }
    a["antiAliasingFilters"] = join(features.antiAliasingFilters(), number<Filter>);
    a["lowPassFilters"] = join(features.lowPassFilters(), number<Filter>);
    a["highPassFilters"] = join(features.highPassFilters(), number<HighPassFilter>);
    a["cfcFilters"] = join(features.cfcFilterConfigs(), number<ChannelFrequencyClass>);
    std::string derived;
    // Each category prints as name=mask, so rms on channels 1 to 3 reads "rms=7".
    for (const auto& [category, mask] : features.channelsPerDerivedCategory())
        derived += (derived.empty() ? "" : " ") + categoryName(category) + "=" + number(mask.toMask());
    a["derived"] = derived;
    // The three delays share one call, so a refusal of one of them makes the whole answer that
    // refusal's text.
    a["sensorDelay"] = answerOrError(
        [&]
        {
            return number(features.minSensorDelay()) + " " + number(features.maxSensorDelay()) + " " +
                   number(features.defaultSensorDelay());
        });
    // The order of this table is the order of the names in a "flags" line of the fixture. A new
    // flag changes the text of each model that supports it.
    const std::pair<const char*, bool> flags[] = {
        {"gaugeResistance", features.supportsGaugeResistance()},
        {"numActiveGauges", features.supportsNumActiveGauges()},
        {"pullUpResistor", features.supportsPullUpResistor()},
        {"debounceFilter", features.supportsDebounceFilter()},
        {"fatigueConfig", features.supportsFatigueConfig()},
        {"youngsModConfig", features.supportsYoungsModConfig()},
        {"poissonsRatioConfig", features.supportsPoissonsRatioConfig()},
        {"fatigueDebugModeConfig", features.supportsFatigueDebugModeConfig()},
        {"fatigueModeConfig", features.supportsFatigueModeConfig()},
        {"histogramConfig", features.supportsHistogramConfig()},
        {"histogramRateConfig", features.supportsHistogramRateConfig()},
        {"histogramEnableConfig", features.supportsHistogramEnableConfig()},
        {"activitySense", features.supportsActivitySense()},
        {"autoCal_nimbo", features.supportsAutoCal_nimbo()},
        {"autoCal_nimbo201", features.supportsAutoCal_nimbo201()},
        {"limitedDuration", features.supportsLimitedDuration()},
        {"poll", features.supportsPoll()},
        {"sensorDelay", features.supportsSensorDelay()},
        {"sensorDelayAlwaysOn", features.supportsSensorDelayAlwaysOn()},
        {"excitationVoltageConfig", features.supportsExcitationVoltageConfig()},
        {"lowBatteryThreshold", features.supportsLowBatteryThreshold()},
        {"newTransmitPowers", features.supportsNewTransmitPowers()},
    };
    std::string flagText;
    // Only supported features are printed, so a flag missing from the fixture line means the
    // answer must be false.
    for (const auto& [name, on] : flags)
        if (on)
            flagText += (flagText.empty() ? "" : " ") + std::string(name);
    a["flags"] = flagText;
    a["damageAngles"] = number(features.numDamageAngles());
    a["snCurveSegments"] = number(features.numSnCurveSegments());
    a["fatigueModes"] = join(features.fatigueModes(), fatigueModeName);
    a["histogramTransmitRates"] = join(features.histogramTransmitRates(), number<WirelessSampleRate>);
    a["excitationVoltages"] = join(features.excitationVoltages(), number<Voltage>);
    a["adcVoltageInputType"] =
        features.adcVoltageInputType() == voltageType_differential ? "differential" : "singleEnded";
    a["storageLimitModes"] = join(features.storageLimitModes(), storageLimitName);
    a["transducerTypes"] = join(features.transducerTypes(), transducerName);
    a["sensorOutputModes"] = join(features.sensorOutputModes(), outputModeName);
    // Transmit powers are checked for this one region and protocol; the other combinations are not
    // covered here.
    a["transmitPowers"] = join(features.transmitPowersForRegion(region_usa, commProtocol_zynt), number<TransmitPower>);
    return out;
}

// ---- the file

std::string trim(const std::string& text)
{
    // Strips spaces only, so tabs stay in the text. Once a first character is found,
    // find_last_not_of finds one too, and the length below is valid.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "104-123 46" -> "104 105 ... 123 46"; any other word stays.
std::string expandRanges(const std::string& text)
{
    // A refusal's message must stay as written: splitting it into words would collapse its spacing
    // and could expand a hyphenated number.
    if (text.starts_with("!"))
        return text;
    std::istringstream in(text);
    std::string out;
    for (std::string word; in >> word;)
    {
        const size_t dash = word.find('-');
        // A range needs a digit first and a dash after it, so hyphenated names and a leading minus
        // sign are left alone.
        if (dash != std::string::npos && dash > 0 && std::isdigit(static_cast<unsigned char>(word[0])))
        {
            // Both ends are included: "104-106" becomes "104 105 106". A range whose end is below
            // its start adds nothing.
            for (int code = std::stoi(word.substr(0, dash)); code <= std::stoi(word.substr(dash + 1)); ++code)
                out += (out.empty() ? "" : " ") + std::to_string(code);
        }
        else
            out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

// One fixture line with its leading conditions taken off. An unset condition does not restrict the
// line, so a line without conditions holds for each model and firmware.
struct Line
{
    std::optional<Version> atLeast;
    std::optional<Version> below;
    std::optional<std::string> onlyModel;
    std::optional<std::string> notModel;
    std::string text;
    int number;

    bool holds(const Version& firmware, const std::string& model) const
    {
        // atLeast includes its version and below excludes it, so a pair of lines ">=10.0.0" and
        // "<10.0.0" gives exactly one that holds at each firmware, 10.0.0 itself included.
        return (!atLeast || firmware >= *atLeast) && (!below || firmware < *below) &&
               (!onlyModel || model == *onlyModel) && (!notModel || model != *notModel);
    }
};

// One section of the fixture: the models that share it, the firmware versions to try besides the
// two standard ones, and the lines to expect.
struct Block
{
    std::string title;
    std::vector<std::string> models;
    std::vector<Version> firmwares;
    std::vector<Line> lines;
};

// fromString fills an existing Version, so this wrapper lets a version be built within an
// expression.
Version versionOf(const std::string& text)
{
    Version version;
    version.fromString(text);
    return version;
}

// Conditions lead a line: ">=12.41495.0 ", "<10.0.0 ", "model=ombrix_6ch_ip67 ", "model!=ombrix_6ch_ip67 ".
Line parseLine(std::string text, int number)
{
    Line line;
    line.number = number;
    // Each pass takes one condition off the front, so conditions may come in any order and
    // combination. The first word that is not a condition ends the loop and starts the text. If a
    // kind is repeated, the last one counts.
    for (;;)
    {
        const size_t space = text.find(' ');
        const std::string word = text.substr(0, space);
        if (word.starts_with(">="))
            line.atLeast = versionOf(word.substr(2));
        else if (word.starts_with("<"))
            line.below = versionOf(word.substr(1));
        else if (word.starts_with("model!="))
            line.notModel = word.substr(7);
        else if (word.starts_with("model="))
            line.onlyModel = word.substr(6);
        else
            break;
        text = text.substr(space + 1);
    }
    line.text = text;
    return line;
}

// Reads the fixture into blocks in file order. A file that cannot be opened is reported here
// without stopping, and the empty result then stops the calling test at its first assertion.
std::vector<Block> readFixture()
{
    std::ifstream file(testsupport::sourcePath("tests/fixtures/node-features.txt"));
    EXPECT_TRUE(file) << "node-features.txt";
    std::vector<Block> blocks;
    int number = 0;
    for (std::string text; std::getline(file, text);)
    {
        ++number;
        text = trim(text);
        if (text.empty() || text[0] == '#')
            continue;
        if (text.starts_with("["))
        {
            // The title keeps its brackets, which is why the test looks for "[defaults]".
            blocks.push_back({text, {}, {}, {}});
            continue;
        }
        // Text ahead of the first title belongs to no block and is passed over.
        if (blocks.empty())
            continue;
        if (text.starts_with("models:"))
        {
            // Names are appended, so a block can spread its models over several "models:" lines.
            // Firmware versions are gathered the same way.
            std::istringstream in(text.substr(7));
            for (std::string name; in >> name;)
                blocks.back().models.push_back(name);
        }
        else if (text.starts_with("firmware:"))
        {
            std::istringstream in(text.substr(9));
            for (std::string version; in >> version;)
                blocks.back().firmwares.push_back(versionOf(version));
        }
        else
            blocks.back().lines.push_back(parseLine(text, number));
    }
    return blocks;
}

// "calibration 4 "Pitch" 182 180" is the channel's calibration group.
std::string expandCalibration(const std::string& text)
{
    // Skips the 12 characters of "calibration " to reach the channel number.
    std::istringstream in(text.substr(12));
    int channel = 0;
    in >> channel;
    // std::quoted takes the name between its quotes as one value, even with spaces in it.
    std::string name;
    in >> std::quoted(name);
    int slope = 0;
    int actionId = 0;
    in >> slope >> actionId;
    const std::string action = std::to_string(actionId) + " Channel Action ID";
    // The example above becomes: group 8 "Pitch (ch4)" | linearEquation 182 Channel Slope | unit
    // 180 Channel Action ID | equationType 180 Channel Action ID. The mask is 1 << 3 = 8, and unit
    // and equation type share the action word. The result must match a group line of render().
    return "group " + std::to_string(1 << (channel - 1)) + " \"" + name + " (ch" + std::to_string(channel) +
           ")\" | linearEquation " + std::to_string(slope) + " Channel Slope | unit " + action + " | equationType " +
           action;
}

// Builds what the file expects of one model at one firmware: first the default answers that hold,
// then the block's own lines over them. Channels and groups come from the block alone, in file
// order, since the defaults are read purely as answers.
Rendering expected(const Block& defaults, const Block& block, const Version& firmware, const std::string& model)
{
    Rendering out;
    for (const Line& line : defaults.lines)
        if (line.holds(firmware, model))
        {
            // Splits at the first colon, so a value may contain colons itself. If two default
            // lines with one key both hold, the later one wins.
            const size_t colon = line.text.find(':');
            out.answers[line.text.substr(0, colon)] = expandRanges(trim(line.text.substr(colon + 1)));
        }
    // The block's answers are gathered apart, so that they are laid over the defaults in one step
    // below, where a split rate line can also remove a default.
    std::map<std::string, std::string> own;
    for (const Line& line : block.lines)
    {
        if (!line.holds(firmware, model))
            continue;
        if (line.text.starts_with("channel "))
            out.channels.push_back(line.text);
        else if (line.text.starts_with("group "))
            out.groups.push_back(line.text);
        else if (line.text.starts_with("calibration "))
            out.groups.push_back(expandCalibration(line.text));
        else
        {
            const size_t colon = line.text.find(':');
            own[line.text.substr(0, colon)] = expandRanges(trim(line.text.substr(colon + 1)));
        }
    }
    // Two spaces in a key mark a split rate line: "rates sync logOnly" removes the default "rates
    // sync". Left in, that default would count as a difference, because render() writes either the
    // single key or the two split ones.
    for (const auto& [key, value] : own)
    {
        // A rate line split by collection method replaces the default one for that mode.
        if (key.starts_with("rates ") && std::count(key.begin(), key.end(), ' ') == 2)
            out.answers.erase(key.substr(0, key.rfind(' ')));
        out.answers[key] = value;
    }
    return out;
}

// The first line that differs, or empty.
std::string firstDifference(const Rendering& want, const Rendering& got)
{
    // Runs to the end of the longer list, so a missing or extra entry shows up as "(nothing)" on
    // one side.
    const auto compareLists = [](const std::vector<std::string>& wanted, const std::vector<std::string>& actual)
    {
        for (size_t i = 0; i < std::max(wanted.size(), actual.size()); ++i)
        {
            const std::string w = i < wanted.size() ? wanted[i] : "(nothing)";
            const std::string a = i < actual.size() ? actual[i] : "(nothing)";
            if (w != a)
                return "file:   " + w + "\nobject: " + a;
        }
        return std::string();
    };
    // Channels come first, then groups, then answers, and the first mismatch ends the comparison.
    // Mending one difference may therefore bring up the next.
    if (std::string difference = compareLists(want.channels, got.channels); !difference.empty())
        return difference;
    if (std::string difference = compareLists(want.groups, got.groups); !difference.empty())
        return difference;
    // Collects the keys of both sides; the values are looked up again below. An answer the file
    // does not mention is a difference too, so a new key in render() needs a fixture line, at
    // least among the defaults.
    std::map<std::string, std::string> keys = want.answers;
    keys.insert(got.answers.begin(), got.answers.end());
    for (const auto& entry : keys)
    {
        const std::string& key = entry.first;
        const auto w = want.answers.find(key);
        const auto a = got.answers.find(key);
        const std::string wanted = w == want.answers.end() ? "(no line)" : key + ": " + w->second;
        const std::string actual = a == got.answers.end() ? "(no line)" : key + ": " + a->second;
        if (wanted != actual)
            return "file:   " + wanted + "\nobject: " + actual;
    }
    return {};
}

// Finds a model by the name the fixture uses. An unknown name gives nullopt, which the test
// reports as a mistake in the file.
std::optional<NodeModel> modelNamed(const std::string& name)
{
    for (const NodeRow& row : nodeRows)
        if (row.name == name)
            return row.model;
    return std::nullopt;
}

TEST(NodeFeaturesModelTableTest, EveryModelOfTheFactoryEqualsItsBlock)
{
    const std::vector<Block> blocks = readFixture();
    ASSERT_FALSE(blocks.empty());
    // The loop below starts at block 1, so the defaults have to be the first block of the file.
    ASSERT_EQ(blocks.front().title, "[defaults]");
    const Block& defaults = blocks.front();

    size_t modelsChecked = 0;
    for (size_t b = 1; b < blocks.size(); ++b)
    {
        const Block& block = blocks[b];
        // Each block is tried at these two versions, and then at those on its "firmware:" line,
        // which is where the two sides of a threshold belong.
        std::vector<Version> firmwares{Version(9, 0, 0), Version(10, 0, 0)};
        firmwares.insert(firmwares.end(), block.firmwares.begin(), block.firmwares.end());
        for (const std::string& name : block.models)
        {
            const std::optional<NodeModel> model = modelNamed(name);
            // An unknown name stops the whole test, while a model the factory refuses is noted
            // below and the loop goes on.
            ASSERT_TRUE(model) << block.title << ": no model " << name;
            // Counted once per name in a block, however many firmware versions are tried.
            ++modelsChecked;
            for (const Version& firmware : firmwares)
            {
                std::unique_ptr<NodeFeatures> features;
                try
                {
                    features = NodeFeatures::create(NodeInfo(firmware, *model, region_usa));
                }
                catch (const Error& error)
                {
                    ADD_FAILURE() << name << " at " << firmware.str() << ": " << error.what();
                    continue;
                }
                // render() runs outside the try block, so an exception it lets through ends the
                // test instead of being noted for this model.
                const std::string difference =
                    firstDifference(expected(defaults, block, firmware, name), render(*features));
                // An empty string means no difference. The message names block, model and
                // firmware, because one block serves many combinations.
                EXPECT_EQ(difference, "") << block.title << " model " << name << " firmware " << firmware.str() << "\n"
                                          << difference;
            }
        }
    }
    // Catches models lost from the fixture: without the total, a deleted block or name would just
    // be checked no more.
    EXPECT_EQ(modelsChecked, 93u);
}

TEST(NodeFeaturesModelTableTest, FactoryRefusesModelsWithoutAClass)
{
    // Held as uint32_t so that plain numbers can stand beside enumerators; each is cast to
    // NodeModel for the call.
    const uint32_t refused[] = {ostrel,
                                ostrel_3D240,
                                ostrel_3D400,
                                ostrel_3D480,
                                ostrel_3Y208,
                                ostrel_3Y400,
                                ostrel_3Y480,
                                ostrel_3Y600,
                                99900001,
                                4660,
                                0};
    for (uint32_t model : refused)
    {
        try
        {
            NodeFeatures::create(NodeInfo(Version(10, 0, 0), static_cast<NodeModel>(model), region_usa));
            // Reached only if create() returned, so an accepted model fails the test.
            ADD_FAILURE() << model << " was accepted";
        }
        catch (const Error_NotSupported& error)
        {
            // The message gives the model as a number, also for those that have a name in the list
            // above.
            EXPECT_EQ(std::string(error.what()),
                      "The Node model (" + std::to_string(model) + ") is not supported by VEXA.");
        }
    }
}

TEST(NodeFeaturesModelTableTest, FactoryReadsOnlyTheModelFromTheNode)
{
    int modelReads = 0;
    int firmwareReads = 0;
    // Built from three functions, for firmware, model and region in that order, so the counters
    // show when a value is really asked for.
    const NodeInfo info({[&]
                         {
                             ++firmwareReads;
                             return Version(10, 0, 0);
                         },
                         [&]
                         {
                             ++modelReads;
                             return ruskel;
                         },
                         [] { return region_usa; }});
    const auto features = NodeFeatures::create(info);
    // Called before the firmware counter is checked, so listing the channels must not ask for the
    // firmware either.
    EXPECT_EQ(features->channels().size(), 2u);
    EXPECT_EQ(modelReads, 1);
    // Creation must get by without the firmware; the count rises to one only when the sample
    // buffer size below needs it.
    EXPECT_EQ(firmwareReads, 0);
    EXPECT_EQ(features->sampleBufferSize(), 131072u);
    EXPECT_EQ(firmwareReads, 1);
}

} // namespace
