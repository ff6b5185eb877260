#include "Backend/storage/MatrixLevel.h"

#include "Backend/storage/MatrixFile.h"
#include "Backend/storage/Stream.h"

namespace Quennix
{

MatrixLevel::MatrixLevel(std::int64_t id, std::uint8_t binLevel, const boost::filesystem::path& dataFolder,
                         const MatrixSampleRate& rate, std::uint16_t format)
    : RecordLevel(id, binLevel, dataFolder, MatrixFile::computeRecordSize(rate, format), rate, Stream::matrix),
      format_(format), parameters_(rate)
{
}

void MatrixLevel::addPoint(const DataPoint& point)
{
    MatrixDataPoint matrix = dynamic_cast<const MatrixDataPoint&>(point);
    // Every record of the file has its size: the validity word follows the format, not the point (a point
    // without a flag counts as valid).
    if (MatrixFile::hasValidity(format_) != matrix.validPresent)
    {
        matrix.valid = matrix.validPresent ? matrix.valid : true;
        matrix.validPresent = MatrixFile::hasValidity(format_);
    }
    std::unique_lock lock(levelMutex());
    if (matrix.rows == parameters_.rows && matrix.columns == parameters_.columns)
    {
        if (format_ == 1 || format_ == 3)
            file_.appendMatrixFloatRecord(matrix, lock);
        else if (format_ == 2 || format_ == 4)
            file_.appendMatrixDoubleRecord(matrix, lock);
    }
    appended();
}

} // namespace Quennix
