/*
 * Reads message-format replies into channels with sample rates, and builds, matches and reads the
 * continuous-stream switch. The stream commands and their reply pattern share one mapping from
 * data class to device selector, so a reply is matched to the class that was asked for.
 */
#include "vexa/inertial/DataStreamCommands.h"

#include "vexa/core/DataBuffer.h"
#include "vexa/core/Error.h"
#include "vexa/core/GyxDataField.h"
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/inertial/GyxTypes.h"

#include <cmath>

namespace vexa
{

// The reply is a count byte followed by three bytes per entry. A count of 0 gives no channels.
GyxChannels GyxMessageFormat::readChannels(const GenericGyxCmdResponse& response, uint8_t descriptorSet,
                                           uint16_t baseRate)
{
    DataBuffer data(response.data());
    const uint8_t count = data.read_uint8();
    GyxChannels channels;
    for (uint8_t i = 0; i < count; ++i)
    {
        const uint8_t descriptor = data.read_uint8();
        uint16_t decimation = data.read_uint16();
        // Must come before the rate is chosen, because the hertz branch divides by the decimation.
        if (decimation == 0)
            decimation = 1;
        // Class 0x80 with descriptor 0x04 becomes field 0x8004.
        const auto field = static_cast<uint16_t>((descriptorSet << 8) | descriptor);
        SampleRate rate;
        // Adding 0.5 before floor rounds to the nearest whole number. Base 100 with decimation 3
        // gives 33 Hz, base 2 with decimation 3 gives 2 seconds, and equal values give 1 Hz.
        // Testing for base 0 first keeps the seconds branch from dividing by zero.
        if (baseRate == 0)
            rate = SampleRate(SampleRate::rateType_decimation, decimation);
        else if (baseRate < decimation)
            rate = SampleRate(SampleRate::rateType_seconds,
                              static_cast<uint32_t>(std::floor(float(decimation) / float(baseRate) + 0.5f)));
        else
            rate = SampleRate(SampleRate::rateType_hertz,
                              static_cast<uint32_t>(std::floor(float(baseRate) / float(decimation) + 0.5f)));
        channels.emplace_back(field, rate);
    }
    return channels;
}

uint8_t ContinuousDataStream::deviceSelector(uint8_t dataClass)
{
    switch (dataClass)
    {
    case GyxTypes::CLASS_AHRS_IMU:
        return 1;
    case GyxTypes::CLASS_GNSS:
        return 2;
    case GyxTypes::CLASS_ESTFILTER:
        return 3;
    default:
        return 0;
    }
}

ByteStream ContinuousDataStream::buildGetCommand(uint8_t dataClass)
{
    return packet(GyxTypes::READ_BACK_CURRENT_SETTINGS, {Value(deviceSelector(dataClass)), Value(uint8_t(0))});
}

ByteStream ContinuousDataStream::buildSetCommand(bool enable, uint8_t dataClass)
{
    return packet(GyxTypes::USE_NEW_SETTINGS, {Value(deviceSelector(dataClass)), Value(enable)});
}

bool ContinuousDataStream::getResponseResult(const GenericGyxCmdResponse& response)
{
    // Byte 0 is the selector and byte 1 the enable flag; a flag other than 1 reads as off. The
    // pattern's minimum of 2 bytes covers this read.
    return response.data().read_uint8(1) == 1;
}

ContinuousDataStream::Response::Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected,
                                         uint8_t dataClass)
    : GyxReplyPattern(std::move(collector), row, dataExpected), m_deviceSelector(deviceSelector(dataClass))
{
}

bool ContinuousDataStream::Response::matchField(const GyxDataField& field)
{
    // The size test must stay first, as it guards the access to byte 0. A reply for another
    // selector is turned down before the base pattern sees it.
    return field.data().size() >= 2 && field.data()[0] == m_deviceSelector && GyxReplyPattern::matchField(field);
}

} // namespace vexa
