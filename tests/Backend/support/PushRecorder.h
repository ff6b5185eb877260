// Records what the backend pushes to the page while it lives.
#pragma once

#include "Backend/PagePush.h"

#include <mutex>
#include <string>
#include <vector>

namespace Quennix::testing
{

// The page's pushes while the test runs.
class PushRecorder
{
public:
    PushRecorder()
    {
        setPagePush(
            [this](const std::string& code)
            {
                std::lock_guard lock(mutex_);
                scripts_.push_back(code);
            });
    }
    ~PushRecorder() { setPagePush(nullptr); }
    std::vector<std::string> all() const
    {
        std::lock_guard lock(mutex_);
        return scripts_;
    }
    std::vector<std::string> containing(const std::string& text) const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const std::string& script : scripts_)
            if (script.find(text) != std::string::npos)
                found.push_back(script);
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> scripts_;
};

} // namespace Quennix::testing
