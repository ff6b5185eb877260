// A typed value: a type code plus one stored object of that type, read back through accessors that
// convert between the numeric types. Every sampled value, setting and reply field travels as one.
#pragma once

#include "vexa/core/Error.h"
#include "vexa/core/ChannelMask.h"

#include <any>
#include <cstdint>
#include <string>

namespace vexa
{

enum ValueType : int32_t
{
    valueType_float = 0,
    valueType_double = 1,
    valueType_uint8 = 2,
    valueType_uint16 = 3,
    valueType_uint32 = 4,
    valueType_int16 = 5,
    valueType_int32 = 6,
    valueType_bool = 7,
    valueType_Vector = 8,
    valueType_Matrix = 9,
    valueType_Timestamp = 10,
    valueType_string = 11,
    valueType_Bytes = 12,
    valueType_StructuralHealth = 13,
    valueType_RfSweep = 14,
    valueType_ChannelMask = 15,
    valueType_int8 = 16,
    valueType_uint64 = 17,
};

// Byte size of a numeric type; throws vexa::Error for the structured types.
uint32_t valueTypeSize(ValueType type);

class Value
{
public:
    explicit Value(bool value);
    explicit Value(uint8_t value);
    explicit Value(uint16_t value);
    explicit Value(uint32_t value);
    explicit Value(uint64_t value);
    explicit Value(int8_t value);
    explicit Value(int16_t value);
    explicit Value(int32_t value);
    explicit Value(float value);
    explicit Value(double value);
    explicit Value(const std::string& value);
    explicit Value(const char* value);
    explicit Value(const ChannelMask& value);
    // The stored object must be exactly the type the code names (see ValueType); accessors
    // treat anything else as the wrong type.
    Value(ValueType type, std::any value);
    virtual ~Value() = default;

    Value(const Value&) = default;
    Value& operator=(const Value&) = default;

    ValueType storedAs() const { return m_type; }

    // Numeric conversions: floating sources truncate toward zero and keep the low bits of the target
    // width; integers convert with wrap-around; text is parsed. Anything else, or a failed conversion,
    // throws vexa::Error_BadDataType.
    virtual float as_float() const;
    virtual double as_double() const;
    virtual uint8_t as_uint8() const;
    virtual uint16_t as_uint16() const;
    virtual uint32_t as_uint32() const;
    virtual uint64_t as_uint64() const;
    virtual int8_t as_int8() const;
    virtual int16_t as_int16() const;
    virtual int32_t as_int32() const;
    virtual bool as_bool() const;
    virtual ChannelMask as_ChannelMask() const;
    virtual std::string as_string() const;

protected:
    // The stored object when it is exactly T; otherwise vexa::Error_BadDataType.
    template <typename T> const T& stored() const;

    ValueType m_type;
    std::any m_value;

private:
    int64_t asSigned64() const;
    uint64_t asUnsigned64() const;
};

template <typename T> const T& Value::stored() const
{
    const T* value = std::any_cast<T>(&m_value);
    if (value == nullptr)
        throw Error_BadDataType();
    return *value;
}

} // namespace vexa
