/*
 * Runs a complete firmware upgrade: it finds out whether the device runs its application or waits
 * in a bootloader, orders the images, writes them one by one and restarts the device with its
 * settings saved. The steps share one UpgradeContext, which holds the bootloader driver, the
 * current mode, the hardware id, the baud rates and the progress units; a mode switch makes part
 * of it stale, so the order of the steps matters. Steps report failure by throwing. The exception
 * unwinds to upgrade(), which logs it, restores the baud rate and throws again, and run() turns
 * that into false. Cancellation travels the same way as a Boost thread interruption, polled
 * between the steps and inside the loops.
 */
#include "vexa/firmware/InertialUpgrader.h"

#include "vexa/core/Error.h"
#include "vexa/core/Log.h"
#include "vexa/core/Utils.h"
#include "vexa/firmware/GyxBootloaderCommands.h"
#include "vexa/firmware/InertialProcessors.h"
#include "vexa/firmware/YModemBootloader.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/inertial/GyxTypes.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace
{

using std::chrono::milliseconds;
using namespace vexa::GyxModels;

constexpr auto bootloaderPingWindow = milliseconds(5000);
constexpr auto retryInterval = milliseconds(200);
constexpr uint32_t firstContactPingMs = 1000;
constexpr uint32_t afterImagePingMs = 40000;
constexpr uint32_t finalPingMs = 20000;
constexpr auto modeRetryInterval = milliseconds(1200);
constexpr auto modeRetryLimit = milliseconds(10000);
// A floor, not a fixed value: a node with a longer time-out keeps its own.
constexpr uint64_t modeSwitchMinimumTimeoutMs = 5000;
constexpr auto modeSwitchPause = milliseconds(5000);
constexpr auto headerWindow = milliseconds(12000);
constexpr uint32_t headerStatusTimeoutMs = 5000;
constexpr auto exitWindow = milliseconds(30000);
constexpr auto reconnectWindow = milliseconds(40000);
constexpr auto rtkSettle = milliseconds(2000);
constexpr auto shortRestart = milliseconds(5000);
constexpr auto longRestart = milliseconds(12000);
constexpr uint32_t enterSafeModeLimitMs = 10000;
constexpr uint32_t leaveSafeModeLimitMs = 30000;
constexpr uint32_t bootloaderInfoTimeout = 50;
constexpr uint8_t uartPort = 1;
// Bootloaders below this version are not asked for a hardware id; their core name decides the mode
// instead. Version 1.4.3 itself is asked.
const vexa::Version firstVersionWithHardwareId(1, 4, 3);
const char* const imageName = "filename.bin";

// Their restart needs the short wait whatever the mode, and they never ask the user to reconnect.
constexpr std::array singleProcessorModels{node_opx_rtk,    node_opx_pw7_ahrs, node_opx_pw7_ar, node_opx_jp7_ahrs,
                                           node_opx_jp7_ar, node_opx_jp7_ins,  node_opx_pw7_ins};
constexpr std::array tenModels{node_opx_kt5_10, node_opx_pw5_10, node_opx_bz5_10};

template <std::size_t N> bool inGroup(int32_t base, const std::array<NodeModel, N>& group)
{
    return std::find(group.begin(), group.end(), static_cast<NodeModel>(base)) != group.end();
}

// Log texts are cut to the buffer the device's tools have always used.
std::string format(std::size_t limit, const char* pattern, ...)
{
    // vsnprintf ends the text with a zero within the limit, so a limit of 60 leaves at most 59
    // characters. The limit must be at least 1, or there is no terminator to stop at.
    std::vector<char> text(limit);
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text.data(), limit, pattern, args);
    va_end(args);
    return text.data();
}

void info(const std::string& text)
{
    vexa::log::info(text);
}
void error(const std::string& text)
{
    vexa::log::error(text);
}

// These two ids are written through ReceiverUpgrade on a pass-through mode and not through a
// bootloader driver, so ordering, progress and writing treat them apart.
bool isReceiver(uint32_t id)
{
    return id == CM_ELBRAN_GNSS1 || id == CM_ELBRAN_GNSS2;
}

std::string hexId(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", id);
    return text;
}

