// The routes every inertial-protocol device answers: identity, firmware of every processor, UART baud
// rate, saving settings as startup settings, reset, latency, last communication, communication mode and
// the port passthrough.
#include "Backend/DeviceRoutes.h"
#include "Backend/inertial/GyxDeviceRoutes.h"
#include "Backend/inertial/GyxFirmwareUpgrade.h"
#include "Backend/inertial/GyxNode.h"
#include "Backend/inertial/InertialSensor.h"

#include "Backend/repository/DeviceRepo.h"
#include "vexa/core/Error.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/inertial/GyxCommand.h"
#include "vexa/inertial/GyxTypes.h"

#include <map>

namespace Quennix
{

namespace gyxnoderoutes
{
namespace
{

using namespace gyxroutes;

// A mode switch answers quickly or not at all; only that one command waits this long.
constexpr std::uint64_t modeSwitchTimeoutMs = 1000;
// The device's own UART.
constexpr std::uint8_t devicePort = 1;
// Entries of the processor list that stand for the GNSS receivers 1 and 2.
constexpr int receiverOneEntry = 5;
constexpr int receiverTwoEntry = 6;
// Two ways to name the baud rate setting. `uartBaudRate` asks the node's features for this one and
// falls back to `legacyBaudRateCommand` when it is not supported.
constexpr std::uint16_t uartBaudRateCommand = 0x0109;
constexpr std::uint16_t legacyBaudRateCommand = 0x0C40;
// Accepted by `saveSettingsAsStartup` even from a device that lacks it: there it stands for the
// older format commands, one per data class.
constexpr std::uint16_t messageFormatCommand = 0x0C0F;

// The returned pointer shares ownership, so a handler that keeps it can finish its commands on the
// same node even if the device lets go of it meanwhile. Null means not connected and becomes the
// error here, so callers use the result unchecked.
std::shared_ptr<vexa::GyxNode> nodeOf(GyxNode& device)
{
    std::shared_ptr<vexa::GyxNode> node = device.node();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(device.name());
    return node;
}

// No usability check, unlike most routes here: the identity comes from the sensors row, and the
// device is read only when the row has none. The order of the writes is the reply's format.
void vexaInfo(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    if (methodOf(request) != HttpMethod::Get)
        refuseMethod(request);
    const vexa::GyxDeviceInfo info = device.vexaInfo();
    reply.writeString(info.modelNumber);
    reply.writeUint(static_cast<std::uint32_t>(info.fwVersion.majorPart()));
    reply.writeUint(static_cast<std::uint32_t>(info.fwVersion.minorPart()));
    reply.writeUint(static_cast<std::uint32_t>(info.fwVersion.patchPart()));
    reply.writeString(info.serialNumber);
    reply.writeString(info.lotNumber);
    reply.writeString(info.modelName);
    reply.writeString(info.deviceOptions);
    // Empty text for a serial number without a point; the field is still written, so the reply
    // keeps its shape.
    reply.writeString(GyxNode::certificateFileName(info.serialNumber));
}

void switchMode(vexa::GyxNode& node, int mode)
{
    // A time-out of this command only: other threads' commands keep the node's.
    node.runCommand(vexa::GyxCommand(vexa::GyxTypes::COMMUNICATION_MODE, vexa::GyxTypes::USE_NEW_SETTINGS,
                                     {vexa::Value(static_cast<std::uint8_t>(mode))}),
                    modeSwitchTimeoutMs);
    // Reached only when the command succeeded. Without it, what the node keeps about the previous
    // processor could be reported for the one just selected.
    node.impl()->resetNodeInfo();
}

// Collects versions by switching the device through its processors, so this read changes the
// device's mode while it runs. The results are keyed by mode, and a mode absent from the map is
// one whose version is unknown; one silent processor therefore does not fail the request.
void firmwareInfo(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    requireUsable(device);
    if (methodOf(request) != HttpMethod::Get)
        refuseMethod(request);
    const std::shared_ptr<vexa::GyxNode> node = nodeOf(device);
    const vexa::GyxModel model = node->model();
    const std::vector<int> modes = GyxNode::firmwareCommModes(model);
    std::map<int, vexa::Version> versions;
    bool switched = false;
    for (const int mode : modes)
    {
        // These entries are never switched to. The receivers' versions are taken from the node's
        // features further down; mode 0 gets none and is reported as unknown.
        if (mode == 0 || mode == receiverOneEntry || mode == receiverTwoEntry)
            continue;
        try
        {
            // With a single entry there is nothing to choose between, so the version is read in
            // the current mode and the device is left undisturbed.
            if (modes.size() > 1)
            {
                switchMode(*node, mode);
                switched = true;
            }
            versions.try_emplace(mode, node->firmwareVersion());
        }
        catch (const vexa::Error&)
        {
            // That processor's version stays unknown.
        }
    }
    // Back to mode 1 once any switch succeeded, whichever processor answered last. This stands
    // outside the try block: if it throws, the request fails before anything is written to the
    // reply.
    if (switched)
        switchMode(*node, 1);
    if (model.baseModel().baseNumber() == vexa::GyxModels::node_opx_ey7)
    {
        try
        {
            for (const vexa::GnssReceiverInfo& receiver : node->features().gnssReceiverInfo())
                if (receiver.id() == 1 || receiver.id() == 2)
                    versions.try_emplace(receiver.id() == 1 ? receiverOneEntry : receiverTwoEntry,
                                         receiver.firmwareVersion());
        }
        catch (const vexa::Error_GyxCmdFailed&)
        {
            // The receivers' versions stay unknown.
        }
    }
    // The count, then five items per mode in the order of `modes`: mode, known flag, and the three
    // version parts. Modes 1 and 5, with 1.2.3 read and no receiver answer, give 2; 1, true, 1, 2,
    // 3; 5, false, 0, 0, 0.
    reply.writeUint(static_cast<std::uint32_t>(modes.size()));
    for (const int mode : modes)
    {
        const auto found = versions.find(mode);
        reply.writeUint(static_cast<std::uint32_t>(mode & 0xFF));
        // The flag is what tells an unknown version from a real 0.0.0, since both write the same
        // three zeros.
        reply.writeBool(found != versions.end());
        const vexa::Version version = found != versions.end() ? found->second : vexa::Version(0, 0, 0);
        reply.writeUint(static_cast<std::uint32_t>(version.majorPart()));
        reply.writeUint(static_cast<std::uint32_t>(version.minorPart()));
        reply.writeUint(static_cast<std::uint32_t>(version.patchPart()));
    }
}

void uartBaudRate(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    requireUsable(device);
    const HttpMethod method = methodOf(request);
    if (method != HttpMethod::Get && method != HttpMethod::Post)
        refuseMethod(request);
    const std::shared_ptr<vexa::GyxNode> node = nodeOf(device);
    if (method == HttpMethod::Get)
    {
        // Reading also brings the program into line with the device: the rate found is passed to
        // the open connection and stored in the device's row.
        const std::uint32_t baudRate = node->getUartBaudRate(devicePort);
        reply.writeUint(baudRate);
        node->impl()->connection().updateBaudRate(baudRate);
        device.saveBaudRate(baudRate);
        return;
    }
    // The whole body first: a short one must change nothing.
    Xdr in(request);
    const std::uint32_t baudRate = in.readUint();
    const bool saveAsStartup = in.readBool();
    in.readEnd();
    node->setUartBaudRate(baudRate, devicePort, true);
    if (saveAsStartup)
    {
        // The newer command is saved for one port, so the port number goes with it; the older one
        // is saved by its id alone.
        if (node->features().supportsCommand(uartBaudRateCommand))
            node->impl()->saveGenericAsStartup(uartBaudRateCommand, {vexa::Value(devicePort)});
        else
            node->saveAsStartup({legacyBaudRateCommand});
    }
    // Stored last, so that a change or startup save that throws leaves the earlier rate in the
    // row.
    device.saveBaudRate(baudRate);
}

void saveSettingsAsStartup(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    requireUsable(device);
    if (methodOf(request) != HttpMethod::Post)
        refuseMethod(request);
    const std::shared_ptr<vexa::GyxNode> node = nodeOf(device);
    // The whole body is read and checked before the device hears of it.
    Xdr in(request);
    const bool everything = in.readBool();
    std::vector<std::uint16_t> requested;
    if (!everything)
    {
        // Dividing the size keeps the check free of overflow: an announced count of 0x40000000
        // times 4 would wrap to 0 in 32 bits and pass.
        const std::uint32_t count = in.readUint();
        // Each id is one XDR item of four bytes.
        if (count > in.size() / 4)
            throw ApiCallHandler::Error_InvalidXdrData("more command ids announced than the body holds");
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const std::uint32_t id = in.readUint();
            // Checked before narrowing, which would otherwise turn 0x10C08 into the different but
            // valid-looking id 0x0C08.
            if (id > 0xFFFF)
                throw ApiCallHandler::Error_InvalidXdrData("the command id " + std::to_string(id) + " is out of range");
            requested.push_back(static_cast<std::uint16_t>(id));
        }
    }
    in.readEnd();
    if (everything)
    {
        node->impl()->saveAsStartup();
        return;
    }
    // Data class to the older message format command that covers it. A class without an entry adds
    // nothing to the list.
    static const std::map<std::uint32_t, std::uint16_t> legacyFormats{{0x80, 0x0C08}, {0x81, 0x0C09}, {0x82, 0x0C0A}};
    // A setting the device does not have would be refused after the ones before it were saved: the request is
    // refused whole before the first save.
    for (const std::uint16_t id : requested)
        if (id != messageFormatCommand && !node->features().supportsCommand(id))
            throw ApiCallHandler::Error_InvalidXdrData("the device has no setting " + std::to_string(id) +
                                                       " to save as a startup setting");
    // The list actually sent. Order and repeats of the request are kept, and only an unsupported
    // message format id is replaced: on a device supporting classes 0x80 and 0x82, a request for
    // 0x0C0F becomes 0x0C08, 0x0C0A.
    std::vector<std::uint16_t> ids;
    for (const std::uint16_t id : requested)
    {
        if (id != messageFormatCommand || node->features().supportsCommand(messageFormatCommand))
        {
            ids.push_back(id);
            continue;
        }
        for (const std::uint32_t dataClass : device.supportedDataClasses())
            if (const auto legacy = legacyFormats.find(dataClass); legacy != legacyFormats.end())
                ids.push_back(legacy->second);
    }
    node->saveAsStartup(ids);
}

void reset(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    requireUsable(device);
    if (methodOf(request) != HttpMethod::Post)
        refuseMethod(request);
    // A device that restarts at once may not acknowledge: that is no failure.
    nodeOf(device)->cyclePower();
}

void testLatency(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    requireUsable(device);
    if (methodOf(request) != HttpMethod::Get)
        refuseMethod(request);
    writeLatency(device, reply);
}

void lastCommunication(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    if (methodOf(request) != HttpMethod::Get)
        refuseMethod(request);
    writeLastCommunication(device, reply);
}

// An inertial sensor polls what it no longer streams while idle, and stops that again on resume.
void idle(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    requireUsable(device);
    if (methodOf(request) != HttpMethod::Post)
        refuseMethod(request);
    // The node goes first: if it throws, the live data is not told of an idle state that was not
    // reached. For a device that is not an inertial sensor the cast gives null and the step is
    // skipped.
    nodeOf(device)->setToIdle();
    if (auto* inertial = dynamic_cast<InertialSensor*>(&device))
        inertial->liveData().afterIdle();
}

void resume(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    requireUsable(device);
    if (methodOf(request) != HttpMethod::Post)
        refuseMethod(request);
    nodeOf(device)->resume();
    if (auto* inertial = dynamic_cast<InertialSensor*>(&device))
        inertial->liveData().afterResume();
}

void communicationMode(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    // Being connected is enough here, because the reply itself tells whether the device is in its
    // bootloader.
    requireConnected(device);
    if (methodOf(request) != HttpMethod::Get)
        refuseMethod(request);
    // Signed on the wire as well: the bootloader's "not found" (-1) is FF FF FF FF.
    reply.writeRaw32(device.communicationMode());
    // May probe the device again when a re-check is pending, and closes a recording if the device
    // is in its bootloader, so this read is not free of effects.
    reply.writeBool(device.inBootloader());
    reply.writeBool(device.receiverRecoveryNeeded());
}

void dataPassthrough(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    const HttpMethod method = methodOf(request);
    // Handled before the usability check, so an open passthrough can still be closed when the
    // device has become unusable.
    if (method == HttpMethod::Delete)
    {
        device.stopPassthrough();
        return;
    }
    if (method != HttpMethod::Post)
        refuseMethod(request);
    requireUsable(device);
    Xdr in(request);
    // Type 0 is serial, with a port name and baud rate; type 1 is TCP, with a host and port
    // number. Both use the same three items.
    const std::uint32_t type = in.readUint();
    const std::string target = in.readString();
    const std::uint32_t rateOrPort = in.readUint();
    in.readEnd();
    if (type != 0 && type != 1)
        throw ApiCallHandler::Error_InvalidXdrData("the passthrough type " + std::to_string(type) + " is unknown");
    // Only TCP is limited to 16 bits: a baud rate such as 115200 is above 65535 and must pass.
    if (type == 1 && rateOrPort > 0xFFFF)
        throw ApiCallHandler::Error_InvalidXdrData("the port " + std::to_string(rateOrPort) + " is out of range");
    // A port a device of the repository holds (this one's included) is not opened a second time.
    const std::string portText = type == 0 ? target : hostPortString(target, static_cast<std::uint16_t>(rateOrPort));
    // Asked before either start, which closes what is open first; a refused request thus leaves a
    // running passthrough alone.
    if (DeviceRepo::instance().isPortInUse(portText))
        throw ApiCallHandler::Error_DuplicateDevice(portText);
    if (type == 0)
        device.startPassthroughSerial(requireTerminalPort(target), rateOrPort);
    else
        device.startPassthroughTcp(target, static_cast<std::uint16_t>(rateOrPort));
}

} // namespace
} // namespace gyxnoderoutes

