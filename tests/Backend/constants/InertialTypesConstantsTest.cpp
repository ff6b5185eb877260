/*
 * Checks the InertialTypes branch of the built constants, where an enumeration may have names
 * under VEXA, labels under VEXA_LABELS, or both. One table fixes which side holds each enumeration
 * and how many members it has, and the later tests compare selected objects as exact text. Some
 * entries are not plain two-way enumerations: GnssSignals and Behavior hold one object per
 * constellation or feature, and SensorRanges links sensor types to calibration units. For those
 * the tests follow the links into the neighbouring tables.
 */
#include "BuiltConstants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace Quennix
{
namespace
{

using testing::constantsAt;
using testing::constantsTextAt;
using testing::numberAt;

// Members of each side's object; 0 where the side has none. Counts below twice
// the rows come from labels that stand at several numbers.
TEST(InertialTypesConstants, EveryEnumerationOnItsSidesWithItsMembers)
{
    struct Case
    {
        const char* name;
        std::size_t names;
        std::size_t labels;
    };
    // Most counts are twice the number of entries. RtkSignalQuality has 15 because its eleven
    // numbers share four labels. Behavior and GnssSignals count their inner objects instead, and
    // the 2 for the names of SensorRanges stands for its Type and Unit objects.
    const Case cases[] = {
        {"HeadingUpdateEnableOption", 16, 0},
        {"HeadingSource", 0, 10},
        {"EstimationControlOptions", 14, 0},
        {"FilterState", 8, 8},
        {"FilterStateElbran", 10, 10},
        {"FilterStatusRunning", 0, 30},
        {"FilterStatusInitialization", 0, 4},
        {"FilterStatusElbran", 2, 18},
        {"FilterConditionElbran", 0, 6},
        {"VehicleModeTypes", 8, 8},
        {"GeographicSourceOption", 6, 6},
        {"AdaptiveMeasurementMode", 6, 6},
        {"AutoAdaptiveFilteringLevel", 8, 8},
        {"HeadingAlignmentOption", 8, 8},
        {"AidingMeasurementSource", 18, 18},
        {"AidingMeasurementStatus", 12, 12},
        {"RotationFormat", 4, 4},
        {"PositionVelocityReferenceFrame", 6, 6},
        {"GNSS_Source", 8, 8},
        {"GnssFixFlags", 0, 4},
        {"GnssFixType", 0, 14},
        {"DualAntennaFixType", 0, 6},
        {"DualAntennaStatus", 6, 6},
        {"SpaceVehicleFlags", 0, 4},
        {"SensorState", 0, 6},
        {"AntennaState", 0, 10},
        {"AntennaPower", 0, 6},
        {"DgnssBaseStatus", 0, 16},
        {"ConstellationId", 12, 12},
        {"JammingState", 0, 8},
        {"SpoofingState", 0, 8},
        {"SbasSystemIds", 10, 10},
        {"SbasInfoStatus", 8, 8},
        {"GnssSignalQuality", 0, 12},
        {"GnssSignals", 0, 4},
        {"GnssAidingStatus", 16, 16},
        {"NmeaSentenceType", 18, 18},
        {"NmeaTalkerId", 8, 8},
        {"RtkCorrectionsStatus", 16, 16},
        {"RtkStatusFlags_v1", 12, 12},
        {"RtkControllerState_v1", 4, 4},
        {"RtkPlatformState_v1", 30, 30},
        {"RtkControllerStatusCode_v1", 10, 10},
        {"RtkPlatformStatusCode_v1", 8, 8},
        {"RtkResetReasons_v1", 8, 8},
        {"RtkStatusFlags", 20, 20},
        {"RtkModemState", 18, 18},
        {"RtkConnectionType", 10, 10},
        {"RtkSignalQuality", 0, 15},
        {"PpsSource", 10, 10},
        {"GpioFeature", 12, 12},
        {"Behavior", 5, 5},
        {"PinModes", 6, 6},
        {"CommPortType", 6, 6},
        {"EventMode", 8, 0},
        {"EventTriggerType", 8, 8},
        {"EventTriggerGpioMode", 8, 8},
        {"EventTriggerThresholdMode", 4, 4},
        {"EventActionType", 6, 6},
        {"EventActionGpioMode", 12, 12},
        {"GpioPinBitfield", 8, 8},
        {"GpioPinStateLabels", 0, 4},
        {"RawBytePacketType", 8, 8},
        {"RawBytePacketSource", 4, 4},
        {"ContinuousBIT_System_General", 10, 10},
        {"ContinuousBIT_IMU_General", 12, 12},
        {"ContinuousBIT_IMU_Sensors", 24, 24},
        {"ContinuousBIT_Filter_General", 4, 4},
        {"PW7ContinuousBIT_System_Process", 16, 16},
        {"PW7ContinuousBIT_Filter_General", 2, 2},
        {"EY7ContinuousBIT_System_Process", 24, 24},
        {"EY7ContinuousBIT_Filter_General", 12, 12},
        {"EY7ContinuousBIT_GNSS_General", 14, 14},
        {"EY7ContinuousBIT_GNSS_Receivers", 24, 24},
        {"OverrangeStatusAxes", 20, 20},
        {"SensorRanges", 2, 10},
    };
    const auto& names = constantsAt({"VEXA", "InertialTypes"});
    const auto& labels = constantsAt({"VEXA_LABELS", "InertialTypes"});
    std::size_t nameObjects = 0;
    std::size_t labelObjects = 0;
    for (const auto& c : cases)
    {
        // Runs the same checks on both sides. The tuples carry pointers, so that the increment
        // below reaches the counters outside the loop and the two sides can be told apart by
        // address.
        for (const auto& [side, expected, count] :
             {std::tuple{&names, c.names, &nameObjects}, std::tuple{&labels, c.labels, &labelObjects}})
        {
            const bool present = side->contains(c.name);
            // Works in both directions: an object must exist where a count is given and must be
            // absent where the count is 0.
            EXPECT_EQ(present, expected != 0) << c.name << (side == &names ? " (names)" : " (labels)");
            // Keeps at() from throwing on an absent object, so that the remaining rows are still
            // checked after a failure.
            if (present)
            {
                EXPECT_EQ(side->at(c.name).as_object().size(), expected) << c.name;
                // Counts only objects that are really there, which gives the comparison after the
                // loop its meaning.
                ++*count;
            }
        }
    }
    // Nothing beyond the table.
    EXPECT_EQ(names.size(), nameObjects);
    EXPECT_EQ(labels.size(), labelObjects);
}

// Picks objects with something irregular about them: gaps in the numbering, repeated labels, or a
// single named entry.
TEST(InertialTypesConstants, EnumerationsAreWrittenExactly)
{
    struct Case
    {
        const char* root;
        const char* name;
        std::string text;
    };
    // The delimiter j is needed because a label ending in a closing parenthesis, followed by its
    // quote, would end a plain raw string early. In RtkSignalQuality the numbers 5 to 10 all read
    // "Strong", which leads back to 10, the highest; likewise "Good" gives 4 and "Weak" gives 2.
    // FilterStatusElbran has just one entry on the name side.
    const Case cases[] = {
        {"VEXA", "FilterStatusElbran", R"j({"3":"FILTERSTATUS_CONDITION","FILTERSTATUS_CONDITION":3})j"},
        {"VEXA_LABELS", "RtkSignalQuality",
         R"j({"0":"Unavailable","1":"Weak","10":"Strong","2":"Weak","3":"Good","4":"Good","5":"Strong",)j"
         R"j("6":"Strong","7":"Strong","8":"Strong","9":"Strong","Good":4,"Strong":10,"Unavailable":0,"Weak":2})j"},
        {"VEXA_LABELS", "DualAntennaStatus",
         R"j({"1":"Receiver 2 Data Valid","2":"Receiver 1 Data Valid","4":"Antenna Offsets Valid",)j"
         R"j("Antenna Offsets Valid":4,"Receiver 1 Data Valid":2,"Receiver 2 Data Valid":1})j"},
        {"VEXA", "ConstellationId",
         R"j({"0":"GPS","1":"SBAS","2":"GALILEO","3":"BEIDOU","5":"QZSS","6":"GLONASS","BEIDOU":3,"GALILEO":2,)j"
         R"j("GLONASS":6,"GPS":0,"QZSS":5,"SBAS":1})j"},
        {"VEXA_LABELS", "HeadingSource",
         R"j({"0":"None (Heading Updates Disabled)","1":"Internal Magnetometer",)j"
         R"j("2":"Internal GNSS Velocity Vector","4":"External Heading Update","8":"Dual Antenna",)j"
         R"j("Dual Antenna":8,"External Heading Update":4,"Internal GNSS Velocity Vector":2,)j"
         R"j("Internal Magnetometer":1,"None (Heading Updates Disabled)":0})j"},
        {"VEXA", "EventTriggerGpioMode",
         R"j({"0":"DISABLED","1":"WHILE_HIGH","2":"WHILE_LOW","4":"EDGE","DISABLED":0,"EDGE":4,"WHILE_HIGH":1,)j"
         R"j("WHILE_LOW":2})j"},
        {"VEXA_LABELS", "EventActionGpioMode",
         R"j({"0":"Disabled","1":"Active High","2":"Active Low","5":"Oneshot High","6":"Oneshot Low",)j"
         R"j("7":"Toggle","Active High":1,"Active Low":2,"Disabled":0,"Oneshot High":5,"Oneshot Low":6,)j"
         R"j("Toggle":7})j"},
        {"VEXA", "RtkControllerState_v1", R"j({"0":"IDLE","4":"ACTIVE","ACTIVE":4,"IDLE":0})j"},
        {"VEXA_LABELS", "ContinuousBIT_Filter_General",
         R"j({"4":"Timing Overrun","8":"Timing Underrun","Timing Overrun":4,"Timing Underrun":8})j"},
        {"VEXA_LABELS", "SensorRanges",
         R"j({"0":"All","1":"Accelerometer","2":"Gyroscope","3":"Magnetometer","4":"Pressure",)j"
         R"j("Accelerometer":1,"All":0,"Gyroscope":2,"Magnetometer":3,"Pressure":4})j"},
    };
    for (const auto& c : cases)
    {
        // The root is part of the case, since the same enumeration name can stand on both sides
        // with different contents.
        EXPECT_EQ(constantsTextAt({c.root, "InertialTypes", c.name}), c.text) << c.root << " " << c.name;
    }
}

// The constellation keys must match the labels in GnssAidingStatus exactly, because the same text
// is used to look up both tables.
TEST(InertialTypesConstants, GnssSignalsAreLabelMapsKeyedLikeTheAidingStatusFields)
{
    const auto& signals = constantsAt({"VEXA_LABELS", "InertialTypes", "GnssSignals"});
    const auto& aiding = constantsAt({"VEXA_LABELS", "InertialTypes", "GnssAidingStatus"});
    // The masks are neighbouring runs of bits that don't overlap: 56 is bits 3 to 5, 192 bits 6
    // and 7, 1792 bits 8 to 10, and 14336 bits 11 to 13.
    const std::pair<const char*, std::uint64_t> constellations[] = {
        {"GPS", 56}, {"GLONASS", 192}, {"Galileo", 1792}, {"BeiDou", 14336}};
    for (const auto& [constellation, mask] : constellations)
    {
        const auto& map = signals.at(constellation).as_object();
        // Two signals, each written both ways. The numbers 1 and 2 start afresh in each
        // constellation, so a signal number means nothing without its constellation.
        EXPECT_EQ(map.size(), 4u) << constellation;
        EXPECT_TRUE(map.at("1").is_string()) << constellation;
        EXPECT_TRUE(map.at("2").is_string()) << constellation;
        EXPECT_EQ(numberAt(aiding, constellation), mask) << constellation;
    }
    EXPECT_EQ(constantsTextAt({"VEXA_LABELS", "InertialTypes", "GnssSignals", "GPS"}),
              R"j({"1":"L1CA","2":"L2C","L1CA":1,"L2C":2})j");
    EXPECT_EQ(signals.at("BeiDou").as_object().at("2"), "B2");
}

// Behaviour numbers are grouped by feature, and the feature has to be known before a number can be
// looked up.
TEST(InertialTypesConstants, BehavioursArePerUsedFeature)
{
    for (const char* root : {"VEXA", "VEXA_LABELS"})
    {
        const auto& behaviors = constantsAt({root, "InertialTypes", "Behavior"});
        std::set<std::string> keys;
        for (const auto& member : behaviors)
        {
            keys.insert(member.key());
        }
        // GpioFeature has twelve members, which is six features both ways, yet only five keys are
        // expected here; a feature may go without behaviours.
        EXPECT_EQ(keys, (std::set<std::string>{"ENCODER_FEATURE", "EVENT_TIMESTAMP_FEATURE", "GPIO_FEATURE",
                                               "PPS_FEATURE", "UART_FEATURE"}))
            << root;
        // Each key is a feature's name.
        const auto& features = constantsAt({"VEXA", "InertialTypes", "GpioFeature"});
        for (const auto& key : keys)
        {
            EXPECT_TRUE(features.contains(key)) << key;
        }
    }
    // The numbers follow port and direction: 33 is 2 * 16 + 1 for port 2 TX, and 50 is 3 * 16 + 2
    // for port 3 RX.
    EXPECT_EQ(constantsTextAt({"VEXA", "InertialTypes", "Behavior", "UART_FEATURE"}),
              R"j({"33":"UART_PORT2_TX","34":"UART_PORT2_RX","49":"UART_PORT3_TX","50":"UART_PORT3_RX",)j"
              R"j("UART_PORT2_RX":34,"UART_PORT2_TX":33,"UART_PORT3_RX":50,"UART_PORT3_TX":49})j");
    // On the label side the inner object can be read from text to number as well.
    EXPECT_EQ(constantsAt({"VEXA_LABELS", "InertialTypes", "Behavior", "GPIO_FEATURE"}).at("Output High"), 3);
}

TEST(InertialTypesConstants, SensorRangeUnitsAreCalibrationUnits)
{
    const auto& ranges = constantsAt({"VEXA", "InertialTypes", "SensorRanges"});
    // On this side the object only holds the Unit and Type tables, whereas its label counterpart
    // holds the type labels directly.
    EXPECT_EQ(ranges.size(), 2u);
    // Unit holds numbers in both directions, so keys can collide. Type 0 and unit 0 are one
    // member, and key "4" holds 61, the unit of type 4, rather than leading from unit 4 back to
    // type 1. That leaves eight members instead of ten, and makes type to unit the direction to
    // read.
    EXPECT_EQ(constantsTextAt({"VEXA", "InertialTypes", "SensorRanges", "Unit"}),
              R"j({"0":0,"1":4,"2":27,"27":2,"3":89,"4":61,"61":4,"89":3})j");
    EXPECT_EQ(constantsTextAt({"VEXA", "InertialTypes", "SensorRanges", "Type"}),
              R"j({"0":"ALL","1":"ACCELEROMETER","2":"GYROSCOPE","3":"MAGNETOMETER","4":"PRESSURE",)j"
              R"j("ACCELEROMETER":1,"ALL":0,"GYROSCOPE":2,"MAGNETOMETER":3,"PRESSURE":4})j");

    // The unit of each type, read as the page reads it, names the right calibration unit.
    const auto& units = constantsAt({"VEXA", "InertialTypes", "SensorRanges", "Unit"});
    const auto& calUnits = constantsAt({"VEXA", "WirelessTypes", "CalCoef_Unit"});
    // The first text is a sensor type's number, used as a key into Unit; the second is the name
    // expected at the end of the chain.
    const std::pair<const char*, const char*> expected[] = {{"0", "none"},
                                                            {"1", "accel_g"},
                                                            {"2", "angVelocity_degreesPerSec"},
                                                            {"3", "magneticFlux_gauss"},
                                                            {"4", "pressure_millibar"}};
    for (const auto& [type, unitName] : expected)
    {
        // Two lookups in a row: type "2" gives unit 27, and key "27" in CalCoef_Unit must give
        // angVelocity_degreesPerSec. The number has to become text in between, since JSON keys are
        // strings.
        EXPECT_EQ(calUnits.at(std::to_string(numberAt(units, type))).as_string(), unitName) << type;
    }
}

} // namespace
} // namespace Quennix
