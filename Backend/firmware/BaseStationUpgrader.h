// Firmware upgrade of a base station, run once on the activity's thread; the routes read status and
// progress from other threads at any time (each one atomic value). Cancelling is interrupting the thread:
// it takes effect at the cancellation checks and the sleeps, leaving status canceled.
//
// Binary armed run: uninitialized -> initializing (arm) -> notComplete (pages, progress 0 to 100) ->
// finalizing -> applying (power cycle, three pings) -> success. Any device error: failed.
#pragma once

#include "Backend/firmware/FirmwareUpgrader.h"
#include "vexa/core/ByteStream.h"

#include <cstdint>

namespace Quennix
{

class BaseStation;

class BaseStationUpgrader : public FirmwareUpgrader
{
public:
    explicit BaseStationUpgrader(UpgradeClock& clock = UpgradeClock::system()) : FirmwareUpgrader(clock) {}

    // True when the run ended in success; leaves by boost::thread_interrupted when canceled.
    virtual bool upgrade(BaseStation& baseStation, const vexa::Bytes& image) = 0;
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
