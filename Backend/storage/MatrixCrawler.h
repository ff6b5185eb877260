// The crawler of a matrix stream (Backend/storage/Crawler.h): one cell per element of the largest
// dimensions among the crawled partitions (row by row), empty where a point's matrix is smaller, and a
// validity column when some partition keeps flags.
#pragma once

#include "Backend/storage/Crawler.h"
#include "Backend/storage/MatrixStream.h"

namespace Quennix
{

class MatrixStream::Crawler : public CursorCrawler
{
public:
    Crawler(const std::shared_ptr<MatrixStream>& stream, std::uint64_t start, std::uint64_t end);

    std::string columnName(bool validColumn) const override;
    std::string typeName(bool validColumn) const override;
    std::string headerText(bool withValidColumn) const override;
    void appendCurrentText(std::string& out, bool withValidColumn) const override;
    void appendEmptyText(std::string& out, bool withValidColumn) const override;
    std::string sampleRateText(bool validColumn) const override;
    void reset() override;

    std::uint16_t rows() const { return rows_; }
    std::uint16_t columns() const { return columns_; }

private:
    class Cursor;

    std::uint16_t rows_ = 1;
    std::uint16_t columns_ = 1;
};

} // namespace Quennix
