/*
 * Turns sensor settings into the values that follow the selector, and reply values back into typed
 * settings. A payload() without a stored value returns an empty list, which is the read form; the
 * low-pass filter differs and still names its data field. The getResponseResult functions index
 * the list from replyValues by position, so their order has to match the reply fields in the
 * command table.
 */
#include "vexa/inertial/SensorSettingsCommands.h"

#include "vexa/core/Error.h"

#include <cmath>

namespace vexa
{

GyxValues SignalConditioningSettings::payload() const
{
    if (!m_value)
        return {};
    const SignalConditioningValues& v = *m_value;
    return {Value(v.value1), Value(v.value2), Value(v.value3), Value(v.value4),
            Value(v.value5), Value(v.value6), Value(v.value7), Value(uint16_t(0))};
}

SignalConditioningValues SignalConditioningSettings::getResponseResult(const GenericGyxCmdResponse& response)
{
    const GyxValues v = replyValues(response);
    return {v[0].as_uint16(), v[1].as_uint16(), v[2].as_uint8(), v[3].as_uint8(),
            v[4].as_uint16(), v[5].as_uint16(), v[6].as_uint8()};
}

GeometricVector AccelBias::getResponseResult(const GenericGyxCmdResponse& response)
{
    return vectorFrom(replyValues(response), 0, GeometricVector::ECEF);
}

// The 0 takes the selector's place, since this command has none.
CaptureGyroBias::CaptureGyroBias(uint16_t samplingTime)
    : GyxSettingsCommand(GyxTypes::CAP_GYRO_BIAS, 0, GyxFamily::settings), m_samplingTime(samplingTime)
{
}

GyxValues MagnetometerSoftIronMatrix::payload() const
{
    GyxValues values;
    if (m_value)
        for (float element : m_value->elements())
            values.emplace_back(element);
    return values;
}

Matrix3x3 MagnetometerSoftIronMatrix::getResponseResult(const GenericGyxCmdResponse& response)
{
    const GyxValues values = replyValues(response);
    std::array<float, 9> elements{};
    // Nine values are read in the row-by-row order in which payload() sends them, so the reply
    // must supply all nine.
    for (std::size_t i = 0; i < elements.size(); ++i)
        elements[i] = values[i].as_float();
    return Matrix3x3(elements);
}

bool ConingAndScullingEnable::getResponseResult(const GenericGyxCmdResponse& response)
{
    return replyValues(response)[0].as_uint8() == 1;
}

uint32_t UARTBaudRate::getResponseResult(const GenericGyxCmdResponse& response)
{
    return replyValues(response)[0].as_uint32();
}

AdvancedLowPassFilterSettings::AdvancedLowPassFilterSettings(uint8_t selector, uint16_t dataDescriptor)
    : GyxSettingOf(), m_dataDescriptor(dataDescriptor)
{
    // This constructor takes no filter data, so a set selector is refused before it can be stored;
    // otherwise payload() would send a set command with the data field alone.
    if (selector == GyxTypes::USE_NEW_SETTINGS)
        throw Error_NoData("Data must be passed in for a set command.");
    m_selector = selector;
}

GyxValues AdvancedLowPassFilterSettings::payload() const
{
    // Only the low byte goes out, since the descriptor set 0x80 is implied: 0x8004 is sent as
    // 0x04.
    if (!m_value)
        return {Value(static_cast<uint8_t>(m_dataDescriptor & 0xFF))};
    const LowPassFilterData& data = *m_value;
    uint16_t cutoff = 0;
    if (data.manualBandwidthConfig == 1)
    {
        // The wire holds 16 bits; a larger cutoff would arrive as its low bits (70,000 Hz as 4,464 Hz).
        if (!(data.cutoffFrequency >= 0.0f && data.cutoffFrequency < 65536.0f))
            throw std::out_of_range("Low-pass filter cutoff frequency must be in the range [0,65535]");
        // NaN fails both comparisons above and is refused too. The fraction is cut off, so
        // 65,535.9 is sent as 65,535, and the range check has to come first because converting an
        // out-of-range float to uint16_t is undefined.
        cutoff = static_cast<uint16_t>(std::trunc(data.cutoffFrequency));
    }
    return {Value(static_cast<uint8_t>(data.dataDescriptor & 0xFF)), Value(data.applyLowPassFilter),
            Value(static_cast<uint8_t>(data.manualBandwidthConfig & 0xFF)), Value(cutoff), Value(uint8_t(0))};
}

LowPassFilterData AdvancedLowPassFilterSettings::getResponseResult(const GenericGyxCmdResponse& response)
{
    const GyxValues v = replyValues(response);
    LowPassFilterData data;
    // Undoes the masking in payload(): a byte of 0x04 becomes 0x8004 again.
    data.dataDescriptor = static_cast<uint16_t>(0x8000 + v[0].as_uint8());
    data.applyLowPassFilter = v[1].as_uint8() == 1;
    data.manualBandwidthConfig = v[2].as_uint8();
    data.cutoffFrequency = static_cast<float>(v[3].as_uint16());
    return data;
}

GyxValues ComplementaryFilterSettings::payload() const
{
    if (!m_value)
        return {};
    const ComplementaryFilterData& data = *m_value;
    return {Value(data.upEnabled), Value(data.northEnabled), Value(data.upSeconds), Value(data.northSeconds)};
}

ComplementaryFilterData ComplementaryFilterSettings::getResponseResult(const GenericGyxCmdResponse& response)
{
    const GyxValues v = replyValues(response);
    ComplementaryFilterData data;
    // A flag byte other than 1 reads as false, not just 0.
    data.upEnabled = v[0].as_uint8() == 1;
    data.northEnabled = v[1].as_uint8() == 1;
    data.upSeconds = v[2].as_float();
    data.northSeconds = v[3].as_float();
    return data;
}

} // namespace vexa
