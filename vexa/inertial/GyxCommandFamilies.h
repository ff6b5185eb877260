// Families of fixed GYX commands that share payloads, replies and readers and differ only in command
// id, name and reply descriptor. A member is a family instantiated with a traits struct:
//
//   struct Traits { static constexpr uint16_t id; static constexpr const char* name;
//                   static constexpr uint8_t replyDescriptor; };
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/GyxCmdResponse.h"
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/inertial/GyxReplyPattern.h"
#include "vexa/inertial/InertialTypes.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace vexa
{

// Payload builders shared by the families (selector first where the command takes one).
struct GyxPayload
{
    static ByteStream selector(uint8_t selector);
    static ByteStream selectorAndByte(uint8_t selector, uint8_t value);
    static ByteStream floats(bool withWriteSelector, std::initializer_list<float> values);
    static ByteStream zupt(const ZUPTSettings& settings);
    // 01, n, then per channel its field descriptor and decimation; channels of another class throw vexa::Error.
    static ByteStream messageFormat(uint8_t dataClass, const char* className, const GyxChannels& channels,
                                    uint16_t baseRate);
    // 00, n, then per field its descriptor and 00 00; fields of another class throw vexa::Error_NotSupported.
    static ByteStream poll(uint8_t dataClass, const char* commandName, const char* className,
                           const std::vector<uint16_t>& fields);
};

// No payload; an ACK/NACK only.
template <typename Traits> class GyxSimpleCommand
{
public:
    static ByteStream buildCommand() { return GyxPacketBuilder::buildCommand(Traits::id); }
    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector)
            : GyxReplyPattern(std::move(collector), Traits::id, Traits::name, false, 0)
        {
        }
    };
};

// No payload; the reply's first two bytes are a base rate.
template <typename Traits> class GyxDataRateBaseCommand
{
public:
    static ByteStream buildCommand() { return GyxPacketBuilder::buildCommand(Traits::id); }
    static uint16_t getResponseResult(const GenericGyxCmdResponse& response) { return response.data().read_uint16(0); }
    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector)
            : GyxReplyPattern(std::move(collector), Traits::id, Traits::name, true, Traits::replyDescriptor)
        {
        }
    };
};

// A read or write of a setting, the reply data field only when asked for.
template <typename Traits> class GyxSettingCommand
{
public:
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected)
            : GyxReplyPattern(std::move(collector), Traits::id, Traits::name, dataExpected, Traits::replyDescriptor)
        {
        }
    };
};

// On or off: get 02, set 01 enable; read back true when the first byte is 1.
template <typename Traits> class GyxOnOffCommand : public GyxSettingCommand<Traits>
{
public:
    static ByteStream buildGetCommand()
    {
        return GyxPacketBuilder::buildCommand(Traits::id, GyxPayload::selector(GyxTypes::READ_BACK_CURRENT_SETTINGS));
    }
    static ByteStream buildSetCommand(bool enable)
    {
        return GyxPacketBuilder::buildCommand(Traits::id,
                                              GyxPayload::selectorAndByte(GyxTypes::USE_NEW_SETTINGS, enable ? 1 : 0));
    }
    static bool getResponseResult(const GenericGyxCmdResponse& response) { return response.data().read_uint8(0) == 1; }
};

// Zero-update control: get 02, set 01 enable threshold; read back enable (byte 0 is 1) and threshold.
template <typename Traits> class GyxZuptCommand : public GyxSettingCommand<Traits>
{
public:
    static ByteStream buildGetCommand()
    {
        return GyxPacketBuilder::buildCommand(Traits::id, GyxPayload::selector(GyxTypes::READ_BACK_CURRENT_SETTINGS));
    }
    static ByteStream buildSetCommand(const ZUPTSettings& settings)
    {
        return GyxPacketBuilder::buildCommand(Traits::id, GyxPayload::zupt(settings));
    }
    static ZUPTSettings getResponseResult(const GenericGyxCmdResponse& response);
};

// An offset vector: get 02, set 01 x y z; read back x y z in frame 1.
template <typename Traits> class GyxOffsetCommand : public GyxSettingCommand<Traits>
{
public:
    static ByteStream buildGetCommand()
    {
        return GyxPacketBuilder::buildCommand(Traits::id, GyxPayload::selector(GyxTypes::READ_BACK_CURRENT_SETTINGS));
    }
    static ByteStream buildSetCommand(const GeometricVector& offset)
    {
        return GyxPacketBuilder::buildCommand(Traits::id, GyxPayload::floats(true, {offset.x, offset.y, offset.z}));
    }
    static GeometricVector getResponseResult(const GenericGyxCmdResponse& response);
};

// The legacy message format of one data class (Traits add dataClass and className).
template <typename Traits> class GyxMessageFormatCommand : public GyxSettingCommand<Traits>
{
public:
    static ByteStream buildGetCommand()
    {
        return GyxPacketBuilder::buildCommand(Traits::id,
                                              GyxPayload::selectorAndByte(GyxTypes::READ_BACK_CURRENT_SETTINGS, 0));
    }
    static ByteStream buildSaveCommand()
    {
        return GyxPacketBuilder::buildCommand(Traits::id,
                                              GyxPayload::selectorAndByte(GyxTypes::SAVE_CURRENT_SETTINGS, 0));
    }
    // Decimation per channel: event and decimation rates as given, hertz and seconds from the base rate.
    static ByteStream buildSetCommand(const GyxChannels& channels, uint16_t baseRate)
    {
        return GyxPacketBuilder::buildCommand(
            Traits::id, GyxPayload::messageFormat(Traits::dataClass, Traits::className, channels, baseRate));
    }
};

// A poll of one data class (Traits add dataClass and className).
template <typename Traits> class GyxPollCommand : public GyxSimpleCommand<Traits>
{
public:
    static ByteStream buildCommand(const std::vector<uint16_t>& fields)
    {
        return GyxPacketBuilder::buildCommand(
            Traits::id, GyxPayload::poll(Traits::dataClass, Traits::name, Traits::className, fields));
    }
};

ZUPTSettings readZuptSettings(const GenericGyxCmdResponse& response);
GeometricVector readOffset(const GenericGyxCmdResponse& response);

template <typename Traits> ZUPTSettings GyxZuptCommand<Traits>::getResponseResult(const GenericGyxCmdResponse& response)
{
    return readZuptSettings(response);
}

template <typename Traits>
GeometricVector GyxOffsetCommand<Traits>::getResponseResult(const GenericGyxCmdResponse& response)
{
    return readOffset(response);
}

} // namespace vexa
