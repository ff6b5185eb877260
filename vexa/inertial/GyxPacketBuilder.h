// Builds outgoing GYX packets (framing in GyxPacket.h): a packet from a list of fields, and the
// one-field command packets that almost every command is.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/GyxDataField.h"

#include <cstdint>
#include <vector>

namespace vexa
{

class GyxPacketBuilder
{
public:
    // Callers keep within the 8-bit lengths (253 data bytes per field, 255 payload bytes).
    static ByteStream buildPacket(uint8_t descriptorSet, const std::vector<GyxDataField>& fields);

    // One field whose id is the command id; the descriptor set is the id's high byte.
    static ByteStream buildCommand(uint16_t commandId, const ByteStream& payload = ByteStream());
    static ByteStream buildCommand(uint8_t descriptorSet, uint8_t fieldDescriptor, const ByteStream& payload);
    // Appends the packet to `out` and returns it.
    static ByteStream& buildCommand(ByteStream& out, uint16_t commandId, const ByteStream& payload);

    // Descriptor set 0x01, field descriptor 0x72.
    static ByteStream buildCommand72(const ByteStream& payload);
    static ByteStream& buildCommand72(ByteStream& out, const ByteStream& payload);
};

} // namespace vexa