// Sets a raised reply time-out and puts the old one back on every way out.
class ModeSwitchTimeout
{
public:
    // The old value is taken in the initializer list, before the body raises it. A saved 1000
    // becomes 5000, and a saved 8000 stays 8000.
    explicit ModeSwitchTimeout(vexa::GyxNode& node) : m_node(node), m_saved(node.timeout())
    {
        node.setTimeout(std::max(m_saved, modeSwitchMinimumTimeoutMs));
    }
    ~ModeSwitchTimeout() { m_node.setTimeout(m_saved); }
    ModeSwitchTimeout(const ModeSwitchTimeout&) = delete;
    ModeSwitchTimeout& operator=(const ModeSwitchTimeout&) = delete;

private:
    vexa::GyxNode& m_node;
    uint64_t m_saved;
};

} // namespace

// What one upgrade knows about the device. It lives for one call of upgrade(), and the steps keep
// it in line with the processor that currently answers.
struct InertialUpgrader::UpgradeContext
{
    explicit UpgradeContext(vexa::GyxNode& node) : node(node) {}

    vexa::GyxNode& node;
    // Null until pingBootloader() has run, and replaced on each call of it. A driver here does not
    // mean that a bootloader answered; inBootloader tells that.
    std::unique_ptr<InertialBootloader> bootloader;
    bool inBootloader = false;
    // 0 means not known yet; prepareDevice() fills it before a receiver upgrade needs it.
    uint32_t currentBaud = 0;
    // Non-zero only while the device runs at a rate the upgrade has set; this is what makes
    // upgrade() restore the old one.
    uint32_t previousBaud = 0;
    // 0 means not known, either because it was not read, because the read gave nothing or because
    // a mode switch made it stale.
    uint32_t hardwareId = 0;
    // Besides the CommunicationMode values, -2 marks a device that refused the mode query; later
    // steps then leave the mode alone.
    int32_t commMode = -1;
    // The total for the progress: 1 for an image written through a bootloader, receiverUnits for a
    // receiver image.
    uint32_t units = 0;
    uint32_t unitIndex = 0;

    vexa::Connection& connection() { return node.impl()->connection(); }
};

InertialUpgrader::InertialUpgrader(const vexa::GyxModel& model, ProgressCallback onProgress, UpgradeClock& clock,
                                   ReceiverTimings receiverTimings)
    : m_model(model), m_onProgress(std::move(onProgress)), m_clock(clock), m_receiverTimings(receiverTimings)
{
}

// Lets no exception out, not even a thread interruption. A cancelled upgrade therefore also
// returns false, and its last reported state is failed, after canceled.
bool InertialUpgrader::run(vexa::GyxNode& node, const Images& images)
{
    try
    {
        upgrade(node, images);
        return true;
    }
    catch (...)
    {
        error("Upgrade failed or was cancelled.");
        report(UpgradeState::failed, m_progress.load());
        return false;
    }
}

// interruption_requested() only looks at the request, which leaves time to tell the callback;
// interruption_point() then clears the request and throws. Code that runs after the throw is not
// interrupted again unless a new request comes.
void InertialUpgrader::checkInterrupted()
{
    if (!boost::this_thread::interruption_requested())
        return;
    if (m_onProgress)
        m_onProgress(static_cast<int32_t>(UpgradeState::canceled), m_progress.load());
    m_state.store(static_cast<int32_t>(UpgradeState::canceled));
    boost::this_thread::interruption_point();
}

void InertialUpgrader::report(UpgradeState state, float percent)
{
    // The callback runs before the values are stored, so if it throws, the stored state and
    // progress stay as they were.
    if (m_onProgress)
        m_onProgress(static_cast<int32_t>(state), percent);
    m_progress.store(percent);
    m_state.store(static_cast<int32_t>(state));
}

void InertialUpgrader::setState(UpgradeState state)
{
    checkInterrupted();
    report(state, m_progress.load());
}