ApiCallHandler::Handler GyxNode::ownRoute(const std::string& path)
{
    // Built once and shared by all devices, so it holds plain functions and no device; the device
    // is supplied at each lookup. The patterns are anchored and match whole paths only.
    static const DeviceRouteTable<GyxNode> table{
        {"^vexaInfo$", &gyxnoderoutes::vexaInfo},
        {"^firmwareInfo$", &gyxnoderoutes::firmwareInfo},
        {"^uartBaudRate$", &gyxnoderoutes::uartBaudRate, HttpMethod::Post},
        {"^saveSettingsAsStartup$", &gyxnoderoutes::saveSettingsAsStartup, HttpMethod::Post},
        {"^reset$", &gyxnoderoutes::reset},
        {"^testLatency$", &gyxnoderoutes::testLatency},
        {"^lastCommunication$", &gyxnoderoutes::lastCommunication},
        {"^idle$", &gyxnoderoutes::idle},
        {"^resume$", &gyxnoderoutes::resume},
        {"^communicationMode$", &gyxnoderoutes::communicationMode},
        {"^dataPassthrough$", &gyxnoderoutes::dataPassthrough, HttpMethod::Post},
        {"^firmwareUpgrade$", &firmwareUpgradeRoute, HttpMethod::Post},
        {"^runFirmware$", &runFirmwareRoute},
    };
    // The handler is given an owning pointer to the device. `shared_from_this` needs the device to
    // be held by a shared pointer already and throws otherwise, so this cannot be called from a
    // constructor.
    if (std::optional<ApiCallHandler::Handler> handler =
            table.find(std::static_pointer_cast<GyxNode>(shared_from_this()), path))
        return *handler;
    // Asked last, so an entry above takes precedence over a base route with the same path.
    return GyxDevice::ownRoute(path);
}

} // namespace Quennix
