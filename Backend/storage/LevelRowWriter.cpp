/*
 * Hands out level ids from a counter in memory and stores the rows either at once, in insert(), or
 * in batches from a background thread fed by queue(). mutex_ guards the queue, the counter and the
 * flags and is held only briefly, while dbLock_ covers the database work, so queue() itself goes
 * to the database only when the counter is not yet set. A batch that meets a full disk returns to
 * the head of the queue and stays there until writeQueued() is called again, at the latest by
 * close().
 */
#include "Backend/storage/LevelRowWriter.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/Utils.h"
#include "Backend/storage/StorageFaults.h"

#include <string>

namespace Quennix
{

namespace
{

constexpr const char* insertLevel = "INSERT INTO levels (level_id, partition_id, binLevel) VALUES (?, ?, ?);";

} // namespace

LevelRowWriter::~LevelRowWriter()
{
    stopThread();
}

// The thread is moved out under the lock and joined without it, because run() needs mutex_ to
// finish. With stopping_ set, run() ends when the queue is empty or a write fails.
void LevelRowWriter::stopThread()
{
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        thread = std::move(thread_);
    }
    wake_.notify_all();
    if (thread.joinable())
        thread.join();
}

// mutex_ is let go before dbLock_ is taken, to keep the lock order. Another thread may set the
// counter in that gap, hence the second test. With a highest stored id of 41 this returns 42, then
// 43; an empty table starts at 1.
std::int64_t LevelRowWriter::nextId()
{
    {
        std::lock_guard lock(mutex_);
        if (nextId_ != 0)
            return nextId_++;
    }
    std::int64_t last = 0;
    {
        std::lock_guard db(dbLock_);
        SqliteWrap::Statement query = database_.prepare("SELECT COALESCE(MAX(level_id), 0) FROM levels;");
        if (query.tryStep().hasRow())
            last = query.row().getInt64(0);
    }
    std::lock_guard lock(mutex_);
    if (nextId_ == 0)
        nextId_ = last + 1;
    return nextId_++;
}

std::int64_t LevelRowWriter::insert(std::int64_t partitionId, std::uint8_t binLevel, const char* operation)
{
    // Held across nextId(), which may lock it again; the mutex is recursive.
    std::lock_guard db(dbLock_);
    try
    {
        const std::int64_t id = nextId();
        database_.prepare(insertLevel).bindInt64(1, id).bindInt64(2, partitionId).bindInt(3, binLevel).exec();
        return id;
    }
    catch (const SqliteWrap::Error& error)
    {
        StorageFaults::throwIfStoringStops(error);
        exitWithError(std::string("Database Failure in DeviceRepo::") + operation + " : " + error.what());
    }
}

std::int64_t LevelRowWriter::queue(std::int64_t partitionId, std::uint8_t binLevel)
{
    std::int64_t id = 0;
    try
    {
        id = nextId();
    }
    catch (const SqliteWrap::Error& error)
    {
        exitWithError(std::string("Database Failure in DeviceRepo::newTimeseriesLevel : ") + error.what());
    }
    {
        std::lock_guard lock(mutex_);
        queued_.push_back({id, partitionId, binLevel});
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
    return id;
}

bool LevelRowWriter::writeQueued()
{
    // Taken before the swap and held to the commit, so two callers cannot store their batches in
    // the wrong order. The swap empties the queue at once, and queue() can go on adding while the
    // rows are written.
    std::lock_guard db(dbLock_);
    std::vector<Row> rows;
    {
        std::lock_guard lock(mutex_);
        rows.swap(queued_);
    }
    if (rows.empty())
        return true;
    try
    {
        SqliteWrap::Transaction transaction = database_.transaction();
        for (const Row& row : rows)
            database_.prepare(insertLevel)
                .bindInt64(1, row.id)
                .bindInt64(2, row.partitionId)
                .bindInt(3, row.binLevel)
                .exec();
        transaction.commit();
    }
    catch (const SqliteWrap::Error& error)
    {
        if (!StorageFaults::stopsStoring(error))
            exitWithError(std::string("Database Failure in DeviceRepo::newTimeseriesLevel : ") + error.what());
        // Rolled back: the rows wait, ahead of any queued since, for a write that finds room.
        std::lock_guard lock(mutex_);
        queued_.insert(queued_.begin(), rows.begin(), rows.end());
        heldBack_ = true;
        return false;
    }
    std::lock_guard lock(mutex_);
    heldBack_ = false;
    return true;
}

void LevelRowWriter::run()
{
    setThreadName("Quennix: level rows");
    std::unique_lock lock(mutex_);
    for (;;)
    {
        // Rows a full disk held back wait for close, not for the next row.
        wake_.wait(lock, [this] { return stopping_ || (!queued_.empty() && !heldBack_); });
        if (queued_.empty())
            return;
        // writeQueued() locks mutex_ itself, after dbLock_, so keeping it here would deadlock.
        lock.unlock();
        const bool written = writeQueued();
        lock.lock();
        // close() tries once more.
        if (!written && stopping_)
            return;
    }
}

void LevelRowWriter::close()
{
    stopThread();
    // Rows queued after the thread ended, and those a full disk held back.
    if (!writeQueued())
    {
        // The levels' files stay; a load makes the missing rows of a partition's top levels again.
        std::lock_guard lock(mutex_);
        consoleError("The rows of " + std::to_string(queued_.size()) +
                     " levels were not stored: the disk is full. They are made again when their partitions load.");
        queued_.clear();
    }
    std::lock_guard lock(mutex_);
    stopping_ = false;
    heldBack_ = false;
    // Makes the next nextId() read the highest id from the table again.
    nextId_ = 0;
}

} // namespace Quennix
