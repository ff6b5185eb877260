// The "connection" route of a base station against the simulator on every link: what it reports, taking
// the base station off line (stored, and its port locked when the enumerator found it) and reconnecting
// it from its stored row.
#include "Backend/repository/DeviceTesting.h"
#include "Backend/support/PushRecorder.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/DevsimProcess.h"
#include "vexa/core/support/TestCertificates.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/WirelessNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

// Drives the connection route through static helpers that take the base station under test. path()
// builds the route, state() and managedOf() show the same station as the route and as the database
// see it, and inactivateAndReactivate() runs one whole cycle with them. Its caller passes the
// stored managed values it expects, because those depend on how the station was added.
class ConnectionRouteTest : public DevicesTest
{
protected:
    static std::string path(const BaseStation& baseStation)
    {
        return "devices/local/basestations/" + baseStation.name() + "/connection";
    }
    // The GET reply as text: its items joined by ",".
    static std::string state(const BaseStation& baseStation)
    {
        Xdr reply = call("GET", path(baseStation));
        std::string text = reply.readBool() ? "managed" : "unmanaged";
        if (!reply.readBool())
            return text + ",disconnected";
        text += ",connected," + reply.readString();
        text += "," + std::to_string(reply.readUint());
        text += "," + reply.readString();
        text += "," + reply.readString();
        // An item left unread means the reply has grown beyond what this helper and its callers
        // know.
        EXPECT_TRUE(reply.empty());
        return text;
    }
    static std::string managedOf(const BaseStation& baseStation)
    {
        // Read from the row, not from the object, so that it shows what a restart would find. The
        // tests expect 0 or 1 while connected and 2 more while off line: 0 becomes 2 and 1 becomes
        // 3.
        return query("SELECT managed FROM connections JOIN wirelessBaseStations USING (connection_id) WHERE "
                     "wirelessBaseStation_id = " +
                     std::to_string(baseStation.id()) + ";");
    }
    // Added by hand over TCP.
    static std::shared_ptr<BaseStation> addedOver(const DevsimProcess& simulator)
    {
        // This first link supplies the device name and is handed to the repository with managed 0.
        // Callers get the repository's own object, looked up by the name it chose.
        vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
        device.timeout(5000);
        const std::string name =
            repo().newBaseStation(device.deviceName(), 0, device, "local", TcpIpAddress{"127.0.0.1", simulator.port()});
        return repo().findBaseStation(name);
    }
    static std::string timeoutsOf(const BaseStation& baseStation)
    {
        // The optional is dereferenced without a check, so call this while the base station is
        // connected. The text is base commands before node commands, as in "350/575".
        const std::optional<vexa::BaseStation> device = baseStation.vexaBaseStation();
        return std::to_string(device->baseCommandsTimeout()) + "/" + std::to_string(device->nodeCommandsTimeout());
    }
    // Off line and back: the rows, the events and the link each time. The page is asked to fetch each event at
    // once, and is told of no lost link: the user took it off line.
    void inactivateAndReactivate(BaseStation& baseStation, const std::string& managed, const std::string& inactive)
    {
        const std::string portText = baseStation.portText();
        // Reading the activity also empties it, so this call drops the events of the set-up. That
        // is why one event is expected after the DELETE and again one, not two, after the POST.
        activity();
        // One recorder spans both halves, so its counts add up: one poll request after the DELETE,
        // two after the POST.
        const PushRecorder pushes;
        call("DELETE", path(baseStation));
        EXPECT_EQ(pushes.containing("quennix.deviceMenu.pollNow()").size(), 1u);
        EXPECT_FALSE(baseStation.isConnected());
        EXPECT_EQ(managedOf(baseStation), inactive);
        // An inactive value of 2 (added by hand) leaves the port free for others; 3 (found by the
        // enumerator) must lock it, or the enumerator could take the device straight back.
        EXPECT_EQ(repo().isTargetUnlocked(portText), inactive == "2");
        EXPECT_EQ(activity()[Activity::connectionEvents],
                  std::vector<std::string>{"1," + baseStation.name() + ",local,0,0"});
        EXPECT_EQ(errorOf("DELETE", path(baseStation)),
                  "503-001 The device (" + baseStation.name() + ") is not connected.");
        // The conditional yields a plain character pointer, so the right-hand side has to be a
        // std::string for the + to join them.
        EXPECT_EQ(state(baseStation), (managed == "1" ? "managed" : "unmanaged") + std::string(",disconnected"));

        // The POST carries no body: the address to connect to comes from the stored row.
        call("POST", path(baseStation));
        EXPECT_EQ(pushes.containing("quennix.deviceMenu.pollNow()").size(), 2u);
        EXPECT_TRUE(pushes.containing("linkLost(").empty());
        EXPECT_TRUE(baseStation.isConnected());
        EXPECT_EQ(managedOf(baseStation), managed);
        EXPECT_TRUE(repo().isTargetUnlocked(portText));
        EXPECT_EQ(activity()[Activity::connectionEvents].size(), 1u);
        EXPECT_EQ(errorOf("POST", path(baseStation)),
                  "503-003 A device is already connected on " + baseStation.name() + ".");
    }
};

} // namespace

