// Level 1 of a matrix partition: one record per matrix, its element width and validity word by the
// partition's format (Backend/storage/RecordLevel.h). A format that stores nothing appends nothing.
#pragma once

#include "Backend/storage/RecordLevel.h"

namespace Quennix
{

class MatrixLevel : public RecordLevel
{
public:
    MatrixLevel(std::int64_t id, std::uint8_t binLevel, const boost::filesystem::path& dataFolder,
                const MatrixSampleRate& rate, std::uint16_t format);

    void addPoint(const DataPoint& point) override;

    std::uint16_t format() const { return format_; }
    const MatrixParameters& parameters() const { return parameters_; }

private:
    const std::uint16_t format_;
    const MatrixParameters parameters_;
};

} // namespace Quennix
