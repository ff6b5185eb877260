// The GYX wire frame, for the whole library:
//
//   0x75 0x65 | descriptor set | payload length N | N payload bytes | checksum (sum1, sum2)
//
// The payload is a chain of fields, each [length L = data + 2][descriptor][L - 2 data bytes], whose
// lengths add up to N exactly. The checksum is the Fletcher pair over every byte before it. All
// values inside field data are big-endian. Descriptor sets 0x80-0x82, 0x90-0x95 and 0xA0 carry data;
// every other set is a command or a reply.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/GyxDataField.h"

#include <cstdint>
#include <vector>

namespace vexa
{

// A framed packet as the parser hands it on; the fields are not split yet.
struct GyxPacket
{
    uint8_t descriptorSet = 0;
    ByteStream payload;
};

bool isGyxDataDescriptorSet(uint8_t descriptorSet);

// Splits a payload into its fields. A field that runs past the end (length below 2, or longer than
// the bytes left) ends the split; the fields before it are kept.
std::vector<GyxDataField> splitGyxFields(uint8_t descriptorSet, const ByteStream& payload);

} // namespace vexa
