// Base stations in the repository against the base-station simulator, on a pseudo-terminal and over TCP:
// their rows, announcements and connection events, removal, a failed connect that leaves nothing behind,
// the port sets, the network gateways and the routes below a base station's name.
#include "Backend/repository/DeviceTesting.h"
#include "Backend/support/PushRecorder.h"
#include "Backend/wireless/BaseStation.h"
#include "support/DevsimProcess.h"

#include <boost/asio.hpp>

#include <gtest/gtest.h>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

// A TCP peer that accepts and never answers: a base station that does not respond.
class SilentPeer
{
public:
    SilentPeer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}), socket_(io_) {}
    vexa::Connection connect()
    {
        std::thread accepting([this] { acceptor_.accept(socket_); });
        vexa::Connection connection = vexa::Connection::TcpIp("127.0.0.1", port());
        accepting.join();
        return connection;
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ip::tcp::socket socket_;
};

// The device library's base station on the connection, patient enough for a loaded machine.
vexa::BaseStation baseStationOn(const vexa::Connection& connection)
{
    vexa::BaseStation device(connection);
    device.timeout(5000);
    return device;
}

class BaseStationsTest : public DevicesTest
{
protected:
    // The rows of every base station with its connection, ordered by name.
    static std::string rows()
    {
        return query("SELECT wirelessBaseStations.name, wirelessBaseStations.parentDeviceSerial, connections.type, "
                     "connections.managed, connections.comPort, connections.comBaudRate, connections.ipAddress, "
                     "connections.ipPort, connections.webSocketHost, connections.webSocketPort FROM "
                     "wirelessBaseStations LEFT JOIN connections ON wirelessBaseStations.connection_id = "
                     "connections.connection_id ORDER BY wirelessBaseStations.name;");
    }
    static std::string counts()
    {
        return query("SELECT (SELECT COUNT(*) FROM wirelessBaseStations), (SELECT COUNT(*) FROM connections);");
    }
};

} // namespace

TEST_F(BaseStationsTest, ASerialBaseStationIsStoredAnnouncedAndConnected)
{
    DevsimProcess simulator({"basestation", "--pty", "--frequency", "17"});
    vexa::BaseStation device = baseStationOn(vexa::Connection::Serial(simulator.address(), 921600));
    const std::string name = device.deviceName();
    ASSERT_EQ(name.rfind("base-", 0), 0u) << name;

    EXPECT_EQ(repo().newBaseStation(name, 1, device, "local", SerialPortAddress{simulator.address(), 921600}), name);
    EXPECT_EQ(rows(), name + ",local,2,1," + simulator.address() + ",921600,NULL,NULL,NULL,NULL");
    EXPECT_EQ(query("SELECT COUNT(*) FROM wirelessBaseStations JOIN connections USING (connection_id);"), "1");

    const std::shared_ptr<BaseStation> baseStation = repo().findBaseStation(name);
    EXPECT_TRUE(baseStation->isConnected());
    EXPECT_EQ(baseStation->dbConnectionInfo().type, 2);
    EXPECT_EQ(baseStation->dbConnectionInfo().managed, 1);
    EXPECT_TRUE(repo().isPortInUse(simulator.address()));
    const Activity announced = activity();
    EXPECT_EQ(announced[Activity::newBaseStations], std::vector<std::string>{name + ",,,,local"});
    EXPECT_EQ(announced[Activity::connectionEvents], std::vector<std::string>{"1," + name + ",local,1,17"});

    // The list record shows the radio while connected.
    Xdr written;
    baseStation->writeNewBaseStationInfo(written);
    Xdr record = readBack(written);
    EXPECT_EQ(record.readString(), name);
    for (int text = 0; text < 3; ++text)
        EXPECT_EQ(record.readString(), "");
    EXPECT_EQ(record.readString(), "local");
    EXPECT_EQ(record.readUint(), 17u);

    // A second one of the name is refused and stores nothing.
    try
    {
        repo().newBaseStation(name, 0, device, "local", SerialPortAddress{simulator.address(), 921600});
        ADD_FAILURE() << "no error";
    }
    catch (const std::exception& error)
    {
        EXPECT_STREQ(error.what(), "BaseStation already exists.");
    }
    EXPECT_EQ(counts(), "1,1");
}

