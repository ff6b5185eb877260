#include "Backend/PageStateRoutes.h"

#include "Backend/Console.h"
#include "Backend/FileDialogs.h"
#include "Backend/FileWrite.h"
#include "Backend/PageDocuments.h"
#include "Backend/Preferences.h"
#include "Backend/RequestParams.h"
#include "Backend/Utils.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/WirelessSensor.h"
#include "runtime/platform/ChildProcess.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/WirelessNode.h"

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace Quennix
{

namespace
{

// GET writes the stored document (set aside and replaced by its default when it is no page document); POST
// stores the one string of the body once it is a page document, and changes nothing otherwise.
void documentRoute(const client::Request& request, ApiCallHandler::ResponseBody& body, const StoredDocument& stored)
{
    switch (getHttpMethod(request.GetMethod()))
    {
    case HttpMethod::Get:
        requireNoBody(request);
        body.writeString(readStoredDocument(stored));
        return;
    case HttpMethod::Post:
    {
        Xdr in(request.GetPostData());
        const std::string text = in.readString();
        in.readEnd();
        requirePageDocument(text, stored.label);
        stored.write(text);
        return;
    }
    default:
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    }
}

// The current repository's name, for the file a damaged document is set aside in.
std::string currentRepositoryName()
{
    Preferences& preferences = Preferences::instance();
    const std::int32_t current = preferences.currentDataRepo();
    for (const Preferences::DataRepoInfo& repository : preferences.getDataRepos())
        if (repository.id == current)
            return repository.name;
    return "repository";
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

std::string withCrLf(const std::string& text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (const char c : text)
    {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

// The serial of the wireless node at `address`, as the node reported it when its information was last read (the
// page reads it before it backs a node up).
std::string nodeSerial(std::uint32_t address)
{
    const std::string name = vexa::WirelessNode::nameFromAddress(address);
    std::shared_ptr<WirelessSensor> sensor;
    try
    {
        sensor = DeviceRepo::instance().findWirelessSensor(name);
    }
    catch (const ApiCallHandler::Error_MissingSensor&)
    {
        throw std::runtime_error("Node " + std::to_string(address) + " is invalid");
    }
    std::string serial;
    {
        DeviceRepo& repository = DeviceRepo::instance();
        std::lock_guard lock(repository.dbLock());
        SqliteWrap::Statement query = repository.database().prepare(
            "SELECT serialNumber FROM sensors WHERE sensor_id = ? AND vexaInfoValid = 1;");
        query.bindInt64(1, sensor->id());
        if (query.tryStep().hasRow() && !query.row().isNull(0))
            serial = query.row().getString(0);
        query.finalize();
    }
    // A file named after a serial nobody read would be found under the wrong node.
    if (serial.empty())
        throw std::runtime_error("Node " + std::to_string(address) + " cannot be read");
    return serial;
}

// What xdg-open's exit codes say.
std::string openerExitText(int exitCode)
{
    switch (exitCode)
    {
    case 1:
        return " (bad address)";
    case 2:
        return " (the file does not exist)";
    case 3:
        return " (no program to open it is installed)";
    case 4:
        return " (the program that should open it failed)";
    default:
        return "";
    }
}

} // namespace

// The page's documents live in the repository's database, which is open only once the repository has been
// initialised: before that, and after a shutdown, the page is told to initialise first (503-002).
void dashboardState(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    DeviceRepo& repository = DeviceRepo::instance();
    repository.checkInitialized();
    documentRoute(request, body,
                  {currentRepositoryName(), "dashboardState", "dashboards", R"({"dashes":[],"activeId":0})",
                   [&] { return repository.getDashboardState(); },
                   [&](const std::string& text) { repository.setDashboardState(text); }});
}

void deviceHierarchyState(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    DeviceRepo& repository = DeviceRepo::instance();
    repository.checkInitialized();
    documentRoute(request, body,
                  {currentRepositoryName(), "deviceHierarchyState", "device hierarchy", "{}",
                   [&] { return repository.getDeviceHierarchyState(); },
                   [&](const std::string& text) { repository.setDeviceHierarchyState(text); }});
}

void frontendSettings(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    Preferences& preferences = Preferences::instance();
    documentRoute(request, body,
                  {"preferences", "frontendSettings", "front-end settings", Preferences::defaultSettingsDocument,
                   [&] { return preferences.getFrontendSettings(); },
                   [&](const std::string& text) { preferences.setFrontendSettings(text); }});
}

void setAsideDocuments(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    requireHttpMethod(request, HttpMethod::Get);
    const std::vector<std::string> notices = takeSetAsideNotices();
    body.writeUint(static_cast<std::uint32_t>(notices.size()));
    for (const std::string& notice : notices)
        body.writeString(notice);
}

void exportNotes(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::string filePath = in.readString();
    const std::string notes = in.readString();
    in.readEnd();
    try
    {
        // Only where the user chose to save: the page's text must not pick a file to overwrite.
        requireChosenSavePath(filePath);
        replaceFile(filePath, notes);
    }
    catch (const std::exception& error)
    {
        throw ApiCallHandler::Error_Unknown(error.what());
    }
}

void saveNodeState(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::uint32_t address = in.readUint();
    const std::string document = in.readString();
    in.readEnd();
    const fs::path folder = fs::path(localAppDataFolder()) / "StateBackups" / "WirelessNodes";
    if (!createDirectories(folder))
        throw std::runtime_error("Failed to create the StateBackups/WirelessNodes directory");
    const std::string serial = nodeSerial(address);
    writeNodeState(folder, address, serial, document, std::chrono::system_clock::now());
}

fs::path writeNodeState(const fs::path& folder, std::uint32_t address, std::string serial, const std::string& document,
                        std::chrono::system_clock::time_point now)
{
    // The serial comes from the device: no "/" or other separator may carry the file out of the folder.
    vexa::Utils::sanitizeName(serial);
    const std::string stem = "Node" + std::to_string(address) + "(" + serial + ")_" + localTimeStamp(now);
    const std::string text = withCrLf(document);
    constexpr int attempts = 1000;
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        const std::string name = stem + (attempt == 1 ? "" : "_" + std::to_string(attempt)) + ".qnNodeState";
        const fs::path file = folder / name;
        if (file.filename() != name || file.parent_path() != folder)
            throw std::runtime_error("Failed to open the Node State File");
        // Exclusive: two saves in one millisecond, or a file put there by someone else, are never replaced.
        const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0 && errno == EEXIST)
            continue;
        if (descriptor < 0)
            throw std::runtime_error("Failed to open the Node State File");
        const bool complete = writeAll(descriptor, text);
        const int writeError = errno;
        if (::close(descriptor) != 0 || !complete)
        {
            ::unlink(file.c_str());
            throw std::runtime_error("Failed to write the Node State File: " +
                                     std::string(std::strerror(complete ? errno : writeError)));
        }
        return file;
    }
    throw std::runtime_error("Failed to open the Node State File");
}

void externalUrl(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::string url = in.readString();
    in.readEnd();
    if (!isWebAddress(url))
    {
        if (!mayOpen(url))
            throw ApiCallHandler::Error_InvalidXdrData("Only web addresses and the program's own files can be "
                                                       "opened: " +
                                                       url);
        boost::system::error_code error;
        if (!fs::exists(url, error))
            throw ApiCallHandler::Error_Filesystem("Cannot open " + url + ": it does not exist");
    }
    // The page is told when nothing opened the address, and why.
    const std::optional<std::string> opener = client::findOnPath("xdg-open");
    if (!opener)
        throw ApiCallHandler::Error_Hresult("Cannot open " + url + ": xdg-open was not found");
    client::ProgramResult result;
    try
    {
        result = client::runProgram({*opener, url});
    }
    catch (const std::runtime_error& error)
    {
        throw ApiCallHandler::Error_Hresult("Cannot open " + url + ": " + error.what());
    }
    if (result.exitCode != 0)
        throw ApiCallHandler::Error_Hresult("Cannot open " + url + ": xdg-open ended with exit code " +
                                            std::to_string(result.exitCode) + openerExitText(result.exitCode));
}

} // namespace Quennix
