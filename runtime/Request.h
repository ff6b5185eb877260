// A browser request as the request hook and the resource handlers see it: method, URL and body.
// The runtime builds one per intercepted request; tests build PlainRequest directly.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace client
{

// One post-data element: the bytes of one part of a request body, binary-safe.
using PostDataElement = std::vector<std::uint8_t>;
using PostData = std::vector<PostDataElement>;

// The request's URL is the text the browser reports, still percent-encoded.
// Implementations are immutable after construction, so any thread may read them.
class Request
{
public:
    virtual ~Request() = default;

    virtual std::string GetURL() const = 0;
    virtual std::string GetMethod() const = 0;

    // The body's elements in order; empty when the request carries no body.
    virtual PostData GetPostData() const = 0;

    // Request headers by name as the browser sent them.
    virtual std::multimap<std::string, std::string> GetHeaderMap() const = 0;

    // True when the body was too long for the runtime to carry: it was dropped unread, and GetPostData
    // is empty.
    virtual bool BodyDropped() const { return false; }
};

using RequestPtr = std::shared_ptr<Request>;

// A request held by value.
class PlainRequest final : public Request
{
public:
    PlainRequest(std::string method, std::string url, PostData postData = {},
                 std::multimap<std::string, std::string> headers = {}, bool bodyDropped = false)
        : method_(std::move(method)), url_(std::move(url)), postData_(std::move(postData)),
          headers_(std::move(headers)), bodyDropped_(bodyDropped)
    {
    }

    std::string GetURL() const override { return url_; }
    std::string GetMethod() const override { return method_; }
    PostData GetPostData() const override { return postData_; }
    std::multimap<std::string, std::string> GetHeaderMap() const override { return headers_; }
    bool BodyDropped() const override { return bodyDropped_; }

private:
    std::string method_;
    std::string url_;
    PostData postData_;
    std::multimap<std::string, std::string> headers_;
    bool bodyDropped_;
};

} // namespace client
