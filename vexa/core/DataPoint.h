// A sampled value together with the channel properties of the sample it came from. Wireless,
// inertial and backend data points derive from it.
#pragma once

#include "vexa/core/Matrix.h"
#include "vexa/core/RfSweep.h"
#include "vexa/core/StructuralHealth.h"
#include "vexa/core/Timestamp.h"
#include "vexa/core/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vexa
{

// Channel property id to value; the ids belong to the protocols that fill them.
using ChannelProperties = std::map<int32_t, Value>;
// Points of one channel carry the same properties: they share one map rather than copy it per point.
using SharedChannelProperties = std::shared_ptr<const ChannelProperties>;

class DataPoint : public Value
{
public:
    DataPoint(ValueType type, std::any value, ChannelProperties channelProperties = {});
    DataPoint(ValueType type, std::any value, SharedChannelProperties channelProperties);

    // Each returns a copy; a stored object of another type throws vexa::Error_BadDataType.
    Vector as_Vector() const;
    // Accepts a stored Vector or Matrix.
    Matrix as_Matrix() const;
    Timestamp as_Timestamp() const;
    Bytes as_bytes() const;
    StructuralHealth as_StructuralHealth() const;
    RfSweep as_RfSweep() const;

    // vexa::Error_NotSupported when the point has no property of that id.
    Value channelProperty(int32_t id) const;
    const ChannelProperties& channelProperties() const;

    // Adds the text forms of matrices, vectors, timestamps and bytes to those of Value.
    std::string as_string() const override;

private:
    SharedChannelProperties m_channelProperties; // null: none
};

} // namespace vexa
