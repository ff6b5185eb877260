// The device objects' collect-data threads as the repository sees them. A thread that ends itself (a
// lost link: it disconnects its own device, which may then be destroyed on that very thread) cannot be
// joined by its device; it hands its handle here instead of detaching, and the repository joins it
// before anything the thread may still touch (ports, activity store, database) is gone.
//
// Every collect-data thread is counted from just before it starts until the last thing it does, so a
// thread that is about to hand itself over is waited for too. Lock: mutex_, a leaf.
#pragma once

#include <boost/thread/thread.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace Quennix
{

class DeviceThreads
{
public:
    // A thread about to start, and one whose body has ended (its last step).
    void starting();
    void ended();
    // Takes the handle of a thread that ends itself; handles of threads that have ended meanwhile are
    // joined as it goes, so they do not pile up in a long run.
    void adopt(boost::thread thread);
    // Waits up to `limit` for every counted thread to end, then joins the handed-over ones. False when
    // some still ran at the limit (a device kept alive elsewhere); those are left as they are.
    bool joinAll(std::chrono::milliseconds limit);
    std::size_t running() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
    std::vector<boost::thread> adopted_;
};

} // namespace Quennix
