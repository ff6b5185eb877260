// Families of fixed GYX commands that share payloads, replies and readers and differ only in their row
// of the command table (id, name, reply descriptor, layouts). A member is a family instantiated with
// its command id; an id without a row does not compile.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/DataBuffer.h"
#include "vexa/core/GyxCmdResponse.h"
#include "vexa/inertial/GyxCommandTable.h"
#include "vexa/inertial/GyxLayout.h"
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/inertial/GyxReplyPattern.h"
#include "vexa/inertial/InertialTypes.h"

#include <memory>
#include <vector>

namespace vexa
{

// The packet of a command: its selector byte when the row takes selectors, then the values laid out
// as the row's request (selector 1, or no selector) or query (any other selector).
ByteStream gyxCommandPacket(const GyxCommandRow& row, uint8_t selector, const GyxValues& values = {});
// A command without a selector byte.
ByteStream gyxCommandPacket(const GyxCommandRow& row, const GyxValues& values);

// The reply's data read by the row's reply layout.
GyxValues readGyxReply(const GyxCommandRow& row, const GenericGyxCmdResponse& response);

// n, then per channel its field descriptor and decimation; channels of another class throw vexa::Error.
GyxValues messageFormatValues(const GyxCommandRow& row, const GyxChannels& channels, uint16_t baseRate);
// 00, n, then per field its descriptor and 00 00; fields of another class throw vexa::Error_NotSupported.
GyxValues pollValues(const GyxCommandRow& row, const std::vector<uint16_t>& fields);

template <uint16_t Id> class GyxTableCommand
{
public:
    static constexpr const GyxCommandRow& row = gyxCommand(Id);

protected:
    static ByteStream packet(uint8_t selector, const GyxValues& values = {})
    {
        return gyxCommandPacket(row, selector, values);
    }
};

// No payload; an ACK/NACK only.
template <uint16_t Id> class GyxSimpleCommand : public GyxTableCommand<Id>
{
public:
    static ByteStream buildCommand() { return GyxPacketBuilder::buildCommand(Id); }
    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector)
            : GyxReplyPattern(std::move(collector), GyxTableCommand<Id>::row, false)
        {
        }
    };
};

// No payload; the reply's first two bytes are a base rate.
template <uint16_t Id> class GyxDataRateBaseCommand : public GyxTableCommand<Id>
{
public:
    static ByteStream buildCommand() { return GyxPacketBuilder::buildCommand(Id); }
    static uint16_t getResponseResult(const GenericGyxCmdResponse& response) { return response.data().read_uint16(0); }
    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector)
            : GyxReplyPattern(std::move(collector), GyxTableCommand<Id>::row, true)
        {
        }
    };
};

// A read or write of a setting, the reply data field only when asked for.
template <uint16_t Id> class GyxSettingCommand : public GyxTableCommand<Id>
{
public:
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected)
            : GyxReplyPattern(std::move(collector), GyxTableCommand<Id>::row, dataExpected)
        {
        }
    };
};

// On or off: get 02, set 01 enable; read back true when the first byte is 1.
template <uint16_t Id> class GyxOnOffCommand : public GyxSettingCommand<Id>
{
public:
    static ByteStream buildGetCommand() { return GyxTableCommand<Id>::packet(GyxTypes::READ_BACK_CURRENT_SETTINGS); }
    static ByteStream buildSetCommand(bool enable)
    {
        return GyxTableCommand<Id>::packet(GyxTypes::USE_NEW_SETTINGS, {Value(enable)});
    }
    static bool getResponseResult(const GenericGyxCmdResponse& response) { return response.data().read_uint8(0) == 1; }
};

// Zero-update control: get 02, set 01 enable threshold; read back enable (byte 0 is 1) and threshold.
template <uint16_t Id> class GyxZuptCommand : public GyxSettingCommand<Id>
{
public:
    static ByteStream buildGetCommand() { return GyxTableCommand<Id>::packet(GyxTypes::READ_BACK_CURRENT_SETTINGS); }
    static ByteStream buildSetCommand(const ZUPTSettings& settings)
    {
        return GyxTableCommand<Id>::packet(GyxTypes::USE_NEW_SETTINGS,
                                           {Value(settings.enabled), Value(settings.threshold)});
    }
    static ZUPTSettings getResponseResult(const GenericGyxCmdResponse& response)
    {
        const GyxValues values = readGyxReply(GyxTableCommand<Id>::row, response);
        return ZUPTSettings{values[0].as_uint8() == 1, values[1].as_float()};
    }
};

// An offset vector: get 02, set 01 x y z; read back x y z in frame 1.
template <uint16_t Id> class GyxOffsetCommand : public GyxSettingCommand<Id>
{
public:
    static ByteStream buildGetCommand() { return GyxTableCommand<Id>::packet(GyxTypes::READ_BACK_CURRENT_SETTINGS); }
    static ByteStream buildSetCommand(const GeometricVector& offset)
    {
        return GyxTableCommand<Id>::packet(GyxTypes::USE_NEW_SETTINGS,
                                           {Value(offset.x()), Value(offset.y()), Value(offset.z())});
    }
    static GeometricVector getResponseResult(const GenericGyxCmdResponse& response)
    {
        const GyxValues values = readGyxReply(GyxTableCommand<Id>::row, response);
        return GeometricVector(values[0].as_float(), values[1].as_float(), values[2].as_float(), GeometricVector::ECEF);
    }
};

// The legacy message format of one data class (the row's data class).
template <uint16_t Id> class GyxMessageFormatCommand : public GyxSettingCommand<Id>
{
public:
    static ByteStream buildGetCommand()
    {
        return GyxTableCommand<Id>::packet(GyxTypes::READ_BACK_CURRENT_SETTINGS, {Value(uint8_t(0))});
    }
    static ByteStream buildSaveCommand()
    {
        return GyxTableCommand<Id>::packet(GyxTypes::SAVE_CURRENT_SETTINGS, {Value(uint8_t(0))});
    }
    // Decimation per channel: event and decimation rates as given, hertz and seconds from the base rate.
    static ByteStream buildSetCommand(const GyxChannels& channels, uint16_t baseRate)
    {
        return GyxTableCommand<Id>::packet(GyxTypes::USE_NEW_SETTINGS,
                                           messageFormatValues(GyxTableCommand<Id>::row, channels, baseRate));
    }
};

// A poll of one data class (the row's data class).
template <uint16_t Id> class GyxPollCommand : public GyxSimpleCommand<Id>
{
public:
    static ByteStream buildCommand(const std::vector<uint16_t>& fields)
    {
        const GyxCommandRow& row = GyxTableCommand<Id>::row;
        return gyxCommandPacket(row, pollValues(row, fields));
    }
};

} // namespace vexa
