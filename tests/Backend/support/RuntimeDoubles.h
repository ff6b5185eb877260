// Test doubles of the browser runtime: a browser whose main frame records the scripts it is asked to run,
// and a completion callback that can be waited for.
#pragma once

#include "runtime/Browser.h"
#include "runtime/Callback.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace QuennixTest
{

// Nothing is run: ExecuteJavaScript only stores its arguments, and the getters return copies taken
// under the same mutex, so a test may read while another thread is still sending scripts.
class RecordingFrame : public client::Frame
{
public:
    bool IsMain() const override { return true; }
    std::string GetURL() const override { return "https://example.test/Quennix/index.html"; }
    void LoadURL(const std::string&) override {}
    void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int startLine) override
    {
        std::lock_guard lock(mutex_);
        scripts_.push_back(code);
        // Each call overwrites the URL and start line, while scripts_ keeps every script in call
        // order.
        lastScriptUrl_ = scriptUrl;
        lastStartLine_ = startLine;
    }

    std::vector<std::string> scripts() const
    {
        std::lock_guard lock(mutex_);
        return scripts_;
    }
    std::string lastScriptUrl() const
    {
        std::lock_guard lock(mutex_);
        return lastScriptUrl_;
    }
    int lastStartLine() const
    {
        std::lock_guard lock(mutex_);
        return lastStartLine_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> scripts_;
    std::string lastScriptUrl_ = "unset";
    int lastStartLine_ = -1;
};

class RecordingBrowser : public client::Browser
{
public:
    int GetIdentifier() const override { return 1; }
    // The same frame on every call, so all scripts gather in one recorder.
    client::FramePtr GetMainFrame() override { return frame; }
    void Reload() override {}
    void CloseBrowser(bool) override {}
    void ShowDevTools() override {}
    void SetFullscreen(bool) override {}
    void BringToFront() override {}

    // Public and of the recording type, so a test reads scripts() without a cast.
    std::shared_ptr<RecordingFrame> frame = std::make_shared<RecordingFrame>();
};

// Counts Continue calls; waitForContinue blocks until the first one (or gives up after a generous time).
class WaitableCallback : public client::Callback
{
public:
    void Continue() override
    {
        std::lock_guard lock(mutex_);
        ++continued_;
        changed_.notify_all();
    }
    void Cancel() override
    {
        std::lock_guard lock(mutex_);
        ++cancelled_;
        changed_.notify_all();
    }

    bool waitForContinue(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(mutex_);
        // The predicate looks at the count, so a Continue that came before the wait returns true
        // at once. A Cancel wakes the waiter but does not satisfy it: with no Continue the result
        // is false after the whole limit.
        return changed_.wait_for(lock, limit, [&] { return continued_ > 0; });
    }
    int continued() const
    {
        std::lock_guard lock(mutex_);
        return continued_;
    }
    int cancelled() const
    {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // A count rather than a flag, so that a second Continue shows as 2.
    int continued_ = 0;
    int cancelled_ = 0;
};

} // namespace QuennixTest
