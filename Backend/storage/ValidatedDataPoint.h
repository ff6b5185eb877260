// A device-library data point as a channel hands it to its streams: the sampled value and, when the device
// reports one, its validity flag.
#pragma once

#include "vexa/core/DataPoint.h"

#include <optional>

namespace Quennix
{

class ValidatedDataPoint : public vexa::DataPoint
{
public:
    explicit ValidatedDataPoint(const vexa::DataPoint& point, std::optional<bool> validity = std::nullopt)
        : vexa::DataPoint(point), validity_(validity)
    {
    }
    explicit ValidatedDataPoint(vexa::DataPoint&& point, std::optional<bool> validity = std::nullopt)
        : vexa::DataPoint(std::move(point)), validity_(validity)
    {
    }

    bool validPresent() const { return validity_.has_value(); }
    bool valid() const { return validity_.value_or(false); }
    std::optional<bool> validity() const { return validity_; }

private:
    std::optional<bool> validity_;
};

} // namespace Quennix
