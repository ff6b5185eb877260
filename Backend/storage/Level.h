// One level of a partition's bin pyramid with its level file: level 1 holds every stored point, each level
// above the extremes of the bins of the level below. The base owns the file, the link to the level above
// and the writer thread that flushes the file at most writerDelay after the first record appended since
// the last flush (one thread per level with unflushed records, gone once it has flushed).
//
// Writer states (the level's lock guards them):
//   idle --(append: ensureWriter)--> pending --(delay passed: flush, writerLoop ends)--> idle
//   pending --(stopWriter: stop flag, join without the lock, flush)--> idle
// The writer is stopped by its flag and joined without the level's lock held, so a writer that has just woken
// and waits for the mutex always finishes, and stop always returns.
#pragma once

#include "Backend/ApiCallHandler.h"
#include "Backend/repository/DbDevice.h"
#include "Backend/storage/DataFile.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace Quennix
{

class Level : public DbDevice, public std::enable_shared_from_this<Level>
{
public:
    // The level file is "L" and the level number in `dataFolder`.
    Level(std::int64_t id, std::uint8_t binLevel, const boost::filesystem::path& dataFolder, std::uint32_t recordSize,
          std::shared_ptr<Level> next = nullptr);
    // Stops the writer and flushes.
    ~Level() override;
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    std::uint8_t binLevel() const { return binLevel_; }
    DataFile& file() { return file_; }

    // Writes the buffered records to the level file.
    void flush() { file_.flush(); }
    // Stops the writer and flushes; the time-series level then stops the level above.
    virtual void stop();

    // The history block route, "^\d+/$".
    virtual void apiData(const client::Request& request, ApiCallHandler::ResponseBody& reply) = 0;
    // The handler of `path` below the level; anything but "^\d+/$" throws std::out_of_range.
    ApiCallHandler::Handler delegate(const std::string& path);

    // The times its records may have: its partition's first to last point (any time for a level without one).
    virtual TimeSpan storedSpan() const { return {}; }

    // 1 plus the count of the level above.
    int levelCount() const;
    std::shared_ptr<Level> nextLevel() const;

    // How long a writer waits before it flushes; 10 s. Tests shorten it.
    static std::chrono::milliseconds writerDelay();
    static void setWriterDelay(std::chrono::milliseconds delay);

protected:
    // Needs levelMutex(): starts a writer unless one is pending.
    void ensureWriter();
    void stopWriter();
    // The feeding thread links the level above once; others read it under levelMutex().
    void setNext(std::shared_ptr<Level> level);

    const std::uint8_t binLevel_;
    DataFile file_;
    // Written only by the thread that feeds the partition (under levelMutex()), so that thread may read it
    // without the lock.
    std::shared_ptr<Level> next_;
    // Guards next_, the writer, and what the concrete level keeps of its open bin; serialises appends with
    // flushes. It is the level file's own lock, so an append takes one lock. Lock order: see Stream.h.
    DataFile::Lock& levelMutex() const { return file_.lock(); }

private:
    void writerLoop();

    std::thread writer_;
    bool writerPending_ = false;
    bool stopRequested_ = false;
    std::condition_variable_any wake_;
};

} // namespace Quennix
