#include "Backend/storage/Level.h"

#include "Backend/ApiCallDelegator.h"
#include "Backend/Utils.h"

#include <atomic>
#include <regex>

namespace Quennix
{

namespace
{

std::atomic<std::int64_t> writerDelayMs{10'000};

} // namespace

std::chrono::milliseconds Level::writerDelay()
{
    return std::chrono::milliseconds(writerDelayMs.load());
}

void Level::setWriterDelay(std::chrono::milliseconds delay)
{
    writerDelayMs = delay.count();
}

Level::Level(std::int64_t id, std::uint8_t binLevel, const boost::filesystem::path& dataFolder,
             std::uint32_t recordSize, std::shared_ptr<Level> next)
    : DbDevice(id), binLevel_(binLevel), file_(dataFolder / ("L" + std::to_string(binLevel)), recordSize),
      next_(std::move(next))
{
}

Level::~Level()
{
    stopWriter();
    // Nothing feeds a level that is being destroyed; a writer left over from the stop ends at once.
    std::thread writer;
    {
        std::lock_guard lock(levelMutex());
        stopRequested_ = true;
        wake_.notify_all();
        writer = std::move(writer_);
    }
    if (writer.joinable())
        writer.join();
}

void Level::stop()
{
    stopWriter();
}

ApiCallHandler::Handler Level::delegate(const std::string& path)
{
    static const std::regex blockRoute("^\\d+/$");
    if (!std::regex_match(path, blockRoute))
        throw std::out_of_range(noRouteText(path));
    return [level = shared_from_this()](const client::Request& request, ApiCallHandler::ResponseBody& reply)
    { level->apiData(request, reply); };
}

int Level::levelCount() const
{
    int count = 1;
    for (std::shared_ptr<Level> above = nextLevel(); above; above = above->nextLevel())
        ++count;
    return count;
}

std::shared_ptr<Level> Level::nextLevel() const
{
    std::lock_guard lock(levelMutex());
    return next_;
}

void Level::setNext(std::shared_ptr<Level> level)
{
    std::lock_guard lock(levelMutex());
    next_ = std::move(level);
}

void Level::ensureWriter()
{
    if (writerPending_)
        return;
    // The previous writer cleared the flag as its last step under this lock: it has (nearly) ended.
    if (writer_.joinable())
        writer_.join();
    writerPending_ = true;
    writer_ = std::thread([this] { writerLoop(); });
}

void Level::writerLoop()
{
    setThreadName("Quennix: Level writer");
    std::unique_lock lock(levelMutex());
    wake_.wait_for(lock, writerDelay(), [this] { return stopRequested_; });
    // A stop flushes by itself once this thread has ended.
    if (!stopRequested_)
        file_.flushInBackground(lock);
    writerPending_ = false;
}

void Level::stopWriter()
{
    std::thread writer;
    {
        std::lock_guard lock(levelMutex());
        stopRequested_ = true;
        wake_.notify_all();
        writer = std::move(writer_);
    }
    if (writer.joinable())
        writer.join();
    std::unique_lock lock(levelMutex());
    // A writer started while this one was being joined saw the flag and ended without flushing.
    if (writer_.joinable() && !writerPending_)
        writer_.join();
    stopRequested_ = false;
    file_.flush(lock);
}

} // namespace Quennix
