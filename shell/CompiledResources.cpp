/*
 * Finds compiled-in page files by URL and creates their handlers. The generated list and the
 * requests both pass through normalise, so their keys are comparable; the table maps a key to a
 * resource id, and findResource maps the id to its data.
 */
#include "shell/CompiledResources.h"

#include "Backend/RequestParams.h"
#include "shell/ResourceHandlers.h"
#include "shell/ResourceTable.h"
#include "shell/ServiceOrigin.h"

#include <boost/url/parse.hpp>

#include <stdexcept>

namespace client
{

std::size_t CompiledResources::KeyHash::operator()(const Key& key) const
{
    std::uint32_t hash = 2166136261u;
    for (char c : key.text())
    {
        hash ^= static_cast<unsigned char>(c);
        // Meant to wrap: the 32-bit type keeps the product modulo 2^32.
        hash *= 16777619u;
    }
    return hash;
}

CompiledResources::Key CompiledResources::normalise(const std::string& url)
{
    const std::string text = Quennix::urlEncode(Quennix::urlDecode(url));
    auto parsed = boost::urls::parse_uri(text);
    if (!parsed)
        throw std::invalid_argument("not a URL: " + url);
    // A port, query or fragment that the parser splits off does not become part of the key.
    return Key{std::string(parsed->scheme()), std::string(parsed->encoded_host()), std::string(parsed->encoded_path())};
}

std::unordered_map<CompiledResources::Key, int, CompiledResources::KeyHash>& CompiledResources::table()
{
    // Built on first use from the generated list; read-only afterwards.
    static std::unordered_map<Key, int, KeyHash> entries = []
    {
        std::unordered_map<Key, int, KeyHash> built;
        // If two entries normalise to the same key, the later one wins. An id of 0 could not be
        // found, since idFor uses 0 for "none".
        for (const auto& resource : resourceList())
            built[normalise(serviceOrigin() + "/Quennix/" + resource.path)] = resource.id;
        return built;
    }();
    return entries;
}

int CompiledResources::idFor(const Key& key)
{
    const auto& entries = table();
    auto it = entries.find(key);
    return it == entries.end() ? 0 : it->second;
}

bool CompiledResources::matches(const std::string& url)
{
    try
    {
        return idFor(normalise(url)) != 0;
    }
    catch (const std::exception&)
    {
        // A broken percent sequence names no page file; an API path is answered as a bad request later.
        return false;
    }
}

ResourceHandlerPtr CompiledResources::createHandler(RequestPtr request)
{
    // Throws for a URL that does not parse, so matches must have accepted it first.
    const Key key = normalise(request->GetURL());
    return std::make_shared<CompiledResourceHandler>(key.text(), key.path, idFor(key));
}

const Resource* findResource(int id)
{
    static const std::unordered_map<int, const Resource*> byId = []
    {
        std::unordered_map<int, const Resource*> built;
        // Entries without data are left out, so their ids give null. The stored pointers require
        // the list to stay in place.
        for (const auto& resource : resourceList())
            if (resource.data)
                built[resource.id] = &resource;
        return built;
    }();
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
}

} // namespace client
