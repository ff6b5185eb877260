// A received inertial data packet, decoded: its fields, the data points of every field, the time it
// was collected and, when one of its fields carries it, the device's own time. A packet keeps all of
// this inside the object for all but unusually large packets, so decoding, queueing and copying one
// costs no heap allocation.
//
// Decoding, field by field in packet order:
//  1. Split: a length byte, a descriptor byte, then length - 2 data bytes (none below 3). A field that
//     runs past the payload ends the split; the fields before it stay.
//  2. The first GPS time field (canonical 0x8012, 0x80D3, 0x8109 or 0x8211) sets the device time from
//     its time of week and week; it is believed (utcTimeValid) within an hour of the collected time.
//     The displacement time field 0x9004 sets it from its status and nanoseconds instead and gives no
//     points. A time field too short to read sets nothing; a later one may.
//  3. Every other field is handed to the field-parser registry. A field that fails to decode gives no
//     points and the decoding goes on with the next field.
//  4. The points of shared fields (descriptor 0xD0 and above) are also filed under the set-0x80 id and
//     their qualifier; the first point of a pair wins.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/GyxDataField.h"
#include "vexa/core/SmallVector.h"
#include "vexa/core/Timestamp.h"
#include "vexa/inertial/GyxDataPoints.h"
#include "vexa/inertial/GyxFieldParser.h"
#include "vexa/inertial/GyxPacket.h"

#include <cstdint>
#include <vector>

namespace vexa
{

class GyxDataPacket
{
public:
    // Empty: set 0, no fields, no points, zero times. User-provided, so that a value-initialised packet
    // (a new queue slot) is not zero-filled first: the inline storage needs no initialising.
    GyxDataPacket() {}
    // Stamps the collected time with now, then decodes. Building never throws for any payload.
    explicit GyxDataPacket(const GyxPacket& packet);

    // Decodes a packet into this object, reusing its storage; collected at the given time (nanoseconds
    // since 1970).
    void decode(const GyxPacket& packet, uint64_t collectedNs);

    uint8_t descriptorSet() const { return m_descriptorSet; }
    // The answer to a poll of its set rather than a packet of a stream; the node marks it when collected.
    bool pollAnswer() const { return m_pollAnswer; }
    void setPollAnswer(bool answer) { m_pollAnswer = answer; }
    ByteStream payload() const;
    std::size_t fieldCount() const { return m_fields.size(); }
    GyxFieldView field(std::size_t index) const;
    // Copies of the fields.
    std::vector<GyxDataField> fields() const;
    const GyxDataPoints& data() const { return m_points; }
    const GyxDataPoints& points() const { return m_points; }

    Timestamp collectedTime() const { return Timestamp(m_collectedNs, Timestamp::EPOCH_UNIX); }
    uint64_t collectedTimeNs() const { return m_collectedNs; }
    void setCollectedTime(const Timestamp& time) { m_collectedNs = time.nanoseconds(Timestamp::EPOCH_UNIX); }
    void setCollectedTimeNs(uint64_t nanoseconds) { m_collectedNs = nanoseconds; }

    // The device time of the packet's first time field, on the 1970 epoch.
    bool hasUtcTime() const { return m_hasUtcTime; }
    Timestamp utcTime() const { return Timestamp(m_utcNs, Timestamp::EPOCH_UNIX); }
    uint64_t utcTimeNs() const { return m_utcNs; }
    uint16_t utcTimeFlags() const { return m_utcTimeFlags; }
    bool utcTimeValid() const { return m_utcTimeValid; }
    void setUtcTime(const Timestamp& time);

    // The point a shared field gave under the set-0x80 id of `fieldId` (any set may be given): the only
    // one when the field gave one, else the one of `qualifier`. vexa::Error_NoData when there is none.
    GyxDataPoint sharedDataPoint(uint16_t fieldId, uint16_t qualifier) const;
    // The event source (shared field 0xD0) as a number, 255 when the packet has none.
    uint8_t eventSourceOrNone() const;

    // Whether any part spilled to the heap (for allocation checks).
    bool onHeap() const;

private:
    struct FieldSlot
    {
        uint16_t offset; // of the data bytes in the payload
        uint8_t size;
        uint8_t descriptor;
    };

    struct SharedEntry
    {
        uint16_t field; // set-0x80 id
        uint16_t qualifier;
        uint16_t point;
    };

    void processField(const GyxFieldView& field, const GyxFieldParser::ParserMap& parsers);
    void readDeviceTime(const GyxFieldView& field, uint16_t canonicalId);
    const SharedEntry* findShared(uint16_t canonicalId, uint16_t qualifier, bool& unique) const;

    uint8_t m_descriptorSet = 0;
    bool m_pollAnswer = false;
    bool m_hasUtcTime = false;
    bool m_utcTimeValid = false;
    uint16_t m_utcTimeFlags = 0;
    uint64_t m_collectedNs = 0;
    uint64_t m_utcNs = 0;
    // Inline sizes: what a sensor, filter or GNSS navigation packet needs; larger ones spill.
    SmallVector<uint8_t, 160> m_payload;
    SmallVector<FieldSlot, 12> m_fields;
    SmallVector<SharedEntry, 4> m_shared;
    GyxDataPoints m_points;
};

} // namespace vexa
