// A lock held by a thread of its own until release() or the end of the scope, as another part of the program
// would hold it: the test's own thread takes no lock, so the lock order stays the program's.
#pragma once

#include <future>
#include <mutex>
#include <thread>

namespace Quennix::testing
{

template <class Mutex> class LockHeldElsewhere
{
public:
    // Returns once the lock is held.
    explicit LockHeldElsewhere(Mutex& mutex)
        : holder_(
              [this, &mutex]
              {
                  std::lock_guard lock(mutex);
                  held_.set_value();
                  release_.get_future().wait();
              })
    {
        held_.get_future().wait();
    }
    ~LockHeldElsewhere() { release(); }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

    // Lets the lock go and waits until it has gone.
    void release()
    {
        if (!holder_.joinable())
            return;
        release_.set_value();
        holder_.join();
    }

private:
    std::promise<void> held_;
    std::promise<void> release_;
    std::thread holder_;
};

} // namespace Quennix::testing
