#include "vexa/inertial/DataStreamCommands.h"

#include "vexa/core/DataBuffer.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxDataField.h"
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/inertial/GyxTypes.h"

#include <cmath>

namespace vexa
{

namespace
{

ByteStream pollCommand(uint16_t commandId, uint8_t dataClass, const GyxChannelFields& fields, const char* commandName,
                       const char* className)
{
    ByteStream data;
    data.append_uint8(0);
    data.append_uint8(static_cast<uint8_t>(fields.size()));
    for (uint16_t field : fields)
    {
        if ((field >> 8) != dataClass)
            throw Error_NotSupported(std::string("Invalid Gyx ChannelField used in the ") + commandName +
                                     " command. Be sure to only send fields that are part of the " + className +
                                     " DataClass.");
        data.append_uint8(static_cast<uint8_t>(field & 0xFF));
        data.append_uint16(0);
    }
    return GyxPacketBuilder::buildCommand(commandId, data);
}

ByteStream selectorAndZero(uint16_t commandId, uint8_t selector)
{
    ByteStream data;
    data.append_uint8(selector);
    data.append_uint8(0);
    return GyxPacketBuilder::buildCommand(commandId, data);
}

ByteStream messageFormatCommand(uint16_t commandId, uint8_t dataClass, const char* className,
                                const GyxChannels& channels, uint16_t baseRate)
{
    ByteStream data;
    data.append_uint8(GyxTypes::USE_NEW_SETTINGS);
    data.append_uint8(static_cast<uint8_t>(channels.size()));
    for (const GyxChannel& channel : channels)
    {
        if ((channel.channelField >> 8) != dataClass)
            throw Error("GyxChannel (" + std::to_string(channel.channelField) + ") is not in the " + className +
                        " descriptor set");
        data.append_uint8(static_cast<uint8_t>(channel.channelField & 0xFF));
        const SampleRate& rate = channel.rate;
        uint16_t decimation = 0;
        if (rate.rateType() == SampleRate::rateType_event || rate.rateType() == SampleRate::rateType_decimation)
            decimation = static_cast<uint16_t>(rate.samples());
        else if (rate.samplesPerSecond() > 0)
            decimation = static_cast<uint16_t>(baseRate / rate.samplesPerSecond());
        data.append_uint16(decimation);
    }
    return GyxPacketBuilder::buildCommand(commandId, data);
}

} // namespace

ByteStream PollImuData::buildCommand(const GyxChannelFields& fields)
{
    return pollCommand(GyxTypes::POLL_IMU_MESSAGE, 0x80, fields, "Poll IMU Data", "AHRS/IMU");
}

PollImuData::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : GyxReplyPattern(std::move(collector), GyxTypes::POLL_IMU_MESSAGE, "Poll IMU Data", false, 0)
{
}

ByteStream PollGnssData::buildCommand(const GyxChannelFields& fields)
{
    return pollCommand(GyxTypes::POLL_GNSS_MESSAGE, 0x81, fields, "Poll GNSS Data", "GNSS");
}

PollGnssData::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : GyxReplyPattern(std::move(collector), GyxTypes::POLL_GNSS_MESSAGE, "Poll GNSS Data", false, 0)
{
}

ByteStream PollEstFilterData::buildCommand(const GyxChannelFields& fields)
{
    return pollCommand(GyxTypes::POLL_FILTER_MESSAGE, 0x82, fields, "Poll Estimation Filter Data", "Estimation Filter");
}

PollEstFilterData::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : GyxReplyPattern(std::move(collector), GyxTypes::POLL_FILTER_MESSAGE, "Poll Estimation Filter Data", false, 0)
{
}

uint16_t GetDataRateBase::getResponseResult(const GenericGyxCmdResponse& response)
{
    return response.data().read_uint16(0);
}

ByteStream GetSensorDataRateBase::buildCommand()
{
    return GyxPacketBuilder::buildCommand(GyxTypes::GET_IMU_BASE_RATE);
}

GetSensorDataRateBase::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : GyxReplyPattern(std::move(collector), GyxTypes::GET_IMU_BASE_RATE, "Get Sensor Data Rate Base", true, 0x83)
{
}

ByteStream GetGnssDataRateBase::buildCommand()
{
    return GyxPacketBuilder::buildCommand(GyxTypes::GET_GNSS_BASE_RATE);
}

GetGnssDataRateBase::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : GyxReplyPattern(std::move(collector), GyxTypes::GET_GNSS_BASE_RATE, "Get GNSS Data Rate Base", true, 0x84)
{
}

ByteStream GetEstFilterDataRateBase::buildCommand()
{
    return GyxPacketBuilder::buildCommand(GyxTypes::GET_FILTER_BASE_RATE);
}

GetEstFilterDataRateBase::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : GyxReplyPattern(std::move(collector), GyxTypes::GET_FILTER_BASE_RATE, "Get Estimation Filter Data Rate Base",
                      true, 0x8A)
{
}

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
        if (decimation == 0)
            decimation = 1;
        const auto field = static_cast<uint16_t>((descriptorSet << 8) | descriptor);
        SampleRate rate;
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

ByteStream SensorMessageFormat::buildGetCommand()
{
    return selectorAndZero(GyxTypes::SET_IMU_MESSAGE_FORMAT, GyxTypes::READ_BACK_CURRENT_SETTINGS);
}

ByteStream SensorMessageFormat::buildSaveCommand()
{
    return selectorAndZero(GyxTypes::SET_IMU_MESSAGE_FORMAT, GyxTypes::SAVE_CURRENT_SETTINGS);
}

ByteStream SensorMessageFormat::buildSetCommand(const GyxChannels& channels, uint16_t baseRate)
{
    return messageFormatCommand(GyxTypes::SET_IMU_MESSAGE_FORMAT, 0x80, "Sensor", channels, baseRate);
}

SensorMessageFormat::Response::Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected)
    : GyxReplyPattern(std::move(collector), GyxTypes::SET_IMU_MESSAGE_FORMAT, "Sensor Message Format", dataExpected,
                      0x80)
{
}

