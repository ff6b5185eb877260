/*
 * Holds the table that maps a type code to its width and to the functions that write, read and
 * compare it, with a lookup over it. Writers convert through Value's accessors, and readers return
 * a Value whose code is that of the row. bytesHoldValue joins these: it finds the row of the
 * expected value, checks that enough bytes remain, decodes them and compares. The table is
 * constant, so the pointers handed out stay valid while the program runs.
 */
#include "vexa/core/ValueWire.h"

#include <array>

namespace vexa
{

namespace
{

// Calls the same accessor on both values, so the types they were stored as need not match; a
// conversion that fails throws, and NaN equals nothing, itself included.
template <typename T> bool sameAs(T (Value::*as)() const, const Value& a, const Value& b)
{
    return (a.*as)() == (b.*as)();
}

Value readText(DataBuffer& in, uint32_t length)
{
    std::string text;
    for (uint32_t i = 0; i < length; ++i)
        text += static_cast<char>(in.read_uint8());
    return Value(text);
}

// Lookup goes by the type code, so row order is free, but a nonzero size must equal the bytes that
// write appends and read takes. Signed integers travel as their two's-complement bits: -2 as int16
// goes out as 0xFFFE.
const std::array<ValueWire, 11> wires{{
    {valueType_float, 4, [](ByteStream& out, const Value& v) { out.append_float(v.as_float()); },
     [](DataBuffer& in, uint32_t) { return Value(in.read_float()); },
     [](const Value& a, const Value& b) { return sameAs(&Value::as_float, a, b); }},
    {valueType_double, 8, [](ByteStream& out, const Value& v) { out.append_double(v.as_double()); },
     [](DataBuffer& in, uint32_t) { return Value(in.read_double()); },
     [](const Value& a, const Value& b) { return sameAs(&Value::as_double, a, b); }},
    {valueType_uint8, 1, [](ByteStream& out, const Value& v) { out.append_uint8(v.as_uint8()); },
     [](DataBuffer& in, uint32_t) { return Value(in.read_uint8()); },
     [](const Value& a, const Value& b) { return sameAs(&Value::as_uint8, a, b); }},
    {valueType_uint16, 2, [](ByteStream& out, const Value& v) { out.append_uint16(v.as_uint16()); },
     [](DataBuffer& in, uint32_t) { return Value(in.read_uint16()); },
     [](const Value& a, const Value& b) { return sameAs(&Value::as_uint16, a, b); }},
    {valueType_uint32, 4, [](ByteStream& out, const Value& v) { out.append_uint32(v.as_uint32()); },
     [](DataBuffer& in, uint32_t) { return Value(in.read_uint32()); },
     [](const Value& a, const Value& b) { return sameAs(&Value::as_uint32, a, b); }},
    {valueType_int16, 2,
     [](ByteStream& out, const Value& v) { out.append_uint16(static_cast<uint16_t>(v.as_int16())); },
     [](DataBuffer& in, uint32_t) { return Value(in.read_int16()); },
     [](const Value& a, const Value& b) { return sameAs(&Value::as_int16, a, b); }},
    {valueType_int32, 4,
     [](ByteStream& out, const Value& v) { out.append_uint32(static_cast<uint32_t>(v.as_int32())); },
     [](DataBuffer& in, uint32_t) { return Value(static_cast<int32_t>(in.read_uint32())); },
     [](const Value& a, const Value& b) { return sameAs(&Value::as_int32, a, b); }},
    {valueType_bool, 1, [](ByteStream& out, const Value& v) { out.append_uint8(v.as_bool() ? 1 : 0); },
     [](DataBuffer& in, uint32_t) { return Value(in.read_uint8() != 0); },
     [](const Value& a, const Value& b) { return sameAs(&Value::as_bool, a, b); }},
    {valueType_string, 0,
     [](ByteStream& out, const Value& v)
     {
         // No length or terminator is written, so the reader has to learn the length from
         // elsewhere.
         for (char c : v.as_string())
             out.append_uint8(static_cast<uint8_t>(c));
     },
     readText, [](const Value& a, const Value& b) { return sameAs(&Value::as_string, a, b); }},
    {valueType_int8, 1, [](ByteStream& out, const Value& v) { out.append_uint8(static_cast<uint8_t>(v.as_int8())); },
     [](DataBuffer& in, uint32_t) { return Value(in.read_int8()); },
     [](const Value& a, const Value& b) { return sameAs(&Value::as_int8, a, b); }},
    {valueType_uint64, 8, [](ByteStream& out, const Value& v) { out.append_uint64(v.as_uint64()); },
     [](DataBuffer& in, uint32_t) { return Value(in.read_uint64()); },
     [](const Value& a, const Value& b) { return sameAs(&Value::as_uint64, a, b); }},
}};

} // namespace

const ValueWire* valueWire(ValueType type)
{
    for (const ValueWire& wire : wires)
        if (wire.type == type)
            return &wire;
    return nullptr;
}

bool bytesHoldValue(const ByteStream& data, uint32_t position, const Value& expected)
{
    const ValueWire* wire = valueWire(expected.storedAs());
    if (wire == nullptr || wire->size == 0)
        return true;
    // Widened to 64 bits so a position near 2^32 cannot wrap to a small sum. A uint16 at position
    // 2 of 4 bytes fits (2 + 2 is not above 4); at position 3 it does not.
    if (uint64_t(position) + wire->size > data.size())
        return false;
    DataBuffer buffer(data);
    buffer.setReadPosition(position);
    return wire->same(wire->read(buffer, 0), expected);
}

} // namespace vexa
