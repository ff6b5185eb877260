#include "vexa/core/Log.h"

#include "vexa/core/ScopeGuard.h"

#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <utility>

namespace vexa::log
{
namespace
{

// A sink with the count of its calls still running, so that replacing it can wait for them.
struct InstalledSink
{
    explicit InstalledSink(Sink function) : sink(std::move(function)) {}
    const Sink sink;
    int calls = 0; // under sinkMutex()
};

std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::condition_variable& sinkIdle()
{
    static std::condition_variable idle;
    return idle;
}

std::shared_ptr<InstalledSink>& installedSink()
{
    static std::shared_ptr<InstalledSink> sink;
    return sink;
}

const char* severityName(Severity severity)
{
    switch (severity)
    {
    case Severity::debug:
        return "debug";
    case Severity::info:
        return "info";
    case Severity::warning:
        return "warning";
    case Severity::error:
        return "error";
    }
    return "";
}

} // namespace

void setSink(Sink sink)
{
    auto next = sink ? std::make_shared<InstalledSink>(std::move(sink)) : nullptr;
    std::unique_lock lock(sinkMutex());
    const std::shared_ptr<InstalledSink> previous = std::exchange(installedSink(), std::move(next));
    // Whoever replaces a sink may destroy what it writes to as soon as this returns.
    sinkIdle().wait(lock, [&] { return !previous || previous->calls == 0; });
}

void write(Severity severity, const std::string& text)
{
    std::shared_ptr<InstalledSink> installed;
    {
        std::lock_guard lock(sinkMutex());
        installed = installedSink();
        if (!installed)
        {
            std::cerr << "[" << severityName(severity) << "] " << text << '\n';
            return;
        }
        ++installed->calls;
    }
    const ScopeGuard callEnd(
        [&]
        {
            std::lock_guard lock(sinkMutex());
            if (--installed->calls == 0)
                sinkIdle().notify_all();
        });
    installed->sink(severity, text);
}

} // namespace vexa::log
