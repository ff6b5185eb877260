/*
 * Keeps a signal in a mutex-guarded flag, so a notify sent before the wait still counts.
 */
#include "vexa/core/WaitEvent.h"

#include <chrono>

namespace vexa
{

void WaitEvent::notify()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Several notifies before a wait merge into one signal.
    m_ready = true;
    m_condition.notify_one();
}

bool WaitEvent::timedWait(uint64_t milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool signalled =
        m_condition.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_ready; });
    m_ready = false;
    return signalled;
}

} // namespace vexa
