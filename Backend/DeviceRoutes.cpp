#include "Backend/DeviceRoutes.h"

#include "Backend/RequestParams.h"
#include "Backend/Xdr.h"
#include "Backend/inertial/DisplacementSensor.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/DeviceEnumerator.h"
#include "Backend/repository/DeviceProbe.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/BaseStation.h"
#include "vexa/core/DataBuffer.h"
#include "vexa/core/Error.h"
#include "vexa/core/ScopeGuard.h"
#include "vexa/core/SerialConnection.h"
#include "vexa/core/Utils.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/inertial/GyxParser.h"
#include "vexa/inertial/GyxTypes.h"
#include "vexa/wireless/BaseStation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Quennix
{

std::string requireDevicePort(const std::string& port)
{
    namespace fs = std::filesystem;
    const fs::path path = fs::path(vexa::SerialConnection::devicePath(port)).lexically_normal();
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    const auto under = [](const fs::path& candidate)
    {
        auto part = candidate.begin();
        return candidate.is_absolute() && ++part != candidate.end() && *part == "dev" && ++part != candidate.end() &&
               candidate.filename() != "..";
    };
    if (port.empty() || ec || !under(path) || !under(resolved))
        throw ApiCallHandler::Error_InvalidXdrData("The serial port " + port + " is not a device under /dev.");
    return port;
}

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

std::string requireTerminalPort(const std::string& port)
{
    requireDevicePort(port);
    if (!isTerminal(vexa::SerialConnection::devicePath(port)))
        throw ApiCallHandler::Error_InvalidXdrData("The serial port " + port + " is not a terminal.");
    return port;
}

namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::int32_t addedByUser = 0;
const std::string localParent = "local";
constexpr std::uint32_t notIdentified = 0xFFFF;
// Below this rate a device needs longer to answer.
constexpr std::uint32_t slowBaudRate = 9600;
constexpr std::uint64_t slowLinkTimeoutMs = 3000;
constexpr std::uint64_t networkBaseStationTimeoutMs = 5000;
constexpr std::uint16_t networkBaseStationPort = 5000;
// An inertial-protocol device answers its ping within milliseconds; one that does is never kept waiting for
// the base station's reads, which wait seconds on a network link.
constexpr auto briefPingTimeout = std::chrono::milliseconds(500);
// Stray bytes may come just before the ping's answer; only bytes that stay without one tell another kind.
constexpr auto strayBytesGrace = std::chrono::milliseconds(100);
// How often the bytes received meanwhile are looked at.
constexpr auto pollInterval = std::chrono::milliseconds(5);


// How a device is reached, as comDevice and ipDevice differ.
struct SerialLink
{
    std::string port;
    std::uint32_t baudRate;

    std::string portText() const { return port; }
    vexa::Connection open() const { return vexa::Connection::Serial(port, baudRate); }
    std::chrono::milliseconds identifyLimit() const { return std::chrono::milliseconds(5000); }
    // A base station's reads give up within milliseconds here: no ping comes first.
    static constexpr bool pingsFirst = false;
    void prepare(vexa::BaseStation&) const {}
    void prepare(vexa::GyxFacade& node) const
    {
        if (baudRate <= slowBaudRate && node.timeout() < slowLinkTimeoutMs)
            node.setTimeout(slowLinkTimeoutMs);
    }
    SerialPortAddress address() const { return SerialPortAddress{port, baudRate}; }
    void connect(BaseStation& device, const vexa::BaseStation& baseStation) const
    {
        device.connectCom(addedByUser, baseStation, localParent, port, baudRate);
    }
    template <class Device, class Node> void connect(Device& device, const Node& node) const
    {
        device.openComConnection(addedByUser, node, localParent, port, baudRate);
    }
};

struct TcpLink
{
    std::string host;
    std::uint16_t port;

    std::string portText() const { return hostPortString(host, port); }
    vexa::Connection open() const { return vexa::Connection::TcpIp(host, port); }
    std::chrono::milliseconds identifyLimit() const { return std::chrono::milliseconds(7000); }
    static constexpr bool pingsFirst = true;
    void prepare(vexa::BaseStation& baseStation) const { baseStation.timeout(networkBaseStationTimeoutMs); }
    void prepare(vexa::GyxFacade&) const {}
    TcpIpAddress address() const { return TcpIpAddress{host, port}; }
    void connect(BaseStation& device, const vexa::BaseStation& baseStation) const
    {
        device.connectTcpIp(addedByUser, baseStation, localParent, host, port);
    }
    template <class Device, class Node> void connect(Device& device, const Node& node) const
    {
        device.openTcpConnection(addedByUser, node, localParent, host, port);
    }
};

struct Added
{
    std::uint32_t kind = notIdentified;
    std::string name;
};

// A base station answers its name: added, or the repository's one connected. Device-library errors
// other than a silent device reach the caller.
template <class Link> std::optional<Added> addBaseStation(const Link& link, vexa::BaseStation& baseStation)
{
    std::string name;
    link.prepare(baseStation);
    try
    {
        name = baseStation.deviceName();
    }
    catch (const vexa::Error_Communication&)
    {
        return std::nullopt;
    }
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(repository.baseStationsLock());
    if (repository.hasBaseStation(name))
    {
        const std::shared_ptr<BaseStation> device = repository.findBaseStation(name);
        if (device->isConnected())
            throw ApiCallHandler::Error_DuplicateDevice(name);
        link.connect(*device, baseStation);
    }
    else
    {
        repository.newBaseStation(name, addedByUser, baseStation, localParent, link.address());
    }
    return Added{addedBaseStation, name};
}

// An inertial or RTK device, known or new. A device found in its bootloader drops its old connection
// first, so that it is connected through this one.
template <class Node, class Device, class Link, class Add>
void addGyxDevice(const Link& link, const vexa::Connection& connection, const DeviceProbeResult& result,
                  std::recursive_mutex& mapLock, bool (DeviceRepo::*has)(const std::string&),
                  std::shared_ptr<Device> (DeviceRepo::*find)(const std::string&), Add add)
{
    Node node(connection);
    if constexpr (std::is_same_v<Node, vexa::InertialNode>)
        link.prepare(node);
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(mapLock);
    if (!(repository.*has)(result.deviceName))
    {
        add(repository, node);
        return;
    }
    const std::shared_ptr<Device> device = (repository.*find)(result.deviceName);
    device->setInBootloader(result.inBootloader);
    device->setBootloaderCheckPending(false);
    if (result.inBootloader)
        device->disconnect(false);
    if (!device->isConnected())
        link.connect(*device, node);
}

// The inertial-protocol attempt: the probe names the kind (a model of no known kind counts as inertial).
template <class Link> Added addProbedDevice(const Link& link, const vexa::Connection& connection)
{
    DeviceProbeResult result;
    {
        vexa::InertialNode probeNode(connection);
        result = DeviceRepo::probeDevice(probeNode, false);
    }
    if (!result.found)
        throw vexa::Error_Communication("Unable to establish communication with device (" + connection.description() +
                                        ").");
    std::uint32_t kind = result.model.baseModel().deviceType();
    if (kind == vexa::GyxModel::unknownDevice)
        kind = addedInertialDevice;

    DeviceRepo& repository = DeviceRepo::instance();
    const bool inBootloader = result.inBootloader;
    switch (kind)
    {
    case addedInertialDevice:
        addGyxDevice<vexa::InertialNode>(link, connection, result, repository.inertialSensorsLock(),
                                         &DeviceRepo::hasInertialSensor, &DeviceRepo::findInertialSensor,
                                         [&](DeviceRepo& repo, const vexa::InertialNode& node) {
                                             repo.newInertialSensor(result.deviceName, addedByUser, node, localParent,
                                                                    link.address(), inBootloader);
                                         });
        return Added{kind, result.deviceName};
    case addedRTKDevice:
        addGyxDevice<vexa::RTKNode>(
            link, connection, result, repository.rtkNodesLock(), &DeviceRepo::hasRTKNode, &DeviceRepo::findRTKNode,
            [&](DeviceRepo& repo, const vexa::RTKNode& node)
            { repo.newRTKNode(result.deviceName, addedByUser, node, localParent, link.address(), inBootloader); });
        return Added{kind, result.deviceName};
    case addedDisplacementSensor:
    {
        vexa::DisplacementNode node(connection);
        const std::string name = node.deviceName();
        std::lock_guard lock(repository.displacementSensorsLock());
        if (!repository.hasDisplacementSensor(name))
            repository.newDisplacementSensor(name, addedByUser, node, localParent, link.address());
        else if (const auto device = repository.findDisplacementSensor(name); !device->isConnected())
            link.connect(*device, node);
        return Added{kind, name};
    }
    default:
        throw vexa::Error_Communication("Unable to establish communication with device (" + connection.description() +
                                        ").");
    }
}

// Whether the bytes received after an inertial ping hold a whole frame of that protocol anywhere, behind stray
// bytes or a frame cut short too.
bool holdsInertialFrame(const vexa::Bytes& bytes)
{
    vexa::DataBuffer data(bytes);
    vexa::GyxPacket packet;
    for (std::uint32_t at = 0; at < bytes.size(); ++at)
    {
        data.setReadPosition(at);
        if (vexa::GyxParser::parseAsPacket(data, packet) == vexa::GyxParseResult::OK)
            return true;
    }
    return false;
}

// Whether an inertial-protocol frame answers a ping within the brief time. The base station's parser stays
// registered throughout, so nothing a base station sends by itself meanwhile is lost; what comes back is
// watched as the connection records it. A base station answers bytes of the ping as commands of its own,
// which ends the wait soon.
bool answersInertialPing(vexa::Connection connection)
{
    connection.debugMode(true);
    // Nothing of the watch may reach a binary recording that a device kept on this connection starts later.
    const vexa::ScopeGuard quiet(
        [&]
        {
            try
            {
                connection.debugMode(false);
                connection.getDebugData();
            }
            catch (const vexa::Error&)
            {
                // A lost link records nothing more; the attempt that follows reports the loss.
            }
        });
    connection.write(vexa::GyxPacketBuilder::buildCommand(vexa::GyxTypes::PING));
    const Clock::time_point until = Clock::now() + briefPingTimeout;
    vexa::Bytes received;
    std::optional<Clock::time_point> firstBytes;
    for (Clock::time_point now = Clock::now(); now < until; now = Clock::now())
    {
        for (const vexa::ConnectionDebugData& record : connection.getDebugData())
            if (record.fromRead)
                received.insert(received.end(), record.data.begin(), record.data.end());
        if (holdsInertialFrame(received))
            return true;
        if (!received.empty() && !firstBytes)
            firstBytes = now;
        if (firstBytes && now - *firstBytes >= strayBytesGrace)
            return false;
        std::this_thread::sleep_for(pollInterval);
    }
    return false;
}

// Tries a base station, then an inertial-protocol device, until one answers or the time is up. Where a base
// station's reads wait long, a brief inertial ping goes first. One connection serves every attempt and
// closes with the request unless a device keeps it.
template <class Link> void addDevice(const Link& link, ApiCallHandler::ResponseBody& body)
{
    DeviceRepo::instance().checkInitialized();
    if (DeviceRepo::instance().isPortInUse(link.portText()))
        throw ApiCallHandler::Error_DuplicateDevice(link.portText());
    const vexa::Connection connection = link.open();
    const Clock::time_point deadline = Clock::now() + link.identifyLimit();
    Added added;
    for (bool first = true; added.kind == notIdentified; first = false)
    {
        if (Clock::now() > deadline)
            throw vexa::Error_Communication();
        std::optional<Added> baseStation;
        {
            vexa::BaseStation candidate(connection);
            if (!(first && Link::pingsFirst && answersInertialPing(connection)))
                baseStation = addBaseStation(link, candidate);
        }
        if (baseStation)
        {
            added = *baseStation;
            break;
        }
        try
        {
            added = addProbedDevice(link, connection);
        }
        catch (const vexa::Error&)
        {
            added = Added{};
        }
    }
    body.writeUint(added.kind);
    body.writeString(added.name);
}

std::mutex& kivoSearchMutex()
{
    static std::mutex mutex;
    return mutex;
}

vexa::UpnpService::Settings& kivoSearch()
{
    static vexa::UpnpService::Settings settings;
    return settings;
}

std::uint16_t readPort(Xdr& in)
{
    const std::uint32_t port = in.readUint();
    if (port > std::numeric_limits<std::uint16_t>::max())
        throw ApiCallHandler::Error_InvalidXdrData("The port " + std::to_string(port) + " is out of range.");
    return static_cast<std::uint16_t>(port);
}

} // namespace

