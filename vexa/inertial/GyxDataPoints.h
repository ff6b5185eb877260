// The list of points decoded from inertial data fields, kept compact: one 16-byte record per point, the
// identifier lists and the bytes of structured values (vectors, matrices, timestamps, byte strings) in
// side stores. The first few dozen points live inside the object, so a data packet is decoded, queued
// and copied without heap allocations. Reading yields GyxDataPointRef views with the accessors of a
// GyxDataPoint; point() or a conversion gives a full GyxDataPoint.
//
// Record value encoding: scalars hold their value (float and double as their bit patterns, integers
// zero- or sign-extended); timestamps, vectors, matrices, byte strings and texts hold the offset of
// their bytes in the side store.
#pragma once

#include "vexa/core/SmallVector.h"
#include "vexa/core/Value.h"
#include "vexa/inertial/GyxChannelNames.h"
#include "vexa/inertial/GyxDataPoint.h"

#include <any>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>

namespace vexa
{

class GyxDataPoints;

class GyxDataPointRef
{
public:
    GyxDataPointRef(const GyxDataPoints& list, std::size_t index) : m_list(&list), m_index(index) {}

    GyxTypes::ChannelField field() const;
    GyxTypes::ChannelQualifier qualifier() const;
    ValueType storedAs() const;
    bool hasValidFlag() const;
    bool valid() const;
    std::span<const AdditionalIdentifier> identifiers() const;
    // Interned, as GyxDataPoint::channelName.
    const std::string& channelName(bool useValueNames = true) const;

    // The value alone; numbers need no heap.
    Value value() const;
    GyxDataPoint point() const;
    operator GyxDataPoint() const { return point(); }

    // The conversions of Value and DataPoint; numbers read as float or double without building a Value.
    float as_float() const;
    double as_double() const;
    uint8_t as_uint8() const { return value().as_uint8(); }
    uint16_t as_uint16() const { return value().as_uint16(); }
    uint32_t as_uint32() const { return value().as_uint32(); }
    uint64_t as_uint64() const { return value().as_uint64(); }
    int16_t as_int16() const { return value().as_int16(); }
    int32_t as_int32() const { return value().as_int32(); }
    bool as_bool() const { return value().as_bool(); }
    std::string as_string() const { return point().as_string(); }
    Vector as_Vector() const { return point().as_Vector(); }
    Matrix as_Matrix() const { return point().as_Matrix(); }
    Timestamp as_Timestamp() const { return point().as_Timestamp(); }
    Bytes as_bytes() const { return point().as_bytes(); }

private:
    const GyxDataPoints* m_list;
    std::size_t m_index;
};

class GyxDataPoints
{
public:
    struct Record
    {
        uint64_t value;
        uint16_t field;
        uint16_t qualifier;
        uint16_t identifierStart;
        uint8_t type;  // ValueType
        uint8_t flags; // bit 0 has valid flag, bit 1 valid, bits 2-7 number of identifiers
    };
    static_assert(sizeof(Record) == 16);

    static constexpr uint8_t hasValidFlagBit = 0x01;
    static constexpr uint8_t validBit = 0x02;
    static constexpr std::size_t maxIdentifiersPerPoint = 63;

    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = GyxDataPointRef;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = GyxDataPointRef;

        const_iterator(const GyxDataPoints& list, std::size_t index) : m_list(&list), m_index(index) {}
        GyxDataPointRef operator*() const { return GyxDataPointRef(*m_list, m_index); }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const GyxDataPoints* m_list;
        std::size_t m_index;
    };

    std::size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    void clear();

