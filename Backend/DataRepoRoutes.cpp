#include "Backend/DataRepoRoutes.h"

#include "Backend/PageDocuments.h"
#include "Backend/Preferences.h"
#include "Backend/RequestParams.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/repository/RepositoryLock.h"
#include "Backend/storage/RepositoryFolder.h"

#include <boost/filesystem/operations.hpp>

#include <optional>
#include <system_error>

namespace Quennix
{

namespace
{

std::int32_t readId(Xdr& body)
{
    return static_cast<std::int32_t>(body.readUint());
}

// The page sends UTF-8, which is what paths are made of here; the page shows them again, so nothing else.
boost::filesystem::path readPath(Xdr& body)
{
    const std::string path = body.readString();
    requireUtf8Name(path, "data repository path");
    return boost::filesystem::path(path);
}

std::string readName(Xdr& body)
{
    const std::string name = body.readString();
    requireUtf8Name(name, "data repository name");
    return name;
}

std::optional<boost::filesystem::path> folderOf(std::int32_t id)
{
    for (const Preferences::DataRepoInfo& repository : Preferences::instance().getDataRepos())
        if (repository.id == id)
            return boost::filesystem::path(repository.path);
    return std::nullopt;
}

// A repository another program has open is refused (RepositoryLock.h).
void refuseIfInUse(const boost::filesystem::path& folder)
{
    try
    {
        RepositoryLock::refuseIfHeldElsewhere(folder);
    }
    catch (const RepositoryLock::InUse& error)
    {
        throw ApiCallHandler::Error_TargetLocked(error.what());
    }
}

// The lock of the repository a switch goes to, taken while the current one still runs: a repository in use
// by another program, or one that cannot be written, is refused before anything is taken down. None for a
// folder that is missing (the switch makes a repository there) or that this program holds already (the
// current one, or the target of a switch under way): its initialisation takes what it needs.
std::optional<RepositoryLock> lockSwitchTarget(std::int32_t id)
{
    const std::optional<boost::filesystem::path> folder = folderOf(id);
    boost::system::error_code ignored;
    if (!folder || RepositoryLock::heldHere(*folder) || !boost::filesystem::is_directory(*folder, ignored))
        return std::nullopt;
    std::optional<RepositoryLock> lock;
    std::string reason;
    try
    {
        lock.emplace(*folder);
        reason = RepositoryFolder::notWritableReason(*folder);
    }
    catch (const RepositoryLock::InUse& error)
    {
        throw ApiCallHandler::Error_TargetLocked(error.what());
    }
    catch (const std::system_error& error)
    {
        reason = RepositoryFolder::notWritableReason(*folder);
        if (reason.empty())
            reason = error.code().message();
    }
    if (!reason.empty())
        throw ApiCallHandler::Error_Filesystem("the data repository folder " + folder->string() +
                                               " cannot be written (" + reason + ")");
    return lock;
}

} // namespace

void dataRepos(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    requireHttpMethod(request, HttpMethod::Get);
    const std::vector<Preferences::DataRepoInfo> repositories = Preferences::instance().getDataRepos();
    body.writeRaw32(static_cast<std::uint32_t>(repositories.size()));
    for (const Preferences::DataRepoInfo& repository : repositories)
    {
        boost::system::error_code ignored;
        body.writeUint(repository.id);
        // A name stored before names were checked is shown with U+FFFD, not refused by the page's decoder.
        body.writeString(validUtf8(repository.name));
        body.writeString(validUtf8(repository.path));
        body.writeRaw32(repository.creation);
        body.writeRaw32(repository.used);
        body.writeBool(repository.toDelete);
        body.writeBool(!boost::filesystem::exists(repository.path, ignored));
    }
}

void dataRepo(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    Preferences& preferences = Preferences::instance();
    Xdr in(request);
    switch (getHttpMethod(request.GetMethod()))
    {
    case HttpMethod::Get:
        in.readEnd();
        body.writeUint(preferences.currentDataRepo());
        return;
    case HttpMethod::Post:
    {
        const std::int32_t id = readId(in);
        in.readEnd();
        // Refused before anything is taken down: a switch that cannot happen leaves the repository running.
        DeviceRepo::instance().refuseDuringFirmwareUpgrade("switch data repositories");
        preferences.checkSwitchTarget(id);
        std::optional<RepositoryLock> target = lockSwitchTarget(id);
        // The page initialises the new repository itself once the old one is down; an initialisation sent
        // meanwhile waits until the new one is current.
        std::int32_t current = 0;
        DeviceRepo::instance().shutdown(
            [&]
            {
                current = preferences.switchDataRepo(id);
                if (target)
                    DeviceRepo::instance().keepLock(std::move(*target));
            });
        body.writeUint(current);
        return;
    }
    case HttpMethod::Put:
    {
        const std::string name = readName(in);
        const boost::filesystem::path root = readPath(in);
        in.readEnd();
        // A new repository becomes the one in use.
        DeviceRepo::instance().refuseDuringFirmwareUpgrade("create a data repository");
        body.writeUint(preferences.addDataRepo(name, root));
        return;
    }
    case HttpMethod::Delete:
    {
        const std::int32_t id = readId(in);
        in.readEnd();
        DeviceRepo::instance().refuseDuringFirmwareUpgrade("delete a data repository");
        if (const std::optional<boost::filesystem::path> folder = folderOf(id))
            refuseIfInUse(*folder);
        body.writeUint(preferences.deleteDataRepo(id));
        return;
    }
    default:
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    }
}

void dataRepoImport(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    Xdr in = readableBody(request, HttpMethod::Put);
    const std::string name = readName(in);
    const boost::filesystem::path folder = readPath(in);
    in.readEnd();
    // An imported repository becomes the one in use.
    DeviceRepo::instance().refuseDuringFirmwareUpgrade("import a data repository");
    refuseIfInUse(folder);
    body.writeUint(Preferences::instance().importDataRepo(name, folder));
}

void dataRepoPath(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    Xdr in = readableBody(request, HttpMethod::Put);
    const std::int32_t id = readId(in);
    const boost::filesystem::path folder = readPath(in);
    in.readEnd();
    Preferences::instance().updateDataRepo(id, folder);
    body.writeUint(id);
}

} // namespace Quennix
