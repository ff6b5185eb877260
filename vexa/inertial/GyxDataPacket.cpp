/*
 * Decodes a received packet into storage the object owns and answers lookups on the result. decode
 * copies the payload and walks its fields, passing them one by one to processField, which may take
 * the device time from a field, appends its points and files those of shared fields. Field slots
 * hold offsets into m_payload and shared entries hold indexes into m_points, so these members are
 * cleared and refilled together. findShared is the common search behind sharedDataPoint and
 * eventSourceOrNone.
 */
#include "vexa/inertial/GyxDataPacket.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/inertial/GyxFieldIds.h"

#include <cstring>
#include <exception>

namespace vexa
{

namespace
{

constexpr uint16_t displacementTimeField = 0x9004;
constexpr uint16_t eventSourceField = 0x80D0;

bool isGpsTimeField(uint16_t canonicalId)
{
    return canonicalId == 0x8012 || canonicalId == 0x80D3 || canonicalId == 0x8109 || canonicalId == 0x8211;
}

// A device time further than this from the arrival time is not believed.
constexpr uint64_t maxDeviceTimeOffsetNs = 3'599'999'999'999ull;

uint16_t bigEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint64_t bigEndian64(const uint8_t* p)
{
    // Copied out because p may have any alignment; the swap then gives the host's value on a
    // little-endian machine.
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return __builtin_bswap64(value);
}

} // namespace

GyxDataPacket::GyxDataPacket(const GyxPacket& packet)
{
    decode(packet, Utils::getCurrentSystemTime());
}

void GyxDataPacket::decode(const GyxPacket& packet, uint64_t collectedNs)
{
    // The object may hold an earlier packet, so all state is reset first. A leftover m_hasUtcTime
    // would make processField skip this packet's time field, and m_collectedNs must be set before
    // the walk because readDeviceTime compares against it. The poll mark is cleared too, so
    // setPollAnswer has to follow decode.
    m_descriptorSet = packet.descriptorSet;
    m_pollAnswer = false;
    m_collectedNs = collectedNs;
    m_hasUtcTime = false;
    m_utcTimeValid = false;
    m_utcTimeFlags = 0;
    m_utcNs = 0;
    m_fields.clear();
    m_shared.clear();
    m_points.clear();

    const Bytes& bytes = packet.payload.data();
    const std::size_t size = bytes.size();
    m_payload.clear();
    m_payload.append(bytes.data(), size);

    const GyxFieldParser::ParserMap& parsers = GyxFieldParser::getParserMap();
    const uint8_t* payload = m_payload.data();
    for (std::size_t at = 0; at + 2 <= size;)
    {
        const uint8_t length = payload[at];
        // A length of 14 means 12 data bytes and a next field at at + 14. Lengths 0 and 1 count as
        // 2, so the walk moves on by at least two bytes and ends.
        const std::size_t dataSize = length > 2 ? length - 2u : 0u;
        if (at + 2 + dataSize > size)
            break;
        const FieldSlot slot{static_cast<uint16_t>(at + 2), static_cast<uint8_t>(dataSize), payload[at + 1]};
        // Recorded before decoding, so a field whose parser fails is still listed by field() and
        // fields().
        m_fields.push_back(slot);
        processField(
            GyxFieldView(GyxFieldIds::fieldId(m_descriptorSet, slot.descriptor), payload + slot.offset, slot.size),
            parsers);
        at += 2 + dataSize;
    }
}

void GyxDataPacket::processField(const GyxFieldView& field, const GyxFieldParser::ParserMap& parsers)
{
    const uint16_t canonicalId = GyxFieldIds::canonicalFieldId(field.id);
    if (!m_hasUtcTime && (isGpsTimeField(canonicalId) || canonicalId == displacementTimeField))
        readDeviceTime(field, canonicalId);
    // Holds even when the time was not taken from this field, such as a second one in the packet.
    // GPS time fields go on and give points as well.
    if (canonicalId == displacementTimeField)
        return;

    // Points from this index on belong to this field; the filing loop below starts here.
    const std::size_t first = m_points.size();
    try
    {
        if (const GyxFieldParser* parser = parsers.lookup(field.id))
            parser->parse(field, m_points);
        else
            GyxFieldParser::parseField(field, m_points); // the bytes point of an unknown field
    }
    catch (const std::exception&)
    {
        // A field that cannot be decoded (too short for its layout) gives no points; the fields after
        // it are still decoded.
        return;
    }
    if (!GyxFieldIds::isSharedField(field.id))
        return;
    for (std::size_t i = first; i < m_points.size(); ++i)
    {
        const uint16_t qualifier = m_points.record(i).qualifier;
        bool filed = false;
        // The scan also sees entries filed by earlier points of this same field, so a repeated
        // qualifier within one field is filed once.
        for (const SharedEntry& entry : m_shared)
            filed = filed || (entry.field == canonicalId && entry.qualifier == qualifier);
        if (!filed)
            m_shared.push_back(SharedEntry{canonicalId, qualifier, static_cast<uint16_t>(i)});
    }
}

void GyxDataPacket::readDeviceTime(const GyxFieldView& field, uint16_t canonicalId)
{
    if (canonicalId == displacementTimeField)
    {
        // One status byte and eight bytes of nanoseconds. Returning here leaves m_hasUtcTime
        // false, which lets a later time field be tried.
        if (field.size < 9)
            return;
        const uint8_t status = field.data[0];
        m_utcNs = bigEndian64(field.data + 1);
        m_utcTimeFlags = status;
        // Here the status alone decides; the collected time is not consulted.
        m_utcTimeValid = status == 1;
    }
    else
    {
        // Eight bytes time of week, two bytes week and two bytes flags. The flags are kept for the
        // caller and do not affect validity.
        if (field.size < 12)
            return;
        double timeOfWeek;
        const uint64_t bits = bigEndian64(field.data);
        std::memcpy(&timeOfWeek, &bits, sizeof timeOfWeek);
        const uint16_t week = bigEndian16(field.data + 8);
        m_utcTimeFlags = bigEndian16(field.data + 10);
        m_utcNs = Timestamp::gpsTimeToUtcTime(week, timeOfWeek);
        // The smaller is taken from the larger because an unsigned difference would wrap: 5 s
        // against 7 s gives 2 s in either order. A full hour, 3'600'000'000'000 ns, is already too
        // far.
        const uint64_t offset = m_utcNs > m_collectedNs ? m_utcNs - m_collectedNs : m_collectedNs - m_utcNs;
        m_utcTimeValid = offset <= maxDeviceTimeOffsetNs;
    }
    m_hasUtcTime = true;
}

void GyxDataPacket::setUtcTime(const Timestamp& time)
{
    // The flags and the validity keep the values they had before.
    m_utcNs = time.nanoseconds(Timestamp::EPOCH_UNIX);
    m_hasUtcTime = true;
}

ByteStream GyxDataPacket::payload() const
{
    return ByteStream(Bytes(m_payload.begin(), m_payload.end()));
}

GyxFieldView GyxDataPacket::field(std::size_t index) const
{
    // The index must be below fieldCount(). The view points into m_payload, so it must not be used
    // after the next decode or after the packet is gone.
    const FieldSlot& slot = m_fields[index];
    return GyxFieldView(GyxFieldIds::fieldId(m_descriptorSet, slot.descriptor), m_payload.data() + slot.offset,
                        slot.size);
}

std::vector<GyxDataField> GyxDataPacket::fields() const
{
    std::vector<GyxDataField> copies;
    copies.reserve(m_fields.size());
    for (std::size_t i = 0; i < m_fields.size(); ++i)
    {
        const GyxFieldView view = field(i);
        copies.emplace_back(view.id, ByteStream(Bytes(view.data, view.data + view.size)));
    }
    return copies;
}

// A lone entry is returned whatever its qualifier: with just qualifier 5 filed, asking for 7 gives
// that entry. With 5 and 6 filed, asking for 7 gives null. unique is set in either case.
const GyxDataPacket::SharedEntry* GyxDataPacket::findShared(uint16_t canonicalId, uint16_t qualifier,
                                                            bool& unique) const
{
    const SharedEntry* match = nullptr;
    const SharedEntry* only = nullptr;
    std::size_t entries = 0;
    for (const SharedEntry& entry : m_shared)
    {
        if (entry.field != canonicalId)
            continue;
        ++entries;
        only = &entry;
        if (match == nullptr && entry.qualifier == qualifier)
            match = &entry;
    }
    unique = entries == 1;
    return unique ? only : match;
}

GyxDataPoint GyxDataPacket::sharedDataPoint(uint16_t fieldId, uint16_t qualifier) const
{
    const uint16_t canonicalId = GyxFieldIds::canonicalFieldId(fieldId);
    bool unique = false;
    const SharedEntry* entry = findShared(canonicalId, qualifier, unique);
    if (entry == nullptr)
    {
        // Null can mean that the field is absent or that it has several entries, none with this
        // qualifier; the second scan picks the matching message.
        bool any = false;
        for (const SharedEntry& e : m_shared)
            any = any || e.field == canonicalId;
        throw Error_NoData(any ? "Could not find the specified shared data qualifier"
                               : "Could not find the specified shared data field");
    }
    return m_points[entry->point].point();
}

uint8_t GyxDataPacket::eventSourceOrNone() const
{
    bool unique = false;
    const SharedEntry* entry = findShared(eventSourceField, GyxTypes::ID, unique);
    if (entry == nullptr)
        return 255;
    const GyxDataPoints::Record& record = m_points.record(entry->point);
    // The usual one-byte value is read straight from the record; other types go through the
    // conversion below, and one that throws counts as no event source.
    if (record.type == valueType_uint8)
        return static_cast<uint8_t>(record.value);
    try
    {
        return m_points[entry->point].as_uint8();
    }
    catch (const std::exception&)
    {
        return 255;
    }
}

bool GyxDataPacket::onHeap() const
{
    return m_payload.onHeap() || m_fields.onHeap() || m_shared.onHeap() || m_points.onHeap();
}

} // namespace vexa
