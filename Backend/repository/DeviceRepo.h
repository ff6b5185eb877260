// The device repository: the one object that owns every device of the current data repository and
// answers the API paths below "devices/".
//
// Initialisation states (the init route drives them; every device path waits for "complete"):
//
//   notStarted --(init POST)--> opening --(database open)--> loading --(devices loaded)--> complete
//
// Lock order: a device map's lock before the initialisation lock, never after.
#pragma once

#include "Backend/ApiCallDelegator.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Quennix
{

class DeviceRepo : public ApiCallDelegator
{
public:
    enum class InitState
    {
        notStarted = 0,
        opening = 1,
        loading = 2,
        complete = 3,
    };

    // The repository, created on first use.
    static DeviceRepo& instance();

    DeviceRepo(const DeviceRepo&) = delete;
    DeviceRepo& operator=(const DeviceRepo&) = delete;

    // `path` is a device name, "/" and the rest. "local" is the repository itself: the rest is looked up
    // in its own table. Any other name needs a completed initialisation and is looked up among the
    // devices; an unknown name throws std::out_of_range.
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;

    // Returns once the initialisation has completed; before that throws Error_TargetLocked
    // "Must initialize local device" (503-002).
    void checkInitialized() const;
    InitState initState() const;

protected:
    DeviceRepo() = default;

    // The repository's own routes, below "local/".
    virtual const RouteTable& localRoutes() const;
    void setInitState(InitState state);

    // Devices that answer their own API paths, by name.
    std::recursive_mutex devicesMutex;
    std::map<std::string, std::shared_ptr<ApiCallDelegator>> devices;

private:
    mutable std::mutex initMutex_;
    InitState initState_ = InitState::notStarted;
};

} // namespace Quennix
