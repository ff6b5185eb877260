/*
 * Assembles outgoing packets in a single routine, buildPacket; the command overloads only join or
 * split the 16-bit id and pass their one field on to it. The payload length is patched in after
 * the fields but before the checksum, because the checksum covers it.
 */
#include "vexa/inertial/GyxPacketBuilder.h"

namespace vexa
{

ByteStream GyxPacketBuilder::buildPacket(uint8_t descriptorSet, const std::vector<GyxDataField>& fields)
{
    ByteStream packet;
    packet.append_uint8(0x75);
    packet.append_uint8(0x65);
    packet.append_uint8(descriptorSet);
    packet.append_uint8(0); // payload length, known once the fields are in
    for (const GyxDataField& field : fields)
    {
        packet.append_uint8(static_cast<uint8_t>(field.data().size() + 2));
        packet.append_uint8(field.fieldDescriptor());
        packet.appendBytes(field.data());
    }
    // The four header bytes are not payload: one field with 1 data byte makes 7 bytes so far, so N
    // is 3.
    packet[3] = static_cast<uint8_t>(packet.size() - 4);
    packet.append_uint16(packet.fletcherChecksum(packet.size() - 1));
    return packet;
}

ByteStream GyxPacketBuilder::buildCommand(uint16_t commandId, const ByteStream& payload)
{
    return buildPacket(static_cast<uint8_t>(commandId >> 8), {GyxDataField(commandId, payload)});
}

ByteStream GyxPacketBuilder::buildCommand(uint8_t descriptorSet, uint8_t fieldDescriptor, const ByteStream& payload)
{
    return buildCommand(static_cast<uint16_t>((descriptorSet << 8) | fieldDescriptor), payload);
}

ByteStream& GyxPacketBuilder::buildCommand(ByteStream& out, uint16_t commandId, const ByteStream& payload)
{
    // The packet is built apart and then appended, so its length and checksum leave out whatever
    // `out` already holds.
    out.appendBytes(buildCommand(commandId, payload));
    return out;
}

ByteStream GyxPacketBuilder::buildCommand72(const ByteStream& payload)
{
    return buildCommand(0x01, 0x72, payload);
}

ByteStream& GyxPacketBuilder::buildCommand72(ByteStream& out, const ByteStream& payload)
{
    return buildCommand(out, 0x0172, payload);
}

} // namespace vexa
