/*
 * Turns lists of values into the bytes of a GYX payload and back, led by a shape: a layout of type
 * codes plus the block its marker stands for. Writing goes through writeOnce, which checks the
 * stored type of a value against the code at its place; reading goes through readOnce, which
 * appends to the caller's list. Both call themselves for the repeated block and take the
 * conversion from the value wire table.
 */
#include "vexa/inertial/GyxLayout.h"

#include "vexa/core/Error.h"
#include "vexa/core/ValueWire.h"

namespace vexa
{

namespace GyxWire
{

namespace
{

const ValueWire& wireOf(GyxCode code)
{
    const ValueWire* wire = valueWire(typeOf(code));
    if (wire == nullptr)
        throw Error_BadDataType();
    return *wire;
}

// Writes values from `next` while they follow the layout; returns how many it took. Stops early at
// the end of the values.
std::size_t writeOnce(ByteStream& out, const GyxShape& shape, const GyxLayout& layout, const GyxValues& values,
                      std::size_t next)
{
    const std::size_t first = next;
    for (GyxCode code : layout)
    {
        if (next == values.size())
            break;
        if (code == GyxCode::block)
        {
            // The block takes all the values that are left. With 3 codes in the block and 7
            // values, two passes take 6; the third takes 1, fewer than 3, and throws.
            while (next < values.size())
            {
                const std::size_t took = writeOnce(out, shape, shape.block, values, next);
                if (took < shape.block.size())
                    throw Error_BadDataType(); // a block cut short
                next += took;
            }
            break;
        }
        if (values[next].storedAs() != typeOf(code))
            throw Error_BadDataType();
        wireOf(code).write(out, values[next++]);
    }
    return next - first;
}

void readOnce(DataBuffer& in, const GyxShape& shape, const GyxLayout& layout, GyxValues& result)
{
    for (GyxCode code : layout)
    {
        if (code != GyxCode::block)
        {
            result.push_back(wireOf(code).read(in, textLength));
            continue;
        }
        // Stays 0 when the block has no bytes, which also keeps the division below from dividing
        // by 0. With 40 unread bytes and a 12-byte block the count is 3, and 4 bytes stay unread.
        uint32_t count = 0;
        if (!result.empty() && result.back().storedAs() == valueType_uint8)
            count = result.back().as_uint8();
        else if (const uint32_t size = byteSize(shape.block); size > 0)
            count = in.bytesRemaining() / size;
        for (uint32_t i = 0; i < count; ++i)
            readOnce(in, shape, shape.block, result);
    }
}

} // namespace

bool carries(ValueType type)
{
    using enum GyxCode;
    for (GyxCode code : {f32, f64, u8, u16, u32, flag, text, i8, u64})
        if (typeOf(code) == type)
            return true;
    return false;
}

uint32_t byteSize(const GyxLayout& layout)
{
    uint32_t size = 0;
    for (GyxCode code : layout)
        if (code != GyxCode::block)
            size += code == GyxCode::text ? textLength : wireOf(code).size;
    return size;
}

void write(ByteStream& out, const Value& value)
{
    // Leaving the value out would shift every later byte of the command.
    if (!carries(value.storedAs()))
        throw Error_BadDataType();
    valueWire(value.storedAs())->write(out, value);
}

void write(ByteStream& out, const GyxShape& shape, const GyxValues& values)
{
    // Collected in a stream of its own, so that a mismatch throws before `out` has received a
    // single byte.
    ByteStream bytes;
    if (writeOnce(bytes, shape, shape.values, values, 0) != values.size())
        throw Error_BadDataType();
    out.appendBytes(bytes);
}

void read(DataBuffer& in, const GyxShape& shape, GyxValues& result)
{
    readOnce(in, shape, shape.values, result);
}

} // namespace GyxWire

} // namespace vexa
