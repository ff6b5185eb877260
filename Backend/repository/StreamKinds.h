// The kinds of stream this program stores, by the streams table's type code (0 time series, 1 histogram,
// 2 matrix): how a channel makes the stream object of a row and hands it a point. A kind without a row
// here is not stored: its rows are skipped at load, and its points are dropped with one log line per
// channel.
#pragma once

#include "Backend/storage/SampleRate.h"
#include "Backend/storage/Stream.h"
#include "Backend/storage/Unit.h"
#include "Backend/storage/ValidatedDataPoint.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Quennix
{

struct StreamKind
{
    // The stream of a row; `unit` is the unit a new time series starts with, null for the stored one or
    // for the kinds without units.
    std::function<std::shared_ptr<Stream>(std::int64_t id, const StreamOwner& owner, std::shared_ptr<Unit> unit)> make;
    std::function<void(Stream& stream, const vexa::Timestamp& time, const SampleRate& rate,
                       const ValidatedDataPoint& point, std::uint16_t format, bool identityUnit)>
        addPoint;
};

// Null for a type this program does not store.
const StreamKind* streamKind(std::uint16_t type);

} // namespace Quennix