    GyxDataPointRef operator[](std::size_t index) const { return GyxDataPointRef(*this, index); }
    // std::out_of_range past the end.
    GyxDataPointRef at(std::size_t index) const;
    GyxDataPointRef front() const { return (*this)[0]; }
    GyxDataPointRef back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(*this, 0); }
    const_iterator end() const { return const_iterator(*this, size()); }

    // Appends a copy of a full point. Value types without a packed form (channel masks, structural
    // health, RF sweeps) throw vexa::Error_BadDataType.
    void push_back(const GyxDataPoint& point);
    template <typename... Args> void emplace_back(Args&&... args)
    {
        push_back(GyxDataPoint(std::forward<Args>(args)...));
    }

    // The field parsers' side: records, identifier lists and stored bytes appended directly.
    void addRecord(const Record& record) { m_records.push_back(record); }
    // Appends `count` records for the caller to fill.
    Record* extendRecords(std::size_t count) { return m_records.extend(count); }
    uint16_t addIdentifiers(const AdditionalIdentifier* identifiers, std::size_t count);
    uint32_t addTimestamp(uint64_t nanoseconds, int32_t epoch);
    uint32_t addMatrix(uint16_t rows, uint16_t columns, ValueType elementType, const uint8_t* bytes, std::size_t count);
    uint32_t addBytes(const uint8_t* bytes, std::size_t count);

    const Record& record(std::size_t index) const { return m_records[index]; }
    std::span<const AdditionalIdentifier> identifiersOf(const Record& record) const
    {
        return {m_identifiers.data() + record.identifierStart, static_cast<std::size_t>(record.flags >> 2)};
    }
    Value valueOf(const Record& record) const;
    GyxDataPoint pointOf(const Record& record) const;
    std::any anyOf(const Record& record) const;

    // Whether anything spilled to the heap (for allocation checks).
    bool onHeap() const { return m_records.onHeap() || m_identifiers.onHeap() || m_store.onHeap(); }

private:
    uint32_t store(const void* bytes, std::size_t count);
    void read(uint32_t offset, void* out, std::size_t count) const;

    SmallVector<Record, 32> m_records;
    SmallVector<AdditionalIdentifier, 4> m_identifiers;
    SmallVector<uint8_t, 64> m_store;
};

inline GyxTypes::ChannelField GyxDataPointRef::field() const
{
    return static_cast<GyxTypes::ChannelField>(m_list->record(m_index).field);
}
inline GyxTypes::ChannelQualifier GyxDataPointRef::qualifier() const
{
    return static_cast<GyxTypes::ChannelQualifier>(m_list->record(m_index).qualifier);
}
inline ValueType GyxDataPointRef::storedAs() const
{
    return static_cast<ValueType>(m_list->record(m_index).type);
}
inline bool GyxDataPointRef::hasValidFlag() const
{
    return (m_list->record(m_index).flags & GyxDataPoints::hasValidFlagBit) != 0;
}
inline bool GyxDataPointRef::valid() const
{
    return (m_list->record(m_index).flags & GyxDataPoints::validBit) != 0;
}
inline std::span<const AdditionalIdentifier> GyxDataPointRef::identifiers() const
{
    return m_list->identifiersOf(m_list->record(m_index));
}
inline Value GyxDataPointRef::value() const
{
    return m_list->valueOf(m_list->record(m_index));
}
inline const std::string& GyxDataPointRef::channelName(bool useValueNames) const
{
    const GyxDataPoints::Record& record = m_list->record(m_index);
    if ((record.flags >> 2) == 0)
        return GyxChannelNames::channelName(record.field, record.qualifier);
    return GyxChannelNames::channelName(record.field, record.qualifier, m_list->identifiersOf(record), useValueNames);
}
inline double GyxDataPointRef::as_double() const
{
    const GyxDataPoints::Record& record = m_list->record(m_index);
    switch (record.type)
    {
    case valueType_float:
    {
        float value;
        std::memcpy(&value, &record.value, sizeof value);
        return value;
    }
    case valueType_double:
    {
        double value;
        std::memcpy(&value, &record.value, sizeof value);
        return value;
    }
    case valueType_uint8:
    case valueType_uint16:
    case valueType_uint32:
    case valueType_uint64:
    case valueType_bool:
        return static_cast<double>(record.value);
    case valueType_int8:
    case valueType_int16:
    case valueType_int32:
        return static_cast<double>(static_cast<int64_t>(record.value)); // kept sign-extended
    default:
        return value().as_double();
    }
}
inline float GyxDataPointRef::as_float() const
{
    const GyxDataPoints::Record& record = m_list->record(m_index);
    if (record.type == valueType_float)
    {
        float value;
        std::memcpy(&value, &record.value, sizeof value);
        return value;
    }
    if (record.type == valueType_double)
        return static_cast<float>(as_double());
    return value().as_float();
}
inline GyxDataPoint GyxDataPointRef::point() const
{
    return m_list->pointOf(m_list->record(m_index));
}

} // namespace vexa
