// What the route tables of the inertial-protocol and displacement devices share: tables of routes bound
// to a device object on lookup, the precondition checks in the order every route applies them, and the
// "connection" route (state, inactivation, reactivation from the stored parameters).
//
// A handler holds an owning pointer to its device, so a device removed meanwhile lives until the
// request ends. The tables are built once per process.
#pragma once

#include "Backend/ApiCallDelegator.h"
#include "Backend/ApiCallHandler.h"
#include "Backend/RequestParams.h"
#include "Backend/inertial/GyxDevice.h"
#include "vexa/core/Error.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Quennix
{

class GyxNode;

// One route of a device kind: the handler as a plain function of the device.
template <typename Device>
using DeviceRoute = void (*)(Device& device, const client::Request& request, ApiCallHandler::ResponseBody& reply);

template <typename Device> class DeviceRouteTable
{
public:
    // A route takes a body with two methods at most, `bodyMethod` and `otherBodyMethod`; any byte of body
    // with another method is refused (400-007) before the route runs, so that nothing reaches the device. A PUT
    // or POST to a route whose body methods do not include it is refused as a method (405-001).
    struct Entry
    {
        const char* pattern;
        DeviceRoute<Device> route;
        HttpMethod bodyMethod = HttpMethod::Unknown;
        HttpMethod otherBodyMethod = HttpMethod::Unknown;
    };

    DeviceRouteTable(std::initializer_list<Entry> routes)
    {
        for (const Entry& entry : routes)
            entries_.push_back({std::regex(entry.pattern), entry.route, entry.bodyMethod, entry.otherBodyMethod});
    }

    // The handler of the first entry whose expression matches the whole path, bound to `device`; none
    // when no entry matches.
    std::optional<ApiCallHandler::Handler> find(const std::shared_ptr<Device>& device, const std::string& path) const
    {
        if (path.size() > maxRoutePathLength)
            return std::nullopt;
        for (const Compiled& entry : entries_)
            if (std::regex_match(path, entry.regex))
                return ApiCallHandler::Handler(
                    [device, route = entry.route, bodyMethod = entry.bodyMethod,
                     otherBodyMethod = entry.otherBodyMethod](const client::Request& request,
                                                              ApiCallHandler::ResponseBody& reply)
                    {
                        const HttpMethod bodyMethods[] = {bodyMethod, otherBodyMethod};
                        // A body sent with a method of bodies that the route takes with others only: the method is
                        // what is wrong.
                        const HttpMethod method = getHttpMethod(request.GetMethod());
                        if (bodyMethod != HttpMethod::Unknown &&
                            (method == HttpMethod::Put || method == HttpMethod::Post) && method != bodyMethod &&
                            method != otherBodyMethod && hasBody(request))
                            throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
                        requireNoBodyUnless(request, bodyMethods);
                        try
                        {
                            route(*device, request, reply);
                        }
                        catch (const vexa::Error_Connection& error)
                        {
                            // The device's own link broke (closed at the other end, unplugged): the device is
                            // gone, which is what the page must hear. A port that could not be opened stays itself.
                            if (typeid(error) != typeid(vexa::Error_Connection))
                                throw;
                            throw ApiCallHandler::Error_NotConnected(device->name());
                        }
                    });
        return std::nullopt;
    }

private:
    static bool hasBody(const client::Request& request)
    {
        const client::PostData data = request.GetPostData();
        return request.BodyDropped() ||
               std::any_of(data.begin(), data.end(), [](const client::PostDataElement& part) { return !part.empty(); });
    }

    struct Compiled
    {
        std::regex regex;
        DeviceRoute<Device> route;
        HttpMethod bodyMethod;
        HttpMethod otherBodyMethod;
    };
    std::vector<Compiled> entries_;
};

namespace gyxroutes
{

HttpMethod methodOf(const client::Request& request);
// 503-001 with the device's name unless it holds a connection.
void requireConnected(GyxDevice& device);
// Connected, then not in the bootloader (the same 503-001).
void requireUsable(GyxNode& device);
// 405-001 with the request's method text.
[[noreturn]] void refuseMethod(const client::Request& request);

// The device's connections row as the reactivation reads it.
struct StoredConnection
{
    std::int64_t type = 0; // the connections table's code: 2 serial, 3 TCP
    std::string comPort;
    std::uint32_t comBaudRate = 0;
    std::string ipAddress;
    std::uint16_t ipPort = 0;
    std::string parentDeviceSerial;
};
// Connects the device again with the new managed code, for a serial or TCP row only.
using Reconnect = std::function<void(std::int32_t managed, const StoredConnection& stored)>;

// "connection": GET {bool connectionManaged, bool isConnected[, string connectionInfo, uint type]};
// DELETE inactivates (managed 1 -> 3, 0 -> 2; 3 locks the port) and disconnects; POST reactivates
// (3 -> 1, 2 -> 0; 1 frees the port) through `reconnect`. All under the database lock.
void connectionRoute(GyxDevice& device, const client::Request& request, ApiCallHandler::ResponseBody& reply,
                     const Reconnect& reconnect);

// The reconnect of a device kind whose node is `Node`: a new node on the stored port, or on the stored
// address waiting `tcpTimeoutMs` for replies until the stored or measured time-out replaces it.
template <class Node, class Device> Reconnect reconnectWith(Device& device, std::uint64_t tcpTimeoutMs)
{
    return [&device, tcpTimeoutMs](std::int32_t managed, const StoredConnection& stored)
    {
        if (stored.type == ConnectedDevice::serialPort)
        {
            const Node node(vexa::Connection::Serial(stored.comPort, stored.comBaudRate));
            device.openComConnection(managed, node, stored.parentDeviceSerial, stored.comPort, stored.comBaudRate);
            return;
        }
        Node node(vexa::Connection::TcpIp(stored.ipAddress, stored.ipPort));
        node.setTimeout(tcpTimeoutMs);
        device.openTcpConnection(managed, node, stored.parentDeviceSerial, stored.ipAddress, stored.ipPort);
    };
}

// "timeout" of the inertial-protocol devices: GET uint; POST uint, stored, the time-out in force as uint.
void replyTimeoutRoute(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply);
// 400-007 unless `milliseconds` is a reply time-out a device may be given: 1 to 60,000 ms.
void requireReplyTimeout(std::uint32_t milliseconds);

// "testLatency": bool pingSuccess, uint latency (0 when the ping failed).
void writeLatency(GyxDevice& device, ApiCallHandler::ResponseBody& reply);
// "lastCommunication": bool valid, hyper time (ns since 1970), uint state.
void writeLastCommunication(GyxDevice& device, ApiCallHandler::ResponseBody& reply);

} // namespace gyxroutes

} // namespace Quennix
