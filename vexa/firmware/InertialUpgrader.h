// Writes a set of firmware images, one per processor or GNSS receiver (keyed by hardware id), into an
// inertial device in one run: finds out where the device is (application or a bootloader), switches it
// to the communication mode of each processor, takes the processor through its bootloader, flashes the
// receivers through the device's pass-through (a broken one in safe mode), restarts the device and
// reports state and percentage all along.
//
// States of a run (UpgradeState):
//   uninitialized --run--> initializing --per image--> initializing -> notComplete -> applying (bootloader
//   image) | notComplete (receiver image) --> finalizing --> success
//   paused may stand in for the current state while a reconnection after a restart keeps failing; the
//   state comes back once it succeeds. Any error or an interruption of the thread: (canceled ->) failed.
// The device's UART baud rate, when the run changed it, is put back on every way out before the final
// state is set.
//
// One object serves one run on its caller's thread; state() and progress() may be read from any thread.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/firmware/InertialBootloader.h"
#include "vexa/firmware/ReceiverUpgrade.h"
#include "vexa/firmware/UpgradeClock.h"
#include "vexa/inertial/GyxModel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexa
{
class GyxNode;
}

// The numbers of the page's long-running activity states.
enum class UpgradeState : int32_t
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

class InertialUpgrader
{
public:
    using Images = std::map<uint32_t, vexa::Bytes>;
    using ProgressCallback = std::function<void(int32_t state, float percent)>;

    static constexpr uint32_t upgradeBaudRate = 115200;
    static constexpr uint8_t receiverUnits = 18;
    static constexpr uint32_t pauseAfterAttempts = 25;

    InertialUpgrader(const vexa::GyxModel& model, ProgressCallback onProgress,
                     UpgradeClock& clock = UpgradeClock::system(), ReceiverTimings receiverTimings = {});

    // The whole upgrade on the calling thread; true when it finished. Never throws.
    bool run(vexa::GyxNode& node, const Images& images);

    int32_t state() const { return m_state.load(); }
    float progress() const { return m_progress.load(); }
    uint32_t units() const { return m_units.load(); }

private:
    struct UpgradeContext;

    void upgrade(vexa::GyxNode& node, const Images& images);
    void runSteps(UpgradeContext& context, const Images& images);

    void checkInterrupted();
    void report(UpgradeState state, float percent);
    void setState(UpgradeState state);

    void prepareDevice(UpgradeContext& context);
    void pingBootloader(UpgradeContext& context);
    void readCommModeInBootloader(UpgradeContext& context);
    void prepareRunningDevice(UpgradeContext& context);
    void setCommMode(UpgradeContext& context, int32_t mode);
    std::vector<uint32_t> setUpgradeOrder(UpgradeContext& context, const Images& images);
    void upgradeImage(UpgradeContext& context, uint32_t id, const vexa::Bytes& image);
    void upgradeReceiverImage(UpgradeContext& context, uint32_t id, const vexa::Bytes& image);
    void checkCompatible(UpgradeContext& context, uint32_t id);
    void writeImage(UpgradeContext& context, uint32_t id, const vexa::Bytes& image);
    void writeFirmware(UpgradeContext& context, const vexa::Bytes& image);
    void sendHeader(UpgradeContext& context, uint32_t size);
    void exitBootloader(UpgradeContext& context);
    void enterBootloader(UpgradeContext& context);
    void waitForRestart(UpgradeContext& context, int32_t mode);
    void reconnect(UpgradeContext& context);
    bool pingDevice(UpgradeContext& context, uint32_t timeoutMs);
    void finalize(UpgradeContext& context);
    void restoreBaudRate(UpgradeContext& context);

    const vexa::GyxModel m_model;
    const ProgressCallback m_onProgress;
    UpgradeClock& m_clock;
    const ReceiverTimings m_receiverTimings;
    std::atomic<uint32_t> m_units{0};
    std::atomic<int32_t> m_state{static_cast<int32_t>(UpgradeState::uninitialized)};
    std::atomic<float> m_progress{-1.0f};
};
