#include "Backend/inertial/GyxFirmwareUpgrade.h"

#include "Backend/Console.h"
#include "Backend/Utils.h"
#include "Backend/Xdr.h"
#include "Backend/inertial/GyxDeviceRoutes.h"
#include "Backend/repository/DeviceProbe.h"
#include "Backend/repository/DeviceRepo.h"
#include "vexa/core/Error.h"
#include "vexa/firmware/InertialBootloader.h"
#include "vexa/firmware/InertialProcessors.h"
#include "vexa/firmware/ReceiverImage.h"
#include "vexa/firmware/UpgradeClock.h"
#include "vexa/inertial/GyxNode.h"

#include <chrono>

namespace Quennix
{

namespace
{

using gyxroutes::methodOf;
using std::chrono::milliseconds;

// A device leaving its bootloader restarts: give it this long before looking for it.
constexpr auto runFirmwareRestart = milliseconds(15000);
// A device that does not come back within this long is given up, so the request thread is not held.
constexpr auto reopenLimit = milliseconds(30000);
constexpr auto retryPause = milliseconds(200);
constexpr int idleAttempts = 10;

void writeStatus(ApiCallHandler::ResponseBody& reply, StatefulStatus status, float percent)
{
    reply.writeRaw32(static_cast<std::int32_t>(status));
    reply.writeRaw32(percent);
}

// The device's probe; a connection that cannot be used counts as nothing found.
DeviceProbeResult probe(vexa::GyxNode& node)
{
    try
    {
        return DeviceRepo::probeDevice(node, true);
    }
    catch (const vexa::Error_Connection&)
    {
        return DeviceProbeResult();
    }
}

// The images of a POST body: count, then (hardware id, opaque image) pairs; a repeated id keeps its first
// image. Nothing empty, and no receiver image the receiver would refuse.
GyxNode::StatefulFirmwareUpgrade::Images readImages(const client::Request& request)
{
    Xdr in(request);
    const std::uint32_t count = in.readUint();
    GyxNode::StatefulFirmwareUpgrade::Images images;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const std::uint32_t id = in.readUint();
        vexa::Bytes image = in.readOpaque();
        if (image.empty())
            throw ApiCallHandler::Error_InvalidXdrData("the image for hardware id " + std::to_string(id) + " is empty");
        if ((id == CM_ELBRAN_GNSS1 || id == CM_ELBRAN_GNSS2) && checkReceiverImage(image) == 0)
            throw ApiCallHandler::Error_InvalidXdrData("the receiver image for hardware id " + std::to_string(id) +
                                                       " is not valid");
        images.try_emplace(id, std::move(image));
    }
    in.readEnd();
    if (images.empty())
        throw ApiCallHandler::Error_InvalidXdrData();
    return images;
}

enum class Finisher
{
    get,
    del
};

// A finished job goes; the device comes back to normal work, waits in its bootloader, or is gone.
void finishJob(GyxNode& device, std::unique_ptr<Stateful>& job, Finisher by)
{
    job.reset();
    const std::shared_ptr<vexa::GyxNode> node = device.node();
    if (!device.isConnected() || !node)
        throw ApiCallHandler::Error_NotConnected(device.name());
    const DeviceProbeResult result = probe(*node);
    if (!result.found)
    {
        device.disconnect(true);
        return;
    }
    device.setBootloaderCheckPending(false);
    if (by == Finisher::get)
    {
        device.setReceiverRecoveryCheckPending(false);
        device.setReceiverRecoveryNeeded(result.gnssReceiversNeedRecovery);
    }
    device.setInBootloader(result.inBootloader);
    if (result.inBootloader)
        device.stopRecording();
    else
        device.startDataCollection();
}

vexa::GyxModel upgradeModel(GyxNode& device)
{
    std::string modelNumber;
    try
    {
        modelNumber = device.readDeviceInfo().modelNumber;
    }
    catch (const vexa::Error_Communication&)
    {
    }
    if (modelNumber.empty())
        modelNumber = device.vexaInfo().modelNumber;
    return vexa::GyxModel(modelNumber).baseModel();
}

// The hardware id of the processor a running device answers with; 0 when it cannot tell (a bootloader
// answers to other commands, and the upgrade finds out there itself).
std::uint32_t runningHardwareId(GyxNode& device, vexa::GyxNode& node)
{
    if (device.inBootloader())
        return 0;
    try
    {
        return readHardwareId(node, {});
    }
    catch (const vexa::Error_Communication&)
    {
        return 0;
    }
}

} // namespace