TEST_F(ConnectionRouteTest, OverTcpByHandAndFoundByTheEnumerator)
{
    // 0 stands for added by hand and 1 for found by the enumerator. The stored value goes 0, 2, 0
    // in the first round and 1, 3, 1 in the second.
    for (const std::int32_t managed : {0, 1})
    {
        DevsimProcess simulator({"basestation", "--tcp", "0"});
        vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
        device.timeout(5000);
        const std::string name = repo().newBaseStation(device.deviceName(), managed, device, "local",
                                                       TcpIpAddress{"127.0.0.1", simulator.port()});
        const std::shared_ptr<BaseStation> baseStation = repo().findBaseStation(name);
        const std::string port = std::to_string(simulator.port());
        EXPECT_EQ(state(*baseStation), (managed ? "managed" : "unmanaged") +
                                           std::string(",connected,TCP/IP, 127.0.0.1:" + port + ",3,,127.0.0.1"));
        inactivateAndReactivate(*baseStation, std::to_string(managed), std::to_string(managed + 2));
        // Reconnected patiently, unless the enumerator's short time-out applies.
        EXPECT_EQ(timeoutsOf(*baseStation), managed ? "350/575" : "5000/7550");
        EXPECT_EQ(errorOf("PUT", path(*baseStation)), "405-001 Method (PUT) Not Allowed.");
        repo().removeBaseStation(name);
    }
}

TEST_F(ConnectionRouteTest, ADisconnectedBaseStationReportsItsStoredFactOnly)
{
    // Connection type 3 is the TCP link, as the route reports it above. The id 80 ties this row to
    // the base station row that follows.
    execute("INSERT INTO connections (connection_id, type, managed, ipAddress, ipPort) VALUES (80, 3, 0, "
            "'127.0.0.1', 9);");
    execute("INSERT INTO wirelessBaseStations (name, parentDeviceSerial, connection_id) VALUES ('base-off', 'local', "
            "80);");
    // The rows went in past the repository, so it has to start again to load them before the
    // lookup below.
    restart();
    const std::shared_ptr<BaseStation> baseStation = repo().findBaseStation("base-off");
    EXPECT_EQ(state(*baseStation), "unmanaged,disconnected");
    // Nothing answers there: an error, and still off line.
    EXPECT_NE(errorOf("POST", path(*baseStation)), "no error");
    EXPECT_FALSE(baseStation->isConnected());
    // A row of no link type connects nothing and says so.
    execute("UPDATE connections SET type = 1 WHERE connection_id = 80;");
    EXPECT_NE(errorOf("POST", path(*baseStation)), "no error");
    EXPECT_FALSE(baseStation->isConnected());
}

