/*
 * Upgrades a base station's firmware in one of two ways: a binary image is sent page by page to an
 * armed station, or Intel HEX text is parsed and programmed block by block through the bootloader.
 * Both runs execute inside guarded, which turns errors into a failed status and lets a cancel
 * through. Both check the image before the station is armed or its bootloader opened, so a bad
 * image leaves the old firmware untouched. Both clear the device's caches before they report
 * success.
 */
#include "Backend/firmware/BaseStationUpgrader.h"

#include "Backend/Console.h"
#include "Backend/wireless/BaseStation.h"
#include "vexa/core/Connection.h"
#include "vexa/core/Error.h"
#include "vexa/core/ScopeGuard.h"
#include "vexa/wireless/commands/BaseStation_Upgrade.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <functional>
#include <chrono>
#include <optional>
#include <string>
#include <stdexcept>

namespace Quennix
{

namespace
{

using std::chrono::milliseconds;

// With a 200 ms pause after each miss, the 20 s allow at most about 100 unanswered pings, fewer as
// each ping takes time itself.
constexpr auto baseStationReturn = milliseconds(20000);
constexpr auto pingPause = milliseconds(200);
constexpr int pingsWanted = 3;

} // namespace

void BaseStationUpgraderBinArmed::validate(const vexa::Bytes& image)
{
    if (image.empty())
        throw std::invalid_argument("The firmware image is empty.");
    // HEX text would otherwise pass the size check and be written to the station as if its
    // characters were firmware.
    if (isIntelHexText(image))
        throw std::invalid_argument("The firmware image is Intel HEX text; this base station takes a binary image.");
    // Rounds up to whole pages: 89 bytes make (89 + 87) / 88 = 2. The largest image is 65536 * 88
    // = 5767168 bytes, whose last page index, 65535, still fits the 16-bit cast in upgrade.
    if ((image.size() + pageBytes - 1) / pageBytes > mostPages)
        throw std::invalid_argument("The firmware image is too large for the base station.");
}

// boost::thread_interrupted doesn't derive from std::exception, so it needs its own handler to be
// marked canceled.
bool BaseStationUpgrader::guarded(const std::function<bool()>& run)
{
    try
    {
        return run();
    }
    // A cancel passes on, status canceled, also one met inside a device call rather than at a check.
    catch (const boost::thread_interrupted&)
    {
        markCanceled();
        throw;
    }
    catch (const std::exception& error)
    {
        consoleError("The base station's firmware upgrade failed: " + std::string(error.what()));
        // failed checks for a cancel first, so one that is pending here leaves by exception with
        // status canceled instead of failed.
        return failed(error.what());
    }
}

bool BaseStationUpgraderBinArmed::upgrade(BaseStation& baseStation, const vexa::Bytes& image)
{
    return guarded([&]
    {
        // Being inside guarded, a refusal here ends the run as failed, with the exception's text
        // as the reason.
        validate(image);
        startStep(StatefulStatus::initializing);
        retried(armRepeats, [&] { baseStation.armUpgrade(); });

        // Set before the status, so a poller that sees notComplete doesn't still find the -1 of
        // the step before.
        setProgress(0);
        checkInterrupt();
        setStatus(StatefulStatus::notComplete);
        const std::size_t pages = (image.size() + pageBytes - 1) / pageBytes;
        for (std::size_t i = 0; i < pages; ++i)
        {
            checkInterrupt();
            const auto from = image.begin() + static_cast<std::ptrdiff_t>(i * pageBytes);
            // The last page may be short and isn't padded: 200 bytes go out as 88, 88 and 24.
            const vexa::Bytes page(from, from + static_cast<std::ptrdiff_t>(std::min(pageBytes, image.size() - i * pageBytes)));
            retried(pageRepeats, [&] { baseStation.writePage(static_cast<std::uint16_t>(i), page); });
            // Counts the pages before this one: four pages report 0, 25, 50 and 75, and the 100
            // follows after the loop.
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
        // Before success is seen: what the info route reads next is of the new firmware.
        if (std::optional<vexa::BaseStation> restarted = baseStation.vexaBaseStation())
            restarted->clearCaches();

        startStep(StatefulStatus::success);
        return true;
    });
}

// The device is fetched anew for each ping, as it may be absent while the station restarts.
// Answers add up without having to be consecutive: a miss costs a pause but doesn't reset the
// count.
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

// Affects the next parse only; an image already parsed keeps the layout it was parsed with, and
// writeFlash uses that one.
void BaseStationUpgraderHex::setMicrocontroller(std::uint16_t code)
{
    layout_ = MicrocontrollerLayout::forCode(code);
}

void BaseStationUpgraderHex::parse(std::string_view text)
{
    // Dropped first, so that after a failed parse writeFlash finds no image and can't write an
    // earlier one.
    image_.reset();
    if (!layout_)
        throw std::out_of_range("bad micro controller specified");
    image_.emplace(text, *layout_);
}

// Goes through the same steps as upgrade on a temporary object, so both accept the same images.
void BaseStationUpgraderHex::validate(const vexa::Bytes& image, std::uint16_t code)
{
    BaseStationUpgraderHex upgrader;
    upgrader.setMicrocontroller(code);
    upgrader.parse(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
}

bool BaseStationUpgraderHex::upgrade(BaseStation& baseStation, const vexa::Bytes& image)
{
    return guarded([&]
    {
        startStep(StatefulStatus::initializing);
        setMicrocontroller(baseStation.microcontroller());
        parse(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
        checkInterrupt();

        vexa::Connection bootloader = baseStation.openBootloaderConnection();
        bool written = false;
        {
            // The port goes back to the base station whatever becomes of the write, a cancel included.
            vexa::ScopeGuard handBack(
                [&]
                {
                    // The guard also runs while an exception unwinds the run, when a second one
                    // leaving it would end the program. So a failed reconnect is only logged, and
                    // a completed write still counts as success.
                    try
                    {
                        baseStation.closeBootloaderConnection(bootloader);
                    }
                    catch (const std::exception& error)
                    {
                        consoleError("The base station could not be reconnected after its bootloader: " +
                                     std::string(error.what()));
                    }
                });
            // The scope ends right after this, so the port is handed back before success or
            // failure is reported.
            written = writeFlash(bootloader);
        }
        if (!written)
            return failed("The base station's bootloader did not acknowledge the image's blocks.");
        if (std::optional<vexa::BaseStation> restarted = baseStation.vexaBaseStation())
            restarted->clearCaches();
        startStep(StatefulStatus::success);
        return true;
    });
}

bool BaseStationUpgraderHex::writeFlash(vexa::Connection& connection)
{
    setProgress(0);
    checkInterrupt();
    setStatus(StatefulStatus::notComplete);
    if (!image_)
        return false;
    const MicrocontrollerLayout& layout = image_->layout();
    const vexa::Bytes& flash = image_->flash();
    const std::size_t total = std::size_t{layout.blockBytes()} * image_->usedBlocks().size();
    std::size_t written = 0;
    // Each answer is read on this thread: a wake-up per frame fewer than the data thread's hand-off.
    connection.pauseDataThread();
    const vexa::ScopeGuard resume([&connection] { connection.resumeDataThread(); });
    // One count for the whole write, set back only by an acknowledged erase.
    int attempts = 0;
    for (const std::uint32_t block : image_->usedBlocks())
    {
        // Blocks are indexes; the byte address derived here serves both as the device address and
        // as the offset into flash.
        const std::uint32_t blockStart = block * layout.blockBytes();
        for (;;)
        {
            checkInterrupt();
            connection.write(vexa::BaseStation_BootloaderFrame::erase(blockStart));
            ++attempts;
            if (acknowledged(connection, true))
                break;
            if (attempts >= frameAttempts)
                return false;
        }
        attempts = 0;
        for (std::uint32_t row = 0; row < layout.rowsPerBlock; ++row)
        {
            const std::uint32_t rowStart = blockStart + row * layout.rowBytes();
            for (;;)
            {
                checkInterrupt();
                connection.write(vexa::BaseStation_BootloaderFrame::row(rowStart, flash.data() + rowStart));
                ++attempts;
                if (acknowledged(connection, false))
                    break;
                // Acknowledged rows count too: after an erase and six rows accepted at once, the
                // seventh can be sent four times (attempts 7 to 10) before the write is given up.
                if (attempts >= frameAttempts)
                    return false;
            }
            written += layout.rowBytes();
            setProgress(static_cast<float>(written) * 100.0f / static_cast<float>(total));
        }
    }
    setProgress(100);
    return true;
}

// Waits up to 254 * 100 ms = 25.4 s for one byte. Silence and a wrong byte give the same false, on
// which writeFlash sends the frame again.
bool BaseStationUpgraderHex::acknowledged(vexa::Connection& connection, bool erase)
{
    for (int read = 0; read < acknowledgeReads; ++read)
    {
        const vexa::Bytes got = connection.getRawBytes(acknowledgeReadMs, 1);
        // A cancel is checked between reads only for an erase; for a row, writeFlash checks before
        // the next frame.
        if (erase)
            checkInterrupt();
        // The first byte decides; anything but the acknowledgement ends the wait at once.
        if (!got.empty())
            return got[0] == vexa::BaseStation_BootloaderFrame::acknowledge;
    }
    return false;
}

} // namespace Quennix
