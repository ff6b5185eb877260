/*
 * Counts the running threads and keeps the handles of those that end themselves, so that a caller
 * can wait for the count to reach zero and then join the handles; one mutex guards both.
 */
#include "Backend/repository/DeviceThreads.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <utility>

namespace Quennix
{

void DeviceThreads::starting()
{
    std::lock_guard lock(mutex_);
    ++running_;
}

void DeviceThreads::ended()
{
    std::lock_guard lock(mutex_);
    if (--running_ == 0)
        idle_.notify_all();
}

void DeviceThreads::adopt(boost::thread thread)
{
    std::lock_guard lock(mutex_);
    // A thread that has ended is joined at once (it never waits), the others stay.
    std::erase_if(adopted_, [](boost::thread& held) { return held.timed_join(boost::posix_time::milliseconds(0)); });
    adopted_.push_back(std::move(thread));
}

bool DeviceThreads::joinAll(std::chrono::milliseconds limit)
{
    std::vector<boost::thread> threads;
    bool allEnded = false;
    {
        std::unique_lock lock(mutex_);
        allEnded = idle_.wait_for(lock, limit, [this] { return running_ == 0; });
        // The handles are taken out under the lock but joined after its release, so a thread
        // calling ended() or adopt() meanwhile is not held up by the joins.
        threads.swap(adopted_);
    }
    for (boost::thread& thread : threads)
        if (allEnded)
            thread.join();
        else
            thread.detach();
    return allEnded;
}

std::size_t DeviceThreads::running() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

} // namespace Quennix
