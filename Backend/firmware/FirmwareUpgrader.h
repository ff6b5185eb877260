// What the base-station and node upgraders share: a status and a progress that other threads read at any
// time (each one atomic value), the cancellation check (the thread's interruption: status canceled, the run
// unwound), and commands retried after communication errors.
#pragma once

#include "Backend/Stateful.h"
#include "vexa/firmware/UpgradeClock.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace Quennix
{

class FirmwareUpgrader
{
public:
    static constexpr float noProgress = -1.0f;

    explicit FirmwareUpgrader(UpgradeClock& clock) : clock_(clock) {}
    virtual ~FirmwareUpgrader() = default;
    FirmwareUpgrader(const FirmwareUpgrader&) = delete;
    FirmwareUpgrader& operator=(const FirmwareUpgrader&) = delete;

    StatefulStatus status() const { return status_.load(); }
    float progress() const { return progress_.load(); }
    // Why a failed run failed, in words the user can act on; empty while none is known.
    std::string failureReason() const;
    // Told every percentage the run sets, on the run's thread; set before the run starts. A poller sees
    // only some of them.
    void onProgress(std::function<void(float)> listener) { onProgress_ = std::move(listener); }

protected:
    // An interruption point: a pending cancel sets canceled and unwinds the run.
    void checkInterrupt();
    // Progress -1, the check, then the step's status.
    void startStep(StatefulStatus status);
    void setProgress(float percent);
    void setStatus(StatefulStatus status) { status_.store(status); }
    // The clock's sleep; an interruption there also leaves the run canceled.
    void pause(std::chrono::milliseconds duration);
    // Calls `command` until it does not throw vexa::Error_Communication (node errors included), `repeats`
    // more times at most, with the check before each repeat.
    void retried(int repeats, const std::function<void()>& command);
    // The check, then status failed; false. The reason, when given, is kept before the status changes.
    bool failed(const std::string& reason = {});

    // Status canceled, no progress: for a cancel that reached the run outside the checks.
    void markCanceled();

    UpgradeClock& clock_;

private:

    std::atomic<StatefulStatus> status_{StatefulStatus::uninitialized};
    std::atomic<float> progress_{noProgress};
    std::function<void(float)> onProgress_;
    mutable std::mutex reasonLock_;
    std::string failureReason_;
};

} // namespace Quennix