// The handlers only log and fall through, so that the baud rate is restored on success, failure
// and cancellation alike before the outcome is decided. boost::thread_interrupted is not a
// std::exception and needs its own handler.
void InertialUpgrader::upgrade(vexa::GyxNode& node, const Images& images)
{
    info("--------------- Initializing firmware upgrade ---------------");
    UpgradeContext context(node);
    bool finished = false;
    try
    {
        runSteps(context, images);
        finished = true;
    }
    catch (const vexa::Error_Connection& e)
    {
        error(format(60, "Error: %s (%d)", e.what(), e.code()));
    }
    catch (const vexa::Error_GyxCmdFailed& e)
    {
        error(format(60, "Error: %s (%d)", e.what(), e.code()));
    }
    catch (const vexa::Error& e)
    {
        error(e.what());
    }
    catch (const std::runtime_error& e)
    {
        error(e.what());
    }
    catch (const boost::thread_interrupted&)
    {
        error("Error, Thread Interruption.");
        m_state.store(static_cast<int32_t>(UpgradeState::canceled));
    }
    catch (...)
    {
        // Passes unlogged; run() ends it as failed.
    }
    // The device's own baud rate comes back whatever happened, before the final state is seen.
    if (context.previousBaud != 0)
    {
        try
        {
            // The restore waits on the device. Without this a new cancel request could break it
            // off and leave the device at the upgrade's rate.
            boost::this_thread::disable_interruption noInterruption;
            restoreBaudRate(context);
        }
        catch (const std::exception& e)
        {
            error(std::string("Restoring the baud rate failed: ") + e.what());
        }
    }
    // The driver refers to the node and goes before the final state is reported.
    context.bootloader.reset();
    if (!finished)
    {
        report(UpgradeState::failed, m_progress.load());
        throw std::runtime_error("upgrade failed");
    }
    // Checks for interruption once more, so a cancel that arrives this late still makes run()
    // return false.
    setState(UpgradeState::success);
}

void InertialUpgrader::runSteps(UpgradeContext& context, const Images& images)
{
    checkInterrupted();
    // A progress of -1 stands until the first image reports a percentage.
    report(UpgradeState::initializing, -1.0f);
    prepareDevice(context);
    const std::vector<uint32_t> order = setUpgradeOrder(context, images);
    for (uint32_t id : order)
        upgradeImage(context, id, images.at(id));
    finalize(context);
}

// Tries a bootloader first, then the running application, and last a bootloader that may only
// answer once the IMU mode is set. When it returns, the mode has been determined where possible
// and currentBaud is not 0; a device that answers none of the three ends the upgrade.
void InertialUpgrader::prepareDevice(UpgradeContext& context)
{
    pingBootloader(context);
    if (context.inBootloader)
        readCommModeInBootloader(context);
    else
    {
        // The bootloader drivers may have left the connection in raw-byte mode, and the commands
        // from here on need packets.
        context.connection().rawByteMode(false);
        if (pingDevice(context, firstContactPingMs))
        {
            context.inBootloader = false;
            prepareRunningDevice(context);
        }
        else
        {
            info("Failed ping, attempting find legacy Bronda bootloader.");
            try
            {
                // No mode is known yet, so the switch is really sent. A missing answer does not
                // matter here, because the ping that follows decides.
                setCommMode(context, CommunicationMode::IMU);
            }
            catch (const vexa::Error_Communication&)
            {
            }
            pingBootloader(context);
            if (!context.inBootloader)
                throw vexa::Error_Communication("Failed to ping sensor.");
            readCommModeInBootloader(context);
        }
    }
    if (context.currentBaud == 0)
    {
        try
        {
            // Still 0 for a device found in its bootloader and for generation 2. The rate is taken
            // from the last part of the connection's description, so one that ends in ", 921600"
            // gives 921600; text that is not a number makes stoul throw and leaves the default
            // below to apply.
            const std::vector<std::string> parts = vexa::Utils::tokenize(context.connection().description(), ", ");
            if (!parts.empty())
                context.currentBaud = static_cast<uint32_t>(std::stoul(parts.back()));
        }
        catch (...)
        {
        }
    }
    if (context.currentBaud == 0)
        context.currentBaud = upgradeBaudRate;
}

// Returns normally when nothing answers, so callers must look at inBootloader. The driver is
// created anew each time, because another processor may be on the port by now.
void InertialUpgrader::pingBootloader(UpgradeContext& context)
{
    context.inBootloader = false;
    context.bootloader.reset();
    context.bootloader = InertialBootloader::create(context.node, m_model);
    info("Attempting to ping bootloader.");
    // The window starts after the factory's own probing, and the deadline is tested after a ping,
    // so at least one is sent.
    const auto deadline = m_clock.now() + bootloaderPingWindow;
    for (;;)
    {
        checkInterrupted();
        if (context.bootloader->ping())
            break;
        if (m_clock.now() >= deadline)
            return;
        m_clock.sleep(retryInterval);
    }
    info("Device in bootloader.");
    context.inBootloader = true;
}

