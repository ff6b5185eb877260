/*
 * Exercises the resource handler contract with a handler that does its work on a detached thread.
 * ProcessRequest starts the worker, which gathers the request body and then signals the callback;
 * after that signal the headers give the body's length and repeated reads hand it back. One test
 * checks that the handler outlives its caller's reference, the other that the body comes back
 * whole in small slices.
 */
#include "runtime/Browser.h"
#include "runtime/ResourceHandler.h"
#include "runtime/support/HeadlessRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace
{

// Answers from a worker thread that holds the handler alive, the way API handlers do.
class WorkerHandler : public client::ResourceHandler
{
public:
    bool ProcessRequest(client::RequestPtr request, client::CallbackPtr callback) override
    {
        // The worker's own shared reference keeps body_ valid once the caller lets go. The handler
        // must already be owned by a shared_ptr when this runs.
        auto self = shared_from_this();
        std::thread(
            [self, this, request, callback]
            {
                for (const auto& element : request->GetPostData())
                    body_.insert(body_.end(), element.begin(), element.end());
                // Comes after the last write to body_: the test waits on the callback's atomic
                // flag, so seeing it set also makes the finished body visible to the test thread.
                callback->Continue();
            })
            .detach();
        return true;
    }
    void GetResponseHeaders(client::Response& response, std::int64_t& length, std::string&) override
    {
        response.SetStatus(200);
        response.SetMimeType("application/octet-stream");
        length = static_cast<std::int64_t>(body_.size());
    }
    bool ReadResponse(void* out, int toRead, int& read, client::CallbackPtr) override
    {
        // offset_ lives between calls, so each read carries on where the last one ended.
        read = testing_support::copySlice(body_, offset_, out, toRead);
        return read > 0;
    }

private:
    std::string body_;
    std::size_t offset_ = 0;
};

class FlagCallback : public client::Callback
{
public:
    std::atomic<bool> continued{false};
    void Continue() override { continued = true; }
    void Cancel() override {}
};

TEST(RuntimeInterface, WorkerKeepsHandlerAliveAfterRuntimeDropsIt)
{
    auto request =
        std::make_shared<client::PlainRequest>("POST", "https://host/Quennix/x", client::PostData{{0, 1, 0}, {0xff}});
    auto callback = std::make_shared<FlagCallback>();
    std::weak_ptr<client::ResourceHandler> watch;
    {
        auto handler = std::make_shared<WorkerHandler>();
        watch = handler;
        ASSERT_TRUE(handler->ProcessRequest(request, callback));
    }
    // The test's own reference is already gone here, so only the worker can be holding the
    // handler.
    while (!callback->continued)
        std::this_thread::yield();
    // A second wait is needed because the worker drops its reference only after Continue returns,
    // when its lambda is destroyed.
    while (!watch.expired())
        std::this_thread::yield();
    EXPECT_EQ(request->GetMethod(), "POST");
}

TEST(RuntimeInterface, ReadsBodyInSlicesUntilFalse)
{
    auto handler = std::make_shared<WorkerHandler>();
    auto callback = std::make_shared<FlagCallback>();
    handler->ProcessRequest(std::make_shared<client::PlainRequest>("PUT", "u", client::PostData{{1, 2, 3, 0, 5}}),
                            callback);
    while (!callback->continued)
        std::this_thread::yield();
    client::Response response;
    std::int64_t length = -1;
    std::string redirect;
    handler->GetResponseHeaders(response, length, redirect);
    EXPECT_EQ(length, 5);
    std::vector<std::uint8_t> got;
    char chunk[2];
    int read = 0;
    // Five bytes through a two-byte chunk arrive as 2, 2 and 1; the next call reads 0 and returns
    // false.
    while (handler->ReadResponse(chunk, sizeof chunk, read, nullptr))
        got.insert(got.end(), chunk, chunk + read);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 2, 3, 0, 5}));
}

} // namespace
