/*
 * Exports the chosen streams to a CSV file, one column per stream, either as samples over time or
 * as spectra. The constructor reads and checks the request, opens a temporary file beside the
 * target and makes one crawler per column; writeFile then merges the crawlers row by row into a
 * buffer, and finish renames the temporary file over the target or removes it. Status requests and
 * cancel may come from other threads while writeFile runs, so lock_ guards the status and the
 * times they share. finish takes lock_ again while writeFile holds it, so the mutex has to be
 * recursive.
 */
#include "Backend/storage/CSVExport.h"

#include "Backend/Console.h"
#include "Backend/PagePush.h"
#include "Backend/storage/Crawler.h"
#include "Backend/storage/CsvText.h"
#include "Backend/storage/FftCrawler.h"
#include "vexa/core/Log.h"

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quennix
{

// The keys are the numbers used in the infoColumns lists below; writeHeader looks them up with
// at(), which throws for a number without a name here.
const std::map<std::uint32_t, std::string> CSVExport::infoColumnNames{
    {0, ""},
    {1, "Channel"},
    {2, "Type"},
    {3, "SampleRate"},
    {4, "Equation"},
    {5, "Coefficients"},
    {6, "Unit"},
    {7, "UnitSymbol"},
    {8, "WhereApplied"},
    {9, "WhenApplied"},
    {10, "StartTime"},
    {11, "EndTime"},
    {12, "FrequencyRange"},
    {13, "StepSize"},
};

// Keyed by export function: 0 exports samples, 1 to 3 spectra with a shared layout. The title is
// more than text: writeHeader adds the time format lines only when it is "Time".
const std::map<std::uint32_t, CSVExport::ColumnDefinition> CSVExport::columnDefinitions{
    {0, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, "Time"}},
    {1, {{1, 2, 3, 12, 13, 10, 11}, "Frequency Bin"}},
    {2, {{1, 2, 3, 12, 13, 10, 11}, "Frequency Bin"}},
    {3, {{1, 2, 3, 12, 13, 10, 11}, "Frequency Bin"}},
};

namespace
{

// Stands for "no time". As the largest value it loses every std::min, so a search over no usable
// column yields it unchanged.
constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
// Bytes gathered before a write to the file.
constexpr std::size_t writeChunk = 256 * 1024;

const CSVExport::ColumnDefinition& columnDefinition(std::uint32_t exportFunction)
{
    const auto found = CSVExport::columnDefinitions.find(exportFunction);
    if (found == CSVExport::columnDefinitions.end())
        throw std::out_of_range("invalid unordered_map<K, T> key");
    return found->second;
}

struct StreamRequest
{
    std::string sensor;
    std::string channel;
    std::uint16_t type;
};

// The temporary file beside the target; the target must be absolute, in an existing folder, and a regular
// file or absent.
int openTemporary(const boost::filesystem::path& target, boost::filesystem::path& temporary)
{
    // A bare folder path or one ending in a dot name has no file to replace.
    if (!target.is_absolute() || !target.has_filename() || target.filename() == "." || target.filename() == "..")
        throw CSVExport::InvalidFileName(target.string());
    struct stat status
    {
    };
    // lstat does not follow links, so a symbolic link is refused like a folder. When the call
    // fails, only ENOENT, an absent target, is accepted.
    if (::lstat(target.c_str(), &status) == 0 ? !S_ISREG(status.st_mode) : errno != ENOENT)
        throw CSVExport::InvalidFileName(target.string());
    // The same folder keeps both names on one file system, which the final rename needs. For
    // /data/a.csv the pattern is /data/.a.csv.XXXXXX, and mkostemp overwrites the X's in place
    // with the name it really made.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw CSVExport::InvalidFileName(target.string());
    ::fchmod(fd, 0644);
    temporary = pattern;
    return fd;
}

} // namespace

CSVExport::CSVExport(Xdr& body, const StreamFinder& findStream,
                     const std::function<void(const std::string&)>& checkTarget)
{
    target_ = body.readString();
    timeFlag_ = body.readString();
    startTime_ = body.readHyper();
    endTime_ = body.readHyper();
    currentTime_ = startTime_;
    exportFunction_ = body.readUint();
    const std::uint32_t count = body.readUint();
    // A stream record is three strings of at least four bytes each.
    if (count > body.size() / 12)
        throw ApiCallHandler::Error_InvalidXdrData("more streams announced than the body holds");
    // The requests are collected first and looked up only after readEnd has accepted the whole
    // body.
    std::vector<StreamRequest> requests;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        StreamRequest request;
        request.sensor = body.readString();
        request.channel = body.readString();
        request.type = Stream::typeFromName(body.readString());
        requests.push_back(std::move(request));
    }
    body.readEnd();
    if (checkTarget)
        checkTarget(target_.string());
    // Called for its exception alone: an unknown export function is refused before a stream is
    // looked up or a file is made.
    columnDefinition(exportFunction_);

    std::vector<std::shared_ptr<Stream>> streams;
    for (const StreamRequest& request : requests)
    {
        std::shared_ptr<Stream> stream = findStream(request.sensor, request.channel, request.type);
        if (!stream)
            throw std::out_of_range("invalid unordered_map<K, T> key");
        // A spectrum is made of time series only; other streams are left out.
        if (exportFunction_ != 0 && stream->type() != Stream::timeseries)
            continue;
        streams.push_back(std::move(stream));
    }

    // Opened only once every stream has been found, so a request for an unknown stream leaves no
    // temporary file behind.
    fd_ = openTemporary(target_, temporary_);
    for (const auto& stream : streams)
        columns_.push_back({exportFunction_ == 0
                                ? stream->createCrawler(startTime_, endTime_)
                                : std::make_unique<FftCrawler>(stream, startTime_, endTime_, exportFunction_)});
}

