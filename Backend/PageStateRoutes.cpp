#include "Backend/PageStateRoutes.h"

#include "Backend/ChildProcess.h"
#include "Backend/FileDialogs.h"
#include "Backend/JavaScriptPush.h"
#include "Backend/Preferences.h"
#include "Backend/RequestParams.h"
#include "Backend/repository/DeviceRepo.h"

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace Quennix
{

namespace
{

// GET writes what `read` gives; POST stores the one string of the body with `write`.
void documentRoute(const client::Request& request, ApiCallHandler::ResponseBody& body,
                   const std::function<std::string()>& read, const std::function<void(const std::string&)>& write)
{
    switch (getHttpMethod(request.GetMethod()))
    {
    case HttpMethod::Get:
        body.writeString(read());
        return;
    case HttpMethod::Post:
    {
        Xdr in(request.GetPostData());
        write(in.readString());
        return;
    }
    default:
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    }
}

void requirePost(const client::Request& request)
{
    if (getHttpMethod(request.GetMethod()) != HttpMethod::Post)
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
}

// Writes the text beside the target first and renames it over the target, so a failed write leaves the old
// file whole.
void replaceFile(const fs::path& target, const std::string& text)
{
    std::string temporary = target.string() + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        throw std::runtime_error("Invalid file name: " + target.string());
    std::size_t written = 0;
    while (written < text.size())
    {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<std::size_t>(count);
    }
    const bool complete = written == text.size() && ::fsync(descriptor) == 0;
    const int writeError = errno;
    ::close(descriptor);
    if (!complete || ::rename(temporary.c_str(), target.c_str()) != 0)
    {
        const std::string reason = std::strerror(complete ? errno : writeError);
        ::unlink(temporary.c_str());
        throw std::runtime_error("Cannot write " + target.string() + ": " + reason);
    }
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isWebAddress(const std::string& url)
{
    const std::string lower = lowerCase(url);
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0;
}

bool isInside(const fs::path& path, const fs::path& folder)
{
    if (folder.empty())
        return false;
    boost::system::error_code error;
    const fs::path root = fs::weakly_canonical(folder, error);
    if (error)
        return false;
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r)
            return false;
    return true;
}

// Files and folders the page has reason to show: the program's folders, the data repositories, and what
// the save dialog returned with the folders holding it.
bool mayOpen(const fs::path& requested)
{
    boost::system::error_code error;
    const fs::path path = fs::weakly_canonical(requested, error);
    if (error || !requested.is_absolute())
        return false;
    Preferences& preferences = Preferences::instance();
    if (isInside(path, preferences.applicationDataPath()))
        return true;
    for (const Preferences::DataRepoInfo& repository : preferences.getDataRepos())
        if (isInside(path, repository.path))
            return true;
    return isChosenSavePath(requested.string()) || isChosenSavePath(path.string()) ||
           holdsChosenSavePath(path.string());
}

} // namespace

void dashboardState(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    DeviceRepo& repository = DeviceRepo::instance();
    documentRoute(
        request, body, [&] { return repository.getDashboardState(); },
        [&](const std::string& text) { repository.setDashboardState(text); });
}

void deviceHierarchyState(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    DeviceRepo& repository = DeviceRepo::instance();
    documentRoute(
        request, body, [&] { return repository.getDeviceHierarchyState(); },
        [&](const std::string& text) { repository.setDeviceHierarchyState(text); });
}

void frontendSettings(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    Preferences& preferences = Preferences::instance();
    documentRoute(
        request, body, [&] { return preferences.getFrontendSettings(); },
        [&](const std::string& text) { preferences.setFrontendSettings(text); });
}

void exportNotes(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    requirePost(request);
    Xdr in(request.GetPostData());
    const std::string filePath = in.readString();
    const std::string notes = in.readString();
    try
    {
        // Only where the user chose to save: the page's text must not pick a file to overwrite.
        if (!isChosenSavePath(filePath))
            throw std::runtime_error("Invalid file name: " + filePath);
        replaceFile(filePath, notes);
    }
    catch (const std::exception& error)
    {
        throw ApiCallHandler::Error_Unknown(error.what());
    }
}

void externalUrl(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    requirePost(request);
    Xdr in(request.GetPostData());
    const std::string url = in.readString();
    if (!isWebAddress(url))
    {
        if (!mayOpen(url))
            throw ApiCallHandler::Error_InvalidXdrData("Only web addresses and the program's own files can be "
                                                       "opened: " +
                                                       url);
        boost::system::error_code error;
        if (!fs::exists(url, error))
            return;
    }
    const std::optional<std::string> opener = findOnPath("xdg-open");
    if (!opener)
    {
        consoleError("Cannot open " + url + ": xdg-open was not found");
        return;
    }
    try
    {
        runProgram({*opener, url});
    }
    catch (const std::runtime_error& error)
    {
        consoleError(error.what());
    }
}

} // namespace Quennix
