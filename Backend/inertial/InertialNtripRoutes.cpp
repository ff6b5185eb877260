// "ntripClient" and "ntripClientSettings": the NTRIP client that feeds the device corrections through a
// serial port of its own, so neither route asks whether the device itself is connected.
#include "Backend/Preferences.h"
#include "Backend/RequestParams.h"
#include "Backend/inertial/GyxDeviceRoutes.h"
#include "Backend/inertial/InertialRoutes.h"
#include "Backend/inertial/InertialSensor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace Quennix
{

namespace inertialroutes
{

namespace
{

// Whether the path is a terminal: a character device that says so. Nothing else may take the corrections.
bool isTerminal(const std::string& path)
{
    struct stat status
    {
    };
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode))
        return false;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool terminal = ::isatty(descriptor) == 1;
    ::close(descriptor);
    return terminal;
}

void status(NTRIPClient& client, ApiCallHandler::ResponseBody& reply)
{
    const NTRIPClient::Snapshot state = client.snapshot();
    reply.writeBool(state.state == NTRIPClient::receiving);
    reply.writeBool(state.paused);
    reply.writeString(state.status);
    reply.writeBool(state.statusError);
    reply.writeRaw32(state.secondsSinceLastData);
    // Each error is reported by one status read.
    if (state.statusError)
        client.resetStatusError();
}

void mountpoints(NTRIPClient& client, const QueryParams& params, ApiCallHandler::ResponseBody& reply)
{
    const std::string host = getQueryParam<std::string>(params, "host", "Host");
    const unsigned long port = getQueryParam<unsigned long>(params, "hostPort", "Host port");
    if (port > std::numeric_limits<std::uint16_t>::max())
        throw ApiCallHandler::Error_MissingInputParameter("Host port");
    std::vector<std::string> names;
    // A caster that cannot be reached leaves the list empty and says why in the status.
    client.requestSourcetable(host, static_cast<std::uint16_t>(port), names);
    reply.writeUint(static_cast<std::uint32_t>(names.size()));
    for (const std::string& name : names)
        reply.writeString(name);
}

void start(NTRIPClient& client, const client::Request& request)
{
    Xdr in(request);
    NTRIPClient::Settings settings;
    settings.host = in.readString();
    const std::uint32_t port = in.readUint();
    settings.mountpoint = in.readString();
    settings.user = in.readString();
    settings.password = in.readString();
    settings.serialPort = in.readString();
    settings.baudRate = in.readUint();
    in.readEnd();
    if (port > std::numeric_limits<std::uint16_t>::max())
        throw ApiCallHandler::Error_InvalidXdrData("the host port " + std::to_string(port) + " is out of range");
    settings.port = static_cast<std::uint16_t>(port);
    if (!isTerminal(settings.serialPort))
        throw ApiCallHandler::Error_MissingInputParameter("Device serial port (a terminal)");
    // A refused start names its cause in the status, which the page reads next.
    client.start(settings);
}

} // namespace

void ntripClient(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    NTRIPClient& client = device.ntripClient();
    switch (gyxroutes::methodOf(request))
    {
    case HttpMethod::Get:
    {
        const QueryParams params = parseQueryParams(request);
        const std::string type = getQueryParam<std::string>(params, "requestType", "Request type");
        if (type == "status")
            status(client, reply);
        else if (type == "mountpoint")
            mountpoints(client, params, reply);
        return;
    }
    case HttpMethod::Post:
        start(client, request);
        return;
    case HttpMethod::Put:
    {
        Xdr in(request);
        const bool resume = in.readBool();
        in.readEnd();
        if (resume)
            client.resumeForwarding();
        else
            client.pauseForwarding();
        return;
    }
    case HttpMethod::Delete:
        client.stop();
        return;
    default:
        gyxroutes::refuseMethod(request);
    }
}

void ntripClientSettings(InertialSensor&, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    switch (gyxroutes::methodOf(request))
    {
    case HttpMethod::Get:
        reply.writeString(Preferences::instance().getNTRIPSettings());
        return;
    case HttpMethod::Post:
    {
        Xdr in(request);
        const std::string settings = in.readString();
        in.readEnd();
        Preferences::instance().setNTRIPSettings(settings);
        return;
    }
    default:
        gyxroutes::refuseMethod(request);
    }
}

} // namespace inertialroutes

} // namespace Quennix
