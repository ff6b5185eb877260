/*
 * Opens a level file with the record size that follows from the bin count and decodes the counts
 * of its current record.
 */
#include "Backend/storage/HistogramFile.h"

#include "Backend/storage/StorageCoding.h"

namespace Quennix
{

HistogramFile::HistogramFile(const boost::filesystem::path& path, std::uint16_t numBins, bool create)
    : LevelRecordFile(path, recordSizeOf(numBins), create)
{
}

std::vector<std::uint32_t> HistogramFile::readBins() const
{
    const unsigned char* bytes = record();
    // The bin count is worked back from the record size: 40 bytes give (40 - 8) / 4 = 8 bins.
    std::vector<std::uint32_t> bins((recordSize() - 8) / 4);
    for (std::size_t bin = 0; bin < bins.size(); ++bin)
        bins[bin] = static_cast<std::uint32_t>(readBigEndian(bytes + 8 + 4 * bin, 4));
    return bins;
}

} // namespace Quennix