GyxNode::StatefulFirmwareUpgrade::StatefulFirmwareUpgrade(const std::shared_ptr<GyxNode>& device,
                                                          std::shared_ptr<vexa::GyxNode> node,
                                                          const vexa::GyxModel& model, Images images)
    : Stateful(inertialFirmwareUpgrade), device_(device), node_(std::move(node)), model_(model),
      images_(std::move(images))
{
    start();
}

GyxNode::StatefulFirmwareUpgrade::~StatefulFirmwareUpgrade()
{
    if (!thread_.joinable())
        return;
    // The job's own thread may drop the last hold on the device, and with it this job.
    if (thread_.get_id() == boost::this_thread::get_id())
    {
        thread_.detach();
        return;
    }
    thread_.interrupt();
    thread_.join();
}

void GyxNode::StatefulFirmwareUpgrade::start()
{
    if (thread_.joinable())
        throw std::runtime_error("Upgrade already started");
    std::string name = "Quennix: inertial firmware upgrade";
    if (const std::shared_ptr<GyxNode> device = device_.lock())
        name = "Quennix: " + device->name() + ", firmware upgrade";
    thread_ = boost::thread(
        [this, name]
        {
            setThreadName(name);
            try
            {
                run();
            }
            catch (...)
            {
                // An interruption or an error before the sequencer ran ends the job silently.
            }
        });
}

void GyxNode::StatefulFirmwareUpgrade::run()
{
    owned_ = std::make_unique<InertialUpgrader>(model_, nullptr);
    upgrader_.store(owned_.get());
    owned_->run(*node_, images_);
    // The next query reads what the device runs now.
    node_->impl()->resetNodeInfo();
    if (const std::shared_ptr<GyxNode> device = device_.lock())
        device->resetDbCache();
}

StatefulStatus GyxNode::StatefulFirmwareUpgrade::status()
{
    const InertialUpgrader* upgrader = upgrader_.load();
    return upgrader ? static_cast<StatefulStatus>(upgrader->state()) : StatefulStatus::uninitialized;
}

float GyxNode::StatefulFirmwareUpgrade::percentComplete()
{
    const InertialUpgrader* upgrader = upgrader_.load();
    return upgrader ? upgrader->progress() : -1.0f;
}

void GyxNode::StatefulFirmwareUpgrade::cancel()
{
    if (!thread_.joinable())
        return;
    thread_.interrupt();
    thread_.join();
}

bool GyxNode::firmwareUpgradeRuns()
{
    std::lock_guard lock(firmwareJobMutex_);
    return firmwareJob_ && firmwareJob_->type == Stateful::inertialFirmwareUpgrade && !isFinal(firmwareJob_->status());
}