ByteStream GnssMessageFormat::buildGetCommand()
{
    return selectorAndZero(GyxTypes::SET_GNSS_MESSAGE_FORMAT, GyxTypes::READ_BACK_CURRENT_SETTINGS);
}

ByteStream GnssMessageFormat::buildSaveCommand()
{
    return selectorAndZero(GyxTypes::SET_GNSS_MESSAGE_FORMAT, GyxTypes::SAVE_CURRENT_SETTINGS);
}

ByteStream GnssMessageFormat::buildSetCommand(const GyxChannels& channels, uint16_t baseRate)
{
    return messageFormatCommand(GyxTypes::SET_GNSS_MESSAGE_FORMAT, 0x81, "GNSS", channels, baseRate);
}

GnssMessageFormat::Response::Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected)
    : GyxReplyPattern(std::move(collector), GyxTypes::SET_GNSS_MESSAGE_FORMAT, "GNSS Message Format", dataExpected,
                      0x81)
{
}

ByteStream EstFilterMessageFormat::buildGetCommand()
{
    return selectorAndZero(GyxTypes::SET_FILTER_MESSAGE_FORMAT, GyxTypes::READ_BACK_CURRENT_SETTINGS);
}

ByteStream EstFilterMessageFormat::buildSaveCommand()
{
    return selectorAndZero(GyxTypes::SET_FILTER_MESSAGE_FORMAT, GyxTypes::SAVE_CURRENT_SETTINGS);
}

ByteStream EstFilterMessageFormat::buildSetCommand(const GyxChannels& channels, uint16_t baseRate)
{
    return messageFormatCommand(GyxTypes::SET_FILTER_MESSAGE_FORMAT, 0x82, "Estimation Filter", channels, baseRate);
}

EstFilterMessageFormat::Response::Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected)
    : GyxReplyPattern(std::move(collector), GyxTypes::SET_FILTER_MESSAGE_FORMAT, "Estimation Filter Message Format",
                      dataExpected, 0x82)
{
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
    ByteStream data;
    data.append_uint8(GyxTypes::READ_BACK_CURRENT_SETTINGS);
    data.append_uint8(deviceSelector(dataClass));
    data.append_uint8(0);
    return GyxPacketBuilder::buildCommand(GyxTypes::CONTINUOUS_DATA_STREAM, data);
}

ByteStream ContinuousDataStream::buildSetCommand(bool enable, uint8_t dataClass)
{
    ByteStream data;
    data.append_uint8(GyxTypes::USE_NEW_SETTINGS);
    data.append_uint8(deviceSelector(dataClass));
    data.append_uint8(enable ? 1 : 0);
    return GyxPacketBuilder::buildCommand(GyxTypes::CONTINUOUS_DATA_STREAM, data);
}

bool ContinuousDataStream::getResponseResult(const GenericGyxCmdResponse& response)
{
    return response.data().read_uint8(1) == 1;
}

ContinuousDataStream::Response::Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected,
                                         uint8_t dataClass)
    : GyxReplyPattern(std::move(collector), GyxTypes::CONTINUOUS_DATA_STREAM, "Continuous Data Stream", dataExpected,
                      0x85),
      m_deviceSelector(deviceSelector(dataClass))
{
}

bool ContinuousDataStream::Response::matchField(const GyxDataField& field)
{
    return field.data().size() >= 2 && field.data()[0] == m_deviceSelector && GyxReplyPattern::matchField(field);
}

} // namespace vexa
