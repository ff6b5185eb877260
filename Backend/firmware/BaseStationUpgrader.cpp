#include "Backend/firmware/BaseStationUpgrader.h"

#include "Backend/Console.h"
#include "Backend/wireless/BaseStation.h"
#include "vexa/core/Error.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <stdexcept>

namespace Quennix
{

namespace
{

using std::chrono::milliseconds;

constexpr auto baseStationReturn = milliseconds(20000);
constexpr auto pingPause = milliseconds(200);
constexpr int pingsWanted = 3;

} // namespace

void BaseStationUpgraderBinArmed::validate(const vexa::Bytes& image)
{
    if (image.empty())
        throw std::invalid_argument("The firmware image is empty.");
    if ((image.size() + pageBytes - 1) / pageBytes > mostPages)
        throw std::invalid_argument("The firmware image is too large for the base station.");
}

bool BaseStationUpgraderBinArmed::upgrade(BaseStation& baseStation, const vexa::Bytes& image)
{
    try
    {
        validate(image);
        startStep(StatefulStatus::initializing);
        retried(armRepeats, [&] { baseStation.armUpgrade(); });

        setProgress(0);
        checkInterrupt();
        setStatus(StatefulStatus::notComplete);
        const std::size_t pages = (image.size() + pageBytes - 1) / pageBytes;
        for (std::size_t i = 0; i < pages; ++i)
        {
            checkInterrupt();
            const auto from = image.begin() + static_cast<std::ptrdiff_t>(i * pageBytes);
            const vexa::Bytes page(from, from + static_cast<std::ptrdiff_t>(std::min(pageBytes, image.size() - i * pageBytes)));
            retried(pageRepeats, [&] { baseStation.writePage(static_cast<std::uint16_t>(i), page); });
            setProgress(static_cast<float>(i) * 100.0f / static_cast<float>(pages));
        }
        setProgress(100);

        startStep(StatefulStatus::finalizing);
        retried(finalizeRepeats, [&] { baseStation.finalizeUpgrade(); });

        startStep(StatefulStatus::applying);
        std::optional<vexa::BaseStation> device = baseStation.vexaBaseStation();
        if (!device)
            throw vexa::Error_Communication();
        device->cyclePower(false);
        waitForBaseStation(baseStation);

        startStep(StatefulStatus::success);
        return true;
    }
    // A cancel (boost::thread_interrupted, no std::exception) passes on, status canceled.
    catch (const std::exception& error)
    {
        consoleError("The base station's firmware upgrade failed: " + std::string(error.what()));
        return failed();
    }
}

void BaseStationUpgraderBinArmed::waitForBaseStation(BaseStation& baseStation)
{
    const auto deadline = clock_.now() + baseStationReturn;
    int answered = 0;
    while (answered < pingsWanted)
    {
        if (clock_.now() > deadline)
            throw vexa::Error_Communication();
        checkInterrupt();
        std::optional<vexa::BaseStation> device = baseStation.vexaBaseStation();
        if (device && device->ping())
            ++answered;
        else
            pause(pingPause);
    }
}

} // namespace Quennix
