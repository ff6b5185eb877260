// The inertial device's own routes, tried before those every GYX node shares: settings, device control
// (ping, activity, reply time-out, streaming, startup and factory settings, the estimation filter, data
// mode, polling, event state, one-shot calibrations) and the connection.
//
// Every route that reaches the device checks the device before the method: a wrong method to a
// disconnected device is answered 503. A request body is read whole before anything reaches the device.
#include "Backend/inertial/GyxDeviceRoutes.h"
#include "Backend/inertial/InertialRoutes.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/repository/DeviceProbe.h"
#include "Backend/repository/DeviceRepo.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxTypes.h"

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace Quennix
{

namespace inertialroutes
{

namespace
{

using gyxroutes::methodOf;
using gyxroutes::refuseMethod;
using gyxroutes::requireUsable;

// Replies over a network may take longer than over a cable; a slow serial line too.
constexpr std::uint64_t tcpReplyTimeoutMs = 5000;
constexpr std::uint64_t slowSerialReplyTimeoutMs = 3000;
constexpr std::uint32_t slowSerialBaudRate = 9600;

// The node of a usable device (connected, not in its bootloader).
std::shared_ptr<vexa::InertialNode> usableNode(InertialSensor& device)
{
    requireUsable(device);
    std::shared_ptr<vexa::InertialNode> node = device.node();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(device.name());
    return node;
}

void requireMethod(const client::Request& request, HttpMethod method)
{
    if (methodOf(request) != method)
        refuseMethod(request);
}

template <typename T> T narrowed(std::uint32_t value, const std::string& field)
{
    if (value > std::numeric_limits<T>::max())
        throw ApiCallHandler::Error_InvalidXdrData(field + " " + std::to_string(value) + " does not fit in " +
                                                   std::to_string(8 * sizeof(T)) + " bits");
    return static_cast<T>(value);
}

// A count of entries of at least `entryBytes` each: no more than the bytes left can hold.
std::uint32_t boundedCount(Xdr& in, std::size_t entryBytes, const std::string& field)
{
    const std::uint32_t count = in.readUint();
    if (count > in.size() / entryBytes)
        throw ApiCallHandler::Error_InvalidXdrData(field + " " + std::to_string(count) + " needs more than the " +
                                                   std::to_string(in.size()) + " bytes left");
    return count;
}

std::vector<std::uint16_t> readFields(Xdr& in)
{
    std::vector<std::uint16_t> fields;
    for (std::uint32_t n = boundedCount(in, 4, "field count"); n > 0; --n)
        fields.push_back(narrowed<std::uint16_t>(in.readUint(), "channel field"));
    return fields;
}

} // namespace

void config(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    device.handleConfigRequest(request, reply);
}

void autoCal(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    const std::shared_ptr<vexa::InertialNode> node = usableNode(device);
    requireMethod(request, HttpMethod::Post);
    Xdr in(request);
    const std::uint32_t command = in.readUint();
    switch (command)
    {
    case vexa::GyxTypes::CAP_GYRO_BIAS:
    {
        const auto samplingMs = narrowed<std::uint16_t>(in.readUint(), "sampling time");
        in.readEnd();
        node->captureGyroBias(samplingMs);
        return;
    }
    case vexa::GyxTypes::EF_TARE_ORIENT:
    {
        vexa::TareAxes axes;
        axes.first = in.readBool();
        axes.second = in.readBool();
        axes.third = in.readBool();
        in.readEnd();
        node->impl()->tareOrientation(axes);
        return;
    }
    case vexa::GyxTypes::EF_MAG_CAPTURE_AUTO_CAL:
        in.readEnd();
        node->captureMagnetometerAutoCalibration();
        return;
    default:
    {
        char id[16];
        std::snprintf(id, sizeof id, "0x%04x", command);
        throw ApiCallHandler::Error_InvalidXdrData(std::string("Auto cal does not support command ") + id);
    }
    }
}

void ping(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const std::shared_ptr<vexa::InertialNode> node = usableNode(device);
    requireMethod(request, HttpMethod::Get);
    reply.writeBool(node->ping());
}

void isActive(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    usableNode(device);
    requireMethod(request, HttpMethod::Get);
    reply.writeBool(DeviceRepo::instance().activityStore().isSensorActive("inertial", device.name()));
}

void timeout(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    gyxroutes::replyTimeoutRoute(device, request, reply);
}

void saveChannels(InertialSensor& device, const client::Request&, ApiCallHandler::ResponseBody&)
{
    const std::shared_ptr<vexa::InertialNode> node = usableNode(device);
    for (const std::uint32_t dataClass : device.supportedDataClasses())
        node->saveMessageFormat(static_cast<std::uint8_t>(dataClass));
}

void factoryStreaming(InertialSensor& device, const client::Request&, ApiCallHandler::ResponseBody&)
{
    const std::shared_ptr<vexa::InertialNode> node = usableNode(device);
    node->setFactoryStreaming();
    device.liveData().refreshActiveChannels();
}

void stream(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    const std::shared_ptr<vexa::InertialNode> node = usableNode(device);
    // Even a refused request leaves the data going to the channels again.
    device.liveData().setDataMode(0);
    requireMethod(request, HttpMethod::Post);
    // A device set to idle keeps still whatever streams are enabled: it is resumed first.
    node->resume();
    device.liveData().afterResume();
    bool failed = false;
    std::vector<std::uint8_t> classes;
    for (const std::uint32_t dataClass : device.supportedDataClasses())
    {
        classes.push_back(static_cast<std::uint8_t>(dataClass));
        try
        {
            node->enableDataStream(static_cast<std::uint8_t>(dataClass), true);
        }
        catch (const vexa::Error_Communication&)
        {
            failed = true;
        }
    }
    // A class whose answer was lost may stream all the same: it counts as streaming until read again.
    device.liveData().markStreaming(classes);
    if (failed)
        throw vexa::Error_Communication("Enable streaming may have failed for one or more data sets.");
}

void loadSettings(InertialSensor& device, bool factory)
{
    const std::shared_ptr<vexa::InertialNode> node = usableNode(device);
    if (factory)
        node->impl()->loadFactoryDefaultSettings();
    else
        node->impl()->loadStartupSettings();
    // The load took; what the caches fail to read again is read on the next refresh.
    try
    {
        device.liveData().refreshActiveChannels();
        device.liveData().loadEventConfig();
    }
    catch (const std::exception&)
    {
    }
}

void loadFactoryDefaultSettings(InertialSensor& device, const client::Request&, ApiCallHandler::ResponseBody&)
{
    loadSettings(device, true);
}

void loadStartupSettings(InertialSensor& device, const client::Request&, ApiCallHandler::ResponseBody&)
{
    loadSettings(device, false);
}

void resetFilter(InertialSensor& device, const client::Request&, ApiCallHandler::ResponseBody&)
{
    usableNode(device)->impl()->resetFilter();
}

void runFilter(InertialSensor& device, const client::Request&, ApiCallHandler::ResponseBody&)
{
    usableNode(device)->runEstimationFilter();
}

void dataMode(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    requireMethod(request, HttpMethod::Post);
    Xdr in(request);
    const std::uint32_t mode = in.readUint();
    in.readEnd();
    // 0 store, 1 show only, 2 discard: any other number would store while the page meant otherwise.
    if (mode > 2)
        throw ApiCallHandler::Error_InvalidXdrData("the data mode " + std::to_string(mode) + " is unknown");
    // The mode is for data that comes: a device that is gone is said to be so.
    std::optional<vexa::Connection> link = device.connection();
    if (!link)
        throw ApiCallHandler::Error_NotConnected(device.name());
    link->throwIfError();
    device.liveData().setDataMode(static_cast<int>(mode));
}

void poll(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    const std::shared_ptr<vexa::InertialNode> node = usableNode(device);
    requireMethod(request, HttpMethod::Post);
    Xdr in(request);
    std::vector<std::pair<std::uint8_t, std::vector<std::uint16_t>>> polls;
    for (std::uint32_t n = boundedCount(in, 8, "count"); n > 0; --n)
    {
        const auto dataClass = narrowed<std::uint8_t>(in.readUint(), "data class");
        polls.emplace_back(dataClass, readFields(in));
    }
    in.readEnd();
    for (const auto& [dataClass, fields] : polls)
        node->pollData(dataClass, fields);
}

void continuousPollRequest(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    usableNode(device);
    const HttpMethod method = methodOf(request);
    if (method != HttpMethod::Post && method != HttpMethod::Delete)
        refuseMethod(request);
    Xdr in(request);
    const std::string owner = in.readString();
    if (method == HttpMethod::Delete)
    {
        in.readEnd();
        device.liveData().removeRequest(owner);
        return;
    }
    const std::vector<std::uint16_t> fields = readFields(in);
    in.readEnd();
    device.liveData().setRequest(owner, fields);
}

void eventActive(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const std::shared_ptr<vexa::InertialNode> node = usableNode(device);
    requireMethod(request, HttpMethod::Get);
    const QueryParams params = parseQueryParams(request);
    const auto [first, last] = params.equal_range("id");
    std::vector<std::uint8_t> ids;
    for (auto it = first; it != last; ++it)
    {
        // A trigger id is one byte: a larger one would ask for another trigger.
        ids.push_back(static_cast<std::uint8_t>(
            wholeUnsignedParam(it->second, "<eventActive id>", std::numeric_limits<std::uint8_t>::max())));
    }
    const std::vector<vexa::EventTriggerStatus> statuses = node->getEventTriggerStatus(ids);
    reply.writeUint(static_cast<std::uint32_t>(statuses.size()));
    for (const vexa::EventTriggerStatus& status : statuses)
    {
        reply.writeUint(std::uint32_t{status.instance});
        reply.writeBool(status.active());
    }
}

// The probe of a reopened connection: what it learns of the bootloader and the receivers is kept.
void noteProbe(InertialSensor& device, vexa::InertialNode& node)
{
    const DeviceProbeResult probe = DeviceRepo::probeDevice(node, false);
    if (!probe.found)
        return;
    if (probe.inBootloader)
    {
        device.setInBootloader(true);
        device.setBootloaderCheckPending(false);
        // Nothing will be sampled: the recording ends, and the page learns the state.
        device.stopRecording();
        device.syncConnectionState(true);
    }
    if (probe.gnssReceiversNeedRecovery)
    {
        device.setReceiverRecoveryNeeded(true);
        device.setReceiverRecoveryCheckPending(false);
    }
}

void connection(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    gyxroutes::connectionRoute(
        device, request, reply,
        [&device](std::int32_t managed, const gyxroutes::StoredConnection& stored)
        {
            if (stored.type == ConnectedDevice::serialPort)
            {
                vexa::InertialNode node(vexa::Connection::Serial(stored.comPort, stored.comBaudRate));
                noteProbe(device, node);
                if (stored.comBaudRate <= slowSerialBaudRate && node.timeout() < slowSerialReplyTimeoutMs)
                    node.setTimeout(slowSerialReplyTimeoutMs);
                device.openComConnection(managed, node, stored.parentDeviceSerial, stored.comPort, stored.comBaudRate);
                return;
            }
            vexa::InertialNode node(vexa::Connection::TcpIp(stored.ipAddress, stored.ipPort));
            noteProbe(device, node);
            node.setTimeout(tcpReplyTimeoutMs);
            device.openTcpConnection(managed, node, stored.parentDeviceSerial, stored.ipAddress, stored.ipPort);
        });
}

// "notStoredReasons": GET {uint count, string reason...}, why points the device sends are not stored.
void notStoredReasons(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    if (gyxroutes::methodOf(request) != HttpMethod::Get)
        gyxroutes::refuseMethod(request);
    const std::vector<std::string> reasons = device.liveData().notStoredReasons();
    reply.writeUint(static_cast<std::uint32_t>(reasons.size()));
    for (const std::string& reason : reasons)
        reply.writeString(reason);
}

} // namespace inertialroutes

ApiCallHandler::Handler InertialSensor::ownRoute(const std::string& path)
{
    static const DeviceRouteTable<InertialSensor> table{
        {"^config$", &inertialroutes::config, HttpMethod::Post},
        {"^autoCal$", &inertialroutes::autoCal, HttpMethod::Post},
        {"^features$", &inertialroutes::features},
        {"^eventFeatures$", &inertialroutes::eventFeatures},
        {"^ping$", &inertialroutes::ping},
        {"^isActive$", &inertialroutes::isActive},
        {"^timeout$", &inertialroutes::timeout, HttpMethod::Post},
        {"^packetBuilder$", &inertialroutes::packetBuilder, HttpMethod::Post},
        {"^saveChannels$", &inertialroutes::saveChannels},
        {"^factoryStreaming$", &inertialroutes::factoryStreaming},
        {"^stream$", &inertialroutes::stream},
        {"^connection$", &inertialroutes::connection},
        {"^loadFactoryDefaultSettings$", &inertialroutes::loadFactoryDefaultSettings},
        {"^loadStartupSettings$", &inertialroutes::loadStartupSettings},
        {"^resetFilter$", &inertialroutes::resetFilter},
        {"^runFilter$", &inertialroutes::runFilter},
        {"^dataMode$", &inertialroutes::dataMode, HttpMethod::Post},
        {"^poll$", &inertialroutes::poll, HttpMethod::Post},
        {"^continuousPollRequest$", &inertialroutes::continuousPollRequest, HttpMethod::Post, HttpMethod::Delete},
        {"^eventActive$", &inertialroutes::eventActive},
        {"^notStoredReasons$", &inertialroutes::notStoredReasons},
        {"^importExportConfig$", &inertialroutes::importExportConfig, HttpMethod::Post, HttpMethod::Put},
        {"^ntripClient$", &inertialroutes::ntripClient, HttpMethod::Post, HttpMethod::Put},
        {"^ntripClientSettings$", &inertialroutes::ntripClientSettings, HttpMethod::Post},
    };
    if (std::optional<ApiCallHandler::Handler> handler =
            table.find(std::static_pointer_cast<InertialSensor>(shared_from_this()), path))
        return *handler;
    return GyxNode::ownRoute(path);
}

} // namespace Quennix
