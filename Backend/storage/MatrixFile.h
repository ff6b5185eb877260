// Reader of a matrix level file: records of a timestamp, rows x columns elements row-major (f32 for
// formats 1 and 3, f64 for 2 and 4) and, for formats 3 and 4, a validity word.
#pragma once

#include "Backend/storage/DataPoints.h"
#include "Backend/storage/LevelRecordFile.h"
#include "Backend/storage/SampleRate.h"

#include "vexa/core/Matrix.h"

#include <cstdint>

namespace Quennix
{

class MatrixFile : public LevelRecordFile
{
public:
    MatrixFile(const boost::filesystem::path& path, const MatrixParameters& parameters, std::uint16_t format,
               bool create = true);

    // 8 + rows x columns x (4 or 8) + (4 with a validity word); 255 for a format that stores nothing.
    static std::uint32_t computeRecordSize(const MatrixParameters& parameters, std::uint16_t format);
    static bool isStored(std::uint16_t format) { return format >= 1 && format <= 4; }
    static bool hasValidity(std::uint16_t format) { return format == 3 || format == 4; }

    // The elements of the record at the position as doubles; the position stays.
    vexa::Matrix readValues() const;
    // The whole record as a point (elements as doubles, the flag of formats 3 and 4); the position stays.
    MatrixDataPoint readPoint() const;
    MatrixDataPoint readLastPoint();

    const MatrixParameters& parameters() const { return parameters_; }
    std::uint16_t format() const { return format_; }

private:
    MatrixParameters parameters_;
    std::uint16_t format_;
};

} // namespace Quennix
