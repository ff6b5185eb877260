// The interface through which the process answers a browser request itself (page files, API calls).
#pragma once

#include "runtime/Callback.h"
#include "runtime/Request.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace client
{

// The status line and headers of a reply that a handler fills in GetResponseHeaders.
class Response
{
public:
    int GetStatus() const { return status_; }
    void SetStatus(int status) { status_ = status; }

    const std::string& GetStatusText() const { return statusText_; }
    void SetStatusText(const std::string& text) { statusText_ = text; }

    const std::string& GetMimeType() const { return mimeType_; }
    void SetMimeType(const std::string& mimeType) { mimeType_ = mimeType; }

    // Headers beyond Content-Type.
    const std::multimap<std::string, std::string>& GetHeaderMap() const { return headers_; }
    void SetHeaderMap(const std::multimap<std::string, std::string>& headers) { headers_ = headers; }

private:
    int status_ = 0;
    std::string statusText_;
    std::string mimeType_;
    std::multimap<std::string, std::string> headers_;
};

// One handler answers one request. The runtime calls, from one thread at a time:
//   ProcessRequest -> (the handler calls callback->Continue(), from any thread)
//   -> GetResponseHeaders once -> ReadResponse until it returns false.
// Cancel comes instead when the browser drops the request; after a ProcessRequest that answered
// false the runtime drops the request without calling anything else.
// Handlers are always owned through shared pointers, so a handler may keep itself alive for a
// worker with shared_from_this().
class ResourceHandler : public std::enable_shared_from_this<ResourceHandler>
{
public:
    virtual ~ResourceHandler() = default;

    // True when the handler takes the request; it then calls callback->Continue() once its reply
    // is ready.
    virtual bool ProcessRequest(RequestPtr request, CallbackPtr callback) = 0;

    // Sets status, status text and MIME type; responseLength is the body's size in bytes (-1 when
    // unknown); redirectUrl stays empty unless the handler redirects.
    virtual void GetResponseHeaders(Response& response, std::int64_t& responseLength, std::string& redirectUrl) = 0;

    // Copies up to bytesToRead bytes of the body to dataOut and sets bytesRead; false once the
    // body is exhausted (bytesRead is then 0).
    virtual bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead, CallbackPtr callback) = 0;

    virtual bool CanGetCookie() { return true; }
    virtual bool CanSetCookie() { return true; }
    virtual void Cancel() {}
};

using ResourceHandlerPtr = std::shared_ptr<ResourceHandler>;

} // namespace client
