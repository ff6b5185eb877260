#include "Backend/ApiCallHandler.h"

#include "Backend/RequestParams.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

namespace Quennix
{

namespace
{

// Never destroyed, so that a worker that outlives the wait at shut-down still finds it.
struct WorkerCount
{
    std::mutex mutex;
    std::condition_variable changed;
    int live = 0;
};

WorkerCount& workers()
{
    static auto* const count = new WorkerCount;
    return *count;
}

void workerStarted()
{
    std::lock_guard lock(workers().mutex);
    ++workers().live;
}

void workerEnded()
{
    std::lock_guard lock(workers().mutex);
    --workers().live;
    workers().changed.notify_all();
}

struct ReplyStatus
{
    int status;
    const char* text;
};

// The status of every successful reply follows the method alone.
const ReplyStatus* replyStatusFor(HttpMethod method)
{
    static const ReplyStatus ok{200, "OK"};
    static const ReplyStatus created{201, "Created"};
    static const ReplyStatus noContent{204, "No Content"};
    switch (method)
    {
    case HttpMethod::Get:
        return &ok;
    case HttpMethod::Post:
    case HttpMethod::Put:
        return &created;
    case HttpMethod::Delete:
        return &noContent;
    default:
        return nullptr;
    }
}

// The route of an API URL: the path after "/Quennix/", without the query.
std::string routeOf(const std::string& url)
{
    static const std::string prefix = "/Quennix/";
    const std::size_t start = url.find(prefix);
    if (start == std::string::npos)
        return {};
    const std::size_t from = start + prefix.size();
    return url.substr(from, url.find_first_of("?#", from) - from);
}

} // namespace

std::size_t ApiCallHandler::bodyLimitOf(const std::string& url)
{
    // The page's documents and the files it writes from its own text.
    static const std::set<std::string, std::less<>> documentRoutes{"dashboardState", "deviceHierarchyState",
                                                                   "frontendSettings", "exportNotes", "saveNodeState"};
    // Device routes end with the route's own name.
    static const std::set<std::string, std::less<>> firmwareRoutes{"firmwareUpgrade", "baseFirmwareUpgrade",
                                                                   "nodeFirmwareUpgrade"};
    const std::string route = routeOf(url);
    if (documentRoutes.count(route))
        return documentBodyLimit;
    return firmwareRoutes.count(std::string_view(route).substr(route.rfind('/') + 1)) ? firmwareBodyLimit : bodyLimit;
}

ApiCallHandler::ApiCallHandler(Handler handler) : handler_(std::move(handler)) {}

std::optional<ApiCallHandler::Error> ApiCallHandler::refusal(const client::Request& request)
{
    const std::string method = request.GetMethod();
    if (!replyStatusFor(getHttpMethod(method)))
        return Error_HttpMethodNotAllowed(method);
    const std::size_t limit = bodyLimitOf(request.GetURL());
    const std::string over = " longer than the " + std::to_string(limit) + " bytes this route takes";
    if (request.BodyDropped())
        return Error_InvalidXdrData("the body is" + over);
    std::size_t length = 0;
    for (const client::PostDataElement& element : request.GetPostData())
        length += element.size();
    if (length > limit)
        return Error_InvalidXdrData("the body of " + std::to_string(length) + " bytes is" + over);
    return std::nullopt;
}

bool ApiCallHandler::ProcessRequest(client::RequestPtr request, client::CallbackPtr callback)
{
    // Methods no route takes and bodies over their route's limit are answered here, before any route runs.
    if (const std::optional<Error> refused = refusal(*request))
    {
        replyWithError(*refused);
        callback->Continue();
        return true;
    }
    const ReplyStatus* reply = replyStatusFor(getHttpMethod(request->GetMethod()));
    status_ = reply->status;
    statusText_ = reply->text;
    mimeType_ = "application/json";

    // The worker's own reference keeps this object alive while the handler runs, even if the browser
    // has dropped the request meanwhile.
    auto self = std::static_pointer_cast<ApiCallHandler>(shared_from_this());
    workerStarted();
    try
    {
        std::thread(
            [self, request, callback]() mutable
            {
                self->run(*request);
                try
                {
                    callback->Continue();
                }
                catch (...)
                {
                    // The browser's side of the hand-over failed; nothing is left to tell.
                }
                // Everything the worker holds goes before it counts itself out, so nothing it owns is
                // destroyed after shut-down stopped waiting.
                callback.reset();
                request.reset();
                self.reset();
                workerEnded();
            })
            .detach();
    }
    catch (const std::system_error& error)
    {
        // No thread to be had: answer at once with the failure.
        workerEnded();
        replyWithError(Error_Unknown(error.what()));
        callback->Continue();
    }
    return true;
}

void ApiCallHandler::run(const client::Request& request)
{
    try
    {
        if (!handler_)
            throw std::bad_function_call();
        handler_(request, body_);
    }
    catch (...)
    {
        replyWithError(translateException(std::current_exception()));
    }
}

void ApiCallHandler::replyWithError(const Error& error)
{
    status_ = error.httpStatus;
    statusText_ = error.statusText();
    mimeType_ = "application/json";
    // Whatever the handler wrote before it failed is dropped.
    const std::string json = error.toJsonText();
    body_.assign(json.begin(), json.end());
}

void ApiCallHandler::GetResponseHeaders(client::Response& response, std::int64_t& responseLength, std::string&)
{
    responseLength = static_cast<std::int64_t>(body_.size());
    response.SetStatus(status_);
    response.SetStatusText(statusText_);
    response.SetMimeType(mimeType_);
}

bool ApiCallHandler::ReadResponse(void* dataOut, int bytesToRead, int& bytesRead, client::CallbackPtr)
{
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(bytesToRead, 0)), body_.size() - readOffset_);
    if (count > 0)
        std::memcpy(dataOut, body_.data() + readOffset_, count);
    readOffset_ += count;
    bytesRead = static_cast<int>(count);
    return count > 0;
}

int ApiCallHandler::liveWorkers()
{
    std::lock_guard lock(workers().mutex);
    return workers().live;
}

bool ApiCallHandler::waitForWorkers(std::chrono::milliseconds limit)
{
    std::unique_lock lock(workers().mutex);
    return workers().changed.wait_for(lock, limit, [] { return workers().live == 0; });
}

} // namespace Quennix
