// Adding devices by hand, the serial-port list, the network gateways and the reconnection of devices the
// user added, through the routes as the page calls them, against the simulators.
#include "Backend/DeviceRoutes.h"
#include "Backend/inertial/DisplacementSensor.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/DeviceEnumerator.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/wireless/BaseStation.h"

#include "support/DevsimProcess.h"
#include "support/LogRecorder.h"
#include "support/SysfsTree.h"

#include "vexa/inertial/GyxModel.h"
#include "vexa/wireless/WirelessNode.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <filesystem>

namespace Quennix::testing
{
namespace
{

using testsupport::DevsimProcess;
using vexa::GyxModel;

// The body is the port name followed by the baud rate. The fields carry no names, so the order
// written here has to be the order in which the route reads them.
Xdr serialRequest(const std::string& port, std::uint32_t baudRate)
{
    Xdr request;
    request.writeString(port);
    request.writeUint(baudRate);
    return request;
}

// Takes a 16-bit port and therefore cannot express one that is out of range; the tests that need
// 70000 write the body themselves.
Xdr tcpRequest(std::uint16_t port)
{
    Xdr request;
    request.writeString("127.0.0.1");
    request.writeUint(static_cast<std::uint32_t>(port));
    return request;
}

Xdr flag(bool value)
{
    Xdr request;
    request.writeBool(value);
    return request;
}

// {kind, name} of an add reply.
std::pair<std::uint32_t, std::string> added(Xdr reply)
{
    // The reply is read in sequence, so the kind has to be taken out before the name.
    const std::uint32_t kind = reply.readUint();
    return {kind, reply.readString()};
}

// The name expected of a simulator started without --serial: the first four characters of the
// model and the serial 00001. A model string of "9990-0001" would give "inertial-9990.00001".
std::string serialNameOf(const GyxModel& model)
{
    return "inertial-" + model.str().substr(0, 4) + ".00001";
}

class DeviceRoutesTest : public DevicesTest
{
protected:
    // The device listing is static and outlives the fixture. Putting back a default one after each
    // test, also after a failed ASSERT, keeps a fake listing from leaking into the next test.
    void TearDown() override
    {
        DeviceEnumerator::setDeviceListing(vexa::Devices());
        DevicesTest::TearDown();
    }
};

TEST_F(DeviceRoutesTest, AddsEachKindOnceAndRefusesAPortInUse)
{
    DevsimProcess baseStation({"basestation", "--pty"});
    const GyxModel& imu = GyxModel::model_opx_kt5_25;
    DevsimProcess slowInertial({"inertial", "--pty", "--model-number", imu.str()});
    DevsimProcess unknownModel({"inertial", "--pty", "--model-number", "9990-0001", "--serial", "U.1"});
    // TCP port 0 leaves the choice of a free port to the system, so the tests ask the simulator
    // for the actual one through port().
    DevsimProcess rtk({"inertial", "--tcp", "0", "--model-number", GyxModel::model_opx_rtk.str()});
    DevsimProcess displacement({"inertial", "--pty", "--model", "node_digitalDemod", "--serial", "D.9"});

    const auto base = added(call("POST", "devices/local/comDevice", serialRequest(baseStation.address(), 921600)));
    EXPECT_EQ(base.first, addedBaseStation);
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(base.second.rfind("base-", 0), 0u);
    EXPECT_TRUE(repo().findBaseStation(base.second)->isConnected());
    // The same request as before, now refused because the first one left the port in use. errorOf
    // gives the code, a space and the message in one string.
    EXPECT_EQ(errorOf("POST", "devices/local/comDevice", serialRequest(baseStation.address(), 921600)),
              "503-003 A device is already connected on " + baseStation.address() + ".");

    EXPECT_EQ(added(call("POST", "devices/local/comDevice", serialRequest(slowInertial.address(), 9600))),
              std::make_pair(std::uint32_t{addedInertialDevice}, serialNameOf(imu)));
    // A model of no known kind counts as inertial.
    EXPECT_EQ(added(call("POST", "devices/local/comDevice", serialRequest(unknownModel.address(), 115200))),
              std::make_pair(std::uint32_t{addedInertialDevice}, std::string("inertial-U.1")));
    EXPECT_EQ(added(call("POST", "devices/local/ipDevice", tcpRequest(rtk.port()))),
              std::make_pair(std::uint32_t{addedRTKDevice}, serialNameOf(GyxModel::model_opx_rtk)));
    EXPECT_EQ(added(call("POST", "devices/local/comDevice", serialRequest(displacement.address(), 115200))),
              std::make_pair(std::uint32_t{addedDisplacementSensor}, std::string("D.9")));
    EXPECT_EQ(errorOf("POST", "devices/local/ipDevice", tcpRequest(rtk.port())),
              "503-003 A device is already connected on 127.0.0.1:" + std::to_string(rtk.port()) + ".");

    // Added by the user: not managed, below this computer.
    std::vector<std::string> expected{"D.9,2,local,0,115200", serialNameOf(imu) + ",1,local,0,9600",
                                      serialNameOf(GyxModel::model_opx_rtk) + ",3,local,0,NULL",
                                      "inertial-U.1,1,local,0,115200"};
    // The query sorts by name and each row begins with its name. The names contain model numbers,
    // so the expected rows are sorted here instead of being listed in a fixed order.
    std::sort(expected.begin(), expected.end());
    std::string rows;
    for (const std::string& row : expected)
        rows += (rows.empty() ? "" : "|") + row;
    // The rows come back joined by "|" and their columns by ",". The device reached over TCP has
    // no baud rate and shows NULL there.
    EXPECT_EQ(query("SELECT sensors.name, sensors.type, sensors.parentDeviceSerial, connections.managed, "
                    "connections.comBaudRate FROM sensors INNER JOIN connections ON sensors.connection_id = "
                    "connections.connection_id ORDER BY sensors.name;"),
              rows);
    EXPECT_EQ(query("SELECT managed FROM connections INNER JOIN wirelessBaseStations ON "
                    "wirelessBaseStations.connection_id = connections.connection_id;"),
              "0");
}

TEST_F(DeviceRoutesTest, AKnownDisconnectedDeviceIsReconnected)
{
    DevsimProcess baseStation({"basestation", "--pty"});
    const std::string name =
        added(call("POST", "devices/local/comDevice", serialRequest(baseStation.address(), 921600))).second;
    // Keeps hold of the object from the first add, so the check after the second one proves that
    // this same object was connected again and not replaced by a new one.
    const std::shared_ptr<BaseStation> device = repo().findBaseStation(name);
    device->disconnect(true);
    ASSERT_FALSE(device->isConnected());
    EXPECT_EQ(added(call("POST", "devices/local/comDevice", serialRequest(baseStation.address(), 921600))),
              std::make_pair(std::uint32_t{addedBaseStation}, name));
    EXPECT_TRUE(device->isConnected());
    // Still one row: adding a known device again must not store it twice.
    EXPECT_EQ(query("SELECT COUNT(*) FROM wirelessBaseStations;"), "1");
}

TEST_F(DeviceRoutesTest, RefusesPortsOutsideTheDeviceFolderAndSilentDevices)
{
    // A path outside /dev, one that leaves /dev through "..", a relative one and an empty one.
    // Only the first eight characters of the reply are compared, which are the code and the space
    // after it.
    for (const std::string port : {"/tmp/ttyS0", "/dev/../tmp/x", "../tmp/x", ""})
        EXPECT_EQ(errorOf("POST", "devices/local/comDevice", serialRequest(port, 115200)).substr(0, 8), "400-007 ")
            << port;
    EXPECT_EQ(errorOf("POST", "devices/local/ipDevice",
                      []
                      {
                          // Written by hand because tcpRequest would convert 70000 to 16 bits,
                          // leaving 4464, a valid port, and the range check would not be reached.
                          Xdr request;
                          request.writeString("127.0.0.1");
                          request.writeUint(70000u);
                          return request;
                      }())
                  .substr(0, 8),
              "400-007 ");

    DevsimProcess silent({"inertial", "--pty", "--silent"});
    EXPECT_EQ(errorOf("POST", "devices/local/comDevice", serialRequest(silent.address(), 115200)),
              "500-004 Failed to communicate with the device.");
    // A failed attempt must leave no stored sensor, and the check below shows that the port is not
    // held either, so the user can try again.
    EXPECT_EQ(query("SELECT COUNT(*) FROM sensors;"), "0");
    EXPECT_FALSE(repo().isPortInUse(silent.address()));
}

// The reply says what the connection found, where: the page shows it as it stands.
TEST_F(DeviceRoutesTest, AnIpDeviceThatCannotBeReachedIsAnsweredWithWhatWasFound)
{
    std::uint16_t closedPort;
    {
        // The acceptor binds to a port chosen by the system and gives it up at the end of this
        // block. With nothing listening there any more, a connection to it is refused, which is
        // the answer the first case expects.
        boost::asio::io_context context;
        boost::asio::ip::tcp::acceptor released(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
        closedPort = released.local_endpoint().port();
    }
    // Takes the port as 32 bits so that a case can send 70000.
    const auto request = [](const std::string& host, std::uint32_t port)
    {
        Xdr body;
        body.writeString(host);
        body.writeUint(port);
        return body;
    };
    const std::string closed = "127.0.0.1:" + std::to_string(closedPort);
    // The first two fail while connecting and share a code, so their texts must tell a refused
    // connection from an unknown host. The third is rejected as bad input.
    const std::pair<Xdr, std::string> cases[] = {
        {request("127.0.0.1", closedPort), "500-010 Invalid TCP/IP Server: Connection refused by " + closed},
        {request("999.1.1.1", 5000), "500-010 Invalid TCP/IP Server: Host not found: 999.1.1.1"},
        {request("127.0.0.1", 70000), "400-007 Invalid XDR Data: The port 70000 is out of range."},
    };
    for (const auto& [body, reply] : cases)
        EXPECT_EQ(errorOf("POST", "devices/local/ipDevice", body), reply);
    EXPECT_EQ(query("SELECT COUNT(*) FROM sensors;"), "0");
    EXPECT_FALSE(repo().isPortInUse(closed));
}

// The request holds only host and port, so nothing in it hints at the kind; the backend has to
// work it out from the device's answers.
TEST_F(DeviceRoutesTest, EachKindOverTcpIsFoundByWhatItAnswers)
{
    const GyxModel& imu = GyxModel::model_opx_kt5_25;
    struct Case
    {
        std::vector<std::string> simulator;
        std::uint32_t kind;
        std::string name;
    };
    const std::vector<Case> cases{
        {{"inertial", "--model-number", imu.str()}, addedInertialDevice, serialNameOf(imu)},
        // Its data frames come before and around the ping's answer.
        {{"inertial", "--model-number", imu.str(), "--serial", "S.2", "--stream", "0x80:0x04/1"},
         addedInertialDevice,
         "inertial-S.2"},
        {{"inertial", "--model-number", imu.str(), "--serial", "N.3", "--noise"}, addedInertialDevice, "inertial-N.3"},
        {{"rtk"}, addedRTKDevice, serialNameOf(GyxModel::model_opx_rtk)},
        {{"displacement", "--serial", "D.9"}, addedDisplacementSensor, "D.9"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = c.simulator;
        // The first argument names the simulator, and the TCP options go directly after it:
        // {"rtk"} becomes {"rtk", "--tcp", "0"}.
        args.insert(args.begin() + 1, {"--tcp", "0"});
        DevsimProcess device(args);
        EXPECT_EQ(added(call("POST", "devices/local/ipDevice", tcpRequest(device.port()))),
                  std::make_pair(c.kind, c.name))
            << c.simulator.front() << " " << c.name;
    }
    // None of these devices may have been taken for a base station on the way.
    EXPECT_EQ(query("SELECT COUNT(*) FROM wirelessBaseStations;"), "0");
}

TEST_F(DeviceRoutesTest, ABaseStationOverTcpKeepsWhatItSendsByItselfAfterTheConnect)
{
    // The nodes announce themselves shortly after the connect, while the base station is being identified;
    // the late one answers the first bytes it hears after the brief inertial ping has given up.
    struct Case
    {
        const char* what;
        std::vector<std::string> extra;
        std::uint32_t node;
    };
    // The node addresses differ, so a discovery left over from one round cannot satisfy the check
    // of the next.
    const std::vector<Case> cases{
        {"at once", {}, 301},
        {"late", {"--reply-delay", "600"}, 302},
        {"noisy", {"--noise"}, 303},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args{"basestation", "--tcp", "0", "--node", std::to_string(c.node)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        DevsimProcess simulator(args);
        const auto base = added(call("POST", "devices/local/ipDevice", tcpRequest(simulator.port())));
        EXPECT_EQ(base.first, addedBaseStation) << c.what;
        // ASSERT, because the base station is looked up by this name in the next step.
        ASSERT_EQ(base.second.rfind("base-", 0), 0u) << c.what;
        const std::shared_ptr<BaseStation> station = repo().findBaseStation(base.second);
        EXPECT_TRUE(station->isConnected()) << c.what;

        const std::string node = vexa::WirelessNode::nameFromAddress(c.node);
        std::vector<std::string> discoveries;
        EXPECT_TRUE(eventually(
            [&]
            {
                const Activity seen = activity();
                // The entries of each poll are added to those seen before. The discovery may show
                // up in an earlier poll than the sensor does, and it must still count once the
                // sensor is there.
                discoveries.insert(discoveries.end(), seen[Activity::nodeDiscoveries].begin(),
                                   seen[Activity::nodeDiscoveries].end());
                return repo().hasWirelessSensor(node) &&
                       std::any_of(discoveries.begin(), discoveries.end(),
                                   [&](const std::string& entry) { return entry.rfind(node + "," + base.second, 0) == 0; });
            }))
            << c.what;
        // No stale answer is taken for a later command's.
        std::optional<vexa::BaseStation> device = station->vexaBaseStation();
        ASSERT_TRUE(device) << c.what;
        // Bytes left over from the identification would be read as the answer to this command, so
        // the right name shows that the stream is still in step; the ping below checks it once
        // more.
        EXPECT_EQ(device->deviceName(), base.second) << c.what;
        EXPECT_TRUE(device->ping(2000)) << c.what;
        // Disconnects while the simulator is still in scope, as it is destroyed at the end of each
        // round.
        station->disconnect(true);
    }
}

TEST_F(DeviceRoutesTest, ASilentBaseStationOverTcpLeavesNothingBehind)
{
    // On Linux /proc/self/task has one directory for each thread of the process, so the number of
    // entries is the number of threads. A default-constructed directory_iterator is the end of the
    // range.
    const auto threads = []
    {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator{});
    };
    DevsimProcess silent({"basestation", "--tcp", "0", "--silent"});
    activity();
    // The first attempt may start what the program keeps for later; a second must add nothing.
    EXPECT_EQ(errorOf("POST", "devices/local/ipDevice", tcpRequest(silent.port())),
              "500-004 Failed to communicate with the device.");
    const auto before = threads();
    EXPECT_EQ(errorOf("POST", "devices/local/ipDevice", tcpRequest(silent.port())),
              "500-004 Failed to communicate with the device.");
    // Polled, because a thread may finish a little after the reply was sent. Fewer threads than
    // before are fine; only growth would mean that the failed attempt left one running.
    EXPECT_TRUE(eventually([&] { return threads() <= before; }));
    // Counts cannot be negative, so a sum of 0 proves that all three tables are empty.
    EXPECT_EQ(query("SELECT (SELECT COUNT(*) FROM sensors) + (SELECT COUNT(*) FROM wirelessBaseStations) + "
                    "(SELECT COUNT(*) FROM connections);"),
              "0");
    EXPECT_TRUE(activity()[Activity::connectionEvents].empty());
    EXPECT_FALSE(repo().isPortInUse("127.0.0.1:" + std::to_string(silent.port())));
}

TEST_F(DeviceRoutesTest, SerialPortsAreListedInOrderOfTheirNames)
{
    testsupport::SysfsTree sysfs;
    DeviceEnumerator::setDeviceListing(vexa::Devices(sysfs.root, "/dev"));
    // An empty tree must give a count of 0 rather than an error.
    Xdr empty = call("GET", "serialPorts");
    EXPECT_EQ(empty.readUint(), 0u);

    const std::uint16_t maker = vexa::Devices::makerUsbVendorId;
    // Added in a different order from the one expected, so the sorted reply cannot come from the
    // order of creation.
    sysfs.addTty("ttyUSB1", {maker, 0x3065, "00", "IN1", "Tessaly Inertial"});
    sysfs.addTty("ttyACM9", {maker, 0xBA2E, "00", "BS9", "Tessaly Base Station"});
    sysfs.addTty("ttyACM10", {0x0403, 0x6001, "00", "FT1", "FT232R USB UART"});
    DeviceEnumerator::setDeviceListing(vexa::Devices(sysfs.root, "/dev"));
    Xdr reply = call("GET", "serialPorts");
    // ASSERT, since the loop below reads exactly three rows and would run past the end of a
    // shorter reply.
    ASSERT_EQ(reply.readUint(), 3u);
    std::vector<std::string> rows;
    for (int i = 0; i < 3; ++i)
    {
        // Each row is read in the order sent: path, a number, description, serial and baud rate.
        // These are separate statements because the reads must not change places.
        std::string row = reply.readString();
        row += "," + std::to_string(reply.readUint());
        row += "," + reply.readString();
        row += "," + reply.readString();
        row += "," + std::to_string(reply.readUint());
        rows.push_back(row);
    }
    // The names are compared character by character, so ttyACM10 comes before ttyACM9 because '1'
    // is less than '9'. The two ports with the maker's vendor id carry the baud rate 921600, the
    // other one 0.
    EXPECT_EQ(rows, (std::vector<std::string>{"/dev/ttyACM10,0,FT232R USB UART (/dev/ttyACM10),FT1,0",
                                              "/dev/ttyACM9,0,Tessaly Base Station (/dev/ttyACM9),BS9,921600",
                                              "/dev/ttyUSB1,0,Tessaly Inertial (/dev/ttyUSB1),IN1,921600"}));
}

TEST_F(DeviceRoutesTest, GatewaysOfTheCloudPagesAndTheFoundBaseStations)
{
    Xdr serial;
    serial.writeString("KIVO-1");
    // A second add is an error until removeAllCumulixDevices has been called; the last add shows
    // that removal clears the way again.
    EXPECT_EQ(errorOf("POST", "addCumulixDevice", serial), "no error");
    EXPECT_EQ(errorOf("POST", "addCumulixDevice", serial), "500-001 Unknown Error Occurred: KivoPro already exists.");
    EXPECT_EQ(errorOf("GET", "addCumulixDevice", serial), "405-001 Method (GET) Not Allowed.");
    call("POST", "removeAllCumulixDevices");
    EXPECT_EQ(errorOf("POST", "addCumulixDevice", serial), "no error");

    ApiCallHandler::ResponseBody body;
    writeKivos({{"uuid:a", {"https://[fd7a::1]:443/index.html", "A"}}, {"uuid:b", {"http://10.0.0.7/", "B"}}}, body);
    Xdr reply = readBack(body);
    EXPECT_EQ(reply.readUint(), 2u);
    for (const auto& [name, host] : {std::pair{"uuid:a", "[fd7a::1]:443"}, std::pair{"uuid:b", "10.0.0.7"}})
    {
        EXPECT_EQ(reply.readString(), name);
        EXPECT_EQ(reply.readString(), host);
        EXPECT_EQ(reply.readUint(), 5000u);
    }
}

TEST_F(DeviceRoutesTest, EnumerateDevicesRestartsTheCount)
{
    // Points at a folder meant not to exist, so the result does not depend on devices plugged into
    // the machine that runs the test.
    DeviceEnumerator::setDeviceListing(vexa::Devices(fs::temp_directory_path().string() + "/no-sysfs", "/dev"));
    call("POST", "devices/local/enumerateDevices", flag(true));
    call("POST", "devices/local/enumerateDevices", flag(false));
    EXPECT_TRUE(DeviceEnumerator::running());
    // If the second start added its cycles to those of the first, the count could exceed
    // cyclesPerStart. An upper bound is used because the running enumeration may already have used
    // some up.
    EXPECT_LE(DeviceEnumerator::retriesLeft(), DeviceEnumerator::cyclesPerStart);
    // Without a body there is no flag to read, which is answered as invalid XDR data.
    EXPECT_EQ(errorOf("POST", "devices/local/enumerateDevices").substr(0, 8), "400-007 ");
    EXPECT_EQ(errorOf("GET", "devices/local/enumerateDevices"), "405-001 Method (GET) Not Allowed.");
    // Stops the enumeration that this test started, so that it does not run on into the next one.
    DeviceEnumerator::cancel();
}

TEST_F(DeviceRoutesTest, ReconnectsDevicesAddedByHandAndSkipsBadRows)
{
    // Nothing stored: nothing to do.
    EXPECT_EQ(errorOf("POST", "devices/local/enumerateNonManagedDevices", flag(false)), "no error");

    DevsimProcess inertial({"inertial", "--tcp", "0", "--model-number", GyxModel::model_opx_kt5_25.str()});
    const std::string name = added(call("POST", "devices/local/ipDevice", tcpRequest(inertial.port()))).second;
    // The pointer is kept so that the same object can be asked at the end whether the route
    // connected it again.
    const std::shared_ptr<InertialSensor> sensor = repo().findInertialSensor(name);
    sensor->disconnect(true);

    // A cloud base station (reached through a TLS web socket), and a stored row that cannot be read.
    DevsimProcess baseStation({"basestation", "--tcp", "0"});
    vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", baseStation.port()));
    device.timeout(5000);
    // Stored with a serial and a web socket address, which set it apart from the devices added by
    // hand. After the route has run it must be gone from the repository, while the inertial sensor
    // is back.
    repo().newBaseStation("base-cloud", 0, device, "KIVO-7", WebSocketAddress{"127.0.0.1", baseStation.port(), true});
    repo().findBaseStation("base-cloud")->disconnect(true);
    execute("INSERT INTO connections (type, managed, comPort, comBaudRate) VALUES (2, 0, NULL, 115200);");
    // last_insert_rowid() ties the sensor to the connection inserted just above, so no other
    // insert may come between the two statements. That connection has a NULL comPort, which is
    // what makes the row unreadable.
    execute("INSERT INTO sensors (type, name, parentDeviceSerial, connection_id) VALUES (1, 'inertial-broken', "
            "'local', last_insert_rowid());");

    // Created only now, so that the lines it records belong to the call below and not to the
    // setup.
    testsupport::LogRecorder log;
    // The unreadable row must not fail the request: it is skipped with one log line, and the
    // devices that can be read are still handled.
    EXPECT_EQ(errorOf("POST", "devices/local/enumerateNonManagedDevices", flag(false)), "no error");
    EXPECT_TRUE(sensor->isConnected());
    EXPECT_FALSE(repo().hasBaseStation("base-cloud"));
    const std::vector<std::string> lines = log.texts();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line)
                            { return line.find("a stored connection was skipped: Null Value") != std::string::npos; }),
              1);
}

} // namespace
} // namespace Quennix::testing
