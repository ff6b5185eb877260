/*
 * Translates numeric protocol codes into sizes, value types, times, rates and powers, using
 * constant tables and enum limits and keeping no state. Unknown codes are met in three ways: size,
 * type and settling time lookups return a default, rate and legacy power conversions pass the
 * number through, and the reverse power conversion and the derived sizes throw.
 */
#include "vexa/wireless/WirelessTypes.h"

#include "vexa/core/Error.h"

#include <array>
#include <string>
#include <utility>

namespace vexa::WirelessTypes
{

namespace
{

constexpr DataTypeInfo plainWord{2, valueType_uint16, false};

// Indexed by code; code 0 is the fallback for every code outside 1..15.
constexpr std::array<DataTypeInfo, 16> dataTypes{{
    plainWord,
    {2, valueType_uint16, false}, // 1: 16 bits shifted right by one
    {4, valueType_float, true},   // 2: calibrated float
    {2, valueType_uint16, false}, // 3
    {4, valueType_uint32, false}, // 4
    {2, valueType_uint16, false}, // 5
    {2, valueType_uint16, false}, // 6
    {2, valueType_uint16, false}, // 7
    {4, valueType_float, false},  // 8: raw float
    {3, valueType_uint32, false}, // 9: 24 bits
    {2, valueType_uint32, false}, // 10: 16 bits times 4
    {3, valueType_int32, false},  // 11: signed 24 bits
    {2, valueType_int32, false},  // 12: signed 16 bits times 64
    {3, valueType_uint32, false}, // 13: 24 bits
    {2, valueType_uint32, false}, // 14: 16 bits times 256
    {2, valueType_float, true},   // 15: signed 16 bits / 10
}};

// Entry 0 belongs to code 1. Codes 9 and 10 both give 120, so a time cannot be turned back into
// one code.
constexpr std::array<uint16_t, 12> settlingTimes{4, 8, 16, 32, 40, 50, 60, 101, 120, 120, 160, 200};

constexpr std::array<std::pair<uint16_t, TransmitPower>, 4> legacyPowers{{
    {0x6407, power_dBm0},
    {0x640B, power_dBm5},
    {0x640F, power_dBm10},
    {0x6413, power_dBm16},
}};

// The 4096 Hz code must be the smaller number: otherwise the difference used as a limit turns
// negative and no rate is shifted.
constexpr uint16_t firstDataloggingRate = sampleRate_4096Hz;
constexpr uint16_t lastDataloggingRate = sampleRate_32Hz;

} // namespace

DataTypeInfo dataTypeInfo(uint32_t dataType)
{
    return dataType < dataTypes.size() ? dataTypes[dataType] : plainWord;
}

uint8_t dataTypeSize(uint32_t dataType)
{
    return dataTypeInfo(dataType).bytes;
}

ValueType dataTypeToValueType(uint32_t dataType)
{
    return dataTypeInfo(dataType).valueType;
}

uint8_t bytesPerSample(DataFormat format)
{
    switch (format)
    {
    case dataFormat_cal_float:
        return 4;
    case dataFormat_raw_uint24:
    case dataFormat_raw_int24:
        return 3;
    // A new format of another width needs its own case, or it counts as two bytes.
    default:
        return 2;
    }
}

uint16_t settlingTimeMilliseconds(uint32_t settlingTime)
{
    // Zero must be caught here, since subtracting one would wrap to a huge index. Code 12 gives
    // 200, code 13 gives 0.
    if (settlingTime < 1 || settlingTime > settlingTimes.size())
        return 0;
    return settlingTimes[settlingTime - 1];
}

WirelessSampleRate dataloggingRateToSampleRate(uint16_t rate)
{
    // 0 becomes the 4096 Hz code; a number beyond the span is taken as a sample rate code already.
    if (rate <= lastDataloggingRate - firstDataloggingRate)
        return static_cast<WirelessSampleRate>(firstDataloggingRate + rate);
    return static_cast<WirelessSampleRate>(rate);
}

uint16_t sampleRateToDataloggingRate(WirelessSampleRate rate)
{
    if (rate >= firstDataloggingRate && rate <= lastDataloggingRate)
        return static_cast<uint16_t>(rate - firstDataloggingRate);
    return static_cast<uint16_t>(rate);
}

TransmitPower legacyToTransmitPower(uint16_t legacyPower)
{
    for (const auto& [legacy, power] : legacyPowers)
        if (legacy == legacyPower)
            return power;
    // An unlisted number is kept as it is, but transmitPowerToLegacy throws for a power that is
    // not listed.
    return static_cast<TransmitPower>(legacyPower);
}

uint16_t transmitPowerToLegacy(TransmitPower power)
{
    for (const auto& [legacy, known] : legacyPowers)
        if (known == power)
            return legacy;
    throw Error("Attempting to convert a transmit power (" + std::to_string(power) + ") without a legacy equivalent.");
}

uint8_t derivedChannelBytes(uint8_t derivedChannelId)
{
    if (derivedChannelId > 5)
        throw Error_NotSupported("Invalid Derived Channel ID ( " + std::to_string(derivedChannelId) + ")");
    return 4;
}

uint8_t derivedCategoryBytes(DerivedCategory category)
{
    // The mean is the upper limit, so a category numbered above it throws until this test is
    // changed.
    if (category > derivedCategory_mean)
        throw Error_NotSupported("Invalid DerivedCategory ( " + std::to_string(category) + ")");
    return 4;
}

uint32_t derivedBytesPerSweep(const std::map<DerivedCategory, ChannelMask>& channels)
{
    uint32_t bytes = 0;
    // An empty mask is skipped before the size lookup, so an unsupported category without channels
    // does not throw. Masks of three and two channels give 12 + 8 = 20 bytes.
    for (const auto& [category, mask] : channels)
        if (mask.count() > 0)
            bytes += mask.count() * derivedCategoryBytes(category);
    return bytes;
}

} // namespace vexa::WirelessTypes
