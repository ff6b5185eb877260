/*
 * Walks the stored histograms of a stream for an export and writes each as three comma-separated
 * cells. The constructor makes one cursor per partition, reset positions them and takes the time
 * range from them, and the text of the current point comes from the cursor at the front of the
 * list. Each cursor brings its own bin shape, so the shape can change from row to row.
 */
#include "Backend/storage/HistogramCrawler.h"

#include "Backend/Utils.h"
#include "Backend/storage/CsvText.h"
#include "Backend/storage/HistogramFile.h"
#include "Backend/storage/StorageCoding.h"

namespace Quennix
{

// Reads one partition's records. The record size handed to the base and the loop in decode both
// follow from the partition's bin count, so they have to agree.
class HistogramStream::Crawler::Cursor : public CrawlCursor
{
public:
    Cursor(std::uint64_t start, std::uint64_t end, const std::shared_ptr<HistogramPartition>& partition)
        : CrawlCursor(start, end, partition, HistogramFile::recordSizeOf(partition->histogramRate().numBins)),
          parameters(partition->histogramRate())
    {
    }

    const HistogramParameters parameters;
    std::vector<std::uint32_t> bins;

private:
    void decode(const unsigned char* record) override
    {
        // The first 8 bytes are the timestamp; the counts follow as 4-byte big-endian values, so
        // bin 2 starts at byte 16.
        bins.resize(parameters.numBins);
        for (std::size_t bin = 0; bin < bins.size(); ++bin)
            bins[bin] = static_cast<std::uint32_t>(readBigEndian(record + 8 + 4 * bin, 4));
    }
};

HistogramStream::Crawler::Crawler(const std::shared_ptr<HistogramStream>& stream, std::uint64_t start,
                                  std::uint64_t end)
    : CursorCrawler(stream)
{
    // The cast relies on the stream holding only HistogramPartition objects, the one kind that
    // HistogramStream creates or loads.
    for (const auto& partition : stream->partitionList())
        cursors_.push_back(
            std::make_unique<Cursor>(start, end, std::static_pointer_cast<HistogramPartition>(partition)));
}

void HistogramStream::Crawler::reset()
{
    // Must come first, as the times are read from the positioned cursors.
    positionCursors();
    setTimesFromCursors();
}

std::string HistogramStream::Crawler::columnName(bool) const
{
    return name_;
}

std::string HistogramStream::Crawler::typeName(bool) const
{
    return "Histogram";
}

std::string HistogramStream::Crawler::headerText(bool) const
{
    return name_ + ":bin_start," + name_ + ":bin_size," + name_ + ":bins";
}

void HistogramStream::Crawler::appendCurrentText(std::string& out, bool) const
{
    if (cursors_.empty())
        complete();
    // Holds because the constructor puts nothing but Cursor objects into the list.
    const auto& cursor = static_cast<const Cursor&>(*cursors_.front());
    out += CsvText::exponentText(cursor.parameters.binsStart);
    out += ',';
    out += CsvText::exponentText(cursor.parameters.binsSize);
    out += ',';
    // Spaces keep all counts in one cell: 3, 0 and 7 are written as " 3 0 7", with a leading
    // space.
    for (const std::uint32_t count : cursor.bins)
    {
        out += ' ';
        out += std::to_string(count);
    }
}

void HistogramStream::Crawler::appendEmptyText(std::string& out, bool) const
{
    // Two commas make three empty cells, which keeps later columns under the headings of
    // headerText.
    out += ",,";
}

std::string HistogramStream::Crawler::sampleRateText(bool) const
{
    return joinLabels([](const CrawlCursor& cursor) { return rateTypeLabel(cursor.rate); },
                      [](const CrawlCursor&) { return true; }, true);
}

} // namespace Quennix
