// The URLs the page's requests carry: the request hook (page files, media folders, API routes), the
// resource table's normalisation, the query parameters with their typed getters, and URL coding.
// Properties:
//  - the hook answers every URL of the service host's page paths itself, whatever the URL holds;
//  - the getters fail only with 400-001, URL parsing and decoding only with std::exception;
//  - the query split gives what its defining expression gives;
//  - decoding an encoded text gives the text back, and encoding writes only the kept characters;
//  - a media folder never names a file outside its folder.
// The first byte picks the URL's start: as given, the page root, a media folder, or the API.
#include "FuzzInput.h"

#include "Backend/ApiCallHandler.h"
#include "Backend/RequestParams.h"
#include "runtime/Request.h"
#include "shell/ClientHandlerStd.h"
#include "shell/CompiledResources.h"
#include "shell/DirectoryResource.h"
#include "shell/ServiceOrigin.h"
#include "vexa/core/Log.h"

#include <boost/filesystem/operations.hpp>

#include <regex>

using namespace Quennix;

namespace
{

std::size_t sink = 0;

struct Setup
{
    boost::filesystem::path folder;
    std::shared_ptr<client::DirectoryResource> media;

    Setup()
    {
        vexa::log::setSink([](vexa::log::Severity, const std::string&) {});
        folder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("fuzz-url-%%%%-%%%%");
        boost::filesystem::create_directories(folder / "sub");
        media = std::make_shared<client::DirectoryResource>(client::serviceOrigin() + "/fonts/", folder);
        client::ClientHandlerStd::addUrlHandler(std::make_shared<client::CompiledResources>());
        client::ClientHandlerStd::addUrlHandler(media);
    }
    ~Setup()
    {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(folder, ignored);
    }
};

// The query split by its defining expression, for queries short enough for std::regex's recursion.
QueryParams splitByExpression(const std::string& query)
{
    static const std::regex pair(R"(([\w+%]+)=([^&;]*))");
    QueryParams params;
    for (auto it = std::sregex_iterator(query.begin(), query.end(), pair); it != std::sregex_iterator(); ++it)
        params.emplace((*it)[1].str(), (*it)[2].str());
    return params;
}

template <typename T> void getter(const QueryParams& params, const std::string& name)
{
    try
    {
        sink += sizeof(getQueryParam<T>(params, name, "<fuzz>"));
    }
    catch (const ApiCallHandler::Error_MissingInputParameter& error)
    {
        FUZZ_CHECK(error.errorCode() == "400-001");
    }
}

void readQuery(const std::string& url)
{
    QueryParams params;
    try
    {
        params = parseQueryParams(url);
    }
    catch (const ApiCallHandler::Error&)
    {
        FUZZ_CHECK(false); // not an API error: the route reports it as 500-001
    }
    catch (const std::exception&)
    {
        return;
    }
    for (const auto& [name, value] : params)
    {
        getter<std::string>(params, name);
        getter<unsigned long>(params, name);
        getter<long long>(params, name);
        getter<int>(params, name);
        getter<float>(params, name);
        try
        {
            requireQueryParam(params, name, "<fuzz>", 1, 1);
        }
        catch (const ApiCallHandler::Error_MissingInputParameter&)
        {
            FUZZ_CHECK(params.count(name) > 1);
        }
    }
}

void coding(const std::string& text)
{
    const std::string encoded = urlEncode(text);
    for (const char c : encoded)
        FUZZ_CHECK(std::isalnum(static_cast<unsigned char>(c)) ||
                   std::string_view("-./:?_~%").find(c) != std::string_view::npos);
    FUZZ_CHECK(urlDecode(encoded) == text);
    try
    {
        sink += urlDecode(text).size();
    }
    catch (const std::runtime_error&)
    {
    }
}

void splitting(const std::string& query)
{
    const QueryParams params = splitQueryString(query);
    if (query.size() <= 2000)
        FUZZ_CHECK(params == splitByExpression(query));
}

void hook(const std::string& url)
{
    const auto request = std::make_shared<client::PlainRequest>("GET", url);
    const client::ResourceHandlerPtr handler = client::ClientHandlerStd::handlerForUrl(request);
    // A page path of the service host never goes to the network.
    const std::string origin = client::serviceOrigin() + "/Quennix/";
    if (url.starts_with(origin))
        FUZZ_CHECK(handler != nullptr);
    sink += handler != nullptr;
}

void resourceKey(const std::string& url)
{
    try
    {
        const client::CompiledResources::Key key = client::CompiledResources::normalise(url);
        sink += static_cast<std::size_t>(client::CompiledResources::idFor(key));
    }
    catch (const std::exception&)
    {
    }
}

void mediaFile(const Setup& setup, const std::string& url)
{
    const auto file = setup.media->fileFor(url);
    if (!file)
        return;
    // Lexically inside the folder: no parent step, nothing absolute after it.
    const boost::filesystem::path relative = file->lexically_relative(setup.folder);
    FUZZ_CHECK(!relative.empty() && !relative.has_root_path());
    for (const auto& part : relative)
        FUZZ_CHECK(part != "..");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Setup setup;
    fuzz::FuzzInput in(data, size);
    static const std::string starts[] = {"", client::serviceOrigin() + "/Quennix/", client::serviceOrigin() + "/fonts/",
                                         client::serviceOrigin() + "/Quennix/devices/"};
    const std::uint8_t choice = in.byte();
    const std::string rest = in.text(in.remaining());
    const std::string url = starts[choice % 4] + rest;

    hook(url);
    resourceKey(url);
    mediaFile(setup, url);
    readQuery(url);
    coding(rest);
    splitting(rest);
    return 0;
}
