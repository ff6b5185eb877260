// Records what the backend pushes to the page while it lives.
#pragma once

#include "Backend/PagePush.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quennix::testing
{

// The page's pushes while the test runs. A push that is on its way when the recorder goes (a device's thread
// that took the push just before) lands in the state the push holds, not in a recorder that is gone.
class PushRecorder
{
public:
    PushRecorder()
    {
        setPagePush(
            [state = state_](const std::string& code)
            {
                std::lock_guard lock(state->mutex);
                state->scripts.push_back(code);
            });
    }
    ~PushRecorder() { setPagePush(nullptr); }
    std::vector<std::string> all() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->scripts;
    }
    std::vector<std::string> containing(const std::string& text) const
    {
        std::lock_guard lock(state_->mutex);
        std::vector<std::string> found;
        for (const std::string& script : state_->scripts)
            if (script.find(text) != std::string::npos)
                found.push_back(script);
        return found;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::vector<std::string> scripts;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace Quennix::testing
