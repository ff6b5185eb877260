// How each value type travels in a byte stream: its width and its big-endian encode, decode and
// compare. One table for the whole library, so Value, the GYX commands and the reply checks agree.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/DataBuffer.h"
#include "vexa/core/Value.h"

#include <cstdint>

namespace vexa
{

struct ValueWire
{
    ValueType type;
    // Bytes on the wire; 0 for text, whose length the caller gives.
    uint32_t size;
    // Appends the value converted to this type (Value's own conversions).
    void (*write)(ByteStream& out, const Value& value);
    // Reads one value; `length` is used by text only. Too few bytes throw the buffer's std::out_of_range.
    Value (*read)(DataBuffer& in, uint32_t length);
    // Both values, converted to this type, are equal (bool: both zero or both not).
    bool (*same)(const Value& a, const Value& b);
};

// The row of a type, or null for the types without a wire form (vectors, matrices, masks, ...).
const ValueWire* valueWire(ValueType type);

// Whether `data` holds `expected` at `position`, read as the expected value's type. Text and types
// without a wire form are not compared (true); too few bytes are false.
bool bytesHoldValue(const ByteStream& data, uint32_t position, const Value& expected);

} // namespace vexa
