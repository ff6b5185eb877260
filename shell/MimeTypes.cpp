/*
 * Looks up a path's extension in a fixed table that is built on first use. The extension loses its
 * dot and is lowered before the search, so new table keys must be lower case and without a dot.
 */
#include "shell/MimeTypes.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem/path.hpp>

#include <map>

namespace client
{

namespace
{

const std::map<std::string, std::string>& mimeTypeTable()
{
    static const std::map<std::string, std::string> table{
        {"js", "application/javascript"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"css", "text/css"},
        {"csv", "text/csv"},
        {"xml", "text/xml"},
        {"txt", "text/plain"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"svg", "image/svg+xml"},
        {"tiff", "image/tiff"},
        {"bmp", "image/bmp"},
        {"mpg", "video/mpeg"},
        {"mpeg", "video/mpeg"},
        {"mp4", "video/mp4"},
        {"ogg", "video/ogg"},
        {"webm", "video/webm"},
    };
    return table;
}

} // namespace

std::string mimeTypeForPath(const std::string& path)
{
    // Only the last extension counts: "app.min.JS" becomes "js" and gives application/javascript,
    // while "a.tar.gz" becomes "gz", which the table lacks, and gets the default type.
    std::string extension = boost::filesystem::path(path).extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    boost::algorithm::to_lower(extension);
    const auto& table = mimeTypeTable();
    auto it = table.find(extension);
    return it == table.end() ? "application/octet-stream" : it->second;
}

} // namespace client
