// The one level of a histogram or matrix partition: level 1 keeps every point as one fixed-size record and
// passes nothing up, so these partitions have no bin pyramid. A history block is the run of records in
// the span of pointsPerBlock sample periods that holds the requested time.
#pragma once

#include "Backend/storage/DataPoints.h"
#include "Backend/storage/Level.h"
#include "Backend/storage/SampleRate.h"

#include <boost/multiprecision/cpp_bin_float.hpp>

namespace Quennix
{

class Partition;

class RecordLevel : public Level
{
public:
    using Quad = boost::multiprecision::cpp_bin_float_quad;

    // `streamType` picks the not-found answer of the block route.
    RecordLevel(std::int64_t id, std::uint8_t binLevel, const boost::filesystem::path& dataFolder,
                std::uint32_t recordSize, const vexa::SampleRate& rate, std::uint16_t streamType);

    // Appends the point's record and makes sure a writer will flush it. A point of another kind throws
    // std::bad_cast.
    virtual void addPoint(const DataPoint& point) = 0;
    // The span of a history block: pointsPerBlock sample periods on level 1 (half as many above).
    void initBins();
    // GET: the records of the block that holds the time in the path (microseconds), after a flush. A time
    // beyond what nanoseconds can hold answers not found.
    void apiData(const client::Request& request, ApiCallHandler::ResponseBody& reply) override;

    std::uint32_t recordSize() const { return file_.recordSize(); }
    // The partition whose span its records have.
    void setPartition(std::weak_ptr<const Partition> partition) { partition_ = std::move(partition); }
    TimeSpan storedSpan() const override;
    Quad blockSpan() const { return blockSpan_; }

protected:
    // Needs levelMutex().
    void appended() { ensureWriter(); }

private:
    std::weak_ptr<const Partition> partition_;
    const vexa::SampleRate rate_;
    const std::uint16_t streamType_;
    Quad blockSpan_ = 0;
};

// The not-found answer of a stream kind's routes: 404-010 for histograms, 404-005 for matrices, 404-003
// for time series.
[[noreturn]] void throwMissingStream(std::uint16_t streamType);

} // namespace Quennix
