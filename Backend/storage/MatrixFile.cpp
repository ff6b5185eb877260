/*
 * Decodes matrix records of a level file into doubles. The shape and format given at construction
 * fix the record size passed to the base class, and the readers derive their offsets from the same
 * two values, so size and offsets must change together. Reading works on the record the base class
 * is positioned at, and only readLastPoint moves that position.
 */
#include "Backend/storage/MatrixFile.h"

#include "Backend/storage/StorageCoding.h"
#include "Backend/storage/ValueFormat.h"

#include <bit>

namespace Quennix
{

namespace
{

std::uint32_t elementBytes(std::uint16_t format)
{
    return format == 2 || format == 4 ? 8 : 4;
}

} // namespace

MatrixFile::MatrixFile(const boost::filesystem::path& path, const MatrixParameters& parameters, std::uint16_t format,
                       bool create)
    : LevelRecordFile(path, computeRecordSize(parameters, format), create), parameters_(parameters), format_(format)
{
}

std::uint32_t MatrixFile::computeRecordSize(const MatrixParameters& parameters, std::uint16_t format)
{
    if (!isStored(format))
        return ValueFormat::unknownRecordSize;
    // A 2 x 3 matrix takes 8 + 6 * 4 + 4 = 36 bytes in format 3 and 8 + 6 * 8 = 56 in format 2.
    return 8 + std::uint32_t(parameters.rows) * parameters.columns * elementBytes(format) +
           (hasValidity(format) ? 4 : 0);
}

vexa::Matrix MatrixFile::readValues() const
{
    const unsigned char* bytes = record() + 8;
    const std::size_t count = std::size_t(parameters_.rows) * parameters_.columns;
    vexa::ByteStream elements;
    const std::uint32_t width = elementBytes(format_);
    for (std::size_t i = 0; i < count; ++i, bytes += width)
    {
        // A stored double goes over as its raw 64 bits, while a float has to be rebuilt from its
        // bits and widened, because the matrix is declared as doubles.
        if (width == 8)
            elements.append_uint64(readBigEndian(bytes, 8));
        else
            elements.append_double(std::bit_cast<float>(static_cast<std::uint32_t>(readBigEndian(bytes, 4))));
    }
    return vexa::Matrix(parameters_.rows, parameters_.columns, vexa::valueType_double, std::move(elements));
}

MatrixDataPoint MatrixFile::readPoint() const
{
    const unsigned char* bytes = record();
    std::optional<bool> validity;
    if (hasValidity(format_))
    {
        const std::uint32_t at = 8 + std::uint32_t(parameters_.rows) * parameters_.columns * elementBytes(format_);
        validity = readBigEndian(bytes + at, 4) != 0;
    }
    const vexa::Timestamp time(readBigEndian(bytes, 8), vexa::Timestamp::EPOCH_UNIX);
    return makeMatrixPoint(time, readValues(), validity);
}

MatrixDataPoint MatrixFile::readLastPoint()
{
    seekToLastRecord();
    return readPoint();
}

} // namespace Quennix
