// Runs a function when the guard goes out of scope, unless it was cancelled first.
#pragma once

#include <functional>
#include <utility>

namespace vexa
{

class ScopeGuard
{
public:
    // The function must be callable unless the guard is cancelled before it is destroyed.
    explicit ScopeGuard(std::function<void()> onExit) : m_onExit(std::move(onExit)) {}
    ~ScopeGuard()
    {
        if (!m_cancelled)
            m_onExit();
    }

    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    void cancel() { m_cancelled = true; }

private:
    std::function<void()> m_onExit;
    bool m_cancelled = false;
};

} // namespace vexa
