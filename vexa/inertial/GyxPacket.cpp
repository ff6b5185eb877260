/*
 * Tells data descriptor sets from the rest and cuts a framed payload into fields, which get their
 * own copies of the bytes.
 */
#include "vexa/inertial/GyxPacket.h"

namespace vexa
{

bool isGyxDataDescriptorSet(uint8_t descriptorSet)
{
    return (descriptorSet >= 0x80 && descriptorSet <= 0x82) || (descriptorSet >= 0x90 && descriptorSet <= 0x95) ||
           descriptorSet == 0xA0;
}

std::vector<GyxDataField> splitGyxFields(uint8_t descriptorSet, const ByteStream& payload)
{
    std::vector<GyxDataField> fields;
    fields.reserve(8);
    const Bytes& bytes = payload.data();
    std::size_t at = 0;
    while (at < bytes.size())
    {
        if (at + 2 > bytes.size())
            break;
        const std::size_t length = bytes[at];
        // A length of 0 would keep `at` in place forever, and 1 would put the end of the copied
        // range before its start.
        if (length < 2 || at + length > bytes.size())
            break;
        // In set 0x80 the bytes 04 05 AA BB give id 0x8005 with data AA BB, and `at` moves on by
        // 4.
        const auto id = static_cast<uint16_t>((descriptorSet << 8) | bytes[at + 1]);
        fields.emplace_back(id, ByteStream(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + length))));
        at += length;
    }
    return fields;
}

} // namespace vexa
