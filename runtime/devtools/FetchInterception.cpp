// Requests paused by the browser-wide interception: the request hook of the page's client decides, a
// resource handler answers when its callback's Continue comes (from any thread), and the reply is
// fulfilled on the IO thread. Requests without a handler continue to the network unchanged.
#include "runtime/Base64.h"
#include "runtime/devtools/ProtocolJson.h"
#include "runtime/devtools/RuntimeState.h"

namespace client
{

namespace json = boost::json;
using protocol::member;
using protocol::text;

namespace
{

// Hands a resource handler's readiness back to the IO thread, once. Until then it keeps the handler
// alive for the runtime, which has no other reference to it.
class FetchCallback : public Callback
{
public:
    FetchCallback(std::weak_ptr<RuntimeState> runtime, std::string requestId, ResourceHandlerPtr handler,
                  std::weak_ptr<RuntimeBrowser> browser)
        : runtime_(std::move(runtime)), requestId_(std::move(requestId)), handler_(std::move(handler)),
          browser_(std::move(browser))
    {
    }
    // A handler that drops its callback unanswered leaves the request failed, and counted as answered.
    ~FetchCallback() override { finish(false); }
    void Continue() override { finish(true); }
    void Cancel() override { finish(false); }

private:
    void finish(bool answer)
    {
        ResourceHandlerPtr handler;
        {
            std::lock_guard lock(mutex_);
            handler.swap(handler_);
        }
        if (!handler)
            return; // the second call, or after a refused request
        if (auto runtime = runtime_.lock())
            runtime->postIo(
                [runtime, id = requestId_, handler, answer, browser = browser_]
                {
                    if (answer)
                        runtime->fulfill(id, handler);
                    else
                        runtime->fail(id, "Aborted");
                    if (auto taker = browser.lock())
                        taker->requestAnswered();
                });
    }

    std::weak_ptr<RuntimeState> runtime_;
    const std::string requestId_;
    std::mutex mutex_;
    ResourceHandlerPtr handler_;
    const std::weak_ptr<RuntimeBrowser> browser_;
};

// The request as the client sees it: method, URL, headers and the body's parts, decoded.
std::shared_ptr<PlainRequest> pausedRequest(const json::object& request)
{
    PostData body;
    if (const auto* entries = request.if_contains("postDataEntries"); entries && entries->is_array())
        for (const auto& entry : entries->get_array())
            if (entry.is_object())
                body.push_back(Base64Decode(text(entry.get_object(), "bytes")));
    std::multimap<std::string, std::string> headers;
    for (const auto& [name, value] : member(request, "headers"))
        if (value.is_string())
            headers.emplace(std::string(name), std::string(value.get_string()));
    return std::make_shared<PlainRequest>(text(request, "method"), text(request, "url"), std::move(body),
                                          std::move(headers));
}

} // namespace

void RuntimeState::onRequestPaused(const json::object& params)
{
    const std::string requestId = text(params, "requestId");
    auto browser = browserOfFrame(text(params, "frameId"));
    ClientPtr client = browser ? browser->client() : nullptr;
    if (!client)
    {
        send("Fetch.continueRequest", {{"requestId", requestId}});
        return;
    }
    const std::string frameId = text(params, "frameId");
    FramePtr frame = frameId == browser->targetId() ? browser->GetMainFrame()
                                                    : std::make_shared<RuntimeFrame>(browser, frameId, false);
    serve(requestId, browser, frame, pausedRequest(member(params, "request")));
}

void RuntimeState::serve(const std::string& requestId, const std::shared_ptr<RuntimeBrowser>& browser,
                         const FramePtr& frame, const RequestPtr& request)
{
    ClientPtr client = browser->client();
    if (!client)
    {
        fail(requestId, "Failed");
        return;
    }
    ResourceHandlerPtr handler;
    try
    {
        handler = client->GetResourceHandler(browser, frame, request);
    }
    catch (...)
    {
        fail(requestId, "Failed"); // a hook that fails must not let the request reach the network
        return;
    }
    if (!handler)
    {
        // A request whose body was dropped cannot go on as the page sent it.
        if (request->BodyDropped())
            fail(requestId, "Failed");
        else
            send("Fetch.continueRequest", {{"requestId", requestId}});
        return;
    }
    browser->requestTaken();
    auto callback = std::make_shared<FetchCallback>(weak_from_this(), requestId, handler, browser);
    bool taken = false;
    try
    {
        taken = handler->ProcessRequest(request, callback);
    }
    catch (...)
    {
        taken = false;
    }
    if (!taken)
        callback->Cancel();
}

void RuntimeState::fulfill(const std::string& requestId, const ResourceHandlerPtr& handler)
{
    Response response;
    std::int64_t length = -1;
    std::string redirect;
    std::string body;
    try
    {
        handler->GetResponseHeaders(response, length, redirect);
        if (!redirect.empty())
        {
            send("Fetch.fulfillRequest",
                 {{"requestId", requestId},
                  {"responseCode", 302},
                  {"responseHeaders", json::array{json::object{{"name", "Location"}, {"value", redirect}}}}});
            return;
        }
        if (length > 0)
            body.reserve(static_cast<std::size_t>(length));
        char chunk[65536];
        int read = 0;
        // A handler that reports more data but delivers none would spin; it is treated as finished.
        while (handler->ReadResponse(chunk, sizeof chunk, read, nullptr) && read > 0)
            body.append(chunk, static_cast<std::size_t>(read));
    }
    catch (...)
    {
        fail(requestId, "Failed");
        return;
    }
    json::array headers;
    if (!response.GetMimeType().empty())
        headers.push_back(json::object{{"name", "Content-Type"}, {"value", response.GetMimeType()}});
    for (const auto& [name, value] : response.GetHeaderMap())
        headers.push_back(json::object{{"name", name}, {"value", value}});
    json::object params{{"requestId", requestId},
                        {"responseCode", response.GetStatus() > 0 ? response.GetStatus() : 200},
                        {"responseHeaders", std::move(headers)},
                        {"body", Base64Encode(body)}};
    if (!response.GetStatusText().empty())
        params["responsePhrase"] = response.GetStatusText();
    send("Fetch.fulfillRequest", std::move(params));
}

void RuntimeState::fail(const std::string& requestId, const char* reason)
{
    send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", reason}});
}

} // namespace client
