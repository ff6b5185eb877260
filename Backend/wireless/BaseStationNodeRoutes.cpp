// The base station's routes about nodes: a ping of one node, on another radio channel when asked, and
// when several nodes last talked. A node the repository knows is moved to this base station on the way
// (its binding), as a node route would.
#include "Backend/Console.h"
#include "Backend/RequestParams.h"
#include "Backend/Xdr.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/RadioRetune.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/wireless/WirelessNode.h"
#include "vexa/wireless/WirelessTypes.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace Quennix
{

namespace
{

// The node handle of a known sensor, moved to `device`; none for a node the repository does not hold.
std::optional<vexa::WirelessNode> boundKnownNode(std::uint32_t nodeAddress, const vexa::BaseStation& device)
{
    DeviceRepo& repository = DeviceRepo::instance();
    // Lock order of a binding: the base-station map first.
    std::lock_guard mapLock(repository.baseStationsLock());
    const std::string name = vexa::WirelessNode::nameFromAddress(nodeAddress);
    std::shared_ptr<WirelessSensor> sensor;
    try
    {
        sensor = repository.findWirelessSensor(name);
    }
    catch (const ApiCallHandler::Error_MissingSensor&)
    {
        return std::nullopt;
    }
    sensor->setBaseStation(device);
    return sensor->vexaNode();
}

} // namespace

void BaseStation::api_nodePing(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    prologue(request, {HttpMethod::Get});
    const QueryParams params = parseQueryParams(request);
    requireQueryParam(params, "nodeAddress", "<node id>", 1, 1);
    const bool frequencyGiven = requireQueryParam(params, "frequency", "<freq>", 0, 1) == 1;
    const auto nodeAddress =
        static_cast<std::uint32_t>(getQueryParam<unsigned long>(params, "nodeAddress", "<node id>"));
    // The ping carries a 16-bit address in the first framing: a wider one would reach another node.
    if (nodeAddress > 0xFFFFu)
        throw ApiCallHandler::Error_MissingInputParameter("<node id> out of range");
    const int frequency = frequencyGiven ? getQueryParam<int>(params, "frequency", "<freq>") : 0;
    // The library would clamp any other channel to the nearest radio channel and ping there.
    if (frequencyGiven && (frequency < static_cast<int>(vexa::WirelessTypes::freq_11) ||
                           frequency > static_cast<int>(vexa::WirelessTypes::freq_26)))
        throw ApiCallHandler::Error_MissingInputParameter("<freq> out of range");
    vexa::BaseStation device = connectedDevice();

    // Bound before the retune: a binding takes the base-station map lock, which comes before the retune's.
    std::optional<vexa::WirelessNode> node = boundKnownNode(nodeAddress, device);
    if (!node)
        node.emplace(nodeAddress, device);

    vexa::PingResponse response;
    {
        RadioRetune retune(*this, device);
        if (frequencyGiven && static_cast<std::uint32_t>(frequency) != retune.ownChannel())
            retune.tuneTo(static_cast<std::uint32_t>(frequency));
        else
            logIfDeveloperMode("Node " + std::to_string(nodeAddress) + " pinged on the own channel of " + name() + ".");
        response = node->ping();
        retune.tuneBack();
    }
    reply.writeBool(response.success());
    reply.writeRaw32(static_cast<float>(response.nodeRssi()));
    reply.writeRaw32(static_cast<float>(response.baseRssi()));
}

void BaseStation::api_multiLastCommTime(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    // Answered from the times the sensors keep, also while disconnected.
    const HttpMethod method = getHttpMethod(request.GetMethod());
    if (method != HttpMethod::Get)
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    const std::optional<vexa::BaseStation> device = vexaBaseStation();
    // Nothing to bind the nodes to before a first connect.
    if (!device)
        throw ApiCallHandler::Error_NotConnected(name());

    const QueryParams params = parseQueryParams(request);
    const int count = requireQueryParam(params, "address", "<node address>", 1);
    reply.writeUint(static_cast<std::uint32_t>(count));
    DeviceRepo& repository = DeviceRepo::instance();
    const auto [first, last] = params.equal_range("address");
    for (auto value = first; value != last; ++value)
    {
        QueryParams one{{"address", value->second}};
        const auto nodeAddress =
            static_cast<std::uint32_t>(getQueryParam<unsigned long>(one, "address", "<node address>"));
        std::shared_ptr<WirelessSensor> sensor;
        {
            std::lock_guard mapLock(repository.baseStationsLock());
            try
            {
                sensor = repository.findWirelessSensor(vexa::WirelessNode::nameFromAddress(nodeAddress));
            }
            catch (const ApiCallHandler::Error_MissingSensor&)
            {
                throw std::runtime_error("Node " + std::to_string(nodeAddress) + " is invalid");
            }
            sensor->setBaseStation(*device);
        }
        const WirelessSensor::LastCommunication lastTime = sensor->lastCommunication();
        reply.writeUint(nodeAddress);
        reply.writeBool(lastTime.valid);
        reply.writeRaw64(lastTime.time.nanoseconds(lastTime.time.epoch()));
    }
}

} // namespace Quennix
