// Reader of a histogram level file: records of a timestamp and numBins bin counts (8 + 4 x numBins bytes).
#pragma once

#include "Backend/storage/DataPoints.h"
#include "Backend/storage/LevelRecordFile.h"

#include <cstdint>
#include <vector>

namespace Quennix
{

class HistogramFile : public LevelRecordFile
{
public:
    HistogramFile(const boost::filesystem::path& path, std::uint16_t numBins, bool create = true);

    static std::uint32_t recordSizeOf(std::uint16_t numBins) { return 8 + 4 * std::uint32_t(numBins); }

    // The bin counts of the record at the position; the position stays.
    std::vector<std::uint32_t> readBins() const;
};

} // namespace Quennix
