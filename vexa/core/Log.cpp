#include "vexa/core/Log.h"

#include <iostream>
#include <memory>
#include <mutex>

namespace vexa::log
{
namespace
{

std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Shared so that a line being written keeps its sink alive while another thread replaces it.
std::shared_ptr<const Sink>& installedSink()
{
    static std::shared_ptr<const Sink> sink;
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
    auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard lock(sinkMutex());
    installedSink() = std::move(next);
}

void write(Severity severity, const std::string& text)
{
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = installedSink();
    }
    if (sink)
    {
        (*sink)(severity, text);
        return;
    }
    std::lock_guard lock(sinkMutex());
    std::cerr << "[" << severityName(severity) << "] " << text << '\n';
}

} // namespace vexa::log
