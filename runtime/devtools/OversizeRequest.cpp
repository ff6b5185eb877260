// A paused request too long to read: its message carries the body twice (as text and in base64), and a
// body of hundreds of megabytes would be held and parsed whole before anyone could answer. The head of
// the message already names the request (id, URL, method, headers, in the order the browser writes
// them); the request goes to the client with its body marked as dropped, so that the handler answers
// at once, while the connection skips the rest of the message unread.
#include "runtime/devtools/RuntimeState.h"

#include <boost/json.hpp>

namespace client
{

namespace json = boost::json;

namespace
{

// The JSON value that begins at `at` in `text` (a string or an object), or null when it does not end
// inside the text.
json::value valueAt(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return nullptr;
    json::stream_parser parser;
    boost::system::error_code ec;
    std::size_t used = 0;
    // The value ends long before the body: it is parsed from a window of the text, not from the rest.
    const std::string_view window = text.substr(at, 1u << 20);
    while (used < window.size() && !parser.done())
    {
        used += parser.write_some(window.data() + used, window.size() - used, ec);
        if (ec)
            return nullptr;
    }
    if (!parser.done())
        return nullptr;
    return parser.release();
}

// The value of the first member `key` at or after `from`, and where it ends being searched.
json::value memberAfter(std::string_view text, std::string_view key, std::size_t& from)
{
    const std::string quoted = "\"" + std::string(key) + "\":";
    const std::size_t found = text.find(quoted, from);
    if (found == std::string_view::npos)
        return nullptr;
    from = found + quoted.size();
    return valueAt(text, from);
}

} // namespace

bool RuntimeState::onOversizeRequest(std::string_view head)
{
    // The event's own name comes first; a message of another kind is read whole as before.
    if (head.substr(0, 256).find("\"Fetch.requestPaused\"") == std::string_view::npos)
        return false;
    std::size_t at = 0;
    const json::value id = memberAfter(head, "requestId", at);
    if (!id.is_string())
        return false;
    const std::string requestId(id.get_string());
    std::size_t inRequest = at;
    const json::value url = memberAfter(head, "url", inRequest);
    const json::value method = memberAfter(head, "method", inRequest);
    const json::value headerObject = memberAfter(head, "headers", inRequest);
    std::multimap<std::string, std::string> headers;
    if (headerObject.is_object())
        for (const auto& [name, value] : headerObject.get_object())
            if (value.is_string())
                headers.emplace(std::string(name), std::string(value.get_string()));
    if (!url.is_string() || !method.is_string())
    {
        // Nothing to answer it with, but it must not stay paused for ever.
        postIo([self = shared_from_this(), requestId] { self->fail(requestId, "Failed"); });
        return true;
    }
    auto request = std::make_shared<PlainRequest>(std::string(method.get_string()), std::string(url.get_string()),
                                                  PostData{}, std::move(headers), true);
    postIo(
        [self = shared_from_this(), requestId, request]
        {
            // The frame comes after the body in the message: the request is the first browser's.
            auto browser = self->browserOfFrame({});
            if (!browser || !browser->client())
            {
                self->fail(requestId, "Failed");
                return;
            }
            self->serve(requestId, browser, nullptr, request);
        });
    return true;
}

} // namespace client
