// Level 1 of a histogram partition: one record per histogram (Backend/storage/RecordLevel.h).
#pragma once

#include "Backend/storage/RecordLevel.h"

namespace Quennix
{

class HistogramLevel : public RecordLevel
{
public:
    HistogramLevel(std::int64_t id, std::uint8_t binLevel, const boost::filesystem::path& dataFolder,
                   const HistogramSampleRate& rate);

    void addPoint(const DataPoint& point) override;
};

} // namespace Quennix
