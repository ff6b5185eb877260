// The crawler of a histogram stream (Backend/storage/Crawler.h): per point the bins start, the bin size
// and the counts, in three cells.
#pragma once

#include "Backend/storage/Crawler.h"
#include "Backend/storage/HistogramStream.h"

namespace Quennix
{

class HistogramStream::Crawler : public CursorCrawler
{
public:
    Crawler(const std::shared_ptr<HistogramStream>& stream, std::uint64_t start, std::uint64_t end);

    std::string columnName(bool validColumn) const override;
    std::string typeName(bool validColumn) const override;
    std::string headerText(bool withValidColumn) const override;
    void appendCurrentText(std::string& out, bool withValidColumn) const override;
    void appendEmptyText(std::string& out, bool withValidColumn) const override;
    std::string sampleRateText(bool validColumn) const override;
    void reset() override;

private:
    class Cursor;
};

} // namespace Quennix