TEST_F(ConnectionRouteTest, OverASerialPort)
{
    DevsimProcess simulator({"basestation", "--pty"});
    // The same address and baud rate go into the open link and the stored address; the last check
    // reads both back from the row after the cycle.
    vexa::BaseStation device(vexa::Connection::Serial(simulator.address(), 921600));
    const std::string name =
        repo().newBaseStation(device.deviceName(), 0, device, "local", SerialPortAddress{simulator.address(), 921600});
    const std::shared_ptr<BaseStation> baseStation = repo().findBaseStation(name);
    inactivateAndReactivate(*baseStation, "0", "2");
    EXPECT_EQ(query("SELECT type, comPort, comBaudRate FROM connections;"), "2," + simulator.address() + ",921600");
}

TEST_F(ConnectionRouteTest, OverPlainAndSecureWebSockets)
{
    // The certificate is issued for the IP address the client dials; another address would fail
    // the secure round.
    const TestCertificates certificates("IP:127.0.0.1");
    // Here name is the fixture's member. Inside the loop a local of the same name, the base
    // station's, hides it.
    const fs::path certificate = home() / (name + "-server.pem");
    const fs::path key = home() / (name + "-server.key");
    // The temporary stream closes at the end of the statement, so the files are complete before
    // the simulator is started with them.
    std::ofstream(certificate.string()) << certificates.serverCertificatePem;
    std::ofstream(key.string()) << certificates.serverKeyPem;
    const fs::path trusted =
        fs::path(std::getenv("XDG_DATA_HOME")) / "Tessaly" / "Quennix" / "trusted-certificates.pem";
    fs::create_directories(trusted.parent_path());
    // The authority has to be in place before the secure round connects; the server's certificate
    // is accepted through it.
    std::ofstream(trusted.string()) << certificates.caPem;

    for (const bool secure : {false, true})
    {
        std::vector<std::string> args{"basestation", secure ? "--wss" : "--ws", "0"};
        if (secure)
            args.insert(args.end(), {"--tls-cert", certificate.string(), "--tls-key", key.string()});
        DevsimProcess simulator(args);
        vexa::BaseStation device(webSocketConnection("127.0.0.1", simulator.port(), secure));
        device.timeout(5000);
        const std::string name = repo().newBaseStation(device.deviceName(), 0, device, "KIVO-1",
                                                       WebSocketAddress{"127.0.0.1", simulator.port(), secure});
        const std::shared_ptr<BaseStation> baseStation = repo().findBaseStation(name);
        // The station was added under the parent KIVO-1, yet path() addresses it as a device of
        // "local": the route finds it by its name.
        call("DELETE", path(*baseStation));
        EXPECT_FALSE(baseStation->isConnected());
        call("POST", path(*baseStation));
        EXPECT_TRUE(baseStation->isConnected()) << secure;
        EXPECT_EQ(query("SELECT type FROM connections;"), secure ? "5" : "4");
        EXPECT_TRUE(baseStation->vexaBaseStation()->ping()) << secure;
        // Another client replaces the session: the base station answers it, and the first link ends.
        vexa::BaseStation other(webSocketConnection("127.0.0.1", simulator.port(), secure));
        EXPECT_TRUE(other.ping(5000)) << secure;
        // The end of the first link is noticed some time after the other client connects, so this
        // waits instead of checking once.
        EXPECT_TRUE(eventually([&] { return !baseStation->isConnected(); })) << secure;
        // The type query above has no WHERE clause, so the next round needs the table without this
        // row.
        repo().removeBaseStation(name);
    }
    fs::remove(trusted);
}

