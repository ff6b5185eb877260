/*
 * Walks a run of length-prefixed items and turns the known ones into channel points. One table,
 * indexed by item id, gives the value format, the value count and the target channels, and both
 * the validation and the reading work from it. Reading validates the whole range before it appends
 * its first point, so a bad item near the end leaves the caller's points unchanged.
 */
#include "vexa/wireless/packets/DiagnosticItems.h"

#include "vexa/core/Error.h"

#include <array>

namespace vexa::DiagnosticItems
{

namespace
{

using Id = WirelessChannel::ChannelId;

// How one value of an item is read.
enum class Read : uint8_t
{
    u8,
    u16,
    u32,
    int8AsInt16,
    hundredthsSigned,
    hundredthsUnsigned,
};

struct Item
{
    Read read;
    // At most 4, the size of channels; array places beyond the count are never read.
    uint8_t count;
    std::array<Id, 4> channels;
};

// Must agree with the bytes append reads for the same format, since it sets both the length check
// and the step between values.
constexpr uint8_t width(Read read)
{
    switch (read)
    {
    case Read::u8:
    case Read::int8AsInt16:
        return 1;
    case Read::u16:
    case Read::hundredthsSigned:
    case Read::hundredthsUnsigned:
        return 2;
    case Read::u32:
        return 4;
    }
    return 0;
}

// Indexed by info id.
constexpr std::array<Item, 13> items{{
    {Read::u8, 1, {112}},
    {Read::u32, 4, {113, 114, 115, 116}},
    {Read::u16, 1, {117}},
    {Read::u8, 1, {118}},
    {Read::u32, 2, {119, 120}},
    {Read::u32, 3, {121, 122, 123}},
    {Read::u32, 1, {124}},
    {Read::u16, 1, {125}},
    {Read::u8, 1, {141}},
    {Read::int8AsInt16, 1, {142}},
    {Read::u32, 3, {207, 208, 209}},
    {Read::hundredthsSigned, 1, {142}},
    {Read::hundredthsUnsigned, 1, {243}},
}};

// Null for ids past the table, which callers treat as items to skip.
const Item* find(uint8_t id)
{
    return id < items.size() ? &items[id] : nullptr;
}

void append(const ByteStream& bytes, uint32_t at, Read read, Id channel, DataSweep::ChannelData& points)
{
    switch (read)
    {
    case Read::u8:
        points.emplace_back(channel, 0, valueType_uint8, bytes.read_uint8(at));
        return;
    case Read::u16:
        points.emplace_back(channel, 0, valueType_uint16, bytes.read_uint16(at));
        return;
    case Read::u32:
        points.emplace_back(channel, 0, valueType_uint32, bytes.read_uint32(at));
        return;
    case Read::int8AsInt16:
        points.emplace_back(channel, 0, valueType_int16,
                            static_cast<int16_t>(static_cast<int8_t>(bytes.read_uint8(at))));
        return;
    case Read::hundredthsSigned:
        // For example, -1234 becomes -12.34.
        points.emplace_back(channel, 0, valueType_float, static_cast<float>(bytes.read_int16(at) / 100.0));
        return;
    case Read::hundredthsUnsigned:
        points.emplace_back(channel, 0, valueType_float, static_cast<float>(bytes.read_uint16(at) / 100.0));
        return;
    }
}

// Bytes the item's value needs; 0 for unknown ids.
uint32_t needed(uint8_t id)
{
    const Item* item = find(id);
    return item ? static_cast<uint32_t>(width(item->read)) * item->count : 0;
}

} // namespace

bool valid(const ByteStream& bytes, uint32_t from, uint32_t to)
{
    if (to > bytes.size() || from > to)
        return false;
    uint32_t at = from;
    while (at < to)
    {
        const uint32_t length = bytes.read_uint8(at);
        // The length counts the id and the value but not itself. At least 1 means the id byte is
        // there, and since at < to the subtraction cannot wrap.
        if (length < 1 || length > to - at - 1)
            return false;
        // Id 2 needs two value bytes: length 3 fits, length 5 has two extra bytes, and length 2
        // fails.
        if (length - 1 < needed(bytes.read_uint8(at + 1)))
            return false;
        at += 1 + length;
    }
    return at == to;
}

void read(const ByteStream& bytes, uint32_t from, uint32_t to, DataSweep::ChannelData& points)
{
    if (!valid(bytes, from, to))
        throw Error("Invalid Packet");
    uint32_t at = from;
    while (at < to)
    {
        const uint32_t length = bytes.read_uint8(at);
        if (const Item* item = find(bytes.read_uint8(at + 1)))
        {
            uint32_t value = at + 2;
            // Several values lie back to back: id 4 gives channel 119 from the first four bytes
            // and channel 120 from the next four.
            for (uint8_t i = 0; i < item->count; ++i, value += width(item->read))
                append(bytes, value, item->read, item->channels[i], points);
        }
        at += 1 + length;
    }
}

} // namespace vexa::DiagnosticItems
