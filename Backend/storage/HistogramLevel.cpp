/*
 * Appends histograms to a level file whose record size is fixed by the rate's bin count, holding
 * the level's mutex when the append starts.
 */
#include "Backend/storage/HistogramLevel.h"

#include "Backend/storage/HistogramFile.h"
#include "Backend/storage/Stream.h"

namespace Quennix
{

HistogramLevel::HistogramLevel(std::int64_t id, std::uint8_t binLevel, const boost::filesystem::path& dataFolder,
                               const HistogramSampleRate& rate)
    : RecordLevel(id, binLevel, dataFolder, HistogramFile::recordSizeOf(rate.numBins), rate, Stream::histogram)
{
}

void HistogramLevel::addPoint(const DataPoint& point)
{
    // A point of another kind throws std::bad_cast here, before the lock is taken or the file
    // touched.
    const auto& histogram = dynamic_cast<const HistogramDataPoint&>(point);
    std::unique_lock lock(levelMutex());
    file_.appendHistogramRecord(histogram, lock);
    appended();
}

} // namespace Quennix
