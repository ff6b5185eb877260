/*
 * Gives typed access to a value and to the optional properties attached to it. The properties sit
 * behind a shared pointer to const, so several points can refer to one set, and a point without
 * any needs only a null pointer. Text output picks its form by m_type and leaves the simple types
 * to Value.
 */
#include "vexa/core/DataPoint.h"

#include "vexa/core/Error.h"

#include <cstdio>

namespace vexa
{

DataPoint::DataPoint(ValueType type, std::any value, ChannelProperties channelProperties)
    : Value(type, std::move(value)),
      m_channelProperties(
          channelProperties.empty() ? nullptr : std::make_shared<const ChannelProperties>(std::move(channelProperties)))
{
}

DataPoint::DataPoint(ValueType type, std::any value, SharedChannelProperties channelProperties)
    : Value(type, std::move(value)), m_channelProperties(std::move(channelProperties))
{
}

const ChannelProperties& DataPoint::channelProperties() const
{
    // Stands in for a null pointer, so callers such as channelProperty can search the result
    // without a null test.
    static const ChannelProperties none;
    return m_channelProperties ? *m_channelProperties : none;
}

Vector DataPoint::as_Vector() const
{
    return stored<Vector>();
}

Matrix DataPoint::as_Matrix() const
{
    // A Vector is accepted too and converted on return; as_string relies on this to print both
    // kinds through one path.
    if (m_type == valueType_Vector)
        return stored<Vector>();
    if (m_type == valueType_Matrix)
        return stored<Matrix>();
    throw Error_BadDataType();
}

Timestamp DataPoint::as_Timestamp() const
{
    return stored<Timestamp>();
}

Bytes DataPoint::as_bytes() const
{
    return stored<Bytes>();
}

StructuralHealth DataPoint::as_StructuralHealth() const
{
    return stored<StructuralHealth>();
}

RfSweep DataPoint::as_RfSweep() const
{
    return stored<RfSweep>();
}

Value DataPoint::channelProperty(int32_t id) const
{
    const ChannelProperties& properties = channelProperties();
    const auto found = properties.find(id);
    if (found == properties.end())
        throw Error_NotSupported("The provided ChannelPropertyId is not supported for this data point.");
    return found->second;
}

std::string DataPoint::as_string() const
{
    switch (m_type)
    {
    case valueType_Vector:
    case valueType_Matrix:
        return as_Matrix().str();
    case valueType_Timestamp:
        return as_Timestamp().str();
    case valueType_Bytes:
    {
        std::string text;
        // The bytes 0x01 and 0xAB give "0x01 0xab"; no bytes give an empty string.
        for (uint8_t byte : stored<Bytes>())
        {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", byte);
            if (!text.empty())
                text += " ";
            text += hex;
        }
        return text;
    }
    case valueType_StructuralHealth:
    case valueType_RfSweep:
    case valueType_ChannelMask:
        throw Error_BadDataType();
    default:
        // Depends on the order of the enumerators: a type above valueType_uint64 without a case of
        // its own throws, and the others go to Value.
        if (m_type > valueType_uint64)
            throw Error_BadDataType();
        return Value::as_string();
    }
}

} // namespace vexa
