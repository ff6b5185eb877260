/*
 * Turns the matrix records of a stream's partitions into CSV text, with one cell per matrix
 * element and, if wanted, one for validity. The constructor makes a cursor for each partition
 * whose format is stored, and the cursor decodes records into numbers. reset() takes the largest
 * row and column counts over the cursors; the header, value and empty texts all use these, so
 * their cell counts agree even where partitions differ in matrix size. The front cursor supplies
 * the current values.
 */
#include "Backend/storage/MatrixCrawler.h"

#include "Backend/Utils.h"
#include "Backend/storage/CsvText.h"
#include "Backend/storage/MatrixFile.h"
#include "Backend/storage/StorageCoding.h"

#include <algorithm>
#include <bit>

namespace Quennix
{

// Reads one partition and keeps its current record decoded. The record size given to the base
// follows from the matrix size and the format, so both must come from that same partition.
class MatrixStream::Crawler::Cursor : public CrawlCursor
{
public:
    Cursor(std::uint64_t start, std::uint64_t end, const std::shared_ptr<MatrixPartition>& partition)
        : CrawlCursor(start, end, partition,
                      MatrixFile::computeRecordSize(partition->matrixRate(), partition->format())),
          parameters(partition->matrixRate())
    {
    }

    const MatrixParameters parameters;
    std::vector<double> values;
    // Stays none for a format without validity, as decode() then leaves it alone.
    LiveValidity validity = LiveValidity::none;

private:
    // A record is an 8-byte time, the elements row by row and, for some formats, a 4-byte validity
    // word. A 3x4 matrix in format 2 has its elements in bytes 8 to 103.
    void decode(const unsigned char* record) override
    {
        const bool wide = format == 2 || format == 4;
        values.resize(std::size_t(parameters.rows) * parameters.columns);
        const unsigned char* at = record + 8;
        for (double& value : values)
        {
            if (wide)
                value = std::bit_cast<double>(readBigEndian(at, 8));
            else
                value = std::bit_cast<float>(static_cast<std::uint32_t>(readBigEndian(at, 4)));
            at += wide ? 8 : 4;
        }
        if (MatrixFile::hasValidity(format))
            validity = readBigEndian(at, 4) != 0 ? LiveValidity::valid : LiveValidity::invalid;
    }
};

MatrixStream::Crawler::Crawler(const std::shared_ptr<MatrixStream>& stream, std::uint64_t start, std::uint64_t end)
    : CursorCrawler(stream)
{
    for (const auto& partition : stream->partitionList())
    {
        // The cast is unchecked and relies on a matrix stream holding matrix partitions only.
        const auto matrixPartition = std::static_pointer_cast<MatrixPartition>(partition);
        // A format that stores nothing has no records to crawl.
        if (MatrixFile::isStored(matrixPartition->format()))
            cursors_.push_back(std::make_unique<Cursor>(start, end, matrixPartition));
    }
}

void MatrixStream::Crawler::reset()
{
    positionCursors();
    // Starting from 1 leaves one cell even without cursors: headerText() needs it for its
    // pop_back(), and appendEmptyText() for its subtraction of 1.
    rows_ = 1;
    columns_ = 1;
    hasValidColumn_ = false;
    for (const auto& cursor : cursors_)
    {
        const auto& matrixCursor = static_cast<const Cursor&>(*cursor);
        rows_ = std::max(rows_, matrixCursor.parameters.rows);
        columns_ = std::max(columns_, matrixCursor.parameters.columns);
        hasValidColumn_ = hasValidColumn_ || MatrixFile::hasValidity(cursor->format);
    }
    setTimesFromCursors();
}

std::string MatrixStream::Crawler::columnName(bool validColumn) const
{
    return validColumn ? name_ + ":valid" : name_;
}

std::string MatrixStream::Crawler::typeName(bool validColumn) const
{
    return validColumn ? "ValidFlag" : "Matrix";
}

std::string MatrixStream::Crawler::headerText(bool withValidColumn) const
{
    std::string text;
    for (std::uint32_t row = 0; row < rows_; ++row)
        for (std::uint32_t column = 0; column < columns_; ++column)
            text += name_ + "[" + std::to_string(row) + "-" + std::to_string(column) + "],";
    if (withValidColumn && hasValidColumn_)
        text += columnName(true) + ",";
    text.pop_back();
    return text;
}

void MatrixStream::Crawler::appendCurrentText(std::string& out, bool withValidColumn) const
{
    if (cursors_.empty())
        complete();
    const auto& cursor = static_cast<const Cursor&>(*cursors_.front());
    for (std::uint32_t row = 0; row < rows_; ++row)
        for (std::uint32_t column = 0; column < columns_; ++column)
        {
            if (row != 0 || column != 0)
                out += ',';
            // A smaller matrix leaves the cells outside it empty but keeps their commas. Its
            // values are indexed by its own column count, not by columns_: in a 2x3 matrix, row 1,
            // column 2 is element 5.
            if (row < cursor.parameters.rows && column < cursor.parameters.columns)
                CsvText::appendValueText(out, cursor.values[row * cursor.parameters.columns + column]);
        }
    if (withValidColumn && hasValidColumn_)
    {
        out += ',';
        out += validCellText(cursor.validity);
    }
}

void MatrixStream::Crawler::appendEmptyText(std::string& out, bool withValidColumn) const
{
    // One comma fewer than there are cells: 2x3 elements and the validity cell make 7 cells, so 6
    // commas.
    out.append(std::size_t(rows_) * columns_ - 1 + (withValidColumn && hasValidColumn_ ? 1 : 0), ',');
}

std::string MatrixStream::Crawler::sampleRateText(bool validColumn) const
{
    // The first function adds the matrix size to the rate, such as [2x3]; the second leaves out
    // cursors without validity when the validity column is asked for.
    return joinLabels(
        [](const CrawlCursor& cursor)
        {
            const auto& matrixCursor = static_cast<const Cursor&>(cursor);
            return rateTypeLabel(cursor.rate) + "[" + std::to_string(matrixCursor.parameters.rows) + "x" +
                   std::to_string(matrixCursor.parameters.columns) + "]";
        },
        [validColumn](const CrawlCursor& cursor) { return !validColumn || MatrixFile::hasValidity(cursor.format); },
        false);
}

} // namespace Quennix