void firmwareUpgradeRoute(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    gyxroutes::requireConnected(device);
    std::lock_guard lock(device.firmwareJobMutex());
    std::unique_ptr<Stateful>& job = device.firmwareJob();
    const bool ours = job && job->type == Stateful::inertialFirmwareUpgrade;
    switch (methodOf(request))
    {
    case HttpMethod::Get:
    {
        if (!ours)
            throw ApiCallHandler::Error_NotInProgress();
        const StatefulStatus status = job->status();
        writeStatus(reply, status, job->percentComplete());
        if (isFinal(status))
            finishJob(device, job, Finisher::get);
        return;
    }
    case HttpMethod::Post:
    {
        if (job && (!ours || !isFinal(job->status())))
            throw ApiCallHandler::Error_AlreadyInProgress();
        // The body is checked before the device leaves its normal work.
        GyxNode::StatefulFirmwareUpgrade::Images images = readImages(request);
        const vexa::GyxModel model = upgradeModel(device);
        const std::shared_ptr<vexa::GyxNode> node = device.node();
        if (!node)
            throw ApiCallHandler::Error_NotConnected(device.name());
        // An image of another hardware generation (the top byte of every processor's id) is refused before the
        // device is touched: the upgrade would find out only after switching modes and saving the baud rate.
        if (const std::uint32_t hardwareId = runningHardwareId(device, *node); hardwareId != 0)
            for (const auto& [id, image] : images)
                if ((id >> 24) != (hardwareId >> 24))
                    throw ApiCallHandler::Error_InvalidXdrData("the image for hardware id " + std::to_string(id) +
                                                               " is for another generation of devices");
        device.stopRecording();
        device.stopDataCollection();
        job.reset();
        job = std::make_unique<GyxNode::StatefulFirmwareUpgrade>(
            std::static_pointer_cast<GyxNode>(device.shared_from_this()), node, model, std::move(images));
        device.setBootloaderCheckPending(true);
        device.setReceiverRecoveryCheckPending(true);
        writeStatus(reply, StatefulStatus::initializing, -1.0f);
        return;
    }
    case HttpMethod::Delete:
    {
        if (!ours)
            throw ApiCallHandler::Error_NotInProgress();
        try
        {
            job->cancel();
            device.setBootloaderCheckPending(true);
            device.setReceiverRecoveryCheckPending(true);
        }
        catch (const vexa::Error_Communication&)
        {
            consoleError("Inertial sensor firmware upgrade cancel communication error");
        }
        const StatefulStatus status = job->status();
        writeStatus(reply, status, job->percentComplete());
        if (isFinal(status))
            finishJob(device, job, Finisher::del);
        return;
    }
    default:
        gyxroutes::refuseMethod(request);
    }
}

void runFirmwareRoute(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    if (!device.inBootloader())
        throw ApiCallHandler::Error_VexaNotSupported(device.name() + " is not currently in bootloader");
    if (methodOf(request) != HttpMethod::Post)
        gyxroutes::refuseMethod(request);
    const std::shared_ptr<vexa::GyxNode> node = device.node();
    const std::optional<vexa::Connection> connection = device.connection();
    if (!node || !connection)
        throw ApiCallHandler::Error_NotConnected(device.name());
    UpgradeClock& clock = UpgradeClock::system();
    {
        const std::unique_ptr<InertialBootloader> bootloader =
            InertialBootloader::create(*node, vexa::GyxModel("0000-0000"));
        if (bootloader->ping())
            bootloader->runApplicationFirmware();
    }
    vexa::Connection link = *connection;
    link.disconnect();
    clock.sleep(runFirmwareRestart);
    const auto deadline = clock.now() + reopenLimit;
    for (bool open = false; !open;)
    {
        clock.sleep(retryPause);
        try
        {
            link.reconnect();
            open = true;
        }
        catch (const vexa::Error_Connection&)
        {
            if (clock.now() >= deadline)
            {
                device.disconnect(true);
                throw vexa::Error_Communication("Unable to communicate with device after run firmware.");
            }
        }
    }
    for (int attempt = 0; attempt < idleAttempts; ++attempt)
    {
        clock.sleep(retryPause);
        try
        {
            node->setToIdle();
            device.setInBootloader(false);
            device.setBootloaderCheckPending(false);
            break;
        }
        catch (const vexa::Error_Communication&)
        {
        }
    }
    if (!device.isConnected())
        throw ApiCallHandler::Error_NotConnected(device.name());
    // The device restarted, maybe with other firmware: what the node kept of it is no evidence.
    node->impl()->resetNodeInfo();
    const DeviceProbeResult result = probe(*node);
    if (!result.found)
    {
        device.disconnect(true);
        throw vexa::Error_Communication("Unable to communicate with device after run firmware.");
    }
    if (result.inBootloader)
        throw vexa::Error_Communication("Unable to communicate with device after run firmware.");
    // The probe saw the application, whatever the idle attempts met.
    device.setInBootloader(false);
    device.setBootloaderCheckPending(false);
    device.startDataCollection();
}

} // namespace Quennix
