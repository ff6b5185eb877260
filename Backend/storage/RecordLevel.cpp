/*
 * Serves blocks of a level's records over HTTP and supplies what the levels of different stream
 * types share. A request names a time in microseconds, which is rounded down to the start of its
 * block, and the file then writes that block's range into the reply. The block length comes from
 * initBins, which must therefore run before the first request. The partition is held weakly and
 * asked for its stored span on each read.
 */
#include "Backend/storage/RecordLevel.h"

#include "Backend/RequestParams.h"
#include "Backend/Utils.h"
#include "Backend/storage/Partition.h"
#include "Backend/storage/StorageCoding.h"
#include "Backend/storage/Stream.h"

#include <boost/url/parse.hpp>

#include <limits>
#include <regex>

namespace Quennix
{

namespace
{

using Quad = RecordLevel::Quad;

std::uint64_t toNanoseconds(const Quad& value)
{
    // NaN fails every ordered comparison, so without its own test it would slip past both limits
    // and reach the conversion.
    if (boost::multiprecision::isnan(value) || value <= 0)
        return 0;
    // A block end beyond the 64-bit range stops at the largest value instead of wrapping to a time
    // before the block's start.
    if (value >= Quad(std::numeric_limits<std::uint64_t>::max()))
        return std::numeric_limits<std::uint64_t>::max();
    return value.convert_to<std::uint64_t>();
}

} // namespace

void throwMissingStream(std::uint16_t streamType)
{
    if (streamType == Stream::histogram)
        throw ApiCallHandler::Error_MissingHistogramStream();
    if (streamType == Stream::matrix)
        throw ApiCallHandler::Error_MissingMatrixStream();
    throw ApiCallHandler::Error_MissingTimeSeriesStream();
}

RecordLevel::RecordLevel(std::int64_t id, std::uint8_t binLevel, const boost::filesystem::path& dataFolder,
                         std::uint32_t recordSize, const vexa::SampleRate& rate, std::uint16_t streamType)
    : Level(id, binLevel, dataFolder, recordSize), rate_(rate), streamType_(streamType)
{
}

TimeSpan RecordLevel::storedSpan() const
{
    // The partition may already be gone, in which case a default span is returned.
    const std::shared_ptr<const Partition> partition = partition_.lock();
    return partition ? partition->storedSpan() : TimeSpan{};
}

void RecordLevel::initBins()
{
    // Level 1 counts 5000 points per block, higher levels 2500 bins. A bin period of 10 ms on
    // level 1 gives blocks of 50 s, and 100 ms on level 2 gives 250 s.
    const float blockPoints = static_cast<float>(Partition::pointsPerBlock) / (binLevel_ == 1 ? 1.0f : 2.0f);
    blockSpan_ = Quad(blockPoints) * Quad(binPeriodNs(binLevel_, rate_, Partition::binFactor));
}

void RecordLevel::apiData(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    requireHttpMethod(request, HttpMethod::Get);
    const std::string url = urlDecode(request.GetURL());
    const auto uri = boost::urls::parse_uri_reference(url);
    if (!uri)
        throw std::runtime_error("invalid URL: " + url);
    const std::string path(uri->path());
    // Takes the digits of the last path segment and requires the closing slash.
    static const std::regex blockTime("/(\\d+)/$");
    std::smatch match;
    if (!std::regex_search(path, match, blockTime))
        throw std::runtime_error("no block time in " + path);
    std::uint64_t microseconds = 0;
    try
    {
        // A time whose nanoseconds would wrap names no block.
        microseconds = parseDigits(match[1].str(), std::numeric_limits<std::uint64_t>::max() / 1000,
                                   "stoull argument out of range");
    }
    catch (const std::out_of_range&)
    {
        // A time too large to convert is answered like a missing stream of this type, not as a
        // malformed request.
        throwMissingStream(streamType_);
    }

    flush();
    const Quad t(microseconds * 1000);
    // Any time inside a block selects it: with a span of 50 s, a request for 120 s reads from 100
    // s to 150 s.
    const Quad blockStart = t - boost::multiprecision::fmod(t, blockSpan_);
    file_.readRange(toNanoseconds(blockStart), toNanoseconds(blockStart + blockSpan_), reply, storedSpan());
}

} // namespace Quennix