// While the base station was off line its node was set up from another computer: back on line, the node is read
// again rather than answered from what was read before, and its stored information is read again too.
TEST_F(ConnectionRouteTest, ANodeIsReadAgainWhenTheLinkReturns)
{
    DevsimProcess simulator({"basestation", "--tcp", "0", "--node", "300", "--node-model", "300=kestro200"});
    const std::shared_ptr<BaseStation> baseStation = addedOver(simulator);
    bool created = false;
    const std::shared_ptr<WirelessSensor> sensor = repo().wirelessSensorFor(300, 0, "local", created);
    sensor->setBaseStation(*baseStation->vexaBaseStation());
    const auto activeChannels = [&]
    { return sensor->vexaNode()->eepromHelper().read(vexa::NodeEepromMap::ACTIVE_CHANNEL_MASK).as_uint16(); };
    // This read also fills the node's cache with 1. Without it the 3 read at the end would not
    // show that the cache was dropped.
    ASSERT_EQ(activeChannels(), 1);
    execute("UPDATE sensors SET vexaInfoValid = 1 WHERE sensor_id = " + std::to_string(sensor->id()) + ";");

    call("DELETE", path(*baseStation));
    {
        // The inner scope closes this second link before the base station reconnects.
        vexa::BaseStation elsewhere(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
        elsewhere.timeout(5000);
        vexa::WirelessNode(300, elsewhere).writeEeprom(vexa::NodeEepromMap::ACTIVE_CHANNEL_MASK.location(), 3);
    }
    call("POST", path(*baseStation));
    EXPECT_TRUE(sensor->vexaNode()->impl().baseStation() == *baseStation->vexaBaseStation());
    EXPECT_EQ(activeChannels(), 3);
    // The flag was set to 1 by hand above, so a 0 here can come only from the return of the link.
    EXPECT_EQ(query("SELECT vexaInfoValid FROM sensors WHERE sensor_id = " + std::to_string(sensor->id()) + ";"), "0");
    repo().removeBaseStation(baseStation->name());
}

TEST_F(ConnectionRouteTest, AMeasuredTimeoutIsKeptOffLineAndBack)
{
    DevsimProcess simulator({"basestation", "--tcp", "0", "--model", "kivo_1000", "--reply-delay", "40"});
    const std::shared_ptr<BaseStation> baseStation = addedOver(simulator);
    const std::string measured = query("SELECT timeout FROM connections;");
    // A station without a measured time-out would make the comparisons below pass without proving
    // anything.
    ASSERT_NE(measured, "NULL");
    call("DELETE", path(*baseStation));
    call("POST", path(*baseStation));
    EXPECT_EQ(query("SELECT timeout FROM connections;"), measured);
    EXPECT_EQ(std::to_string(baseStation->vexaBaseStation()->baseCommandsTimeout()), measured);
}

TEST_F(ConnectionRouteTest, DataRoutesAndPushesAtOnceEndWithoutDeadlock)
{
    DevsimProcess simulator({"basestation", "--tcp", "0", "--node", "300:sync:rate=62:mask=0x0003"});
    const std::shared_ptr<BaseStation> baseStation = addedOver(simulator);
    std::atomic<bool> stop{false};
    // The UI thread's pushes, with the activity slot changing under them.
    std::thread pushing(
        [&]
        {
            while (!stop)
                baseStation->pushRfSweepResults();
        });
    std::thread activities(
        [&]
        {
            for (int turn = 0; !stop; ++turn)
            {
                // The slot is replaced under activityLock while the other thread pushes. Odd turns
                // put in an rfSweep activity and even turns empty the slot, so a push meets both.
                std::lock_guard lock(baseStation->activityLock);
                baseStation->activitySlot().replace(turn % 2 ? std::make_unique<Stateful>(Stateful::rfSweep)
                                                             : std::unique_ptr<Stateful>());
            }
        });
    // Two request threads taking it off line and back, meeting each other's errors.
    const auto toggle = [&]
    {
        // Each thread makes eight calls, and a DELETE may find the station already off line.
        // bridgeErrorOf absorbs such refusals, which would otherwise end the thread with an
        // exception.
        for (int round = 0; round < 4; ++round)
            for (const char* method : {"DELETE", "POST"})
                bridgeErrorOf([&] { call(method, path(*baseStation)); });
    };
    std::thread requests(toggle);
    toggle();
    // The toggling is joined before stop is set, so the pushes and slot changes run for as long as
    // the link goes up and down.
    requests.join();
    stop = true;
    pushing.join();
    activities.join();
    // Whatever the order was, a last POST brings it back with data flowing.
    bridgeErrorOf([&] { call("POST", path(*baseStation)); });
    EXPECT_TRUE(baseStation->isConnected());
    const std::string node = vexa::WirelessNode::nameFromAddress(300);
    // The test never adds this node itself; it can appear only through data received from the
    // simulator.
    EXPECT_TRUE(eventually([&] { return repo().hasWirelessSensor(node); }));
}
