// The inertial device's own routes, tried before those every GYX node shares.
#include "Backend/inertial/GyxDeviceRoutes.h"
#include "Backend/inertial/InertialSensor.h"

namespace Quennix
{

namespace inertialroutes
{

// Replies over a network may take longer than over a cable.
constexpr std::uint64_t tcpReplyTimeoutMs = 5000;

void connection(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    gyxroutes::connectionRoute(device, request, reply,
                               gyxroutes::reconnectWith<vexa::InertialNode>(device, tcpReplyTimeoutMs));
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
        {"^connection$", &inertialroutes::connection},
        {"^notStoredReasons$", &inertialroutes::notStoredReasons},
    };
    if (std::optional<ApiCallHandler::Handler> handler =
            table.find(std::static_pointer_cast<InertialSensor>(shared_from_this()), path))
        return *handler;
    return GyxNode::ownRoute(path);
}

} // namespace Quennix
