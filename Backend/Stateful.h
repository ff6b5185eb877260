// A long-running activity of a device (setting nodes to idle, an RF sweep, a shunt calibration, a datalog
// download, a firmware upgrade): a status and a percentage the page polls, and a cancel. A device holds at
// most one in its activity slot; the page starts it with POST, polls it with GET and cancels it with DELETE
// on the activity's own route.
//
// Status: initializing (or uninitialized) --work--> notComplete --> success | canceled | failed
// A final status (success, canceled, failed) never changes again.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Quennix
{

// The numbers the page knows as QN.StatefulStatus.
enum class StatefulStatus : std::int32_t
{
    success = 0,
    canceled = 1,
    failed = 2,
    notComplete = 3,
    initializing = 4,
    finalizing = 5,
    applying = 6,
    paused = 7,
    uninitialized = 255,
};

inline bool isFinal(StatefulStatus status)
{
    return status == StatefulStatus::success || status == StatefulStatus::canceled || status == StatefulStatus::failed;
}

class Stateful
{
public:
    enum Type : std::int32_t
    {
        setToIdle = 0,
        baseFirmwareUpgrade = 1,
        nodeFirmwareUpgrade = 2,
        rfSweep = 3,
        datalogDownload = 4,
        shuntCal = 5,
        inertialFirmwareUpgrade = 6,
    };

    explicit Stateful(Type type) : type(type) {}
    virtual ~Stateful() = default;
    Stateful(const Stateful&) = delete;
    Stateful& operator=(const Stateful&) = delete;

    virtual StatefulStatus status() { return StatefulStatus::notComplete; }
    // -1 when the activity has no percentage.
    virtual float percentComplete() { return -1.0f; }
    virtual void cancel() { throw std::runtime_error("This Stateful operation does not support canceling"); }
    // Why a failed activity failed, when it knows; kept before its status turns failed.
    virtual std::string failureReason() const { return {}; }
    // The device's connection went. An activity that talks to the device ends failed; this must not block,
    // as it runs under the slot's short lock, possibly while a route cancels the activity.
    virtual void connectionLost() {}

    const Type type;
};

} // namespace Quennix
