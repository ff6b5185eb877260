// The bounded queue behind both packet collectors: at most 102,400 entries, storage grown and released
// with use, the oldest entry dropped when full. One mutex guards the ring and the new-entry callback;
// the condition variable is signalled once per added entry.
#pragma once

#include <boost/circular_buffer.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vexa
{

template <typename Entry> class PacketRing
{
public:
    static constexpr std::size_t capacity = 102400;

    PacketRing() : m_ring(typename boost::circular_buffer_space_optimized<Entry>::capacity_type(capacity, 0)) {}

    // The callback runs under the ring's mutex; it must not call back into the same ring.
    void setCallback(std::function<void()> callback)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callback = std::move(callback);
    }

    void add(Entry entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ring.push_back(std::move(entry)); // drops the oldest when full
        if (m_callback)
            m_callback();
        m_added.notify_all();
    }

    // Appends every entry, oldest first, and empties the ring; when it is empty, first waits once for
    // at most `wait` for an add.
    void drain(std::vector<Entry>& out, std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // With a predicate, so a spurious wake-up neither cuts the wait short nor is taken for an add.
        if (m_ring.empty() && wait.count() > 0)
            m_added.wait_for(lock, wait, [this] { return !m_ring.empty(); });
        out.reserve(out.size() + m_ring.size());
        while (!m_ring.empty())
        {
            out.push_back(std::move(m_ring.front()));
            m_ring.pop_front();
        }
    }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ring.size();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_added;
    boost::circular_buffer_space_optimized<Entry> m_ring;
    std::function<void()> m_callback;
};

} // namespace vexa
