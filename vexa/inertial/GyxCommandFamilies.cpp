/*
 * Does the work the command family templates share: a command row lays values out into a packet,
 * and the same row's reply layout reads the answer back. The two value builders check each field
 * against the row's data class as they go, so a wrong one throws before a packet exists.
 */
#include "vexa/inertial/GyxCommandFamilies.h"

#include "vexa/core/Error.h"
#include "vexa/inertial/NmeaMessageFormat.h"

namespace vexa
{

ByteStream gyxCommandPacket(const GyxCommandRow& row, uint8_t selector, const GyxValues& values)
{
    ByteStream data;
    if (row.selectors.empty())
        GyxWire::write(data, row.requestShape(), values);
    else
    {
        data.append_uint8(selector);
        // Only selector 1 carries new settings; a read with selector 2 and the value 0 goes out by
        // the query layout.
        GyxWire::write(data, selector == GyxTypes::USE_NEW_SETTINGS ? row.requestShape() : row.queryShape(), values);
    }
    return GyxPacketBuilder::buildCommand(row.id, data);
}

ByteStream gyxCommandPacket(const GyxCommandRow& row, const GyxValues& values)
{
    ByteStream data;
    GyxWire::write(data, row.requestShape(), values);
    return GyxPacketBuilder::buildCommand(row.id, data);
}

GyxValues readGyxReply(const GyxCommandRow& row, const GenericGyxCmdResponse& response)
{
    DataBuffer data(response.data());
    GyxValues values;
    GyxWire::read(data, row.replyShape(), values);
    return values;
}

GyxValues messageFormatValues(const GyxCommandRow& row, const GyxChannels& channels, uint16_t baseRate)
{
    GyxValues values{Value(static_cast<uint8_t>(channels.size()))};
    for (const GyxChannel& channel : channels)
    {
        if ((channel.channelField >> 8) != row.dataClass)
            throw Error("GyxChannel (" + std::to_string(channel.channelField) + ") is not in the " + row.dataClassName +
                        " descriptor set");
        // Only the low byte is sent, as the check above has fixed the high one: for data class
        // 0x80, field 0x8004 becomes 04.
        values.emplace_back(static_cast<uint8_t>(channel.channelField & 0xFF));
        values.emplace_back(decimationFor(baseRate, channel.rate));
    }
    return values;
}

GyxValues pollValues(const GyxCommandRow& row, const std::vector<uint16_t>& fields)
{
    // For data class 0x80, fields 0x8004 and 0x8005 end up as 00 02 04 00 00 05 00 00.
    GyxValues values{Value(uint8_t(0)), Value(static_cast<uint8_t>(fields.size()))};
    for (uint16_t field : fields)
    {
        if ((field >> 8) != row.dataClass)
            throw Error_NotSupported(std::string("Invalid Gyx ChannelField used in the ") + row.name +
                                     " command. Be sure to only send fields that are part of the " + row.dataClassName +
                                     " DataClass.");
        values.emplace_back(static_cast<uint8_t>(field & 0xFF));
        values.emplace_back(uint16_t(0));
    }
    return values;
}

} // namespace vexa
