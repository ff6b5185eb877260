#include "vexa/inertial/GyxCommandFamilies.h"

#include "vexa/core/DataBuffer.h"
#include "vexa/core/Error.h"

namespace vexa
{

ByteStream GyxPayload::selector(uint8_t selector)
{
    ByteStream data;
    data.append_uint8(selector);
    return data;
}

ByteStream GyxPayload::selectorAndByte(uint8_t selector, uint8_t value)
{
    ByteStream data;
    data.append_uint8(selector);
    data.append_uint8(value);
    return data;
}

ByteStream GyxPayload::floats(bool withWriteSelector, std::initializer_list<float> values)
{
    ByteStream data;
    if (withWriteSelector)
        data.append_uint8(GyxTypes::USE_NEW_SETTINGS);
    for (float value : values)
        data.append_float(value);
    return data;
}

ByteStream GyxPayload::zupt(const ZUPTSettings& settings)
{
    ByteStream data;
    data.append_uint8(GyxTypes::USE_NEW_SETTINGS);
    data.append_uint8(settings.enabled ? 1 : 0);
    data.append_float(settings.threshold);
    return data;
}

ByteStream GyxPayload::messageFormat(uint8_t dataClass, const char* className, const GyxChannels& channels,
                                     uint16_t baseRate)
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
    return data;
}

ByteStream GyxPayload::poll(uint8_t dataClass, const char* commandName, const char* className,
                            const std::vector<uint16_t>& fields)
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
    return data;
}

ZUPTSettings readZuptSettings(const GenericGyxCmdResponse& response)
{
    DataBuffer data(response.data());
    ZUPTSettings settings;
    settings.enabled = data.read_uint8() == 1;
    settings.threshold = data.read_float();
    return settings;
}

GeometricVector readOffset(const GenericGyxCmdResponse& response)
{
    DataBuffer data(response.data());
    const float x = data.read_float();
    const float y = data.read_float();
    const float z = data.read_float();
    return GeometricVector(x, y, z, GeometricVector::ECEF);
}

} // namespace vexa
