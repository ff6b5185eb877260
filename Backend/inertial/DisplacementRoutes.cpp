// The routes of the displacement sensors: identity, ping, last communication, features, idle, resume,
// connection, device clock, reply time-out and latency test.
#include "Backend/inertial/DisplacementSensor.h"
#include "Backend/inertial/GyxDeviceRoutes.h"

#include "Backend/FatalError.h"
#include "Backend/repository/DeviceRepo.h"
#include "vexa/core/Error.h"

namespace Quennix
{

namespace displacementroutes
{
namespace
{

using namespace gyxroutes;

// A reconnect over TCP waits this long until the stored or measured time-out replaces it.
constexpr std::uint64_t reconnectTimeoutMs = 5000;

// Gives handlers a node that is not null and that the shared pointer keeps alive while they use
// it. The connection is checked before the method, so a disconnected device reports that even for
// a request with the wrong method.
std::shared_ptr<vexa::DisplacementNode> usableNode(DisplacementSensor& device, const client::Request& request,
                                                   HttpMethod method)
{
    std::shared_ptr<vexa::DisplacementNode> node = device.node();
    if (!device.isConnected() || !node)
        throw ApiCallHandler::Error_NotConnected(device.name());
    if (methodOf(request) != method)
        refuseMethod(request);
    return node;
}

// Answers from the sensors table and not from the node, so it makes no connection check. The first
// query reads whether the stored identity is valid, the second reads the identity itself.
void vexaInfo(DisplacementSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    if (methodOf(request) != HttpMethod::Get)
        refuseMethod(request);
    DeviceRepo& repository = DeviceRepo::instance();
    // Held to the end of the function, so the validity flag and the identity are read under one
    // lock.
    std::lock_guard lock(repository.dbLock());
    bool valid = false;
    try
    {
        SqliteWrap::Statement query =
            repository.database().prepare("SELECT vexaInfoValid FROM sensors WHERE sensor_id = ?;");
        query.bindInt64(1, device.id());
        const SqliteWrap::Row row = query.step();
        // A null flag counts as not valid.
        valid = !row.isNull(0) && row.getInt64(0) != 0;
        query.finalize();
    }
    catch (const SqliteWrap::Error& error)
    {
        exitWithError(std::string("Database Failure in DisplacementSensor::vexaInfo : ") + error.what());
    }
    if (!valid)
        throw vexa::Error_Connection("Connection error.");
    try
    {
        SqliteWrap::Statement query = repository.database().prepare(
            "SELECT modelNumber, firmwareMajor, firmwareMinor, firmwarePatch, serialNumber, lotNumber, modelName, "
            "deviceOptions FROM sensors WHERE sensor_id = ? LIMIT 1;");
        query.bindInt64(1, device.id());
        const SqliteWrap::Row row = query.step();
        // The column numbers follow the SELECT above: the model number, three numbers for the
        // firmware version, then serial number, lot number, model name and options as strings.
        // Changing the column order there changes the reply.
        reply.writeString(row.getString(0));
        for (int column = 1; column <= 3; ++column)
            reply.writeUint(static_cast<std::uint32_t>(row.getInt64(column)));
        for (int column = 4; column <= 7; ++column)
            reply.writeString(row.getString(column));
        query.finalize();
    }
    catch (const SqliteWrap::Error& error)
    {
        exitWithError(std::string("Database Failure in DisplacementSensor::vexaInfo(2) : ") + error.what());
    }
}

void ping(DisplacementSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    // A ping without an answer is an ordinary reply of false, not an error.
    reply.writeBool(usableNode(device, request, HttpMethod::Get)->ping());
}

void lastCommunication(DisplacementSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    if (methodOf(request) != HttpMethod::Get)
        refuseMethod(request);
    writeLastCommunication(device, reply);
}

// Writes nested lists, each led by its count. A category is followed by its rates, as pairs of
// type and samples, and then its channel fields; the command list comes once at the end. One
// category with two rates and one field, plus three commands, makes 13 numbers: 1 + 1 + 1 + 4 + 1
// + 1 + 1 + 3.
void features(DisplacementSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const std::shared_ptr<vexa::DisplacementNode> node = usableNode(device, request, HttpMethod::Get);
    const std::vector<std::uint32_t> categories = device.supportedCategories();
    // Built apart from the reply and appended in one go, so an exception from a node query halfway
    // leaves no partial list in the reply.
    Xdr body;
    body.writeUint(static_cast<std::uint32_t>(categories.size()));
    for (const std::uint32_t category : categories)
    {
        body.writeUint(category);
        const std::vector<vexa::SampleRate> rates =
            node->features().supportedSampleRates(static_cast<std::uint8_t>(category));
        body.writeUint(static_cast<std::uint32_t>(rates.size()));
        for (const vexa::SampleRate& rate : rates)
        {
            body.writeUint(static_cast<std::uint32_t>(rate.rateType()));
            body.writeUint(static_cast<std::uint32_t>(rate.samples()));
        }
        const std::vector<std::uint32_t> fields =
            node->features().supportedChannelFields(static_cast<std::int32_t>(category));
        body.writeUint(static_cast<std::uint32_t>(fields.size()));
        for (const std::uint32_t field : fields)
            body.writeUint(field);
    }
    const std::vector<std::uint32_t> commands = node->features().supportedCommands();
    body.writeUint(static_cast<std::uint32_t>(commands.size()));
    for (const std::uint32_t command : commands)
        body.writeUint(command);
    reply.insert(reply.end(), body.begin(), body.end());
}

// Writes nothing to the reply; a failure shows only as an exception.
void idle(DisplacementSensor& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    usableNode(device, request, HttpMethod::Post)->impl()->setToIdle();
}

void resume(DisplacementSensor& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    usableNode(device, request, HttpMethod::Post)->impl()->resume();
}

void deviceTime(DisplacementSensor& device, const client::Request& request, ApiCallHandler::ResponseBody&)
{
    // Nothing is read from the request's body here, so the caller cannot choose the time.
    usableNode(device, request, HttpMethod::Post)->setDeviceTime();
}

void timeout(DisplacementSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    // Repeats the connection check of usableNode, which accepts just one method, while this route
    // serves both Get and Post.
    std::shared_ptr<vexa::DisplacementNode> node = device.node();
    if (!device.isConnected() || !node)
        throw ApiCallHandler::Error_NotConnected(device.name());
    switch (methodOf(request))
    {
    case HttpMethod::Get:
        reply.writeUint64(node->timeout());
        return;
    case HttpMethod::Post:
    {
        Xdr in(request);
        const std::uint32_t milliseconds = in.readUint();
        in.readEnd();
        // The body is read completely and the value checked before the node or the stored setting
        // is touched.
        requireReplyTimeout(milliseconds);
        node->setTimeout(milliseconds);
        // Saved only after the node has taken the value, so an exception from setTimeout leaves
        // the stored time-out as it was.
        device.saveTimeout(milliseconds);
        // Replies with what the node now reports and not with the number sent, in 64 bits although
        // the request carries 32.
        reply.writeUint64(node->timeout());
        return;
    }
    default:
        refuseMethod(request);
    }
}

void testLatency(DisplacementSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    // Called for its checks alone; the node it returns is not needed here.
    usableNode(device, request, HttpMethod::Get);
    writeLatency(device, reply);
}

void connection(DisplacementSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    // No connection check comes first, as a reconnect has to be possible for a device that is not
    // connected.
    connectionRoute(device, request, reply, reconnectWith<vexa::DisplacementNode>(device, reconnectTimeoutMs));
}

} // namespace
} // namespace displacementroutes

// Keeps the order of the categories list, which is therefore the order in the features reply. It
// fetches the node itself, so it can throw even when its caller already holds one.
std::vector<std::uint32_t> DisplacementSensor::supportedCategories()
{
    const std::shared_ptr<vexa::DisplacementNode> node = this->node();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(name());
    std::vector<std::uint32_t> supported;
    for (const std::uint32_t category : categories)
        if (node->features().supportsDescriptorSet(static_cast<std::uint8_t>(category)))
            supported.push_back(category);
    return supported;
}

ApiCallHandler::Handler DisplacementSensor::ownRoute(const std::string& path)
{
    // Built on the first call and shared by all displacement sensors, so it holds no device; the
    // device is passed in with each lookup. The patterns are anchored at both ends, so "ping"
    // matches and "ping/x" does not.
    static const DeviceRouteTable<DisplacementSensor> table{
        {"^vexaInfo$", &displacementroutes::vexaInfo},
        {"^ping$", &displacementroutes::ping},
        {"^lastCommunication$", &displacementroutes::lastCommunication},
        {"^features$", &displacementroutes::features},
        {"^idle$", &displacementroutes::idle},
        {"^resume$", &displacementroutes::resume},
        {"^connection$", &displacementroutes::connection},
        {"^deviceTime$", &displacementroutes::deviceTime},
        {"^timeout$", &displacementroutes::timeout, HttpMethod::Post},
        {"^testLatency$", &displacementroutes::testLatency},
    };
    // The device goes in as a shared pointer made from itself, so it must already be owned by one
    // when a route is looked up.
    if (std::optional<ApiCallHandler::Handler> handler =
            table.find(std::static_pointer_cast<DisplacementSensor>(shared_from_this()), path))
        return *handler;
    // Reached only when the table has no match, so a path listed above takes precedence over the
    // same path in the base class.
    return GyxDevice::ownRoute(path);
}

} // namespace Quennix
