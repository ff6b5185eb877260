// Crawlers: forward readers over one stream's stored points between two times, across all its
// partitions in ascending time order, each point rendered as the cells of a CSV row. The CSV export is
// their user: it resets each crawler once, reads its column descriptions, then pulls rows from all
// crawlers in step (Backend/storage/CSVExport.h).
//
// A crawler reads level 1 of each partition through a cursor of its own (its own file reader), so it
// never shares a file position with the level's writer, which may go on appending while a crawl runs.
// Cursors stand on their current point and are kept in ascending order of its time; the crawler's
// current point is the first cursor's.
//
// Calling order: reset once (it throws std::runtime_error "Crawler complete" when nothing lies in range);
// then channelInfo, headerText, startTime, endTime as needed; then repeatedly isComplete, currentTime,
// currentText or emptyText, next. One thread at a time.
#pragma once

#include "Backend/storage/DataPoints.h"
#include "Backend/storage/LevelRecordFile.h"
#include "Backend/storage/Partition.h"
#include "Backend/storage/SampleRate.h"
#include "Backend/storage/Stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Quennix
{

class Stream::Crawler
{
public:
    // Column ids of the CHANNEL_INFO lines (their names: CSVExport::infoColumnNames).
    enum ColumnId : std::uint32_t
    {
        channelColumn = 1,
        typeColumn = 2,
        sampleRateColumn = 3,
        startTimeColumn = 10,
        endTimeColumn = 11,
        frequencyRangeColumn = 12,
        stepSizeColumn = 13,
    };
    using Column = std::vector<std::pair<std::uint32_t, std::string>>;

    virtual ~Crawler() = default;

    // One column for the data and, when asked and the crawl has flags, one for the validity flags: per id
    // its text (ids without a text get an empty one).
    std::vector<Column> channelInfo(const std::vector<std::uint32_t>& ids, bool withValidColumn) const;

    virtual std::string columnName(bool validColumn) const = 0;
    virtual std::string typeName(bool validColumn) const = 0;
    // The crawler's cells of the data header line, joined by ",".
    virtual std::string headerText(bool withValidColumn) const = 0;
    virtual std::uint64_t startTime() const { return startTime_; }
    virtual std::uint64_t endTime() const { return endTime_; }
    // Nanoseconds of the current point. Throws "Crawler complete" when no point remains.
    virtual std::uint64_t currentTime() const = 0;
    // Appends the crawler's cells of the current row (of a row in which it has no point).
    virtual void appendCurrentText(std::string& out, bool withValidColumn) const = 0;
    virtual void appendEmptyText(std::string& out, bool withValidColumn) const = 0;
    std::string currentText(bool withValidColumn) const;
    std::string emptyText(bool withValidColumn) const;
    // The current point's value in its unit (time series); 0 for the other kinds.
    virtual double currentValue() const { return 0.0; }
    // Moves past points that another partition holds too; true when something moved.
    virtual bool skipDuplicates() { return false; }
    virtual bool isComplete() const = 0;
    // Moves to the next point; false when none remains.
    virtual bool next() = 0;
    virtual std::string sampleRateText(bool validColumn) const = 0;
    // Per partition in crawl order, the sample period in nanoseconds (floored).
    virtual std::vector<double> samplePeriods() const = 0;
    virtual std::string stepSizeText() const { return std::string(); }
    virtual void reset() = 0;
    // Points in range that damaged records lost (DamagedRecords.h), so far.
    virtual std::uint64_t lostToDamage() const { return 0; }

    bool hasValidColumn() const { return hasValidColumn_; }

protected:
    [[noreturn]] static void complete();

    std::uint64_t startTime_ = 0;
    std::uint64_t endTime_ = 0;
    bool hasValidColumn_ = false;
};

// One partition's level 1 as a crawler walks it: the requested range, the reader, the point it stands on.
class CrawlCursor
{
public:
    CrawlCursor(std::uint64_t start, std::uint64_t end, const std::shared_ptr<Partition>& partition,
                std::uint32_t recordSize);
    virtual ~CrawlCursor() = default;

    // On the first point in range, or done.
    void position();
    // Takes the record at the reader's position as the current point and moves the reader on; false (and
    // done) past the end of the range or the file, or when the file cannot be read.
    bool readNext();

    std::uint64_t time = 0;
    bool done = false;
    // Damaged records stepped over are added to `total` (DamagedRecords.h).
    void countLostInto(std::uint64_t* total) { lost_ = total; }
    // Copied from the partition when the cursor was opened.
    const SampleRate rate;
    const std::uint16_t format;

protected:
    // The point's fields beyond its time, from the record's bytes.
    virtual void decode(const unsigned char* record) = 0;

private:
    const std::uint64_t start_;
    const std::uint64_t end_;
    const std::weak_ptr<Partition> partition_;
    const boost::filesystem::path file_;
    const std::uint32_t recordSize_;
    std::unique_ptr<LevelRecordFile> reader_;
    TimeSpan span_;
    std::uint64_t damaged_ = 0;
    std::uint64_t* lost_ = nullptr;
};

// The validity cell: "1", "0", or empty for a point without a flag.
inline const char* validCellText(LiveValidity validity)
{
    return validity == LiveValidity::valid ? "1" : validity == LiveValidity::invalid ? "0" : "";
}

// What every kind's crawler shares: the cursors in time order and their merge.
class CursorCrawler : public Stream::Crawler
{
public:
    std::uint64_t currentTime() const override;
    bool isComplete() const override { return cursors_.empty(); }
    bool next() override;
    std::vector<double> samplePeriods() const override;
    std::uint64_t lostToDamage() const override { return lostToDamage_; }

protected:
    // The stream name of the columns: "<sensor>:<channel>".
    explicit CursorCrawler(const std::shared_ptr<Stream>& stream);

    // Positions every cursor, drops the done ones and orders the rest by time (ties keep list order).
    void positionCursors();
    // The first cursor, after it went forward, back to its place: before every cursor that is not earlier.
    // A done cursor is removed.
    void reorderFirst();
    void sortCursors();
    // Labels of the cursors (those `count` accepts) joined by " ", each once unless `repeat`.
    template <class Label, class Count>
    std::string joinLabels(const Label& label, const Count& count, bool repeat) const
    {
        std::string text;
        for (const auto& cursor : cursors_)
        {
            if (!count(*cursor))
                continue;
            const std::string item = label(*cursor);
            if (!repeat && text.find(item) != std::string::npos)
                continue;
            text += (text.empty() ? "" : " ") + item;
        }
        return text;
    }
    // startTime: the first cursor's; endTime: the stream's. No cursor: "Crawler complete".
    void setTimesFromCursors();

    const std::string name_;
    const std::weak_ptr<Stream> stream_;
    std::vector<std::unique_ptr<CrawlCursor>> cursors_;
    std::uint64_t lostToDamage_ = 0;
};

} // namespace Quennix
