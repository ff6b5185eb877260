#include "Backend/storage/DataFile.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/storage/PosixFile.h"
#include "Backend/storage/RepositoryFolder.h"
#include "Backend/storage/StorageCoding.h"
#include "Backend/storage/StorageFaults.h"
#include "Backend/storage/ValueFormat.h"
#include "vexa/core/Log.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <vector>

namespace Quennix
{

namespace
{

// Every live level file, so that a failing flush can first write the others.
struct Registry
{
    std::mutex lock;
    std::set<DataFile*> files;
};

// Never destroyed: level files may outlive the statics of this file at exit.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

// How long the failure path waits in all for the other files that are being appended to or flushed.
constexpr std::chrono::seconds failureWaitLimit{2};

// The level file opened for writing, created when missing with the folders above it: a folder that could not
// be made when its partition was (the disk was full then) is made when the file is first written. Nothing is
// written or made in a repository that is gone (RepositoryFolder::Gone).
PosixFile openForWriting(const boost::filesystem::path& path)
{
    RepositoryFolder::checkPresent();
    try
    {
        return PosixFile(path, PosixFile::readWriteCreate);
    }
    catch (const std::ios_base::failure& error)
    {
        if (error.code() != std::errc::no_such_file_or_directory)
            throw;
    }
    if (!RepositoryFolder::createFolders(path.parent_path()))
    {
        const int error = errno != 0 ? errno : EIO;
        RepositoryFolder::checkPresent();
        PosixFile::fail("cannot create the folder of", path, error);
    }
    return PosixFile(path, PosixFile::readWriteCreate);
}

} // namespace

std::mutex& DataFile::fileMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

DataFile::DataFile(boost::filesystem::path fileName, std::uint32_t recordSize)
    : fileName_(std::move(fileName)), recordSize_(recordSize)
{
    try
    {
        std::lock_guard files(fileMutex());
        PosixFile create = openForWriting(fileName_);
    }
    catch (const std::exception& error)
    {
        // Without room the file is made by its first flush that finds some.
        if (!StorageFaults::stopsStoring(error))
            exitWithError(std::string("exception in DataFile::setFileName - ") + error.what());
    }
    std::lock_guard lock(registry().lock);
    registry().files.insert(this);
}

DataFile::~DataFile()
{
    {
        std::lock_guard lock(registry().lock);
        registry().files.erase(this);
    }
    flush();
    if (writeBuffer_.empty())
        return;
    const StorageFaults::Cause cause = StorageFaults::stopCause().value_or(StorageFaults::Cause::diskFull);
    consoleError("The last " + std::to_string(writeBuffer_.size()) + " bytes of records of " + fileName_.string() +
                 (cause == StorageFaults::Cause::diskFull ? " are lost: the disk had no room for them."
                                                          : " are lost: the data repository could not be written."));
}

void DataFile::Buffer::grow(std::size_t needed)
{
    // Doubling up to what a flush leaves at most (the threshold and one record), or a record that is larger.
    const std::size_t capacity =
        std::max(needed, std::min(std::max(2 * capacity_, std::size_t(4096)), flushThreshold + 256));
    auto bytes = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    if (size_ != 0)
        std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}

void DataFile::appendTimeseriesRecord(const TimeseriesDataPoint& point, std::uint64_t valueBits, int valueBytes)
{
    unsigned char* record =
        writeBuffer_.extend(static_cast<std::size_t>(8 + valueBytes + (point.validPresent ? 4 : 0)));
    putBigEndian(record, point.nanoseconds(), 8);
    putBigEndian(record + 8, valueBits, valueBytes);
    if (point.validPresent)
        putBigEndian(record + 8 + valueBytes, point.valid ? 1 : 0, 4);
    flushAtThreshold();
}

void DataFile::appendFloatRecord(const TimeseriesDataPoint& point, [[maybe_unused]] const std::unique_lock<Lock>& held)
{
    assert(held.owns_lock() && held.mutex() == &lock_);
    appendTimeseriesRecord(point, std::bit_cast<std::uint32_t>(static_cast<float>(point.value)), 4);
}

void DataFile::appendDoubleRecord(const TimeseriesDataPoint& point, [[maybe_unused]] const std::unique_lock<Lock>& held)
{
    assert(held.owns_lock() && held.mutex() == &lock_);
    appendTimeseriesRecord(point, std::bit_cast<std::uint64_t>(point.value), 8);
}

void DataFile::appendUint32Record(const TimeseriesDataPoint& point, [[maybe_unused]] const std::unique_lock<Lock>& held)
{
    assert(held.owns_lock() && held.mutex() == &lock_);
    appendTimeseriesRecord(point, ValueFormat::toUint32(point.value), 4);
}

void DataFile::appendFloatRecord(const TimeseriesDataPoint& point)
{
    appendFloatRecord(point, std::unique_lock(lock_));
}

void DataFile::appendDoubleRecord(const TimeseriesDataPoint& point)
{
    appendDoubleRecord(point, std::unique_lock(lock_));
}

void DataFile::appendUint32Record(const TimeseriesDataPoint& point)
{
    appendUint32Record(point, std::unique_lock(lock_));
}

void DataFile::appendHistogramRecord(const HistogramDataPoint& point,
                                     [[maybe_unused]] const std::unique_lock<Lock>& held)
{
    assert(held.owns_lock() && held.mutex() == &lock_);
    unsigned char* record = writeBuffer_.extend(8 + 4 * point.size());
    putBigEndian(record, point.nanoseconds(), 8);
    unsigned char* out = record + 8;
    for (const std::uint32_t count : point)
    {
        putBigEndian(out, count, 4);
        out += 4;
    }
    flushAtThreshold();
}

void DataFile::appendHistogramRecord(const HistogramDataPoint& point)
{
    appendHistogramRecord(point, std::unique_lock(lock_));
}

void DataFile::appendMatrixRecord(const MatrixDataPoint& point, int elementBytes)
{
    const std::size_t elements = point.count();
    unsigned char* record =
        writeBuffer_.extend(8 + elements * static_cast<std::size_t>(elementBytes) + (point.validPresent ? 4 : 0));
    putBigEndian(record, point.nanoseconds(), 8);
    unsigned char* out = record + 8;
    for (std::size_t element = 0; element < elements; ++element, out += elementBytes)
    {
        const double value = point.element(element);
        if (elementBytes == 4)
            putBigEndian(out, std::bit_cast<std::uint32_t>(static_cast<float>(value)), 4);
        else
            putBigEndian(out, std::bit_cast<std::uint64_t>(value), 8);
    }
    if (point.validPresent)
        putBigEndian(out, point.valid ? 1 : 0, 4);
    flushAtThreshold();
}

void DataFile::appendMatrixFloatRecord(const MatrixDataPoint& point,
                                       [[maybe_unused]] const std::unique_lock<Lock>& held)
{
    assert(held.owns_lock() && held.mutex() == &lock_);
    appendMatrixRecord(point, 4);
}

void DataFile::appendMatrixDoubleRecord(const MatrixDataPoint& point,
                                        [[maybe_unused]] const std::unique_lock<Lock>& held)
{
    assert(held.owns_lock() && held.mutex() == &lock_);
    appendMatrixRecord(point, 8);
}

void DataFile::appendMatrixFloatRecord(const MatrixDataPoint& point)
{
    appendMatrixFloatRecord(point, std::unique_lock(lock_));
}

void DataFile::appendMatrixDoubleRecord(const MatrixDataPoint& point)
{
    appendMatrixDoubleRecord(point, std::unique_lock(lock_));
}

std::size_t DataFile::bufferedBytes()
{
    std::lock_guard lock(lock_);
    return writeBuffer_.size();
}

void DataFile::flushAtThreshold()
{
    // Once storing has stopped for want of space, the few records still arriving wait for a later flush
    // rather than each trying the full disk again.
    if (writeBuffer_.size() >= flushThreshold && !StorageFaults::storingStopped())
        flushHeld();
}

void DataFile::writeBuffer()
{
    PosixFile file = openForWriting(fileName_);
    const std::uint64_t size = file.size();
    // A record cut short by an interrupted write is overwritten.
    const std::uint64_t start = size - size % recordSize_;
    try
    {
        file.write(writeBuffer_.data(), writeBuffer_.size(), start);
    }
    catch (const std::exception&)
    {
        // What part of the buffer was written goes again, so the file keeps whole records only.
        try
        {
            file.truncate(start);
        }
        catch (const std::exception& error)
        {
            consoleError(std::string("A level file keeps a cut-off record: ") + error.what());
        }
        throw;
    }
    writeBuffer_.clear();
}

void DataFile::flush()
{
    std::lock_guard lock(lock_);
    flushHeld();
}

void DataFile::flush([[maybe_unused]] const std::unique_lock<Lock>& held)
{
    assert(held.owns_lock() && held.mutex() == &lock_);
    flushHeld();
}

void DataFile::flushHeld()
{
    if (writeBuffer_.empty())
        return;
    try
    {
        std::lock_guard files(fileMutex());
        writeBuffer();
    }
    catch (const std::exception& error)
    {
        // A full disk (or a repository gone or frozen) keeps the records in the buffer for a later flush.
        // Otherwise this file's lock stays held: the process ends, and nobody may append to what it could not
        // write.
        if (!StorageFaults::stopsStoring(error))
            failFlush(error);
    }
}

void DataFile::flushInBackground(std::unique_lock<Lock>& held)
{
    assert(held.owns_lock() && held.mutex() == &lock_);
    while (!writeBuffer_.empty())
    {
        held.unlock();
        std::unique_lock files(fileMutex());
        // Only tried: blocking on a file's lock with fileMutex held could deadlock with an appender's flush.
        if (held.try_lock())
        {
            try
            {
                writeBuffer();
                return;
            }
            catch (const std::exception& error)
            {
                files.unlock();
                if (!StorageFaults::stopsStoring(error))
                    failFlush(error);
                return;
            }
        }
        files.unlock();
        held.lock();
    }
}

void DataFile::failFlush(const std::exception& error)
{
    const std::string text = std::string("exception in DataFile::flush - ") + error.what();
    vexa::log::error(text);
    exitWithError(text, [this] { writeOtherFiles(); });
}

void DataFile::writeOtherFiles()
{
    std::lock_guard lock(registry().lock);
    // One budget for all: the process is ending, and each busy file would otherwise add its own wait.
    const auto deadline = std::chrono::steady_clock::now() + failureWaitLimit;
    for (DataFile* other : registry().files)
    {
        if (other == this)
            continue;
        std::unique_lock otherLock(other->lock_, std::defer_lock);
        if (!otherLock.try_lock_until(deadline))
        {
            vexa::log::error("Level file " + other->fileName_.string() + " is busy; its buffer is lost");
            continue;
        }
        if (other->writeBuffer_.empty())
            continue;
        try
        {
            std::lock_guard files(fileMutex());
            other->writeBuffer();
        }
        catch (const std::exception& otherError)
        {
            vexa::log::error(std::string("exception in DataFile::flush - ") + otherError.what());
        }
    }
}

void DataFile::readRange(std::uint64_t start, std::uint64_t end, Xdr& reply, const TimeSpan& span)
{
    std::uint64_t damaged = 0;
    {
        std::lock_guard files(fileMutex());
        damaged = readRangeHeld(start, end, reply, span);
    }
    // Counting the whole file takes fileMutex again.
    if (damaged != 0)
        reportDamage(fileName_, recordSize_, span);
}

std::uint64_t DataFile::readRangeHeld(std::uint64_t start, std::uint64_t end, Xdr& reply, const TimeSpan& span)
{
    PosixFile file(fileName_, PosixFile::readOnly);
    const std::uint64_t r = recordSize_;
    const std::int64_t count = static_cast<std::int64_t>(file.size() / r);
    if (count == 0)
        return 0;
    // Whole records are never rewritten, so what the cache holds stays true while the file does not shrink.
    if (count < probedCount_)
        probes_.clear();
    probedCount_ = count;

    // A binary search; its first steps mostly find their records in the cache, and its last steps, which
    // look at records close together, read them all at once.
    // About 1 MiB a read, whatever the record size.
    const std::int64_t chunkRecords = std::clamp<std::int64_t>(static_cast<std::int64_t>((1 << 20) / r), 1, 4096);
    std::vector<unsigned char> chunk(static_cast<std::size_t>(chunkRecords * r));
    std::int64_t chunkFirst = 0;
    std::int64_t chunkCount = 0;
    auto inChunk = [&](std::int64_t index) { return index >= chunkFirst && index < chunkFirst + chunkCount; };
    auto timestampAt = [&](std::int64_t index, int depth)
    {
        if (inChunk(index))
            return readBigEndian(chunk.data() + static_cast<std::size_t>(index - chunkFirst) * r, 8);
        if (const auto cached = probes_.find(index); cached != probes_.end())
            return cached->second;
        unsigned char stamp[8];
        file.read(stamp, sizeof stamp, static_cast<std::uint64_t>(index) * r);
        const std::uint64_t time = readBigEndian(stamp, 8);
        if (depth < cachedProbeDepth)
        {
            if (probes_.size() >= maxCachedProbes)
                probes_.clear();
            probes_.emplace(index, time);
        }
        return time;
    };
    std::int64_t low = 0;
    std::int64_t high = count - 1;
    std::int64_t at = 0;
    bool damagedProbe = false;
    for (int depth = 0; low <= high; ++depth)
    {
        if (chunkCount == 0 && high - low < chunkRecords)
        {
            chunkFirst = low;
            chunkCount = high - low + 1;
            file.read(chunk.data(), static_cast<std::size_t>(chunkCount) * r, static_cast<std::uint64_t>(low) * r);
        }
        at = (low + high) / 2;
        const std::uint64_t time = timestampAt(at, depth);
        if (!span.holds(time))
        {
            damagedProbe = true;
            break;
        }
        if (time == start)
            break;
        if (time > start)
            high = at - 1;
        else
            low = at + 1;
    }

    // Records the chunk does not hold are looked at only around damage, a window at a time.
    const RecordTimes times(file, recordSize_);
    RecordScreen screen(span, static_cast<std::uint64_t>(count),
                        [&](std::uint64_t index)
                        {
                            const auto signedIndex = static_cast<std::int64_t>(index);
                            return inChunk(signedIndex) ? timestampAt(signedIndex, cachedProbeDepth) : times.at(index);
                        });
    // A search misled by a damaged time starts again, stepping over such times.
    if (damagedProbe)
        at = static_cast<std::int64_t>(screen.lowerBound(start));

    // Stored records from `at` on while their time is before `end`, in runs: first what the search read,
    // then chunk by chunk.
    while (at < count)
    {
        if (!inChunk(at))
        {
            chunkFirst = at;
            chunkCount = std::min<std::int64_t>(chunkRecords, count - at);
            file.read(chunk.data(), static_cast<std::size_t>(chunkCount) * r, static_cast<std::uint64_t>(at) * r);
        }
        const unsigned char* run = nullptr;
        const unsigned char* record = chunk.data() + static_cast<std::size_t>(at - chunkFirst) * r;
        for (; inChunk(at); ++at, record += r)
        {
            const bool stored =
                (inChunk(at + 1) && screen.takeInOrder(readBigEndian(record, 8), readBigEndian(record + r, 8))) ||
                screen.take(static_cast<std::uint64_t>(at));
            if (!stored)
            {
                if (run != nullptr)
                    reply.insert(reply.end(), run, record);
                run = nullptr;
                continue;
            }
            if (readBigEndian(record, 8) >= end)
            {
                if (run != nullptr)
                    reply.insert(reply.end(), run, record);
                return screen.damaged();
            }
            if (run == nullptr)
                run = record;
        }
        if (run != nullptr)
            reply.insert(reply.end(), run, record);
    }
    return screen.damaged();
}

} // namespace Quennix
