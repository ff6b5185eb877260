// One classified run of bytes received from or sent to a device, for the raw-byte and debug views.
// Shared by the inertial and the wireless side.
#pragma once

#include "vexa/core/ByteStream.h"

#include <cstdint>

namespace vexa
{

enum RawBytePacketType : int32_t
{
    INVALID_PACKET = 0,  // bytes in front of a candidate that turned out not to be a packet
    DATA_PACKET = 1,     // a whole data packet
    COMMAND_PACKET = 2,  // a whole command or reply packet
    NO_PACKET_FOUND = 3, // bytes that never looked like a packet
};

enum RawBytePacketSource : int32_t
{
    FROM_READ = 0,
    FROM_SEND = 1,
};

struct RawBytePacket
{
    RawBytePacketType type = NO_PACKET_FOUND;
    RawBytePacketSource source = FROM_READ;
    ByteStream payload;
};

} // namespace vexa
