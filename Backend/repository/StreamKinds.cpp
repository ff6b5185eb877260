/*
 * Looks up, by stream type code, the functions that make a stream and add a point to it; time
 * series is the one entry.
 */
#include "Backend/repository/StreamKinds.h"

#include "Backend/storage/TimeseriesStream.h"

#include <map>

namespace Quennix
{

// The table lives until the program ends, so the pointer may be kept. Its addPoint casts
// unchecked: pass only streams of the same type.
const StreamKind* streamKind(std::uint16_t type)
{
    // Histogram and matrix streams join when their storage exists.
    static const std::map<std::uint16_t, StreamKind> kinds{
        {Stream::timeseries,
         {[](std::int64_t id, const StreamOwner& owner, std::shared_ptr<Unit> unit) -> std::shared_ptr<Stream>
          { return std::make_shared<TimeseriesStream>(id, owner, std::move(unit)); },
          [](Stream& stream, const vexa::Timestamp& time, const SampleRate& rate, const ValidatedDataPoint& point,
             std::uint16_t format, bool identityUnit)
          { static_cast<TimeseriesStream&>(stream).addPoint(time, rate, point, format, identityUnit); }}},
    };
    const auto found = kinds.find(type);
    return found == kinds.end() ? nullptr : &found->second;
}

} // namespace Quennix
