// The levels rows of the repository database, and the one source of level ids. A level made while points
// stream in gets its id at once and its row a moment later from this writer's thread: the thread that feeds
// points never waits for the database, and the rows of the many levels that bins aligned to the clock make
// at the same moment go in one transaction. Rows are written in the order they were queued, so the levels
// of a partition reach the table lowest first.
//
// Lock order: the repository database lock before this writer's own lock, which is a leaf.
#pragma once

#include "Backend/repository/SqliteWrap.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Quennix
{

class LevelRowWriter
{
public:
    LevelRowWriter(SqliteWrap::Database& database, std::recursive_mutex& dbLock) : database_(database), dbLock_(dbLock)
    {
    }
    ~LevelRowWriter();
    LevelRowWriter(const LevelRowWriter&) = delete;
    LevelRowWriter& operator=(const LevelRowWriter&) = delete;

    // Writes the row now; returns its id. `operation` names the caller in the failure text. A full disk stops
    // storing and throws StorageFaults::StoringStopped.
    std::int64_t insert(std::int64_t partitionId, std::uint8_t binLevel, const char* operation);
    // Queues the row for the writer's thread; returns its id.
    std::int64_t queue(std::int64_t partitionId, std::uint8_t binLevel);
    // Writes the queued rows now: whoever reads the levels table first calls it. A full disk stops storing
    // and keeps the rows queued (false); any other database failure ends the process.
    bool writeQueued();
    // Before the database closes: writes what is queued, ends the thread and forgets the ids, which the next
    // database numbers on from its own rows. Rows a full disk still holds back are dropped, with a log line.
    void close();

private:
    struct Row
    {
        std::int64_t id;
        std::int64_t partitionId;
        std::uint8_t binLevel;
    };

    std::int64_t nextId();
    void run();
    // Ends the thread once it has written what is queued.
    void stopThread();

    SqliteWrap::Database& database_;
    std::recursive_mutex& dbLock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Row> queued_;
    // 0 until the first id is handed out after the database opened.
    std::int64_t nextId_ = 0;
    bool stopping_ = false;
    // The last write found the disk full: the thread leaves the queue to close().
    bool heldBack_ = false;
    std::thread thread_;
};

} // namespace Quennix
