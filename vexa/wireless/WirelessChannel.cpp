/*
 * Turns a channel id into its name and builds the channel record with a labelled description.
 * Names come from two constant tables of id runs: one generates them from prefix, number and
 * suffix, the other indexes arrays of literal names. channelName searches the generated runs
 * first, then the literal ones, and otherwise falls back to a name that holds the id itself.
 * Together the runs cover ids 1 to 243 without gap or overlap, so a new run must start outside
 * that range.
 */
#include "vexa/wireless/WirelessChannel.h"

#include <array>
#include <string_view>

namespace vexa
{

namespace
{

// Runs of sixteen ids named "<prefix><n><suffix>" for n = 1..16.
struct NumberedRun
{
    // The id that gets number 1. The length is not stored; channelName fixes it at sixteen.
    WirelessChannel::ChannelId first;
    std::string_view prefix;
    std::string_view suffix;
};

// These runs cover ids 1 to 32, 143 to 206 and 211 to 242, and namedRuns fills the holes between
// them. Two starts less than sixteen apart would overlap, and the earlier row would win the shared
// ids.
constexpr std::array<NumberedRun, 8> numberedRuns{{
    {1, "ch", ""},
    {17, "digital", ""},
    {143, "ch", "_rms"},
    {159, "ch", "_peakToPeak"},
    {175, "ch", "_ips"},
    {191, "ch", "_crestFactor"},
    {211, "ch", "_mean"},
    {227, "ch", "_mmps"},
}};

// Ids in runs of consecutive names.
struct NamedRun
{
    WirelessChannel::ChannelId first;
    // Points at a static array instead of owning one, because the arrays differ in length. The
    // count has to be that array's size, since channelName uses it as the only bound before
    // indexing.
    const std::string_view* names;
    std::size_t count;
};

// Position decides the id: the first entry is 34 and errorCode, the 28th, is 61. Moving an entry
// renames ids without any build error, because the assertion below checks only the count.
constexpr std::string_view magnetNames[] = {
    "qelt_rawBase_mag1_x", "qelt_rawBase_mag1_y", "qelt_rawBase_mag1_z", "qelt_rawBase_mag2_x",
    "qelt_rawBase_mag2_y", "qelt_rawBase_mag2_z", "qelt_rawBase_mag3_x", "qelt_rawBase_mag3_y",
    "qelt_rawBase_mag3_z", "qelt_rawBase_mag4_x", "qelt_rawBase_mag4_y", "qelt_rawBase_mag4_z",
    "qelt_rawBase_mag5_x", "qelt_rawBase_mag5_y", "qelt_rawBase_mag5_z", "qelt_rawBase_mag6_x",
    "qelt_rawBase_mag6_y", "qelt_rawBase_mag6_z", "qelt_rawBase_mag7_x", "qelt_rawBase_mag7_y",
    "qelt_rawBase_mag7_z", "qelt_rawBase_mag8_x", "qelt_rawBase_mag8_y", "qelt_rawBase_mag8_z",
    "qelt_rawBase_gyro_x", "qelt_rawBase_gyro_y", "qelt_rawBase_gyro_z", "errorCode"};

// Holds ids 62 to 142 in id order, whatever the prefix: qelt_rawInertial_accel1 at index 36 is id
// 98, and diagnostic_state at index 50 is id 112. The names are not sorted, and sorting them would
// attach them to the wrong ids.
constexpr std::string_view strainNames[] = {"qelt_rawStrain_BL30",
                                            "qelt_rawStrain_BL120",
                                            "qelt_rawStrain_A60",
                                            "qelt_rawStrain_A150",
                                            "qelt_rawStrain_AL30",
                                            "qelt_rawStrain_AL120",
                                            "qelt_rawStrain_BR60",
                                            "qelt_rawStrain_BR150",
                                            "qelt_rawStrain_B30",
                                            "qelt_rawStrain_T120",
                                            "qelt_rawStrain_AR60",
                                            "qelt_rawStrain_AR150",
                                            "qelt_rawStrain_A30",
                                            "qelt_rawStrain_A120",
                                            "qelt_rawStrain_BL90",
                                            "qelt_rawStrain_BL180",
                                            "qelt_rawStrain_BR30",
                                            "qelt_rawStrain_BR120",
                                            "qelt_rawStrain_AL90",
                                            "qelt_rawStrain_AL180",
                                            "qelt_rawStrain_AR30",
                                            "qelt_rawStrain_AR120",
                                            "qelt_rawStrain_B90",
                                            "qelt_rawStrain_T0",
                                            "qelt_rawStrain_BL60",
                                            "qelt_rawStrain_BL150",
                                            "qelt_rawStrain_A90",
                                            "qelt_rawStrain_A0",
                                            "qelt_rawStrain_AL60",
                                            "qelt_rawStrain_AL150",
                                            "qelt_rawStrain_BR90",
                                            "qelt_rawStrain_BR0",
                                            "qelt_rawStrain_T60",
                                            "qelt_rawStrain_B150",
                                            "qelt_rawStrain_AR90",
                                            "qelt_rawStrain_AR0",
                                            "qelt_rawInertial_accel1",
                                            "qelt_rawInertial_accel2",
                                            "qelt_rawInertial_accel3",
                                            "qelt_rawInertial_accel4",
                                            "qelt_rawInertial_accel5",
                                            "qelt_rawInertial_accel6",
                                            "qelt_rawInertial_accel7",
                                            "qelt_rawInertial_accel8",
                                            "qelt_rawInertial_gyroX",
                                            "qelt_rawInertial_gyroY",
                                            "qelt_rawInertial_gyroZ",
                                            "rawAngleStrain",
                                            "beaconEcho",
                                            "rfSweep",
                                            "diagnostic_state",
                                            "diagnostic_runtime_idle",
                                            "diagnostic_runtime_sleep",
                                            "diagnostic_runtime_activeRun",
                                            "diagnostic_runtime_inactiveRun",
                                            "diagnostic_resetCounter",
                                            "diagnostic_lowBatteryFlag",
                                            "diagnostic_sweepIndex",
                                            "diagnostic_badSweepCount",
                                            "diagnostic_totalTx",
                                            "diagnostic_totalReTx",
                                            "diagnostic_totalDroppedPackets",
                                            "diagnostic_builtInTestResult",
                                            "diagnostic_eventTriggerIndex",
                                            "qelt_axialLoadX",
                                            "qelt_axialLoadY",
                                            "qelt_axialLoadZ",
                                            "qelt_bendingMomentFlap",
                                            "qelt_bendingMomentLag",
                                            "qelt_bendingMomentPitch",
                                            "qelt_motionFlap_mag",
                                            "qelt_motionLag_mag",
                                            "qelt_motionPitch_mag",
                                            "qelt_motionFlap_inertial",
                                            "qelt_motionLag_inertial",
                                            "qelt_motionPitch_inertial",
                                            "qelt_cockingStiffness_mag",
                                            "qelt_cockingStiffness_inertial",
                                            "qelt_temperature",
                                            "diagnostic_externalPower",
                                            "diagnostic_internalTemp"};

// Fills ids 207 to 210 exactly. A fifth name would fall on id 211, which the numbered runs already
// resolve to ch1_mean, so it would never be returned. The assertion below does not count this
// array.
constexpr std::string_view syncNames[] = {"diagnostic_syncAttempts", "diagnostic_syncFailures",
                                          "diagnostic_secsSinceLastSync", "beaconConflict"};

// An array of one name lets a single id go through the same lookup as the longer runs.
constexpr std::string_view structuralHealthNames[] = {"structuralHealth"};
constexpr std::string_view memoryNames[] = {"diagnostic_memoryFull"};

// Taking each count from its array keeps the bound right when a name is appended, but the starting
// ids are written by hand and have to be kept clear of the neighbouring runs.
constexpr std::array<NamedRun, 5> namedRuns{{
    {33, structuralHealthNames, std::size(structuralHealthNames)},
    {34, magnetNames, std::size(magnetNames)},
    {62, strainNames, std::size(strainNames)},
    {207, syncNames, std::size(syncNames)},
    {243, memoryNames, std::size(memoryNames)},
}};

// Ties the two long arrays to their neighbours: 34 + 28 = 62, where the strain names begin, and 62
// + 81 = 143, where the _rms run begins. A name added or dropped stops the build instead of
// shifting the ids that follow.
static_assert(34 + std::size(magnetNames) == 62 && 62 + std::size(strainNames) == 143);

} // namespace

// The suffix comes from the channel number, not the id: "Strain" on channel 3 is stored as "Strain
// (ch3)", and an empty description still gets " (ch3)". The id is stored as given, without a check
// that it has a name.
WirelessChannel::WirelessChannel(uint8_t channelNumber, ChannelId id, WirelessTypes::ChannelType type,
                                 const std::string& description, uint8_t adcResolution)
    : m_channelNumber(channelNumber), m_id(id), m_type(type),
      m_description(description + " (ch" + std::to_string(channelNumber) + ")"), m_adcResolution(adcResolution)
{
}

// Returns a name for every id and does not fail on an unknown one. The result is a fresh string,
// independent of the tables.
std::string WirelessChannel::channelName(ChannelId id)
{
    // Testing the lower bound first means the subtraction cannot go below zero. Id 145 lies in the
    // run starting at 143, so 145 - 143 + 1 = 3 gives ch3_rms.
    for (const NumberedRun& run : numberedRuns)
        if (id >= run.first && id < run.first + 16)
            return std::string(run.prefix) + std::to_string(id - run.first + 1) + std::string(run.suffix);
    // Here the offset counts from zero because it is an array index: id 208 - 207 = 1 gives
    // diagnostic_syncFailures.
    for (const NamedRun& run : namedRuns)
        if (id >= run.first && id < run.first + run.count)
            return std::string(run.names[id - run.first]);
    // Reached for id 0 and for ids above 243, for example unknown_244. Keeping the number in the
    // text gives different unknown ids different names.
    return "unknown_" + std::to_string(id);
}

} // namespace vexa
