// A value read from a device once, on first use, and served from the cached copy afterwards.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace vexa
{

template <typename T> class LazyValue
{
public:
    explicit LazyValue(std::function<T()> read) : m_read(std::move(read)) {}

    // A failed read is not cached: the next call reads again.
    const T& get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_value)
            m_value = m_read();
        return *m_value;
    }

private:
    std::function<T()> m_read;
    std::mutex m_mutex;
    std::optional<T> m_value;
};

} // namespace vexa
