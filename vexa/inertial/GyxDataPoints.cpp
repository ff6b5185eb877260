/*
 * Packs points into records and unpacks them again. push_back writes a point's value either into
 * the record or, for structured types, into the byte store with the offset in the record; anyOf
 * reverses this, guided by the record's type. valueOf and pointOf build on anyOf, and pointOf adds
 * the identifiers and flags. Both directions must agree on the layouts below, so a change to one
 * needs the same change to the other.
 */
#include "vexa/inertial/GyxDataPoints.h"

#include "vexa/core/Error.h"
#include "vexa/inertial/GyxChannelNames.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace vexa
{

namespace
{

// What the store holds in front of a matrix's or vector's element bytes.
struct MatrixHeader
{
    uint16_t rows;
    uint16_t columns;
    int32_t elementType;
    // Number of element bytes, not of elements.
    uint32_t count;
};

struct TimestampBytes
{
    uint64_t nanoseconds;
    int32_t epoch;
};

// The inverse of toBits: both copy the first sizeof(T) bytes of the 64-bit word, so a float comes
// back bit for bit.
template <typename T> T fromBits(uint64_t bits)
{
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

template <typename T> uint64_t toBits(T value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

} // namespace

void GyxDataPoints::clear()
{
    // Records refer to the other two lists by position, so all three are emptied together.
    m_records.clear();
    m_identifiers.clear();
    m_store.clear();
}

GyxDataPointRef GyxDataPoints::at(std::size_t index) const
{
    if (index >= size())
        throw std::out_of_range("GyxDataPoints::at: no point " + std::to_string(index));
    return (*this)[index];
}

uint16_t GyxDataPoints::addIdentifiers(const AdditionalIdentifier* identifiers, std::size_t count)
{
    // Only the start is returned; the caller puts the count into the upper six bits of the
    // record's flags. With no identifiers the start is simply the current end and reads back as an
    // empty span.
    const auto start = static_cast<uint16_t>(m_identifiers.size());
    m_identifiers.append(identifiers, count);
    return start;
}

uint32_t GyxDataPoints::store(const void* bytes, std::size_t count)
{
    // An offset rather than a pointer, because growing the store can move its bytes.
    const auto offset = static_cast<uint32_t>(m_store.size());
    m_store.append(static_cast<const uint8_t*>(bytes), count);
    return offset;
}

void GyxDataPoints::read(uint32_t offset, void* out, std::size_t count) const
{
    // Items are packed without padding and may sit at any alignment, so they are copied out
    // instead of being accessed in place.
    std::memcpy(out, m_store.data() + offset, count);
}

uint32_t GyxDataPoints::addTimestamp(uint64_t nanoseconds, int32_t epoch)
{
    const TimestampBytes timestamp{nanoseconds, epoch};
    return store(&timestamp, sizeof timestamp);
}

uint32_t GyxDataPoints::addMatrix(uint16_t rows, uint16_t columns, ValueType elementType, const uint8_t* bytes,
                                  std::size_t count)
{
    const MatrixHeader header{rows, columns, elementType, static_cast<uint32_t>(count)};
    // The offset returned is that of the header, and the elements must follow it directly. A 3 by
    // 3 float matrix takes a 12-byte header and 36 element bytes, 48 in all.
    const uint32_t offset = store(&header, sizeof header);
    store(bytes, count);
    return offset;
}

uint32_t GyxDataPoints::addBytes(const uint8_t* bytes, std::size_t count)
{
    const auto size = static_cast<uint32_t>(count);
    // The length goes first so that anyOf knows where the bytes end; empty input stores just a
    // zero length.
    const uint32_t offset = store(&size, sizeof size);
    store(bytes, count);
    return offset;
}

Value GyxDataPoints::valueOf(const Record& record) const
{
    return Value(static_cast<ValueType>(record.type), anyOf(record));
}

std::any GyxDataPoints::anyOf(const Record& record) const
{
    const auto type = static_cast<ValueType>(record.type);
    // Meaningful just for the types kept in the store; for numbers the value is the number itself.
    const auto offset = static_cast<uint32_t>(record.value);
    switch (type)
    {
    case valueType_float:
        return fromBits<float>(record.value);
    case valueType_double:
        return fromBits<double>(record.value);
    case valueType_uint8:
        return static_cast<uint8_t>(record.value);
    case valueType_uint16:
        return static_cast<uint16_t>(record.value);
    case valueType_uint32:
        return static_cast<uint32_t>(record.value);
    case valueType_uint64:
        return record.value;
    case valueType_int8:
        // The cast drops the sign extension: -2 is held as 0xFFFFFFFFFFFFFFFE, and its low byte
        // 0xFE is -2 again.
        return static_cast<int8_t>(record.value);
    case valueType_int16:
        return static_cast<int16_t>(record.value);
    case valueType_int32:
        return static_cast<int32_t>(record.value);
    case valueType_bool:
        return record.value != 0;
    case valueType_Timestamp:
    {
        TimestampBytes timestamp{};
        read(offset, &timestamp, sizeof timestamp);
        return Timestamp(timestamp.nanoseconds, timestamp.epoch);
    }
    case valueType_Vector:
    case valueType_Matrix:
    {
        MatrixHeader header{};
        read(offset, &header, sizeof header);
        const uint8_t* first = m_store.data() + offset + sizeof header;
        ByteStream elements(Bytes(first, first + header.count));
        const auto elementType = static_cast<ValueType>(header.elementType);
        if (type == valueType_Vector)
            return Vector(header.rows, header.columns, elementType, std::move(elements));
        return Matrix(header.rows, header.columns, elementType, std::move(elements));
    }
    case valueType_Bytes:
    case valueType_string:
    {
        uint32_t count = 0;
        read(offset, &count, sizeof count);
        const uint8_t* first = m_store.data() + offset + sizeof count;
        // Byte strings and texts share one layout; the record's type alone tells them apart.
        if (type == valueType_Bytes)
            return Bytes(first, first + count);
        return std::string(first, first + count);
    }
    default:
        throw Error_BadDataType();
    }
}

GyxDataPoint GyxDataPoints::pointOf(const Record& record) const
{
    const auto type = static_cast<ValueType>(record.type);
    const auto ids = identifiersOf(record);
    GyxDataPoint::Identifiers identifiers(ids.begin(), ids.end());
    // Uses the constructor with a flag only if the record has one, so hasValidFlag() survives the
    // round trip.
    if (record.flags & hasValidFlagBit)
        return GyxDataPoint(record.field, record.qualifier, std::move(identifiers), type, anyOf(record),
                            (record.flags & validBit) != 0);
    return GyxDataPoint(record.field, record.qualifier, std::move(identifiers), type, anyOf(record));
}

void GyxDataPoints::push_back(const GyxDataPoint& point)
{
    const auto& ids = point.identifiers();
    // The count has six bits in the flags, which hold at most 63. Checked before anything is
    // appended.
    if (ids.size() > maxIdentifiersPerPoint)
        throw Error_BadDataType();
    Record record{};
    record.field = point.field();
    record.qualifier = point.qualifier();
    record.type = static_cast<uint8_t>(point.storedAs());
    switch (point.storedAs())
    {
    case valueType_float:
        record.value = toBits(point.as_float());
        break;
    case valueType_double:
        record.value = toBits(point.as_double());
        break;
    case valueType_uint8:
    case valueType_uint16:
    case valueType_uint32:
    case valueType_uint64:
        record.value = point.as_uint64();
        break;
    case valueType_int8:
    case valueType_int16:
    case valueType_int32:
        // Widened through int64_t so that the upper bits carry the sign, -5 becoming
        // 0xFFFFFFFFFFFFFFFB; GyxDataPointRef::as_double reads the whole word as signed.
        record.value = static_cast<uint64_t>(static_cast<int64_t>(point.as_int32()));
        break;
    case valueType_bool:
        record.value = point.as_bool() ? 1 : 0;
        break;
    case valueType_Timestamp:
    {
        const Timestamp timestamp = point.as_Timestamp();
        // The nanoseconds are taken in the timestamp's own epoch and stored with it, so anyOf can
        // rebuild the same time.
        record.value = addTimestamp(timestamp.nanoseconds(timestamp.epoch()), timestamp.epoch());
        break;
    }
    case valueType_Vector:
    case valueType_Matrix:
    {
        // Vectors are stored through their matrix form too; record.type still says vector, and
        // anyOf returns one.
        const Matrix matrix = point.as_Matrix();
        const Bytes& bytes = matrix.data().data();
        record.value = addMatrix(matrix.rows(), matrix.columns(), matrix.valueType(), bytes.data(), bytes.size());
        break;
    }
    case valueType_Bytes:
    {
        const Bytes bytes = point.as_bytes();
        record.value = addBytes(bytes.data(), bytes.size());
        break;
    }
    case valueType_string:
    {
        const std::string text = point.as_string();
        record.value = addBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        break;
    }
    default:
        throw Error_BadDataType();
    }
    record.identifierStart = addIdentifiers(ids.data(), ids.size());
    // Three identifiers give 0x0C. A valid flag that is true makes this 0x0F, and no flag makes it
    // 0x0E, since a point without one counts as valid.
    record.flags = static_cast<uint8_t>(ids.size() << 2);
    if (point.hasValidFlag())
        record.flags |= hasValidFlagBit | (point.valid() ? validBit : 0);
    else
        record.flags |= validBit;
    // Added last, so a point rejected above leaves size() unchanged and no record refers to data
    // not yet stored.
    addRecord(record);
}

} // namespace vexa