void InertialUpgrader::readCommModeInBootloader(UpgradeContext& context)
{
    info("Device in bootloader.");
    context.commMode = CommunicationMode::NOT_FOUND;
    context.hardwareId = 0;
    const BootloaderInfo bootloaderInfo = context.bootloader->getBootloaderInfo(false, bootloaderInfoTimeout);
    // An invalid record says nothing about the version, so only a valid one allows the query.
    if (bootloaderInfo.valid && !(bootloaderInfo.version < firstVersionWithHardwareId))
        context.hardwareId = readHardwareId(context.node, info);
    if (context.hardwareId != 0)
    {
        info("Get comm mode from hw id.");
        context.commMode = commModeFromHardwareId(context.hardwareId, m_model);
    }
    // Also reached when an id was read but has no mode of its own. That id is kept, and
    // setUpgradeOrder() can still match an image by its bits.
    if (context.commMode == CommunicationMode::NOT_FOUND)
    {
        info("Get comm mode from device.");
        context.commMode = commModeFromDeviceInfo(m_model, bootloaderInfo.coreName);
    }
    info(format(60, "Current comm mode: %d", context.commMode));
}

void InertialUpgrader::prepareRunningDevice(UpgradeContext& context)
{
    info("Device not in bootloader.");
    context.currentBaud = 0;
    context.previousBaud = 0;
    info("Checking communication mode.");
    try
    {
        context.commMode = context.node.getCommunicationMode();
    }
    catch (const vexa::Error_GyxCmdFailed&)
    {
        context.commMode = -2;
    }
    info(format(60, "Current comm mode: %d", context.commMode));

    uint32_t generation = deviceGeneration(m_model);
    // The model is in no group, so the hardware id decides. A top byte other than 1 or 2 leaves 0,
    // which is handled below like generation 1.
    if (generation == 0)
    {
        context.hardwareId = readHardwareId(context.node, info);
        const uint32_t top = context.hardwareId >> 24;
        if (top == 1 || top == 2)
            generation = top;
    }
    info(format(60, "Device generation: %d", static_cast<uint16_t>(generation)));
    const std::vector<uint16_t> baudSetting{vexa::GyxTypes::UART_BAUD_RATE};
    if (generation != 2)
    {
        // Modes 0 and 1 are left as they are; a higher mode goes back to standard before the baud
        // rate is read.
        if (context.commMode != -2 && (context.commMode < 0 || context.commMode > 1))
            setCommMode(context, CommunicationMode::STANDARD);
        uint32_t rate = context.node.getUartBaudRate(uartPort);
        info(format(60, "Current device baud rate: %d", rate));
        if (rate != upgradeBaudRate)
        {
            info("Set device baud rate to 115200.");
            context.node.setUartBaudRate(upgradeBaudRate, uartPort, true);
            // Saved as startup because the device restarts during the upgrade and has to come back
            // at the rate the host uses.
            context.node.saveAsStartup(baudSetting);
            context.previousBaud = rate;
            rate = upgradeBaudRate;
        }
        context.currentBaud = rate;
    }
    else if (context.commMode != 1 && context.commMode != -2)
        setCommMode(context, CommunicationMode::STANDARD);
    info("Save device baud rate to startup.");
    context.node.saveAsStartup(baudSetting);
    // Read after the last possible mode switch, since setCommMode() clears the id.
    context.hardwareId = readHardwareId(context.node, info);
}

// Does nothing when the mode is already set. Otherwise the context changes only after the switch
// went through, so an exception from it leaves the old mode recorded.
void InertialUpgrader::setCommMode(UpgradeContext& context, int32_t mode)
{
    if (mode == context.commMode)
        return;
    ModeSwitchTimeout timeout(context.node);
    info(format(60, "Set communication mode: %d", mode));
    retryFor(m_clock, modeRetryInterval, modeRetryLimit,
             [&] { context.node.setCommunicationMode(static_cast<uint8_t>(mode)); });
    // Looks at the mode being left, so it has to come before commMode is overwritten.
    if (needsModeSwitchPause(m_model, context.commMode))
        m_clock.sleep(modeSwitchPause);
    info("Set communication mode succeeded.");
    context.commMode = mode;
    // Another processor may answer now, so neither the id nor the bootloader state can be carried
    // over.
    context.hardwareId = 0;
    context.inBootloader = false;
}