TEST_F(BaseStationsTest, RemovalLeavesNoRowsAndFreesThePort)
{
    DevsimProcess simulator({"basestation", "--tcp", "0"});
    vexa::BaseStation device = baseStationOn(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
    const std::string name = device.deviceName();
    const std::string portText = hostPortString("127.0.0.1", simulator.port());
    repo().newBaseStation(name, 0, device, "local", TcpIpAddress{"127.0.0.1", simulator.port()});
    EXPECT_EQ(rows(), name + ",local,3,0,NULL,NULL,127.0.0.1," + std::to_string(simulator.port()) + ",NULL,NULL");
    activity();

    // The user had disconnected it, which locks its port for the enumerator.
    repo().lockTarget(portText);
    std::shared_ptr<BaseStation> held = repo().findBaseStation(name);
    EXPECT_TRUE(repo().removeBaseStation(name));
    EXPECT_EQ(counts(), "0,0");
    EXPECT_FALSE(repo().hasBaseStation(name));
    EXPECT_TRUE(repo().isTargetUnlocked(portText));
    // A request that still holds it finishes with it; its release disconnects the base station.
    EXPECT_TRUE(held->isConnected());
    held.reset();
    EXPECT_FALSE(repo().isPortInUse(portText));
    // Removed by the user: no event tells the page what it did itself.
    EXPECT_TRUE(activity()[Activity::connectionEvents].empty());

    // An unknown name changes nothing.
    execute("INSERT INTO connections (connection_id, type) VALUES (7, 2);");
    execute(
        "INSERT INTO wirelessBaseStations (name, parentDeviceSerial, connection_id) VALUES ('base-x', 'local', 7);");
    for (const char* unknown : {"base-x", "base-never"})
    {
        try
        {
            repo().removeBaseStation(unknown);
            ADD_FAILURE() << unknown;
        }
        catch (const ApiCallHandler::Error_MissingBaseStation& error)
        {
            EXPECT_EQ(error.errorCode(), "404-012");
            EXPECT_EQ(std::string(error.what()),
                      "A BaseStation name was used that doesn't exist (BaseStation: " + std::string(unknown) + ").");
        }
    }
    EXPECT_EQ(counts(), "1,1");
}

TEST_F(BaseStationsTest, AFailedConnectLeavesNothingAndARetryStoresOneRow)
{
    SilentPeer silent;
    vexa::BaseStation mute(silent.connect());
    mute.timeout(50);
    const std::string portText = hostPortString("127.0.0.1", silent.port());
    EXPECT_THROW(repo().newBaseStation("base-retry", 0, mute, "local", TcpIpAddress{"127.0.0.1", silent.port()}),
                 vexa::Error);
    EXPECT_EQ(counts(), "0,0");
    EXPECT_FALSE(repo().hasBaseStation("base-retry"));
    EXPECT_FALSE(repo().isPortInUse(portText));
    const Activity nothing = activity();
    EXPECT_TRUE(nothing[Activity::newBaseStations].empty());
    EXPECT_TRUE(nothing[Activity::connectionEvents].empty());
    // The repository is back in autocommit mode: nothing waits in an open transaction.
    EXPECT_NE(sqlite3_get_autocommit(repo().database().handle()), 0);

    DevsimProcess simulator({"basestation", "--tcp", "0"});
    vexa::BaseStation device = baseStationOn(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
    repo().newBaseStation("base-retry", 0, device, "local", TcpIpAddress{"127.0.0.1", simulator.port()});
    EXPECT_EQ(counts(), "1,1");
    EXPECT_EQ(activity()[Activity::newBaseStations], std::vector<std::string>{"base-retry,,,,local"});

    // After a restart the one base station is back, not connected.
    restart();
    EXPECT_EQ(counts(), "1,1");
    ASSERT_TRUE(repo().hasBaseStation("base-retry"));
    EXPECT_FALSE(repo().findBaseStation("base-retry")->isConnected());
}

TEST_F(BaseStationsTest, WebSocketRowsTellPlainFromSecure)
{
    // The transport under the device library's base station is the simulator's TCP link; what is under test
    // is what the repository stores for a base station reached over a web socket.
    DevsimProcess simulator({"basestation", "--tcp", "0"});
    const std::string port = std::to_string(simulator.port());
    for (const bool secure : {false, true})
    {
        const std::string name = secure ? "base-secure" : "base-plain";
        vexa::BaseStation device = baseStationOn(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
        repo().newBaseStation(name, 0, device, "KIVO-7", WebSocketAddress{"127.0.0.1", simulator.port(), secure});
        EXPECT_TRUE(repo().isPortInUse("127.0.0.1:" + port));
        repo().findBaseStation(name)->disconnect(true);
    }
    EXPECT_EQ(rows(), "base-plain,KIVO-7,4,0,NULL,NULL,NULL,NULL,127.0.0.1," + port +
                          "|base-secure,KIVO-7,5,0,NULL,NULL,NULL,NULL,127.0.0.1," + port);
}

TEST_F(BaseStationsTest, ABaseStationsPathsReachItsRoutes)
{
    DevsimProcess simulator({"basestation", "--tcp", "0"});
    vexa::BaseStation device = baseStationOn(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
    const std::string name = device.deviceName();
    repo().newBaseStation(name, 0, device, "local", TcpIpAddress{"127.0.0.1", simulator.port()});

    Xdr reply = call("GET", "devices/local/basestations/" + name + "/recordBinary");
    EXPECT_FALSE(reply.readBool());
    EXPECT_TRUE(reply.readBool());
    EXPECT_EQ(reply.readString(), "");
    Xdr monitor;
    monitor.writeBool(true);
    call("POST", "devices/local/basestations/" + name + "/rawBytes", monitor);
    EXPECT_TRUE(repo().findBaseStation(name)->rawBytesMonitored());
    // A path the base station has no route for is an unknown path: the base station is there.
    EXPECT_EQ(errorOf("GET", "devices/local/basestations/" + name + "/nothing"),
              "500-001 Unknown Error Occurred: No ApiFunc corresponding to URI path: nothing.");
    EXPECT_EQ(errorOf("GET", "devices/local/basestations/" + name + "/config/"),
              "500-001 Unknown Error Occurred: No ApiFunc corresponding to URI path: config/.");
    EXPECT_EQ(errorOf("GET", "devices/local/basestations/base-none/recordBinary"),
              "404-012 A BaseStation name was used that doesn't exist.");
}

TEST_F(BaseStationsTest, ALostConnectionDisconnectsEndsTheRecordingAndTellsThePage)
{
    auto simulator = std::make_unique<DevsimProcess>(std::vector<std::string>{"basestation", "--tcp", "0"});
    vexa::BaseStation device = baseStationOn(vexa::Connection::TcpIp("127.0.0.1", simulator->port()));
    const std::string name = device.deviceName();
    const std::string portText = hostPortString("127.0.0.1", simulator->port());
    repo().newBaseStation(name, 0, device, "local", TcpIpAddress{"127.0.0.1", simulator->port()});
    const std::shared_ptr<BaseStation> baseStation = repo().findBaseStation(name);
    // Recording what it sends when it goes.
    const fs::path path = chosenPath("lost.bin");
    Xdr start;
    start.writeBool(true);
    start.writeString(path.string());
    call("POST", "devices/local/basestations/" + name + "/recordBinary", start);
    activity();

    const auto recording = [&]
    { return call("GET", "devices/local/basestations/" + name + "/recordBinary").readBool(); };
    EXPECT_TRUE(recording());

    const PushRecorder pushes;
    const std::string lost = "quennix.deviceMenu.linkLost(1, \"" + name + "\", \"local\")";
    simulator.reset();
    // The connection goes first and the recording closes right after it, on the device's own thread.
    ASSERT_TRUE(eventually([&] { return !baseStation->isConnected() && !recording(); }));
    EXPECT_FALSE(repo().isPortInUse(portText));
    // The page fetches the event at once and says the link was lost, once.
    EXPECT_TRUE(eventually([&] { return pushes.containing(lost).size() == 1; }));
    EXPECT_EQ(pushes.containing("quennix.deviceMenu.pollNow()").size(), 1u);
    EXPECT_EQ(pushes.containing("linkLost(").size(), 1u);
    const Activity after = activity();
    EXPECT_EQ(after[Activity::connectionEvents], std::vector<std::string>{"1," + name + ",local,0,0"});
    EXPECT_TRUE(after[Activity::recordingBinarySensors].empty());
    // Still the repository's, to be connected again.
    EXPECT_TRUE(repo().hasBaseStation(name));
}

TEST_F(BaseStationsTest, PortSetsAndGateways)
{
    EXPECT_FALSE(repo().isPortInUse("/dev/ttyUSB9"));
    EXPECT_TRUE(repo().isTargetUnlocked("/dev/ttyUSB9"));
    repo().lockTarget("/dev/ttyUSB9");
    repo().lockTarget("/dev/ttyUSB9");
    EXPECT_FALSE(repo().isTargetUnlocked("/dev/ttyUSB9"));
    repo().unlockTarget("/dev/ttyUSB9");
    EXPECT_TRUE(repo().isTargetUnlocked("/dev/ttyUSB9"));
    repo().unlockTarget("/dev/ttyUSB9");

    repo().addWebSocketBaseStation("KIVO-1");
    try
    {
        repo().addWebSocketBaseStation("KIVO-1");
        ADD_FAILURE() << "no error";
    }
    catch (const std::exception& error)
    {
        EXPECT_STREQ(error.what(), "KivoPro already exists.");
    }
    // Its paths are its own (it has none yet); removing the gateways hands them back to the computer.
    EXPECT_THROW(repo().delegate("KIVO-1/init", ""), std::out_of_range);
    repo().removeWebSocketBaseStations();
    EXPECT_TRUE(repo().delegate("KIVO-1/init", ""));
    EXPECT_NO_THROW(repo().addWebSocketBaseStation("KIVO-1"));
    repo().removeWebSocketBaseStations();
}
