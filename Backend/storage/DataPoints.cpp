/*
 * Converts the device library's histograms and matrices into the plain points that storage keeps,
 * and reads matrix elements back as doubles. Both make functions set time, flags and shape first
 * and then fill in the data. Matrix elements of integer types are widened to doubles on the way
 * in, so the reading side has to tell apart only two encodings, by element size.
 */
#include "Backend/storage/DataPoints.h"

#include "Backend/storage/ValueFormat.h"
#include "vexa/core/Error.h"

#include <limits>

namespace Quennix
{

double MatrixDataPoint::element(std::size_t index) const
{
    // The element size says how the element is encoded (4 bytes float, 8 double).
    const auto at = static_cast<std::uint32_t>(index * elementSize);
    if (elementSize == 4)
        return elements.read_float(at);
    if (elementSize == 8)
        return elements.read_double(at);
    return std::numeric_limits<double>::quiet_NaN();
}

HistogramDataPoint makeHistogramPoint(const vexa::Timestamp& timestamp, const vexa::Histogram& histogram)
{
    const std::vector<vexa::Bin> bins = histogram.bins();
    // Checked before the cast to 16 bits below: 65535 bins still fit, while 65536 would wrap to a
    // count of 0.
    if (bins.size() > std::numeric_limits<std::uint16_t>::max())
        throw vexa::Error_BadDataType();
    HistogramDataPoint point;
    point.timestamp = timestamp;
    point.isSet = true;
    point.parameters = HistogramParameters(static_cast<std::uint16_t>(bins.size()), histogram.binsStart().as_double(),
                                           histogram.binSize().as_double());
    point.reserve(bins.size());
    for (const vexa::Bin& bin : bins)
        point.push_back(ValueFormat::toUint32(bin.count().as_double()));
    return point;
}

MatrixDataPoint makeMatrixPoint(const vexa::Timestamp& timestamp, const vexa::Matrix& matrix,
                                std::optional<bool> validity)
{
    MatrixDataPoint point;
    point.timestamp = timestamp;
    point.isSet = true;
    // Keeps a missing flag apart from a false one: both leave valid false, but only the missing
    // one leaves validPresent false.
    point.validPresent = validity.has_value();
    point.valid = validity.value_or(false);
    point.rows = matrix.rows();
    point.columns = matrix.columns();
    if (matrix.valueType() == vexa::valueType_float || matrix.valueType() == vexa::valueType_double)
    {
        point.valueType = matrix.valueType() == vexa::valueType_float ? MatrixDataPoint::floatElements
                                                                      : MatrixDataPoint::doubleElements;
        // Size and bytes are taken over together, since element() picks its decoding from the size
        // alone.
        point.elementSize = matrix.elementSize();
        point.elements = matrix.data();
        return point;
    }
    // Integer elements: read each by its type, keep it as a double.
    point.valueType = MatrixDataPoint::doubleElements;
    point.elementSize = 8;
    const vexa::ByteStream& data = matrix.data();
    for (std::size_t index = 0; index < point.count(); ++index)
    {
        // Source offsets step by the device's element size, the result by 8 bytes: element 3 of a
        // uint16 matrix is read at byte 6 and lands at byte 24.
        const auto at = static_cast<std::uint32_t>(index * matrix.elementSize());
        double value = std::numeric_limits<double>::quiet_NaN();
        switch (matrix.valueType())
        {
        case vexa::valueType_uint8:
            value = data.read_uint8(at);
            break;
        case vexa::valueType_uint16:
            value = data.read_uint16(at);
            break;
        case vexa::valueType_uint32:
            value = data.read_uint32(at);
            break;
        case vexa::valueType_int16:
            value = data.read_int16(at);
            break;
        case vexa::valueType_int32:
            // The cast restores the sign: the bytes FFFFFFFE give -2 rather than 4294967294.
            value = static_cast<std::int32_t>(data.read_uint32(at));
            break;
        case vexa::valueType_uint64:
            // A double holds integers exactly up to 2^53; larger values may be rounded.
            value = static_cast<double>(data.read_uint64(at));
            break;
        // Another type leaves the NaN, which is still appended, so that elements always holds
        // count() entries.
        default:
            break;
        }
        point.elements.append_double(value);
    }
    return point;
}

} // namespace Quennix
