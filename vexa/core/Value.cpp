/*
 * Builds typed values and converts them on reading. A constructor pairs a type code with a stored
 * object, and stored() checks the object's exact C++ type at each read. The integer accessors
 * funnel through asSigned64 or asUnsigned64, which widen to 64 bits, and then cut the result to
 * the target width; the floating and bool accessors first handle the types that this path would
 * distort. A conversion that cannot be made ends in Error_BadDataType.
 */
#include "vexa/core/Value.h"

#include "vexa/core/ValueWire.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace vexa
{

namespace
{

// Whole-text parses: a number followed by anything else is not a number.
template <typename Parse> auto parseWhole(const std::string& text, Parse parse)
{
    try
    {
        size_t used = 0;
        auto value = parse(text, &used);
        // Rejects "12abc", where the parser stops after 2 of 5 characters; leading blanks pass
        // because the parser counts them as used.
        if (used != text.size())
            throw Error_BadDataType();
        return value;
    }
    catch (const std::logic_error&)
    {
        // The std parsers report missing digits and out-of-range numbers through different
        // subclasses of logic_error; callers get one error type for both.
        throw Error_BadDataType();
    }
}

// Toward zero, as the two's-complement bits of a 64-bit integer.
uint64_t truncateBits(double value)
{
    constexpr double two63 = 9223372036854775808.0;
    // Accepted values run from -2^63 up to but not including 2^64. Outside that range, or for
    // infinity and NaN, the casts below would be undefined.
    if (!std::isfinite(value) || value >= 2 * two63 || value < -two63)
        throw Error_BadDataType();
    // Too big for int64_t, so converted directly as unsigned; smaller values go through int64_t so
    // that -1.5 becomes -1, with all 64 bits set.
    if (value >= two63)
        return static_cast<uint64_t>(value);
    return static_cast<uint64_t>(static_cast<int64_t>(value));
}

} // namespace

uint32_t valueTypeSize(ValueType type)
{
    // Text has a row but size 0, so it throws just like the types that have no row.
    const ValueWire* wire = valueWire(type);
    if (wire == nullptr || wire->size == 0)
        throw Error("Requested ValueType does not have a given size");
    return wire->size;
}

Value::Value(bool value) : m_type(valueType_bool), m_value(value) {}

Value::Value(uint8_t value) : m_type(valueType_uint8), m_value(value) {}

Value::Value(uint16_t value) : m_type(valueType_uint16), m_value(value) {}

Value::Value(uint32_t value) : m_type(valueType_uint32), m_value(value) {}

Value::Value(uint64_t value) : m_type(valueType_uint64), m_value(value) {}

Value::Value(int8_t value) : m_type(valueType_int8), m_value(value) {}

Value::Value(int16_t value) : m_type(valueType_int16), m_value(value) {}

Value::Value(int32_t value) : m_type(valueType_int32), m_value(value) {}

Value::Value(float value) : m_type(valueType_float), m_value(value) {}

Value::Value(double value) : m_type(valueType_double), m_value(value) {}

Value::Value(const std::string& value) : m_type(valueType_string), m_value(value) {}

Value::Value(const char* value) : m_type(valueType_string), m_value(std::string(value)) {}

Value::Value(const ChannelMask& value) : m_type(valueType_ChannelMask), m_value(value) {}

// The pairing is not checked here; a mismatch shows up only when an accessor reads the object.
Value::Value(ValueType type, std::any value) : m_type(type), m_value(std::move(value)) {}

// Integer sources sign- or zero-extended to 64 bits; used by every narrowing accessor.
int64_t Value::asSigned64() const
{
    switch (m_type)
    {
    case valueType_uint8:
        return stored<uint8_t>();
    case valueType_uint16:
        return stored<uint16_t>();
    case valueType_uint32:
        return stored<uint32_t>();
    case valueType_int16:
        return stored<int16_t>();
    case valueType_int32:
        return stored<int32_t>();
    case valueType_int8:
        return stored<int8_t>();
    case valueType_uint64:
        // Values from 2^63 up turn negative here, but the bits are kept and asUnsigned64 casts
        // them back unchanged.
        return static_cast<int64_t>(stored<uint64_t>());
    case valueType_bool:
        return stored<bool>() ? 1 : 0;
    case valueType_float:
        return static_cast<int64_t>(truncateBits(stored<float>()));
    case valueType_double:
        return static_cast<int64_t>(truncateBits(stored<double>()));
    case valueType_string:
        return parseWhole(stored<std::string>(), [](const std::string& t, size_t* used) { return std::stoi(t, used); });
    default:
        throw Error_BadDataType();
    }
}

uint64_t Value::asUnsigned64() const
{
    // Text parses as unsigned here: "3000000000" works for as_uint32, while as_int32 throws
    // because stoi cannot hold it.
    if (m_type == valueType_string)
        return parseWhole(stored<std::string>(),
                          [](const std::string& t, size_t* used) { return std::stoul(t, used); });
    return static_cast<uint64_t>(asSigned64());
}

float Value::as_float() const
{
    switch (m_type)
    {
    case valueType_float:
        return stored<float>();
    case valueType_double:
        return static_cast<float>(stored<double>());
    case valueType_uint64:
        // Read directly, as asSigned64 would turn values from 2^63 up negative.
        return static_cast<float>(stored<uint64_t>());
    case valueType_string:
        return parseWhole(stored<std::string>(), [](const std::string& t, size_t* used) { return std::stof(t, used); });
    default:
        return static_cast<float>(asSigned64());
    }
}

double Value::as_double() const
{
    switch (m_type)
    {
    case valueType_float:
        return stored<float>();
    case valueType_double:
        return stored<double>();
    case valueType_uint64:
        return static_cast<double>(stored<uint64_t>());
    case valueType_string:
        return parseWhole(stored<std::string>(), [](const std::string& t, size_t* used) { return std::stod(t, used); });
    default:
        return static_cast<double>(asSigned64());
    }
}

uint8_t Value::as_uint8() const
{
    // Keeps the low 8 bits: 300.7 becomes 300, then 44.
    return static_cast<uint8_t>(asSigned64());
}

uint16_t Value::as_uint16() const
{
    return static_cast<uint16_t>(asSigned64());
}

uint32_t Value::as_uint32() const
{
    return static_cast<uint32_t>(asUnsigned64());
}

uint64_t Value::as_uint64() const
{
    return asUnsigned64();
}

int8_t Value::as_int8() const
{
    return static_cast<int8_t>(asSigned64());
}

int16_t Value::as_int16() const
{
    return static_cast<int16_t>(asSigned64());
}

int32_t Value::as_int32() const
{
    return static_cast<int32_t>(asSigned64());
}

bool Value::as_bool() const
{
    switch (m_type)
    {
    case valueType_bool:
        return stored<bool>();
    case valueType_float:
    case valueType_double:
        // Tested before any truncation, so 0.5 is true.
        return as_double() != 0;
    case valueType_uint64:
        // as_uint32 would drop the high half and make 2^32 false.
        return stored<uint64_t>() != 0;
    default:
        // Text must parse as a number too: "0" is false and "true" throws.
        return as_uint32() != 0;
    }
}

ChannelMask Value::as_ChannelMask() const
{
    if (m_type != valueType_ChannelMask)
        throw Error_BadDataType();
    return stored<ChannelMask>();
}

std::string Value::as_string() const
{
    switch (m_type)
    {
    case valueType_float:
    case valueType_double:
    {
        // Room enough for the largest double, which "%f" writes with 309 digits before the point
        // and six after.
        char text[512];
        std::snprintf(text, sizeof text, "%f", as_double());
        return text;
    }
    case valueType_uint8:
    case valueType_uint16:
    case valueType_uint32:
    case valueType_uint64:
        return std::to_string(as_uint64());
    case valueType_int8:
    case valueType_int16:
    case valueType_int32:
        return std::to_string(as_int32());
    case valueType_bool:
        return stored<bool>() ? "1" : "0";
    case valueType_string:
        return stored<std::string>();
    default:
        throw Error_BadDataType();
    }
}

} // namespace vexa
