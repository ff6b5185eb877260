// Records the lines written to the program's log sink while it lives, in place of standard error.
#pragma once

#include "vexa/core/Log.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{

class LogRecorder
{
public:
    using Line = std::pair<vexa::log::Severity, std::string>;

    LogRecorder()
    {
        vexa::log::setSink(
            [this](vexa::log::Severity severity, const std::string& text)
            {
                std::lock_guard lock(mutex_);
                lines_.emplace_back(severity, text);
            });
    }
    ~LogRecorder() { vexa::log::setSink(nullptr); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<Line> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The texts alone, in order.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const auto& line : lines())
            result.push_back(line.second);
        return result;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

} // namespace testsupport
