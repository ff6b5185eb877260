#include "Backend/storage/DataFile.h"

#include "Backend/FatalError.h"
#include "Backend/storage/PosixFile.h"
#include "Backend/storage/ValueFormat.h"
#include "vexa/core/Log.h"

#include <algorithm>
#include <chrono>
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

Registry& registry()
{
    static Registry instance;
    return instance;
}

std::uint64_t bigEndian64(const unsigned char* bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// How long the failure path waits for another file that is being appended to or flushed.
constexpr std::chrono::seconds failureWaitLimit{2};

} // namespace

std::mutex& DataFile::fileMutex()
{
    static std::mutex mutex;
    return mutex;
}

DataFile::DataFile(boost::filesystem::path fileName, std::uint8_t recordSize)
    : fileName_(std::move(fileName)), recordSize_(recordSize)
{
    try
    {
        std::lock_guard files(fileMutex());
        PosixFile create(fileName_, PosixFile::readWriteCreate);
    }
    catch (const std::exception& error)
    {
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
}

void DataFile::appendTimestamp(const DataPoint& point)
{
    writeBuffer_.writeRaw64(point.nanoseconds());
}

void DataFile::appendValidity(const DataPoint& point)
{
    if (point.validPresent)
        writeBuffer_.writeRaw32(static_cast<std::uint32_t>(point.valid ? 1 : 0));
}

void DataFile::appendFloatRecord(const TimeseriesDataPoint& point)
{
    std::lock_guard lock(lock_);
    appendTimestamp(point);
    writeBuffer_.writeRaw32(static_cast<float>(point.value));
    appendValidity(point);
}

void DataFile::appendDoubleRecord(const TimeseriesDataPoint& point)
{
    std::lock_guard lock(lock_);
    appendTimestamp(point);
    writeBuffer_.writeRaw64(point.value);
    appendValidity(point);
}

void DataFile::appendUint32Record(const TimeseriesDataPoint& point)
{
    std::lock_guard lock(lock_);
    appendTimestamp(point);
    writeBuffer_.writeRaw32(ValueFormat::toUint32(point.value));
    appendValidity(point);
}

void DataFile::appendHistogramRecord(const HistogramDataPoint& point)
{
    std::lock_guard lock(lock_);
    appendTimestamp(point);
    for (const std::uint32_t count : point)
        writeBuffer_.writeRaw32(count);
}

void DataFile::appendMatrixFloatRecord(const MatrixDataPoint& point)
{
    std::lock_guard lock(lock_);
    appendTimestamp(point);
    for (std::uint32_t r = 0; r < point.rows; ++r)
        for (std::uint32_t c = 0; c < point.columns; ++c)
            writeBuffer_.writeRaw32(point.elements.read_float((r * point.columns + c) * point.elementSize));
    appendValidity(point);
}

void DataFile::appendMatrixDoubleRecord(const MatrixDataPoint& point)
{
    std::lock_guard lock(lock_);
    appendTimestamp(point);
    for (std::uint32_t r = 0; r < point.rows; ++r)
        for (std::uint32_t c = 0; c < point.columns; ++c)
            writeBuffer_.writeRaw64(point.elements.read_double((r * point.columns + c) * point.elementSize));
    appendValidity(point);
}

std::size_t DataFile::bufferedBytes()
{
    std::lock_guard lock(lock_);
    return writeBuffer_.size();
}

void DataFile::writeBuffer()
{
    PosixFile file(fileName_, PosixFile::readWriteCreate);
    const std::uint64_t size = file.size();
    // A record cut short by an interrupted write is overwritten.
    file.write(writeBuffer_.data(), writeBuffer_.size(), size - size % recordSize_);
    writeBuffer_.clear();
}

void DataFile::flush()
{
    std::unique_lock lock(lock_);
    if (writeBuffer_.empty())
        return;
    try
    {
        std::lock_guard files(fileMutex());
        writeBuffer();
    }
    catch (const std::exception& error)
    {
        lock.unlock();
        failFlush(error);
    }
}

void DataFile::failFlush(const std::exception& error)
{
    const std::string text = std::string("exception in DataFile::flush - ") + error.what();
    vexa::log::error(text);
    {
        std::lock_guard lock(registry().lock);
        for (DataFile* other : registry().files)
        {
            if (other == this)
                continue;
            std::unique_lock otherLock(other->lock_, std::defer_lock);
            if (!otherLock.try_lock_for(failureWaitLimit))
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
    exitWithError(text);
}

void DataFile::readRange(std::uint64_t start, std::uint64_t end, Xdr& reply)
{
    std::lock_guard files(fileMutex());
    PosixFile file(fileName_, PosixFile::readOnly);
    const std::uint64_t r = recordSize_;
    const std::int64_t count = static_cast<std::int64_t>(file.size() / r);
    if (count == 0)
        return;

    unsigned char stamp[8];
    auto timestampAt = [&](std::int64_t index)
    {
        file.read(stamp, sizeof stamp, static_cast<std::uint64_t>(index) * r);
        return bigEndian64(stamp);
    };
    std::int64_t low = 0;
    std::int64_t high = count - 1;
    std::int64_t at = 0;
    while (low <= high)
    {
        at = (low + high) / 2;
        const std::uint64_t time = timestampAt(at);
        if (time == start)
            break;
        if (time > start)
            high = at - 1;
        else
            low = at + 1;
    }

    // Whole records from `at` on, in chunks, while their time is before `end`.
    constexpr std::size_t chunkRecords = 4096;
    std::vector<unsigned char> chunk(chunkRecords * r);
    while (at < count)
    {
        const std::size_t records = static_cast<std::size_t>(std::min<std::int64_t>(chunkRecords, count - at));
        file.read(chunk.data(), records * r, static_cast<std::uint64_t>(at) * r);
        for (std::size_t i = 0; i < records; ++i)
        {
            const unsigned char* record = chunk.data() + i * r;
            if (bigEndian64(record) >= end)
                return;
            reply.insert(reply.end(), record, record + r);
        }
        at += static_cast<std::int64_t>(records);
    }
}

} // namespace Quennix
