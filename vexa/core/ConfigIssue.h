// One problem found while verifying a device configuration: which option, a sentence for the user,
// and the channels concerned when the problem belongs to a channel mask.
#pragma once

#include "vexa/core/ChannelMask.h"

#include <string>
#include <vector>

namespace vexa
{

// A plain value filled by its constructor and then read through the getters. There are no setters,
// but whole objects can be copied and assigned, which lets them live in a ConfigIssues vector.
class ConfigIssue
{
public:
    // Values are fixed: the page holds the same table.
    enum ConfigOption
    {
        // The ids run from 0 to 57 without a gap. Inserting an entry in the middle and renumbering
        // the rest would break the match with the page's table.
        SAMPLING_MODE = 0,
        ACTIVE_CHANNELS = 1,
        SAMPLE_RATE = 2,
        SWEEPS = 3,
        UNLIMITED_DURATION = 4,
        DATA_FORMAT = 5,
        DATA_COLLECTION_METHOD = 6,
        TIME_BETWEEN_BURSTS = 7,
        THERMOCOUPLE_TYPE = 8,
        FILTER_SETTLING_TIME = 9,
        BUTTON = 10,
        ANALOG_PAIR = 11,
        INPUT_RANGE = 12,
        INACTIVITY_TIMEOUT = 13,
        CHECK_RADIO_INTERVAL = 14,
        LOST_BEACON_TIMEOUT = 15,
        DEFAULT_MODE = 16,
        TRANSMIT_POWER = 17,
        LINEAR_EQUATION = 18,
        FATIGUE = 19,
        FATIGUE_MODE = 20,
        FATIGUE_ANGLE_ID = 21,
        FATIGUE_SN_CURVE = 22,
        FATIGUE_DIST_NUM_ANGLES = 23,
        FATIGUE_DIST_ANGLE = 24,
        HISTOGRAM = 25,
        HISTOGRAM_TX_RATE = 26,
        HARDWARE_OFFSET = 27,
        ACTIVITY_SENSE = 28,
        GAUGE_FACTOR = 29,
        EVENT_TRIGGER = 30,
        EVENT_TRIGGER_DURATION = 31,
        EVENT_TRIGGER_MASK = 32,
        DIAGNOSTIC_INTERVAL = 33,
        ANTI_ALIASING_FILTER = 34,
        STORAGE_LIMIT_MODE = 35,
        SENSOR_DELAY = 36,
        LOW_PASS_FILTER = 37,
        DATA_MODE = 38,
        DERIVED_DATA_RATE = 39,
        DERIVED_MASK_RMS = 40,
        DERIVED_MASK_P2P = 41,
        DERIVED_MASK_IPS = 42,
        DERIVED_MASK_CREST_FACTOR = 43,
        // Ids 44 and 46 lie among the DERIVED_MASK entries (40 to 43, 45 and 47), so a range test
        // from 40 to 47 would wrongly include them.
        HIGH_PASS_FILTER = 44,
        DERIVED_MASK = 45,
        COMM_PROTOCOL = 46,
        DERIVED_MASK_MEAN = 47,
        GAUGE_RESISTANCE = 48,
        NUM_ACTIVE_GAUGES = 49,
        TEMP_SENSOR_OPTS = 50,
        DEBOUNCE_FILTER = 51,
        PULLUP_RESISTOR = 52,
        EXCITATION_VOLTAGE = 53,
        DERIVED_UNIT = 54,
        SENSOR_OUTPUT_MODE = 55,
        LOW_BATTERY_THRESHOLD = 56,
        CFC_FILTER_CONFIG = 57,
    };

    ConfigIssue(ConfigOption id, std::string description);
    // A mask with no channel enabled still counts as a mask: hasChannelMask() is true even then.
    ConfigIssue(ConfigOption id, std::string description, const ChannelMask& channelMask);

    ConfigOption id() const { return m_id; }
    const std::string& description() const { return m_description; }
    bool hasChannelMask() const { return m_hasChannelMask; }
    // Holds a default-constructed mask when hasChannelMask() is false, so ask that first. The
    // reference is valid only as long as this issue.
    const ChannelMask& channelMask() const { return m_channelMask; }

private:
    ConfigOption m_id;
    std::string m_description;
    // Kept apart from the mask, which could not itself tell "no mask given" from "no channel
    // enabled".
    bool m_hasChannelMask;
    ChannelMask m_channelMask;
};

// Issues in the order they were found.
using ConfigIssues = std::vector<ConfigIssue>;

} // namespace vexa
