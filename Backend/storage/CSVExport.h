// CSV export of stored streams: one job writes the points of one or more streams between two times into
// one CSV file on a thread of its own, while the page polls its status and may cancel it. An export
// writes either the time series themselves (one row per distinct time, within 10 ns; one group of columns
// per stream) or, for the FFT export functions, one amplitude spectrum per time-series stream (one row per
// frequency bin). The rows come from the streams' crawlers (Backend/storage/Crawler.h).
//
// The job writes to a temporary file beside the target and renames it over the target when it ends
// (success or cancel), so a target is never left half written by a failed start, and a cancel leaves the
// rows written so far, ending after a whole row.
//
// Status: initializing (built) --(header written)--> notComplete --(every crawler complete)--> success;
// cancel while initializing or notComplete --> canceled (the thread stops before its next row); failed
// when the spectrum of a stream would hold too many samples.
//
// Threads: request workers (status, cancel) and the job thread meet at the job lock, which the job thread
// holds per row and while it writes the header; the crawlers are touched by the job thread alone.
#pragma once

#include "Backend/Xdr.h"
#include "Backend/storage/Crawler.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quennix
{

class CSVExport
{
public:
    // The page's status values of long-running activities.
    enum Status : std::int32_t
    {
        success = 0,
        canceled = 1,
        failed = 2,
        notComplete = 3,
        initializing = 4,
    };

    // One layout: the information columns in order, then the data column's title.
    struct ColumnDefinition
    {
        std::vector<std::uint32_t> infoColumns;
        std::string dataColumnTitle;
    };

    // Information-column id to its title.
    static const std::map<std::uint32_t, std::string> infoColumnNames;
    // Layout number (the export function) to its columns: 0 time series, 1 to 3 spectra.
    static const std::map<std::uint32_t, ColumnDefinition> columnDefinitions;

    // A target the job cannot write: "Invalid file name: " and the name.
    class InvalidFileName : public std::exception
    {
    public:
        explicit InvalidFileName(const std::string& name) : text_("Invalid file name: " + name) {}
        const char* what() const noexcept override { return text_.c_str(); }

    private:
        std::string text_;
    };

    // The stream of a sensor's channel by type code. An unknown sensor throws Error_MissingSensor; a missing
    // channel or stream std::out_of_range.
    using StreamFinder =
        std::function<std::shared_ptr<Stream>(const std::string& sensor, const std::string& channel, std::uint16_t)>;

    // From the request body: file name, time flag ("Standard", "Unix", "Relative"), start and end (ns),
    // export function, then the streams (sensor, channel and type names). The whole body is read and every
    // stream found before any file is touched. The target must be an absolute path whose folder exists and
    // which is a regular file or absent, else InvalidFileName. `checkTarget` sees the target once the whole
    // body has been read, before anything is opened.
    CSVExport(Xdr& body, const StreamFinder& findStream,
              const std::function<void(const std::string&)>& checkTarget = {});
    // Removes the temporary file of a job that never ended.
    ~CSVExport();
    CSVExport(const CSVExport&) = delete;
    CSVExport& operator=(const CSVExport&) = delete;

    // The job, on its own thread; never throws.
    void writeFile();
    // {i32 status, hyper start, hyper end, hyper current row time, f64 file size}: the size the job ended
    // with once it has, else the bytes written so far.
    void writeStatus(Xdr& reply);
    // Canceled, when initializing or notComplete.
    void cancel();
    Status status() const;

    // The time of the next row: the earliest current time over the crawlers (after each skipped its
    // duplicates); 2^64 - 1 when every crawler is complete.
    std::uint64_t nextRowTime();
    // The earliest first point over the crawlers that have one; 2^64 - 1 for none.
    std::uint64_t earliestStartTime() const;

    const boost::filesystem::path& target() const { return target_; }
    const boost::filesystem::path& temporaryFile() const { return temporary_; }

private:
    struct Column
    {
        std::unique_ptr<Stream::Crawler> crawler;
        // Nothing in range (its reset found no point): the stream keeps its columns, empty.
        bool empty = false;
        bool complete() const { return empty || crawler->isComplete(); }
    };

    void writeHeader();
    void writeRow(std::uint64_t time);
    void write(const std::string& text);
    void flushBuffer();
    // Ends the file: written out and renamed over the target, or removed when the job failed.
    void finish(Status status);
    // The points of the streams that damaged records lost, in a notice (DamagedRecords.h).
    void tellLostToDamage() const;
    std::uint64_t position() const { return written_ + buffer_.size(); }

    mutable std::recursive_mutex lock_;
    Status status_ = initializing;
    std::vector<Column> columns_;
    std::uint64_t startTime_ = 0;
    std::uint64_t endTime_ = 0;
    std::uint64_t currentTime_ = 0;
    std::uint64_t rowBase_ = 0;
    std::uint32_t exportFunction_ = 0;
    double fileSize_ = 0;
    std::string timeFlag_;
    boost::filesystem::path target_;
    boost::filesystem::path temporary_;
    int fd_ = -1;
    std::string buffer_;
    std::uint64_t written_ = 0;
};

} // namespace Quennix
