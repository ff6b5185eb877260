// A folder on disk served under a URL prefix of the service origin.
#pragma once

#include "shell/UrlHandler.h"

#include <boost/filesystem/path.hpp>

#include <optional>
#include <string>

namespace client
{

class DirectoryResource : public UrlHandler
{
public:
    // A file that answers a miss whose last part is `fileName`, in place of 404.
    struct StandIn
    {
        std::string fileName;
        boost::filesystem::path file;
    };

    // `answerMisses`: every URL under the prefix is this folder's to answer, a miss with 404 (or the stand-in).
    // The page root leaves its misses to the API routes that share its prefix.
    DirectoryResource(std::string prefix, boost::filesystem::path folder, bool answerMisses = false,
                      std::optional<StandIn> standIn = std::nullopt);

    // True when the URL lies under the prefix and names an existing entry of the folder (a
    // sub-folder counts; it is then answered 404), or, when misses are answered, any URL under the prefix.
    bool matches(const std::string& url) override;
    ResourceHandlerPtr createHandler(RequestPtr request) override;

    // The file a URL names: the text after the prefix up to "?", percent-decoded once, refused when
    // it climbs out of the folder. Empty for a URL outside the prefix or the folder.
    std::optional<boost::filesystem::path> fileFor(const std::string& url) const;

private:
    const std::string prefix_;
    const boost::filesystem::path folder_;
    const bool answerMisses_;
    const std::optional<StandIn> standIn_;
};

} // namespace client