// Puts the processor that waits in its bootloader first, then the one at the standard mode, then
// CM_ELBRAN_NAV, then the rest, and the receivers last. With IMU (mode 2) and NAV (mode 1) images,
// a running device gets NAV, IMU; one that waits in its IMU bootloader gets IMU, NAV.
std::vector<uint32_t> InertialUpgrader::setUpgradeOrder(UpgradeContext& context, const Images& images)
{
    info("Setting upgrade order.");
    std::vector<uint32_t> order;
    std::vector<uint32_t> receivers;
    bool foundCurrent = false;
    bool foundMain = false;
    for (const auto& [id, image] : images)
    {
        if (isReceiver(id))
        {
            receivers.push_back(id);
            continue;
        }
        const int32_t mode = commModeFromHardwareId(id, m_model);
        bool matches = mode == context.commMode && mode != CommunicationMode::NOT_FOUND;
        // The id has no mode on this model, so its bits are compared with the device's, by the
        // same rule as checkFirmwareCompatible().
        if (mode == CommunicationMode::NOT_FOUND)
        {
            const uint32_t device = context.hardwareId;
            const bool fits =
                id != 0 && device != 0 && (id >> 24) == (device >> 24) && ((device & 0x00FFFFFF) & ~id) == 0;
            // An image that no processor takes would be dropped unseen; the user must hear of it.
            if (!fits)
                throw vexa::Error("No processor of the device takes the image for hardware id " + hexId(id) + ".");
            matches = true;
        }
        if (context.inBootloader && matches)
        {
            if (foundCurrent)
                throw vexa::Error("More than one image available for the current processor");
            order.insert(order.begin(), id);
            foundCurrent = true;
        }
        else if (mode == CommunicationMode::STANDARD)
        {
            // The offsets keep the images already placed in front: behind the current processor's
            // image if there is one, and for CM_ELBRAN_NAV below also behind the main one.
            order.insert(order.begin() + (foundCurrent ? 1 : 0), id);
            foundMain = true;
        }
        else if (id == CM_ELBRAN_NAV)
            order.insert(order.begin() + (foundMain ? 1 : 0) + (foundCurrent ? 1 : 0), id);
        else
            order.push_back(id);
    }
    // The other processors are reached by a mode switch, which upgradeImage() makes only outside
    // the bootloader, so without this image the upgrade could not go on.
    if (context.inBootloader && !foundCurrent)
        throw vexa::Error("Image for current processor not found.");
    const uint32_t units = static_cast<uint32_t>(receivers.size() * receiverUnits + order.size());
    order.insert(order.end(), receivers.begin(), receivers.end());
    if (units == 0)
        throw vexa::Error("No valid images found.");
    context.units = units;
    context.unitIndex = 0;
    m_units.store(units);
    std::string names;
    for (uint32_t id : order)
        names += (names.empty() ? "" : ", ") + hardwareIdName(id);
    info(format(100, "The upgrade order is %s.", names.c_str()));
    return order;
}

// An image for a processor already in its bootloader goes straight to writeImage(). Otherwise the
// mode is switched to its processor first, and a receiver image then takes its own path.
void InertialUpgrader::upgradeImage(UpgradeContext& context, uint32_t id, const vexa::Bytes& image)
{
    checkInterrupted();
    info(format(60, "--------------- %s ---------------", hardwareIdName(id).c_str()));
    report(UpgradeState::initializing, m_progress.load());
    if (!context.inBootloader)
    {
        context.connection().rawByteMode(false);
        if (context.commMode != -2)
        {
            const int32_t mode = commModeFromHardwareId(id, m_model);
            // An image without a mode, matched by its bits alone, stays with the processor that
            // answers now.
            if (mode >= 0)
                setCommMode(context, mode);
        }
    }
    checkInterrupted();
    if (isReceiver(id))
        upgradeReceiverImage(context, id, image);
    else
    {
        if (!context.inBootloader)
        {
            // The mode switch may have shown a processor that waits in its bootloader.
            pingBootloader(context);
            if (!context.inBootloader)
            {
                // Checked while the application still runs, so a wrong image is refused before the
                // device leaves it. An id of 0 skips the check here, and writeImage() tries again
                // through the bootloader.
                context.hardwareId = readHardwareId(context.node, info);
                if (context.hardwareId != 0)
                    checkFirmwareCompatible(id, context.hardwareId);
                context.connection().rawByteMode(false);
                enterBootloader(context);
                waitForRestart(context, context.commMode);
                pingBootloader(context);
                if (!context.inBootloader)
                    throw vexa::Error_Communication("Failed to ping sensor.");
            }
        }
        writeImage(context, id, image);
    }
    context.unitIndex += 1;
}

