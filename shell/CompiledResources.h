// The page files compiled into the program, found by URL: the request's scheme, host and path after
// one percent-decode and a re-encode, so that escaped and plain spellings of a kept character meet.
#pragma once

#include "shell/UrlHandler.h"

#include <boost/url/url_view.hpp>

#include <string>
#include <unordered_map>

namespace client
{

class CompiledResources : public UrlHandler
{
public:
    // Scheme, host and path of a normalised URL; nothing else takes part in lookups.
    struct Key
    {
        std::string scheme, host, path;
        bool operator==(const Key&) const = default;
        std::string text() const { return scheme + "://" + host + path; }
    };
    struct KeyHash
    {
        std::size_t operator()(const Key& key) const; // 32-bit FNV-1a of scheme "://" host path
    };

    bool matches(const std::string& url) override;
    ResourceHandlerPtr createHandler(RequestPtr request) override;

    // The key of `url`; throws when the URL does not parse.
    static Key normalise(const std::string& url);
    // The resource id for `key`, or 0.
    static int idFor(const Key& key);

private:
    static std::unordered_map<Key, int, KeyHash>& table();
};

} // namespace client