// A descriptor still open means finish never ran, so the unfinished temporary file is removed;
// after finish this does nothing.
CSVExport::~CSVExport()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
        boost::system::error_code ignored;
        boost::filesystem::remove(temporary_, ignored);
    }
}

CSVExport::Status CSVExport::status() const
{
    std::lock_guard lock(lock_);
    return status_;
}

// Only sets the status; the job thread notices it between two columns or rows and ends the export
// itself. An export that has already ended keeps its result.
void CSVExport::cancel()
{
    std::lock_guard lock(lock_);
    if (status_ == notComplete || status_ == initializing)
        status_ = canceled;
}

void CSVExport::writeStatus(Xdr& reply)
{
    std::lock_guard lock(lock_);
    reply.writeRaw32(static_cast<std::int32_t>(status_));
    reply.writeRaw64(startTime_);
    reply.writeRaw64(endTime_);
    reply.writeRaw64(currentTime_);
    const bool ended = status_ == success || status_ == canceled || status_ == failed;
    reply.writeRaw64(ended ? fileSize_ : static_cast<double>(position()));
}

// The time of the next row is the smallest current time of the columns that still have data, or
// `none` when all are done. It also moves the crawlers past duplicates, so it changes their state.
std::uint64_t CSVExport::nextRowTime()
{
    std::uint64_t next = none;
    for (Column& column : columns_)
    {
        if (column.empty)
            continue;
        column.crawler->skipDuplicates();
        if (!column.crawler->isComplete())
            next = std::min(next, column.crawler->currentTime());
    }
    return next;
}

std::uint64_t CSVExport::earliestStartTime() const
{
    std::uint64_t earliest = none;
    for (const Column& column : columns_)
        if (!column.empty)
            earliest = std::min(earliest, column.crawler->startTime());
    return earliest;
}

void CSVExport::write(const std::string& text)
{
    buffer_ += text;
    if (buffer_.size() >= writeChunk)
        flushBuffer();
}

void CSVExport::flushBuffer()
{
    std::size_t done = 0;
    while (done < buffer_.size())
    {
        // write may take only part of the buffer, so the loop goes on from `done`; a call
        // interrupted by a signal is repeated.
        const ssize_t count = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "cannot write " + temporary_.string());
        }
        done += static_cast<std::size_t>(count);
    }
    written_ += buffer_.size();
    buffer_.clear();
}

// Runs its work once: the first call closes the descriptor and sets it to -1, and a later one
// returns at once. A canceled export is also flushed and renamed, so the rows written so far end
// up in the target.
void CSVExport::finish(Status status)
{
    std::lock_guard lock(lock_);
    if (fd_ < 0)
        return;
    try
    {
        // After a failure the rest of the buffer is dropped, since the file is removed anyway.
        if (status != failed)
            flushBuffer();
    }
    catch (const std::exception& error)
    {
        vexa::log::error(std::string("CSV export to ") + target_.string() + " failed: " + error.what());
        status = failed;
    }
    ::close(fd_);
    fd_ = -1;
    boost::system::error_code error;
    if (status == failed)
        boost::filesystem::remove(temporary_, error);
    else
    {
        // rename replaces an existing target in one step, so a reader sees the old file or the
        // finished one, never a half-written one.
        boost::filesystem::rename(temporary_, target_, error);
        if (error)
        {
            vexa::log::error("CSV export could not replace " + target_.string() + ": " + error.message());
            boost::filesystem::remove(temporary_, error);
            status = failed;
        }
    }
    // Set only after the rename, as a failed rename has turned the status into failed by now.
    if (status == success)
        fileSize_ = static_cast<double>(written_);
    // A cancel that came first stays.
    if (status_ != canceled || status == failed)
        status_ = status;
    if (status == success)
        tellLostToDamage();
}

void CSVExport::tellLostToDamage() const
{
    // Builds a list such as "1 point of A, 3 points of B"; columns that lost nothing are left out.
    std::string lost;
    for (const Column& column : columns_)
        if (const std::uint64_t points = column.crawler->lostToDamage(); points != 0)
            lost += (lost.empty() ? "" : ", ") + std::to_string(points) + (points == 1 ? " point" : " points") +
                    " of " + column.crawler->columnName(false);
    if (lost.empty())
        return;
    const std::string text = "The export to " + target_.string() + " is complete without " + lost +
                             ": their stored records are damaged and cannot be read.";
    consoleWarn(text);
    pushJavaScript(errorNoticeScript(damagedDataTitle, text));
}

