/*
 * Serves files of a folder under a URL prefix. A URL passes through fileFor, which cuts off the
 * prefix and query, decodes the rest and refuses whatever leads out of the folder; matches and
 * createHandler both rely on it, so a new check belongs there. The members are const, and each
 * call looks at the disk afresh, so a file may vanish between matching and answering, and
 * createHandler tests for it again. registerUrlHandlers builds the set of served folders at
 * start-up.
 */
#include "shell/DirectoryResource.h"

#include "Backend/RequestParams.h"
#include "shell/ClientHandlerStd.h"
#include "shell/CompiledResources.h"
#include "shell/ResourceHandlers.h"
#include "shell/ServiceOrigin.h"

#include <boost/filesystem/operations.hpp>
#include <boost/url/parse.hpp>

namespace client
{

DirectoryResource::DirectoryResource(std::string prefix, boost::filesystem::path folder, bool answerMisses,
                                     std::optional<StandIn> standIn)
    : prefix_(std::move(prefix)), folder_(std::move(folder)), answerMisses_(answerMisses), standIn_(std::move(standIn))
{
}

std::optional<boost::filesystem::path> DirectoryResource::fileFor(const std::string& url) const
{
    if (url.compare(0, prefix_.size(), prefix_) != 0)
        return std::nullopt;
    std::string relative = url.substr(prefix_.size());
    // The query is cut before decoding, so "a.png?v=2" names "a.png", while an encoded "%3F" stays
    // part of the file name.
    relative = relative.substr(0, relative.find('?'));
    try
    {
        relative = Quennix::urlDecode(relative);
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt; // a broken percent sequence names no file
    }
    // Decoded text could name a parent folder or an absolute path; neither may leave the folder.
    if (relative.find('\0') != std::string::npos)
        return std::nullopt;
    const boost::filesystem::path rel(relative);
    // A doubled slash after the prefix leaves a remainder such as "/etc/x", which is refused
    // before it is joined to the folder.
    if (rel.has_root_path())
        return std::nullopt;
    // Whole path parts are compared: "a..b" is allowed, "a/../b" is refused even though it would
    // end inside the folder.
    for (const auto& part : rel)
        if (part == "..")
            return std::nullopt;
    const auto file = folder_ / rel;
    // A link inside the folder may still point out of it.
    boost::system::error_code ec;
    // weakly_canonical resolves links in the part of the path that exists, so a missing file also
    // gets a path that can be compared.
    const auto real = boost::filesystem::weakly_canonical(file, ec);
    const auto root = boost::filesystem::weakly_canonical(folder_, ec);
    if (!ec && !real.empty() && !root.empty())
    {
        // Comparing part by part keeps "/res/img2/x" from counting as inside "/res/img", which a
        // plain string comparison would allow.
        auto r = root.begin();
        auto f = real.begin();
        for (; r != root.end(); ++r, ++f)
            if (f == real.end() || *f != *r)
                return std::nullopt;
    }
    return file;
}

bool DirectoryResource::matches(const std::string& url)
{
    // This accepts the URL without consulting fileFor, so createHandler must cope with refused and
    // missing files.
    if (answerMisses_ && url.starts_with(prefix_))
        return true;
    if (!boost::urls::parse_uri(url))
        return false;
    const auto file = fileFor(url);
    boost::system::error_code ec;
    return file && boost::filesystem::exists(*file, ec);
}

ResourceHandlerPtr DirectoryResource::createHandler(RequestPtr request)
{
    const std::string url = request->GetURL();
    const auto file = fileFor(url);
    boost::system::error_code ec;
    if (file && standIn_ && file->filename() == standIn_->fileName && !boost::filesystem::is_regular_file(*file, ec))
        return std::make_shared<FileResourceHandler>(standIn_->file.string());
    if (!file || !boost::filesystem::exists(*file, ec))
    {
        const std::string plain = url.substr(0, url.find('?'));
        return std::make_shared<CompiledResourceHandler>(plain, plain, 0);
    }
    return std::make_shared<FileResourceHandler>(file->string());
}

bool registerUrlHandlers(const boost::filesystem::path& programFolder)
{
    const std::string origin = serviceOrigin();
    const auto res = programFolder / "res";
    boost::system::error_code ec;
    // The choice between the folder on disk and the compiled-in pages is made once, here; a folder
    // created later is not picked up.
    if (boost::filesystem::exists(res / "web", ec))
        ClientHandlerStd::addUrlHandler(std::make_shared<DirectoryResource>(origin + "/Quennix/", res / "web"));
    else
        ClientHandlerStd::addUrlHandler(std::make_shared<CompiledResources>());
    for (const char* media : {"fonts", "img", "textures", "models"})
        ClientHandlerStd::addUrlHandler(std::make_shared<DirectoryResource>(origin + "/" + media + "/", res / media, true));
    // The node options page asks for a picture of every model; a model without one of its own shows the blank node.
    ClientHandlerStd::addUrlHandler(std::make_shared<DirectoryResource>(
        origin + "/configurations/", res / "configurations", true,
        DirectoryResource::StandIn{"node.png", res / "img" / "blank_node.png"}));
    return true;
}

} // namespace client
