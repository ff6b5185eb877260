// The routes of the RTK correction devices and the checks behind them: features, ping, reply time-out,
// the status word in either layout, the modem reset and the connection.
#include "Backend/inertial/GyxDeviceRoutes.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/DeviceRepo.h"

#include "vexa/core/Error.h"
#include "vexa/firmware/GyxBootloaderCommands.h"
#include "vexa/inertial/RTKDeviceStatusFlags.h"

namespace Quennix
{

namespace rtkroutes
{
namespace
{

using namespace gyxroutes;

// The word the device checks before it switches its calibration mode: the same for every device, a
// setting of this program kept in one place.
constexpr std::uint32_t calibrationGuardWord = 0x43414C42;
constexpr std::uint8_t calibrationSet = 0x61;
constexpr std::uint8_t calibrationField = 0x01;
constexpr std::uint8_t rtkSet = 0x0F;
constexpr std::uint8_t modemResetField = 0x22;
// "Calibration off" is tried this often: the modem may still be busy restarting.
constexpr int calibrationOffAttempts = 4;

vexa::ByteStream calibrationPayload(bool on)
{
    vexa::ByteStream payload;
    payload.append_uint32(calibrationGuardWord);
    payload.append_uint8(on ? 1 : 0);
    payload.append_uint8(0);
    payload.append_uint32(0);
    return payload;
}

// A failure of the modem reset as the page knows device failures.
ApiCallHandler::Error apiErrorOf(const std::exception_ptr& failure)
{
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const vexa::Error_GyxCmdFailed& error)
    {
        return ApiCallHandler::Error_VexaGyxCmdFailed(error.what());
    }
    catch (const vexa::Error_Communication& error)
    {
        return ApiCallHandler::Error_VexaCommunication(error.what());
    }
    catch (const std::exception& error)
    {
        return ApiCallHandler::Error_Unknown(error.what());
    }
}

std::shared_ptr<vexa::RTKNode> rtkNodeOf(RTKNode& device)
{
    std::shared_ptr<vexa::RTKNode> node = std::dynamic_pointer_cast<vexa::RTKNode>(device.node());
    if (!node || !device.isConnected())
        throw ApiCallHandler::Error_NotConnected(device.name());
    return node;
}

void features(RTKNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const std::shared_ptr<vexa::RTKNode> node = rtkNodeOf(device);
    if (methodOf(request) != HttpMethod::Get)
        refuseMethod(request);
    const std::vector<std::uint32_t> commands = node->features().supportedCommands();
    Xdr body;
    body.writeUint(static_cast<std::uint32_t>(commands.size()));
    for (const std::uint32_t command : commands)
        body.writeUint(command);
    body.writeBool(device.supportsFirmwareUpgrade());
    body.writeBool(node->model().matches(vexa::GyxModel::model_opx_rtk));
    reply.insert(reply.end(), body.begin(), body.end());
}

void ping(RTKNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const std::shared_ptr<vexa::RTKNode> node = rtkNodeOf(device);
    if (methodOf(request) != HttpMethod::Get)
        refuseMethod(request);
    reply.writeBool(node->ping());
}

void timeout(RTKNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    replyTimeoutRoute(device, request, reply);
}

void statusFlags(RTKNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    if (methodOf(request) != HttpMethod::Get)
        refuseMethod(request);
    const std::shared_ptr<vexa::RTKNode> node = rtkNodeOf(device);
    if (device.inBootloader())
        throw ApiCallHandler::Error_NotConnected(device.name());
    // The layout of the first reading decides how the second is read. Written only when both were read:
    // the page must never get half a record.
    const std::uint8_t version = node->getDeviceStatusFlags().version();
    const vexa::RTKDeviceStatusFlags flags = node->getDeviceStatusFlags();
    reply.writeBool(false);
    if (version != 0)
    {
        reply.writeUint(std::uint32_t{flags.version()});
        reply.writeUint(std::uint32_t{flags.modemState()});
        reply.writeUint(std::uint32_t{flags.connectionType()});
        reply.writeRaw32(std::int32_t{flags.rssi()});
        for (const std::uint8_t field :
             {flags.signalQuality(), flags.towerChangeIndicator(), flags.nmeaTimeout(), flags.serverTimeout(),
              flags.rtcmTimeout(), flags.deviceOutOfRange(), flags.correctionsUnavailable()})
            reply.writeUint(std::uint32_t{field});
        return;
    }
    const vexa::RTKDeviceStatusFlags_v1 first(static_cast<std::uint32_t>(flags.value));
    reply.writeUint(0u);
    reply.writeUint(std::uint32_t{first.platformState()});
    reply.writeUint(std::uint32_t{first.controllerStatusCode()});
    reply.writeUint(std::uint32_t{first.platformStatusCode()});
    reply.writeUint(std::uint32_t{first.signalQuality()});
}

void resetModem(RTKNode& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    const std::shared_ptr<vexa::RTKNode> node = rtkNodeOf(device);
    if (device.inBootloader())
        throw ApiCallHandler::Error_NotConnected(device.name());
    if (methodOf(request) != HttpMethod::Post)
        refuseMethod(request);
    const auto send = [&](std::uint8_t set, std::uint8_t field, const vexa::ByteStream& payload)
    { node->doCommandForData(set, field, payload, true, false, 0); };
    try
    {
        send(calibrationSet, calibrationField, calibrationPayload(true));
    }
    catch (...)
    {
        throw apiErrorOf(std::current_exception());
    }
    // From here on the device is in calibration mode: it is always taken out again, and the first
    // failure is the one reported.
    std::exception_ptr resetFailure;
    try
    {
        send(rtkSet, modemResetField, {});
    }
    catch (...)
    {
        resetFailure = std::current_exception();
    }
    std::exception_ptr offFailure;
    for (int attempt = 0; attempt < calibrationOffAttempts; ++attempt)
    {
        try
        {
            send(calibrationSet, calibrationField, calibrationPayload(false));
            offFailure = nullptr;
            break;
        }
        catch (...)
        {
            offFailure = std::current_exception();
        }
    }
    if (resetFailure)
        throw apiErrorOf(resetFailure);
    if (offFailure)
        throw apiErrorOf(offFailure);
}

void connection(RTKNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    connectionRoute(device, request, reply, reconnectWith<vexa::RTKNode>(device, 5000));
}

} // namespace
} // namespace rtkroutes

