#include "Backend/inertial/InertialSensor.h"

#include "Backend/ApiCallHandler.h"
#include "Backend/PagePush.h"
#include "Backend/repository/DeviceRepo.h"
#include "vexa/core/Error.h"
#include "vexa/firmware/InertialBootloader.h"
#include "vexa/firmware/InertialProcessors.h"
#include "vexa/inertial/GyxModel.h"

namespace Quennix
{

namespace
{

// The bootloader answers at once or not at all.
constexpr std::uint32_t bootloaderInfoTimeoutMs = 50;
// The device's answer to 0x7F10 when it has one mode only.
constexpr std::int32_t singleModeErrorCode = 1;

} // namespace

InertialSensor::InertialSensor(std::int64_t id, const std::string& name, const std::string& parentDeviceSerial)
    : GyxNode(id, name, parentDeviceSerial)
{
    ntripClient_.setStatusCallback([this] { onNtripStatus(); });
}

InertialSensor::~InertialSensor()
{
    ntripClient_.shutdown();
    if (ntripReported_)
    {
        // The client went with a session open: its entry must not stay in the activity list.
        DeviceRepo::instance().setStreamingRTKCorrectionsInfo(
            RTKCorrectionsRecord{name(), parentDeviceId(), false, false, false, -1.0f, ""});
    }
    stopDataCollection();
    releaseNode();
}

void InertialSensor::replaceNode(const vexa::InertialNode& node)
{
    // Nothing may use the old node any more when it is deleted: the device threads hold it.
    if (this->node())
    {
        stopDataCollection();
        releaseNode();
    }
    installFacade(std::make_shared<vexa::InertialNode>(node));
}

void InertialSensor::openComConnection(std::int32_t managed, const vexa::InertialNode& node,
                                       const std::string& parentDeviceSerial, const std::string& portName,
                                       std::uint32_t baudRate)
{
    replaceNode(node);
    connect(managed, parentDeviceSerial, SerialPortAddress{portName, baudRate});
}

void InertialSensor::openTcpConnection(std::int32_t managed, const vexa::InertialNode& node,
                                       const std::string& parentDeviceSerial, const std::string& address,
                                       std::uint16_t port)
{
    replaceNode(node);
    connect(managed, parentDeviceSerial, TcpIpAddress{address, port});
}

std::shared_ptr<vexa::InertialNode> InertialSensor::node() const
{
    return std::dynamic_pointer_cast<vexa::InertialNode>(facade());
}

void InertialSensor::releaseNode()
{
    installFacade(nullptr);
}

std::recursive_mutex& InertialSensor::repositoryLock()
{
    return DeviceRepo::instance().inertialSensorsLock();
}

std::int32_t InertialSensor::communicationMode()
{
    const std::shared_ptr<vexa::InertialNode> node = this->node();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(name());
    if (inBootloader())
    {
        vexa::GyxDeviceInfo info{vexa::Version(0, 0, 0), "", "", "", "", ""};
        try
        {
            info = readDeviceInfo();
        }
        catch (const vexa::Error_Communication&)
        {
            // An unreadable device: the stored identity, if any, tells the model.
        }
        if (info.modelNumber.empty())
        {
            try
            {
                info = vexaInfo();
            }
            catch (const vexa::Error&)
            {
                // Nothing stored either: the bootloader decides with an empty model number.
            }
        }
        const vexa::GyxModel model = vexa::GyxModel(info.modelNumber).baseModel();
        const std::unique_ptr<InertialBootloader> bootloader = InertialBootloader::create(*node, model);
        return commModeFromDeviceInfo(model, bootloader->getBootloaderInfo(false, bootloaderInfoTimeoutMs).coreName);
    }
    try
    {
        return node->getCommunicationMode();
    }
    catch (const vexa::Error_GyxCmdFailed& error)
    {
        if (error.code() == singleModeErrorCode)
            return 1;
        throw;
    }
}

void InertialSensor::setCommunicationMode(std::uint8_t mode)
{
    const std::shared_ptr<vexa::InertialNode> node = this->node();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(name());
    try
    {
        node->setCommunicationMode(mode);
    }
    catch (const vexa::Error_GyxCmdFailed& error)
    {
        if (error.code() != singleModeErrorCode)
            throw;
    }
}

void InertialSensor::onNtripStatus()
{
    const NTRIPClient::Snapshot client = ntripClient_.snapshot();
    // Told wherever the user is: the tile that reads the status may not be shown, or be built again meanwhile.
    const auto tell = [this](const char* kind, const std::string& text)
    {
        pushJavaScript(deviceMenuCall("ntripNotice(" + javaScriptString(kind) + ", " + javaScriptString(name()) + ", " +
                                      javaScriptString(text) + ")"));
    };
    if (client.failures != ntripFailuresTold_)
    {
        ntripFailuresTold_ = client.failures;
        tell("ended", client.lastFailure);
    }
    if (client.silent != ntripSilenceTold_)
    {
        ntripSilenceTold_ = client.silent;
        if (client.silent)
            tell("silent", client.status);
        else if (client.state == NTRIPClient::receiving)
            tell("resumed", client.status);
    }
    const bool enabled = client.state != NTRIPClient::idle;
    // An idle client that has no entry has nothing to report.
    if (!enabled && !ntripReported_)
        return;
    DeviceRepo::instance().setStreamingRTKCorrectionsInfo(
        RTKCorrectionsRecord{name(), parentDeviceId(), enabled, client.state == NTRIPClient::receiving, client.paused,
                             client.secondsSinceLastData, client.status});
    ntripReported_ = enabled;
}

void InertialSensor::stopForShutdown()
{
    ntripClient_.shutdown();
    GyxNode::stopForShutdown();
}

} // namespace Quennix
