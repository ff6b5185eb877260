// Firmware upgrade of a base station, run once on the activity's thread; the routes read status and
// progress from other threads at any time (each one atomic value). Cancelling is interrupting the thread:
// it takes effect at the cancellation checks and the sleeps, leaving status canceled.
//
// Binary armed run: uninitialized -> initializing (arm) -> notComplete (pages, progress 0 to 100) ->
// finalizing -> applying (power cycle, three pings) -> success. Any device error: failed.
#pragma once

#include "Backend/Stateful.h"
#include "vexa/core/ByteStream.h"
#include "vexa/firmware/UpgradeClock.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace Quennix
{

class BaseStation;

class BaseStationUpgrader
{
public:
    static constexpr float noProgress = -1.0f;

    explicit BaseStationUpgrader(UpgradeClock& clock = UpgradeClock::system());
    virtual ~BaseStationUpgrader() = default;
    BaseStationUpgrader(const BaseStationUpgrader&) = delete;
    BaseStationUpgrader& operator=(const BaseStationUpgrader&) = delete;

    // True when the run ended in success; leaves by boost::thread_interrupted when canceled.
    virtual bool upgrade(BaseStation& baseStation, const vexa::Bytes& image) = 0;

    StatefulStatus status() const { return status_.load(); }
    float progress() const { return progress_.load(); }

protected:
    // An interruption point: a pending cancel sets canceled and unwinds the run.
    void checkInterrupt();
    // Progress -1, the check, then the step's status.
    void startStep(StatefulStatus status);
    void setProgress(float percent) { progress_.store(percent); }
    void setStatus(StatefulStatus status) { status_.store(status); }
    void markCanceled();
    // Calls `command` until it does not throw vexa::Error_Communication, `repeats` more times at most.
    void retried(int repeats, const std::function<void()>& command);
    bool failed();

    UpgradeClock& clock_;

private:
    std::atomic<StatefulStatus> status_{StatefulStatus::uninitialized};
    std::atomic<float> progress_{noProgress};
};

class BaseStationUpgraderBinArmed : public BaseStationUpgrader
{
public:
    static constexpr std::size_t pageBytes = 88;
    static constexpr std::size_t mostPages = 65536;
    static constexpr int armRepeats = 60;
    static constexpr int pageRepeats = 30;
    static constexpr int finalizeRepeats = 30;

    using BaseStationUpgrader::BaseStationUpgrader;

    // Refuses an empty image or one of more pages than 16-bit indexes reach (std::invalid_argument).
    static void validate(const vexa::Bytes& image);

    bool upgrade(BaseStation& baseStation, const vexa::Bytes& image) override;

private:
    // Three answered pings within 20 s; vexa::Error_Communication otherwise.
    void waitForBaseStation(BaseStation& baseStation);
};

} // namespace Quennix