void InertialUpgrader::upgradeReceiverImage(UpgradeContext& context, uint32_t id, const vexa::Bytes& image)
{
    const uint8_t receiver = id == CM_ELBRAN_GNSS1 ? 1 : 2;
    // Tested before the transfer, because a receiver that does not respond is first put into safe
    // mode and taken out again after the write.
    const bool recovery = !receiverResponds(context.node);
    if (recovery)
    {
        info("Receiver needs to be recovered.");
        setGnssReceiverSafeMode(context.node, receiver, false, enterSafeModeLimitMs, m_clock);
    }
    const auto sink = [this, &context](float fraction)
    {
        const float percent = (static_cast<float>(receiverUnits) * fraction + static_cast<float>(context.unitIndex)) *
                              100.0f / static_cast<float>(context.units);
        checkInterrupted();
        // Passes on the state already set, so progress does not change it.
        report(static_cast<UpgradeState>(m_state.load()), percent);
    };
    ReceiverUpgradeHooks hooks;
    hooks.checkCancel = [this] { checkInterrupted(); };
    hooks.transferStarts = [this] { setState(UpgradeState::notComplete); };
    // Erasing fills the first sixth of the image's share and writing the other five. Erased 1 and
    // written 0 both give 1/6, so the progress does not jump between the phases, and written 1
    // gives the whole share.
    hooks.erased = [sink](float x) { sink(x / 6.0f); };
    hooks.written = [sink](float x) { sink(x * 5.0f / 6.0f + 1.0f / 6.0f); };
    ReceiverUpgrade upgrade(context.connection(), m_clock, m_receiverTimings);
    upgrade.run(context.currentBaud, image, hooks);
    // upgradeImage() adds the last unit itself, which makes receiverUnits in all.
    context.unitIndex += receiverUnits - 1;
    if (recovery)
        setGnssReceiverSafeMode(context.node, receiver, true, leaveSafeModeLimitMs, m_clock);
}

void InertialUpgrader::writeImage(UpgradeContext& context, uint32_t id, const vexa::Bytes& image)
{
    // Empty after a mode switch that showed a waiting bootloader, and when earlier reads gave
    // nothing.
    if (context.hardwareId == 0)
    {
        const BootloaderInfo bootloaderInfo = context.bootloader->getBootloaderInfo(false, bootloaderInfoTimeout);
        if (bootloaderInfo.valid && !(bootloaderInfo.version < firstVersionWithHardwareId))
            context.hardwareId = readHardwareId(context.node, info);
    }
    // Whenever the processor's id is known, an image for another processor must not go in.
    if (context.hardwareId != 0)
        checkFirmwareCompatible(id, context.hardwareId);
    checkInterrupted();
    // Starts at the share of the images already done: with unitIndex 1 of 3 units, at 33.3
    // percent.
    report(UpgradeState::notComplete,
           static_cast<float>(context.unitIndex) * 100.0f / static_cast<float>(context.units));
    writeFirmware(context, image);
    setState(UpgradeState::applying);
    exitBootloader(context);
    waitForRestart(context, context.commMode);
    // The new application must answer before the next image, whose mode switch is sent to it.
    if (!pingDevice(context, afterImagePingMs))
        throw vexa::Error_Communication("Failed to ping sensor.");
    context.inBootloader = false;
}