void comDevice(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::string port = in.readString();
    const std::uint32_t baudRate = in.readUint();
    in.readEnd();
    addDevice(SerialLink{requireDevicePort(port), baudRate}, body);
}

void ipDevice(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::string host = in.readString();
    const std::uint16_t port = readPort(in);
    in.readEnd();
    addDevice(TcpLink{host, port}, body);
}

void serialPorts(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    requireHttpMethod(request, HttpMethod::Get);
    const vexa::Devices::DeviceList ports = DeviceEnumerator::deviceListing().listAllSerialDevices();
    body.writeUint(static_cast<std::uint32_t>(ports.size()));
    for (const auto& [port, info] : ports)
    {
        body.writeString(port);
        body.writeUint(static_cast<std::uint32_t>(info.connectionType()));
        body.writeString(info.description());
        body.writeString(info.serial());
        body.writeUint(info.baudRate());
    }
}

void addCumulixDevice(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::string url = in.readString();
    in.readEnd();
    DeviceRepo::instance().addWebSocketBaseStation(url);
}

void removeAllCumulixDevices(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    requireHttpMethod(request, HttpMethod::Post);
    DeviceRepo::instance().removeWebSocketBaseStations();
}

void enumerateDevices(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    Xdr in = readableBody(request, HttpMethod::Post);
    in.readBool(); // whether the user is signed in to the cloud: not needed here
    in.readEnd();
    DeviceEnumerator::start();
}

void enumerateNonManagedDevices(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    Xdr in = readableBody(request, HttpMethod::Post);
    const bool reconnect = in.readBool();
    in.readEnd();
    reconnectNonManagedDevices(reconnect);
}

void writeKivos(const vexa::KivoFinder::KivoList& found, ApiCallHandler::ResponseBody& body)
{
    body.writeUint(static_cast<std::uint32_t>(found.size()));
    for (const auto& [name, info] : found)
    {
        body.writeString(name);
        body.writeString(vexa::Utils::hostFromUrl(info.presentationUrl));
        body.writeUint(static_cast<std::uint32_t>(networkBaseStationPort));
    }
}

void setKivoSearchSettings(const vexa::UpnpService::Settings& settings)
{
    std::lock_guard lock(kivoSearchMutex());
    kivoSearch() = settings;
}

void kivos(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    requireHttpMethod(request, HttpMethod::Get);
    // The first call starts the search, which runs until the program ends.
    static vexa::KivoFinder finder{[]
                                   {
                                       std::lock_guard lock(kivoSearchMutex());
                                       return kivoSearch();
                                   }()};
    writeKivos(finder.foundKivos(), body);
}

} // namespace Quennix
