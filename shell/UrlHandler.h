// URL handlers: the ordered list of matchers that answer page requests from inside the program before
// the API and the network are considered. registerUrlHandlers fills the list once at start.
#pragma once

#include "runtime/Request.h"
#include "runtime/ResourceHandler.h"

#include <boost/filesystem/path.hpp>

#include <string>

namespace client
{

class UrlHandler
{
public:
    virtual ~UrlHandler() = default;
    // `url` is the request URL as the browser reports it (still percent-encoded).
    virtual bool matches(const std::string& url) = 0;
    virtual ResourceHandlerPtr createHandler(RequestPtr request) = 0;
};

// The page files (the folder "res/web" beside the program when it exists, else the compiled-in files),
// then the five media folders. `programFolder` is the folder that holds the executable.
bool registerUrlHandlers(const boost::filesystem::path& programFolder);

} // namespace client