// The order is fixed: prepare, header, blocks in rising index from 0, end, finalize. A step that
// the driver refuses throws, and nothing is sent again from here.
void InertialUpgrader::writeFirmware(UpgradeContext& context, const vexa::Bytes& image)
{
    InertialBootloader& bootloader = *context.bootloader;
    info("Initializing firmware write.");
    if (!bootloader.prepareTransfer())
        throw vexa::Error_Communication("Failed to initialize transfer");
    sendHeader(context, static_cast<uint32_t>(image.size()));
    const std::size_t blockSize = bootloader.maxBlockSize();
    // Rounds up: 2500 bytes at 1024 per block give 3 blocks, the last with 452 bytes. The driver
    // must report a block size above 0.
    const std::size_t blocks = (image.size() + blockSize - 1) / blockSize;
    info("Writing firmware.");
    setState(UpgradeState::notComplete);
    for (std::size_t i = 0; i < blocks; ++i)
    {
        checkInterrupted();
        const auto from = image.begin() + static_cast<std::ptrdiff_t>(i * blockSize);
        const auto to = image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), (i + 1) * blockSize));
        if (!bootloader.sendFileBlock(static_cast<uint32_t>(i), vexa::ByteStream(vexa::Bytes(from, to))))
        {
            info(format(60, "Firmware write failed on block %d of %d.", static_cast<int>(i + 1),
                        static_cast<int>(blocks)));
            throw vexa::Error_Communication("Failed to write block");
        }
        // The block's fraction is added to the finished units. Block 2 of 4 with unitIndex 1 of 3
        // units gives (0.5 + 1) * 33.3, which is 50 percent.
        const float percent =
            (static_cast<float>(i + 1) / static_cast<float>(blocks) + static_cast<float>(context.unitIndex)) *
            (100.0f / static_cast<float>(context.units));
        checkInterrupted();
        report(static_cast<UpgradeState>(m_state.load()), percent);
    }
    if (!bootloader.endTransfer())
        throw vexa::Error_Communication("End transfer failed");
    if (!bootloader.finalizeTransfer())
        throw vexa::Error_Communication("Failed during finalize");
    info("Finished firmware write.");
}

// The deadline is set before the first try and tested only between tries, so one slow status query
// can carry the wait past the window.
void InertialUpgrader::sendHeader(UpgradeContext& context, uint32_t size)
{
    InertialBootloader& bootloader = *context.bootloader;
    const auto deadline = m_clock.now() + headerWindow;
    if (bootloader.initializeDownload(imageName, size))
        return;
    // The console asks for block 0 again until it takes it; the GYX bootloader reports its status.
    const bool console = dynamic_cast<YModemBootloader*>(&bootloader) != nullptr;
    for (;;)
    {
        if (m_clock.now() > deadline)
        {
            bootloader.ping();
            throw vexa::Error_Communication("Failed to send header.");
        }
        checkInterrupted();
        if (console ? bootloader.initializeDownload(imageName, size)
                    : bootloader.getBootloaderStatus(headerStatusTimeoutMs))
            return;
        m_clock.sleep(retryInterval);
    }
}

// Sleeps before each try, which also gives the device a moment after the transfer has ended. A
// driver that keeps answering false for the whole window ends the upgrade.
void InertialUpgrader::exitBootloader(UpgradeContext& context)
{
    info("Exiting bootloader.");
    const auto deadline = m_clock.now() + exitWindow;
    while (m_clock.now() <= deadline)
    {
        checkInterrupted();
        m_clock.sleep(retryInterval);
        if (context.bootloader->runApplicationFirmware())
            return;
    }
    throw vexa::Error_Communication("Failed to exit bootloader.");
}

// Only sends the command; the caller must follow it with waitForRestart() and a new ping. A
// refusal throws out of doCommand() while the connection is still open.
void InertialUpgrader::enterBootloader(UpgradeContext& context)
{
    info("Entering bootloader.");
    if (m_model.matches(vexa::GyxModel::model_opx_rtk_v1))
    {
        Gyx_BootloaderLock::Response response;
        context.node.doCommand(response, Gyx_BootloaderLock::buildCommand(1, BootloaderGuardWords::unlock), false);
        return;
    }
    Gyx_EnterBootloader::Response response;
    context.node.doCommand(response, Gyx_EnterBootloader::buildCommand(BootloaderGuardWords::enter), false);
}

// Chooses the wait by model and mode. The ten models take 12 seconds in mode 0, single-processor
// models take 5 in any mode, and the others take 12 in mode 1 or when the mode is unknown (-2). A
// mode of -1, as finalize() passes, gives 5 seconds on every model.
void InertialUpgrader::waitForRestart(UpgradeContext& context, int32_t mode)
{
    const int32_t base = m_model.baseModel().baseNumber();
    milliseconds wait = shortRestart;
    if (inGroup(base, tenModels))
        wait = mode == 0 ? longRestart : shortRestart;
    else if (!inGroup(base, singleProcessorModels))
        wait = (mode == 1 || mode == -2) ? longRestart : shortRestart;
    context.connection().disconnect();
    m_clock.sleep(wait);
    reconnect(context);
}

