// The order and types of the values in a GYX payload or reply, and reading and writing values by it.
// A layout is a short list of codes: a value type, or the place where a repeated block goes. Values
// travel as the value wire table says (vexa/core/ValueWire.h).
//
// Repeated block: how often it repeats is the last value read before it when that value is a uint8
// (0: not at all); otherwise as many whole blocks as the unread bytes hold.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/DataBuffer.h"
#include "vexa/core/Value.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace vexa
{

using GyxValues = std::vector<Value>;

// The value types a GYX command carries, and the block marker (which is no value type).
enum class GyxCode : int8_t
{
    f32 = valueType_float,
    f64 = valueType_double,
    u8 = valueType_uint8,
    u16 = valueType_uint16,
    u32 = valueType_uint32,
    flag = valueType_bool, // written 1 or 0; read: any byte but 0 is true
    text = valueType_string,
    i8 = valueType_int8,
    u64 = valueType_uint64,
    block = -1
};

class GyxLayout
{
public:
    static constexpr std::size_t capacity = 16;

    constexpr GyxLayout() = default;
    constexpr GyxLayout(std::initializer_list<GyxCode> codes)
    {
        for (GyxCode code : codes)
            push(code);
    }

    // `count` times the same code.
    static constexpr GyxLayout repeat(GyxCode code, std::size_t count)
    {
        GyxLayout layout;
        for (std::size_t i = 0; i < count; ++i)
            layout.push(code);
        return layout;
    }

    constexpr GyxLayout operator+(const GyxLayout& other) const
    {
        GyxLayout joined = *this;
        for (GyxCode code : other)
            joined.push(code);
        return joined;
    }

    constexpr const GyxCode* begin() const { return m_codes.data(); }
    constexpr const GyxCode* end() const { return m_codes.data() + m_size; }
    constexpr std::size_t size() const { return m_size; }
    constexpr bool empty() const { return m_size == 0; }
    constexpr GyxCode operator[](std::size_t index) const { return m_codes[index]; }
    constexpr bool contains(GyxCode wanted) const
    {
        for (GyxCode code : *this)
            if (code == wanted)
                return true;
        return false;
    }

private:
    constexpr void push(GyxCode code)
    {
        if (m_size == capacity)
            throw std::length_error("GyxLayout holds at most 16 codes");
        m_codes[m_size++] = code;
    }

    std::array<GyxCode, capacity> m_codes{};
    std::uint8_t m_size = 0;
};

// A layout and the block its marker stands for.
struct GyxShape
{
    GyxLayout values;
    GyxLayout block;
};

namespace GyxWire
{

// Every text of a GYX reply is this long.
constexpr uint32_t textLength = 32;

constexpr ValueType typeOf(GyxCode code)
{
    return static_cast<ValueType>(code);
}

// Whether a value of this type has a GYX wire form.
bool carries(ValueType type);

// Bytes of one pass through the layout (the block marker counts nothing).
uint32_t byteSize(const GyxLayout& layout);

// One value at its type's width; a type without a GYX wire form throws vexa::Error_BadDataType.
void write(ByteStream& out, const Value& value);

// Values in the shape's order, the block repeated as often as whole blocks follow. A value whose type
// is not the code at its place, or values left over, throw vexa::Error_BadDataType; a list that ends
// early is a shorter form of the payload and is written as it is.
void write(ByteStream& out, const GyxShape& shape, const GyxValues& values);

// Appends the values the shape describes. Too few bytes throw the buffer's std::out_of_range; bytes
// after the shape are left unread.
void read(DataBuffer& in, const GyxShape& shape, GyxValues& result);

} // namespace GyxWire

} // namespace vexa