void CSVExport::writeHeader()
{
    const ColumnDefinition& definition = columnDefinition(exportFunction_);
    const bool timeColumn = definition.dataColumnTitle == "Time";
    std::string text =
        "FILE_INFO\nListSeparator=,\nDecimalSeparator=.\n\nSESSION_INFO\nTimeZone,UTC\nTimeZoneOffset,0\n";
    if (timeColumn)
        text += timeFlag_ == "Unix" ? "DateTimeFormat,nnnnnnnnnnnnnnnnnnn\n"
                                    : "DateTimeFormat,MM/DD/YY h:mm:ss.nnnnnnnnn\n";
    // Uses currentTime_, so writeFile has to set it to the earliest start before it calls this.
    text += "StartTime," + CsvText::dateText(currentTime_) + "\n";
    if (timeColumn)
        text += "TimeFormat," + timeFlag_ + "\n";
    text += "\nDEVICE_INFO\nAddress,*\n\nCHANNEL_INFO\n";
    for (std::size_t i = 0; i < definition.infoColumns.size(); ++i)
        text += (i ? "," : "") + infoColumnNames.at(definition.infoColumns[i]);
    text += "\n";
    // One column may give several info lines, each with its values in the order of the names
    // above.
    for (const Column& column : columns_)
        for (const Stream::Crawler::Column& info : column.crawler->channelInfo(definition.infoColumns, true))
        {
            for (std::size_t i = 0; i < info.size(); ++i)
                text += (i ? "," : "") + info[i].second;
            text += "\n";
        }
    text += "\nDATA_START\n" + definition.dataColumnTitle;
    for (const Column& column : columns_)
        text += "," + column.crawler->headerText(true);
    text += "\n";
    write(text);
}

void CSVExport::writeRow(std::uint64_t time)
{
    std::string row;
    if (timeFlag_ == "Unix")
    {
        // The largest 64-bit number has 20 digits, so to_chars cannot run out of room.
        char digits[24];
        row.append(digits, std::to_chars(digits, digits + sizeof digits, time).ptr);
    }
    else if (timeFlag_ == "Relative")
        row = CsvText::relativeTimeText(time - rowBase_);
    else
        row = CsvText::dateText(time);
    for (Column& column : columns_)
    {
        row += ',';
        Stream::Crawler& crawler = *column.crawler;
        bool here = false;
        if (!column.complete())
        {
            const std::uint64_t t = crawler.currentTime();
            // Times up to 10 apart share a row. For a row at 1000, a column at 1008 is written
            // here and advances; one at 1011 gets an empty cell and waits for a later row.
            here = (t > time ? t - time : time - t) <= 10;
        }
        if (here)
        {
            crawler.appendCurrentText(row, true);
            crawler.next();
        }
        else
            crawler.appendEmptyText(row, true);
    }
    row += '\n';
    write(row);
}

void CSVExport::writeFile()
{
    try
    {
        // The crawlers are the job thread's: they are reset without the lock, so status requests and a
        // cancel are answered while a large range is read.
        for (Column& column : columns_)
        {
            // Reading a range can take long, so a cancel is looked for before each column.
            if (status() == canceled)
                return finish(canceled);
            try
            {
                column.crawler->reset();
            }
            catch (const FftCrawler::TooManySamples& error)
            {
                // Kept apart from the handler below: a spectrum with too many samples fails the
                // whole export instead of passing as an empty column.
                vexa::log::error("CSV export to " + target_.string() + " failed: " + error.what());
                return finish(failed);
            }
            catch (const std::exception&)
            {
                // "Crawler complete": nothing of this stream in range.
                column.empty = true;
            }
        }
        {
            std::lock_guard lock(lock_);
            // Checked again under the lock, as a cancel may have come during the last reset;
            // setting notComplete below would otherwise overwrite it.
            if (status_ == canceled)
                return finish(canceled);
            const std::uint64_t earliest = earliestStartTime();
            currentTime_ = earliest == none ? startTime_ : earliest;
            writeHeader();
            status_ = notComplete;
        }
        std::uint64_t next = nextRowTime();
        {
            std::lock_guard lock(lock_);
            currentTime_ = next;
            rowBase_ = next;
        }
        for (;;)
        {
            // Taken anew for each row, so that a status request or a cancel can get in between two
            // rows.
            std::lock_guard lock(lock_);
            if (status_ != notComplete)
                return finish(status_);
            if (next == none)
                return finish(success);
            writeRow(next);
            next = nextRowTime();
            currentTime_ = next;
        }
    }
    catch (const std::exception& error)
    {
        // The lock guards of the try block are already released here; finish takes the lock itself
        // and removes the temporary file.
        vexa::log::error("CSV export to " + target_.string() + " failed: " + error.what());
        finish(failed);
    }
}

} // namespace Quennix
