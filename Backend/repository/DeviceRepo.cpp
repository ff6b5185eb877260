#include "Backend/repository/DeviceRepo.h"

#include <stdexcept>

namespace Quennix
{

DeviceRepo& DeviceRepo::instance()
{
    // The constructor is protected; a local subclass reaches it.
    struct Instance : DeviceRepo
    {
    };
    static Instance repository;
    return repository;
}

const RouteTable& DeviceRepo::localRoutes() const
{
    static const RouteTable table;
    return table;
}

ApiCallHandler::Handler DeviceRepo::delegate(const std::string& path, const std::string& query)
{
    const std::size_t slash = path.find('/');
    const std::string device = path.substr(0, slash);
    const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);

    if (device == "local")
    {
        if (const ApiCallHandler::Handler* handler = findRoute(localRoutes(), rest))
            return *handler;
        throw std::out_of_range(noRouteText(path));
    }

    checkInitialized();
    std::shared_ptr<ApiCallDelegator> target;
    {
        std::lock_guard lock(devicesMutex);
        const auto found = devices.find(device);
        if (found == devices.end())
            throw std::out_of_range("invalid unordered_map<K, T> key");
        target = found->second;
    }
    return target->delegate(rest, query);
}

void DeviceRepo::checkInitialized() const
{
    std::lock_guard lock(initMutex_);
    if (initState_ != InitState::complete)
        throw ApiCallHandler::Error_TargetLocked("Must initialize local device");
}

DeviceRepo::InitState DeviceRepo::initState() const
{
    std::lock_guard lock(initMutex_);
    return initState_;
}

void DeviceRepo::setInitState(InitState state)
{
    std::lock_guard lock(initMutex_);
    initState_ = state;
}

} // namespace Quennix
