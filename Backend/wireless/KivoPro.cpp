#include "Backend/wireless/KivoPro.h"

#include "Backend/RequestParams.h"
#include "Backend/Xdr.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/BaseStation.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStation.h"

#include <chrono>
#include <mutex>
#include <regex>
#include <stdexcept>

namespace Quennix
{

namespace
{

// How long the base station has to give its name, and how long each attempt waits for it.
constexpr std::chrono::milliseconds nameDeadline(7000);
constexpr std::uint64_t attemptTimeoutMs = 2000;

// The base station behind the connection and its name, tried again until the deadline: a web socket
// through the cloud may need a few attempts, and a new session after a broken one. Each attempt's base
// station is gone before the next takes the connection.
vexa::BaseStation namedBaseStation(vexa::Connection& connection, std::string& name)
{
    const auto deadline = std::chrono::steady_clock::now() + nameDeadline;
    for (;;)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            throw vexa::Error_Communication("Failed to communicate with the device.");
        vexa::BaseStation attempt(connection);
        attempt.timeout(attemptTimeoutMs);
        try
        {
            name = attempt.deviceName();
            return attempt;
        }
        catch (const vexa::Error_Communication&)
        {
        }
        catch (const vexa::Error_Connection&)
        {
            connection.disconnect();
            connection.reconnect();
        }
    }
}

} // namespace

ApiCallHandler::Handler KivoPro::delegate(const std::string& path, const std::string&)
{
    static const std::regex route("^webSocketDevice$");
    if (path.size() > maxRoutePathLength || !std::regex_match(path, route))
        throw std::out_of_range(noRouteText(path));
    // The handler keeps the gateway alive while the request runs, also when the gateways are removed.
    return [self = shared_from_this()](const client::Request& request, ApiCallHandler::ResponseBody& reply)
    { self->api_webSocketDevice(request, reply); };
}

void KivoPro::api_webSocketDevice(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    if (getHttpMethod(request.GetMethod()) != HttpMethod::Post)
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    Xdr in(request);
    const std::string host = in.readString();
    const std::uint32_t port = in.readUint();
    in.readEnd();
    if (port == 0 || port > 0xFFFF)
        throw ApiCallHandler::Error_MissingInputParameter("<port> " + std::to_string(port) + " out of range");
    // The link is what the address says; a wss:// one is never tried in the clear.
    const bool secure = host.rfind("wss://", 0) == 0;
    vexa::Connection connection = vexa::Connection::WebSocket(host, static_cast<std::uint16_t>(port));
    std::string name;
    const vexa::BaseStation device = namedBaseStation(connection, name);

    DeviceRepo& repository = DeviceRepo::instance();
    // Two gateways connecting one base station at once add it once; the second finds it connected.
    std::lock_guard lock(repository.baseStationsLock());
    const WebSocketAddress address{host, static_cast<std::uint16_t>(port), secure};
    if (!repository.hasBaseStation(name))
        repository.newBaseStation(name, 0, device, serial_, address);
    else
    {
        const std::shared_ptr<BaseStation> stored = repository.findBaseStation(name);
        if (stored->isConnected())
            throw ApiCallHandler::Error_DuplicateDevice(name);
        stored->connectWebSocket(0, device, serial_, address.host, address.port, address.secure);
    }
    if (!repository.findBaseStation(name)->isConnected())
        throw vexa::Error_Connection("The base station " + name + " could not be connected.");
    reply.writeUint(0u);
    reply.writeString(name);
}

} // namespace Quennix
