/*
 * Answers the page's cloud requests by sending them on through the backend's cloud client.
 * registerCloudRequests puts one CloudUrlHandler into the request hook and later only exchanges
 * its client; that handler creates a CloudRequestHandler per request. ProcessRequest either
 * answers at once or sends from a detached thread, stores the result with answer and then calls
 * Continue, after which the runtime fetches headers and body. The result is complete before
 * Continue, and a mutex guards it because it is written and read on different threads.
 */
#include "shell/CloudRequests.h"

#include "Backend/SecretStore.h"
#include "shell/ClientHandlerStd.h"
#include "shell/ServiceOrigin.h"
#include "shell/UrlHandler.h"
#include "vexa/core/Log.h"
#include "vexa/core/UserFolders.h"

#include <boost/json.hpp>

#include <cctype>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace client
{

namespace
{

// The production bases of the page's cloud configuration.
constexpr const char* defaultAuthUrl = "https://cumulix.tessaly.com/Cumulix";
constexpr const char* defaultApiUrl = "https://data.cumulix.tessaly.com/Cumulix";

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 can have.
std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// `name` must be given in lower case, as only the field's name is converted. A missing header and
// an empty one both give an empty string.
std::string header(const Request& request, const std::string& name)
{
    for (const auto& [field, value] : request.GetHeaderMap())
        if (lower(field) == name)
            return value;
    return {};
}

// One cloud call: sent on from a thread of its own, so the browser's thread never waits for the network.
class CloudRequestHandler : public ResourceHandler
{
public:
    CloudRequestHandler(std::shared_ptr<Quennix::CloudClient> cloud) : cloud_(std::move(cloud)) {}

    // Each path that ends here without the network stores its answer first, then calls Continue
    // and returns true.
    bool ProcessRequest(RequestPtr request, CallbackPtr callback) override
    {
        const std::string origin = header(*request, "origin");
        const std::string referer = header(*request, "referer");
        // Only the program's pages: another page in its browser must not act with the user's session.
        if ((!origin.empty() && origin != serviceOrigin()) ||
            (origin.empty() && !referer.empty() && !referer.starts_with(serviceOrigin() + "/")))
        {
            vexa::log::warning("Cloud request refused, it does not come from the program's page: " + request->GetURL());
            // Not marked as a failure: the refusal is a definite answer, so the page must not take
            // it for a network failure.
            answer(403, "application/json", R"({"message":"Only the program's own pages may call the cloud service."})",
                   false);
            callback->Continue();
            return true;
        }
        // The browser asks this way before certain cross-origin calls. It is answered here without
        // the cloud service, and the headers it asks for are kept for GetResponseHeaders to allow.
        if (request->GetMethod() == "OPTIONS")
        {
            preflight_ = header(*request, "access-control-request-headers");
            answer(204, "text/plain", "", false);
            callback->Continue();
            return true;
        }
        // Sending the rest without it would pass on a request the page never made.
        if (request->BodyDropped())
        {
            answer(502, "application/json", R"({"message":"The request is too long to be sent to the cloud service."})",
                   true);
            callback->Continue();
            return true;
        }
        // Everything needed is copied out of the request here, so the thread works on its own data
        // and does not touch the request object.
        Quennix::CloudClient::Request call;
        call.method = request->GetMethod();
        call.url = request->GetURL();
        for (const auto& [name, value] : request->GetHeaderMap())
            call.headers.emplace_back(name, value);
        // The body may come in several pieces; they are joined in their order.
        for (const auto& element : request->GetPostData())
            call.body.append(element.begin(), element.end());
        // Nothing joins the detached thread, so this pointer keeps the handler alive until the
        // thread is done. It requires the handler to be owned by a shared_ptr, as createHandler
        // ensures.
        auto self = std::static_pointer_cast<CloudRequestHandler>(shared_from_this());
        std::thread(
            [self, callback, call = std::move(call)]
            {
                try
                {
                    // A response that send returns is passed on with its own status, an error
                    // status such as 404 included, and is not marked as a failure.
                    auto response = self->cloud_->send(call);
                    self->answer(static_cast<int>(response.status), response.contentType, std::move(response.body),
                                 false);
                }
                catch (const Quennix::CloudClient::TransportError& error)
                {
                    // This error's text reaches the page unchanged, while other exceptions get an
                    // introducing sentence. Serialising it as JSON escapes quotes and line breaks
                    // in the text.
                    self->answer(502, "application/json",
                                 boost::json::serialize(boost::json::object{{"message", error.what()}}), true);
                }
                catch (const std::exception& error)
                {
                    // An exception that left the thread's function would end the program, so it
                    // becomes an answer.
                    self->answer(502, "application/json",
                                 boost::json::serialize(boost::json::object{
                                     {"message",
                                      std::string("The cloud service could not be reached (") + error.what() + ")."}}),
                                 true);
                }
                // Reached after the answer and after both kinds of error, so the runtime is not
                // left waiting. It must follow answer, because the runtime may then read the
                // result straight away.
                callback->Continue();
            })
            .detach();
        return true;
    }

    void GetResponseHeaders(Response& response, std::int64_t& responseLength, std::string&) override
    {
        std::lock_guard lock(mutex_);
        response.SetStatus(status_);
        response.SetMimeType(type_);
        // With credentials allowed, CORS demands a named origin instead of "*". Without the expose
        // entry, the page's script could not read X-Cloud-Failure.
        std::multimap<std::string, std::string> headers{{"Access-Control-Allow-Origin", serviceOrigin()},
                                                        {"Access-Control-Allow-Credentials", "true"},
                                                        {"Access-Control-Expose-Headers", "X-Cloud-Failure"},
                                                        {"Vary", "Origin"}};
        // The status of the preflight answer. A 204 from the cloud service also gets the methods
        // entry, but no allowed headers, since preflight_ is empty then.
        if (status_ == 204)
        {
            headers.emplace("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE");
            if (!preflight_.empty())
                headers.emplace("Access-Control-Allow-Headers", preflight_);
        }
        if (failure_)
            headers.emplace("X-Cloud-Failure", "1");
        response.SetHeaderMap(headers);
        responseLength = static_cast<std::int64_t>(body_.size());
    }

    // Hands out the body piece by piece: with 10 bytes and room for 4, the calls give 4, 4 and 2,
    // and the next gives 0 and returns false, which ends the response. offset_ never passes the
    // body's size, so the subtraction cannot wrap.
    bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead, CallbackPtr) override
    {
        std::lock_guard lock(mutex_);
        const std::size_t count = std::min(body_.size() - offset_, static_cast<std::size_t>(bytesToRead));
        std::memcpy(dataOut, body_.data() + offset_, count);
        offset_ += count;
        bytesRead = static_cast<int>(count);
        return count > 0;
    }

    // The runtime keeps no cookie of the cloud's: the session is the program's.
    bool CanGetCookie() override { return false; }
    bool CanSetCookie() override { return false; }

private:
    // Sets the four values under one lock, so a reader never sees the status of one answer with
    // the body of another.
    void answer(int status, std::string type, std::string body, bool failure)
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        type_ = std::move(type);
        body_ = std::move(body);
        failure_ = failure;
    }

    std::shared_ptr<Quennix::CloudClient> cloud_;
    std::mutex mutex_;
    int status_ = 0;
    std::string type_;
    std::string body_;
    std::size_t offset_ = 0;
    bool failure_ = false;
    std::string preflight_;
};