bool RTKNode::inBootloader()
{
    // The stored identity tells the model: the device in its bootloader may answer no identity command.
    const std::shared_ptr<vexa::GyxNode> node = this->node();
    if (node && (bootloaderCheckPending() || inBootloaderFlag()) &&
        storedModel().matches(vexa::GyxModel::model_opx_rtk_v1))
    {
        setBootloaderCheckPending(false);
        setInBootloader(false);
        try
        {
            Gyx_EnterBootloader::Response response;
            node->doCommand(response, Gyx_EnterBootloader::buildCommand(0xFFFFFFFF), false);
        }
        catch (const vexa::Error_GyxCmdFailed&)
        {
            // A device that refuses is in its application firmware: nothing to report.
        }
    }
    return GyxNode::inBootloader();
}

vexa::GyxModel RTKNode::storedModel()
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(repository.dbLock());
    SqliteWrap::Statement query =
        repository.database().prepare("SELECT modelNumber FROM sensors WHERE sensor_id = ? LIMIT 1;");
    query.bindInt64(1, id());
    const SqliteWrap::Row row = query.step();
    const std::string text = row.isNull(0) ? "" : row.getString(0);
    query.finalize();
    return vexa::GyxModel(text);
}

bool RTKNode::supportsFirmwareUpgrade()
{
    const std::shared_ptr<vexa::GyxNode> node = this->node();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(name());
    const vexa::GyxModel model = node->model();
    if (model.matches(vexa::GyxModel::model_opx_rtk_v1))
        return false;
    return !firmwareCommModes(model).empty();
}

ApiCallHandler::Handler RTKNode::ownRoute(const std::string& path)
{
    static const DeviceRouteTable<RTKNode> table{
        {"^features$", &rtkroutes::features},
        {"^ping$", &rtkroutes::ping},
        {"^timeout$", &rtkroutes::timeout, HttpMethod::Post},
        {"^rtkStatusFlags$", &rtkroutes::statusFlags},
        {"^rtkResetModem$", &rtkroutes::resetModem},
        {"^connection$", &rtkroutes::connection},
    };
    if (std::optional<ApiCallHandler::Handler> handler =
            table.find(std::static_pointer_cast<RTKNode>(shared_from_this()), path))
        return *handler;
    return GyxNode::ownRoute(path);
}

} // namespace Quennix
