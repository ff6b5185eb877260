/*
 * Converts settings values between the form callers work with and the numbers or value lists used
 * for commands. Heading options go through a lookup table in both directions, estimation flags
 * through bit positions, and event action descriptors through a fixed set of slots in which 0
 * means unused.
 */
#include "vexa/inertial/GyxSettingsValues.h"

#include "vexa/core/Error.h"

#include <algorithm>
#include <limits>

namespace vexa
{

namespace
{

// Option id -> (magnetometer, GNSS, external).
constexpr std::array<std::array<bool, 3>, 8> headingOptions{{
    {false, false, false},
    {true, false, false},
    {false, true, false},
    {false, false, true},
    {true, true, false},
    {false, true, true},
    {true, false, true},
    {true, true, true},
}};

} // namespace

HeadingUpdateOptions::HeadingUpdateOptions(uint8_t optionId)
{
    // The id indexes the table directly, so anything above 7 has to be refused before the lookups
    // below.
    if (optionId >= headingOptions.size())
        throw Error_GyxCmdFailed("An invalid option value was passed in to HeadingUpdateOptions.");
    magnetometer = headingOptions[optionId][0];
    gnss = headingOptions[optionId][1];
    external = headingOptions[optionId][2];
}

uint8_t HeadingUpdateOptions::asOptionId() const
{
    // Searches the same table backwards, so both directions agree: magnetometer with external,
    // without GNSS, is found at row 6.
    for (uint8_t id = 0; id < headingOptions.size(); ++id)
        if (headingOptions[id] == std::array<bool, 3>{magnetometer, gnss, external})
            return id;
    return 0; // every combination has a row
}

EstimationControlOptions::EstimationControlOptions(uint16_t word)
{
    // Bit n belongs to flags[n], so 0x0005 sets flags 0 and 2; bits beyond the array are dropped.
    for (std::size_t bit = 0; bit < flags.size(); ++bit)
        flags[bit] = ((word >> bit) & 1) != 0;
}

uint16_t EstimationControlOptions::asFlags() const
{
    uint16_t word = 0;
    for (std::size_t bit = 0; bit < flags.size(); ++bit)
        if (flags[bit])
            word = static_cast<uint16_t>(word | (1u << bit));
    return word;
}

// The list is ordered pin, feature, behavior, mode; at() throws if it holds fewer than four
// values.
GpioConfiguration::GpioConfiguration(const std::vector<Value>& values)
    : pinMode(values.at(3).as_uint8()), pin(values.at(0).as_uint8()), feature(values.at(1).as_uint8()),
      behavior(values.at(2).as_uint8())
{
    // A UART behaviour keeps its port in the high four bits (0x21 transmit on port 2, 0x32 receive on port 3):
    // the whole byte is the value the pin was set to.
}

void OdometerConfiguration::setScaling(float value)
{
    // Positive infinity stands for "not given" here and becomes 0; other values are stored as they
    // are.
    scaling = value == std::numeric_limits<float>::infinity() ? 0.0f : value;
}

void OdometerConfiguration::setUncertainty(float value)
{
    uncertainty = value == std::numeric_limits<float>::infinity() ? 0.01f : value;
}

void EventActionDataConfig::setDescriptors(uint8_t cls, const std::vector<uint32_t>& list)
{
    dataClass = cls;
    // Clearing first keeps descriptors of an earlier, longer list from surviving behind the new
    // ones.
    slots.fill(0);
    std::size_t next = 0;
    // Bits 8 to 15 of a descriptor hold its class: for class 0x82, 0x8205 is kept and 0x8005
    // skipped. Matches beyond slotCount are dropped without an error.
    for (uint32_t descriptor : list)
        if (((descriptor >> 8) & 0xFF) == cls && next < slotCount)
            slots[next++] = descriptor;
}

std::vector<uint32_t> EventActionDataConfig::descriptors() const
{
    std::vector<uint32_t> result;
    std::copy_if(slots.begin(), slots.end(), std::back_inserter(result), [](uint32_t slot) { return slot != 0; });
    return result;
}

} // namespace vexa