// The hook's one handler for the cloud addresses; registering again replaces its client.
class CloudUrlHandler : public UrlHandler
{
public:
    // Without a client nothing matches, and the hook goes on to its next handler.
    bool matches(const std::string& url) override
    {
        const auto cloud = current();
        return cloud && cloud->handles(url);
    }
    // The request keeps the client it starts with, even if replace is called while it runs.
    ResourceHandlerPtr createHandler(RequestPtr) override { return std::make_shared<CloudRequestHandler>(current()); }

    void replace(std::shared_ptr<Quennix::CloudClient> cloud)
    {
        std::lock_guard lock(mutex_);
        cloud_ = std::move(cloud);
    }

private:
    // Returns a shared copy, so the client is used outside the lock and outlives a replacement.
    std::shared_ptr<Quennix::CloudClient> current()
    {
        std::lock_guard lock(mutex_);
        return cloud_;
    }

    std::mutex mutex_;
    std::shared_ptr<Quennix::CloudClient> cloud_;
};

} // namespace

Quennix::CloudClient::Settings cloudSettings(const std::map<std::string, std::string>& switches)
{
    // The built-in addresses are given twice: the switches below replace authUrl and apiUrl, while
    // the last two members keep the built-in values.
    Quennix::CloudClient::Settings settings{defaultAuthUrl,           defaultApiUrl,  false,
                                            std::chrono::seconds(30), defaultAuthUrl, defaultApiUrl};
    if (auto it = switches.find("cloud-auth-url"); it != switches.end())
        settings.authUrl = it->second;
    if (auto it = switches.find("cloud-api-url"); it != switches.end())
        settings.apiUrl = it->second;
    // The switch counts by being present, whatever its value.
    settings.allowHttp = switches.count("cloud-allow-http") > 0;
    if (auto it = switches.find("cloud-timeout"); it != switches.end())
    {
        const std::string& text = it->second;
        // The order of the tests matters: std::stoi runs only on one to six digits, so it can
        // neither throw nor overflow. "030" gives 30 seconds; "0", "-5", "1.5" and "1000000" are
        // refused.
        if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(text) == 0)
            throw std::invalid_argument("--cloud-timeout takes a whole number of seconds, not \"" + text + "\"");
        settings.timeout = std::chrono::seconds(std::stoi(text));
    }
    return settings;
}

void registerCloudRequests(const Quennix::CloudClient::Settings& settings)
{
    // Never destroyed: a call still on its way at exit may use them.
    static auto* secrets = new Quennix::SecretStore(vexa::programDataFolder());
    // Runs on the first call only, so calling again does not add a second handler to the hook's
    // list.
    static const auto handler = []
    {
        auto created = std::make_shared<CloudUrlHandler>();
        ClientHandlerStd::addUrlHandler(created);
        return created;
    }();
    handler->replace(std::make_shared<Quennix::CloudClient>(settings, *secrets));
}

} // namespace client