void InertialUpgrader::reconnect(UpgradeContext& context)
{
    const auto deadline = m_clock.now() + reconnectWindow;
    // Kept so that a pause reported below gives way to the earlier state once the connection is
    // back.
    const UpgradeState saved = static_cast<UpgradeState>(m_state.load());
    const int32_t base = m_model.baseModel().baseNumber();
    const bool mayPause = base != node_opx_ey7 && !inGroup(base, singleProcessorModels);
    uint32_t attempts = 0;
    for (;;)
    {
        if (m_clock.now() > deadline)
            throw vexa::Error_Communication();
        checkInterrupted();
        // Compared for equality, so the pause is reported once and not on each later attempt.
        if (attempts == pauseAfterAttempts && mayPause)
            report(UpgradeState::paused, m_progress.load());
        try
        {
            context.connection().reconnect();
            // An interruption thrown here is not an Error_Connection, so the handler below does
            // not take it for a failed attempt.
            checkInterrupted();
            report(saved, m_progress.load());
            break;
        }
        catch (const vexa::Error_Connection&)
        {
            m_clock.sleep(retryInterval);
        }
        ++attempts;
    }
    if (m_model == vexa::GyxModel::model_opx_rtk_v1)
        m_clock.sleep(rtkSettle);
}

// Uses the idle command as the ping and sends it at least once, even with a time-out of 0. Errors
// of the command count as no answer yet; only an interruption gets out.
bool InertialUpgrader::pingDevice(UpgradeContext& context, uint32_t timeoutMs)
{
    const auto deadline = m_clock.now() + milliseconds(timeoutMs);
    try
    {
        for (;;)
        {
            try
            {
                context.node.setToIdle();
                return true;
            }
            catch (const boost::thread_interrupted&)
            {
                // Must stand before the catch-all, which would otherwise swallow the cancel and go
                // on pinging.
                throw;
            }
            catch (...)
            {
            }
            if (m_clock.now() >= deadline)
                return false;
            // Throws without reporting, because the outer handler reports the cancel itself, with
            // a progress of -1.
            boost::this_thread::interruption_point();
            m_clock.sleep(retryInterval);
        }
    }
    catch (const boost::thread_interrupted&)
    {
        m_state.store(static_cast<int32_t>(UpgradeState::canceled));
        if (m_onProgress)
            m_onProgress(static_cast<int32_t>(UpgradeState::canceled), -1.0f);
        m_progress.store(-1.0f);
        throw;
    }
}

// Returns the device to its standard mode, restarts it and saves its settings. It ends at 100
// percent but still in the finalizing state, since upgrade() has yet to restore the baud rate
// before it reports success.
void InertialUpgrader::finalize(UpgradeContext& context)
{
    info("--------------- Finalizing upgrade ---------------");
    setState(UpgradeState::finalizing);
    if (context.commMode != -2)
        setCommMode(context, CommunicationMode::STANDARD);
    if (!pingDevice(context, finalPingMs))
        throw vexa::Error_Communication("Failed to ping sensor.");
    info("Cycling power on device.");
    // When the device does not take the command there is no restart to wait for, and the upgrade
    // goes on.
    if (context.node.cyclePower())
    {
        waitForRestart(context, -1);
        if (!pingDevice(context, finalPingMs))
            throw vexa::Error_Communication("Failed to ping sensor.");
    }
    info("Saving settings as startup.");
    try
    {
        // The images are already written, so a failed save does not fail the upgrade; only a
        // cancel passes.
        context.node.impl()->saveAsStartup();
    }
    catch (const boost::thread_interrupted&)
    {
        throw;
    }
    catch (...)
    {
    }
    checkInterrupted();
    report(UpgradeState::finalizing, 100.0f);
}

// Expects previousBaud to be non-zero. The rate is saved as startup again because the upgrade's
// own rate was saved there before, and previousBaud is cleared last, once both commands have gone
// through.
void InertialUpgrader::restoreBaudRate(UpgradeContext& context)
{
    info(format(60, "Restoring original baud rate: %d", context.previousBaud));
    context.node.setUartBaudRate(context.previousBaud, uartPort, true);
    context.node.saveAsStartup(std::vector<uint16_t>{vexa::GyxTypes::UART_BAUD_RATE});
    context.currentBaud = context.previousBaud;
    context.previousBaud = 0;
}
