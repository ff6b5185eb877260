// Sensors in the repository: wireless nodes, and inertial, displacement and RTK devices connected to the
// inertial simulator over a pseudo-terminal and TCP; their rows, announcements, texts, removal and loading.
#include "Backend/inertial/DisplacementSensor.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/storage/ValueFormat.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/DevsimProcess.h"
#include "vexa/inertial/GyxNode.h"

#include <gtest/gtest.h>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

// Checks the repository from two sides: its in-memory answers (has, find, isPortInUse) and the
// rows behind them, which the helpers below read with plain SQL, so an agreement between memory
// and database is tested rather than assumed.
class SensorsTest : public DevicesTest
{
protected:
    // One row per sensor, joined by "|", with commas between the columns. The LEFT JOIN keeps a
    // sensor without a connection, whose six connection columns then read NULL, and the ordering
    // by name makes the text comparable whatever the insertion order.
    static std::string sensorRows()
    {
        return query("SELECT sensors.name, sensors.type, sensors.parentDeviceSerial, sensors.address, "
                     "sensors.communicationProtocol, connections.type, connections.managed, connections.comPort, "
                     "connections.comBaudRate, connections.ipAddress, connections.ipPort FROM sensors LEFT JOIN "
                     "connections ON sensors.connection_id = connections.connection_id ORDER BY sensors.name;");
    }
    // Sensors first, then connections: "2,0" means two sensor rows and no connection row. A
    // removal or refusal that left one of the two behind shows up here.
    static std::string counts()
    {
        return query("SELECT (SELECT COUNT(*) FROM sensors), (SELECT COUNT(*) FROM connections);");
    }
    // Turns a direct repository call into a comparable text, so success and failure are checked
    // the same way. Anything thrown that doesn't derive from std::exception passes through and
    // fails the test.
    template <class Call> static std::string errorText(Call call)
    {
        try
        {
            call();
        }
        catch (const std::exception& error)
        {
            return error.what();
        }
        return "no error";
    }
};

} // namespace

TEST_F(SensorsTest, AWirelessNodeIsNamedAfterItsAddress)
{
    EXPECT_EQ(repo().newWirelessSensor(12345, 1, "base-77"), "12345");
    // The name and the address column both hold 12345, and the protocol is the 1 passed in. The
    // parent "base-77" is not stored, hence the NULL in the third column; it appears only in the
    // announcement checked next. The last six NULLs are the connection this node doesn't have.
    EXPECT_EQ(sensorRows(), "12345,0,NULL,12345,1,NULL,NULL,NULL,NULL,NULL,NULL");
    EXPECT_EQ(activity()[Activity::newWirelessSensors], std::vector<std::string>{"12345,,,,base-77"});
    EXPECT_TRUE(repo().hasWirelessSensor("12345"));
    EXPECT_EQ(repo().findWirelessSensor("12345")->nodeAddress(), 12345u);
    EXPECT_TRUE(fs::is_directory(folder / "sensors" / "12345"));

    // Any sensor row of the name counts, whatever its kind; nothing is written then.
    execute("INSERT INTO sensors (type, name) VALUES (1, '777');");
    // 12345 is known to the repository and the database, while 777 exists just as a row of another
    // type, inserted behind the repository's back. Both get the same refusal, so the check has to
    // consult the table and not the loaded sensors alone.
    for (std::uint32_t address : {12345u, 777u})
        EXPECT_EQ(errorText([&] { repo().newWirelessSensor(address, 0, "local"); }),
                  "newWirelessSensor called when already in database");
    EXPECT_EQ(counts(), "2,0");
    // The first node's announcement was already taken by the earlier activity() call, so an empty
    // list here shows that neither refused call announced anything.
    EXPECT_TRUE(activity()[Activity::newWirelessSensors].empty());
}

TEST_F(SensorsTest, ConnectedSensorsGetTheirRowsAndAConnection)
{
    // Two simulators, one per transport, so that both shapes of a connection row are covered in
    // one test.
    DevsimProcess serial({"inertial", "--pty"});
    DevsimProcess network({"inertial", "--tcp", "0"});
    const std::uint16_t port = network.port();
    const std::string portText = "127.0.0.1:" + std::to_string(port);

    vexa::InertialNode inertial(vexa::Connection::Serial(serial.address(), 115200));
    EXPECT_EQ(repo().newInertialSensor("inertial-6251.00123", 1, inertial, "local",
                                       SerialPortAddress{serial.address(), 115200}, false),
              "inertial-6251.00123");
    vexa::DisplacementNode displacement(vexa::Connection::TcpIp("127.0.0.1", port));
    EXPECT_EQ(
        repo().newDisplacementSensor("inertial-disp-9", 0, displacement, "local", TcpIpAddress{"127.0.0.1", port}),
        "inertial-disp-9");

    // The second argument of each call ends up in the managed column: 1 for the inertial sensor, 0
    // for the displacement sensor. The serial row (connection type 2) fills port and baud rate and
    // leaves the IP columns NULL; the TCP row (type 3) does the reverse.
    EXPECT_EQ(sensorRows(), "inertial-6251.00123,1,local,NULL,NULL,2,1," + serial.address() +
                                ",115200,NULL,NULL|inertial-disp-9,2,local,NULL,NULL,3,0,NULL,NULL,127.0.0.1," +
                                std::to_string(port));
    // A port in use is looked up by the device path for a serial connection and by "address:port"
    // for a TCP one.
    EXPECT_TRUE(repo().isPortInUse(serial.address()));
    EXPECT_TRUE(repo().isPortInUse(portText));
    EXPECT_TRUE(repo().findInertialSensor("inertial-6251.00123")->isConnected());
    // Each kind has its own map: a name of one kind is not one of another.
    EXPECT_TRUE(repo().hasDisplacementSensor("inertial-disp-9"));
    EXPECT_FALSE(repo().hasInertialSensor("inertial-disp-9"));
    EXPECT_FALSE(repo().hasRTKNode("inertial-disp-9"));

    const Activity announced = activity();
    EXPECT_EQ(announced[Activity::newInertialSensors], std::vector<std::string>{"inertial-6251.00123,,,"});
    EXPECT_EQ(announced[Activity::newDisplacementSensors], std::vector<std::string>{"inertial-disp-9,,,"});
    std::vector<std::string> events = announced[Activity::connectionEvents];
    // Sorted because the order in which the two connections are announced is not part of what is
    // checked.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"2,inertial-6251.00123,local,1,0", "2,inertial-disp-9,local,1,0"}));
}

TEST_F(SensorsTest, AnRtkDeviceFoundInItsBootloaderIsNotProbedAgain)
{
    DevsimProcess simulator({"rtk", "--tcp", "0", "--bootloader", "gyx", "--in-bootloader"});
    vexa::RTKNode node(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
    // The final true says that the device was found in its bootloader. The new node must take that
    // over as its state, with no check left pending, and still count as connected.
    repo().newRTKNode("inertial-rtk-1", 1, node, "local", TcpIpAddress{"127.0.0.1", simulator.port()}, true);
    const std::shared_ptr<RTKNode> device = repo().findRTKNode("inertial-rtk-1");
    EXPECT_TRUE(device->inBootloader());
    EXPECT_FALSE(device->bootloaderCheckPending());
    EXPECT_TRUE(device->isConnected());
    EXPECT_EQ(activity()[Activity::newRTKDevices], std::vector<std::string>{"inertial-rtk-1,,,"});
}

TEST_F(SensorsTest, RemovalDeletesTheDeviceRowsAndKeepsItsData)
{
    DevsimProcess simulator({"inertial", "--tcp", "0"});
    const std::uint16_t port = simulator.port();
    const std::string portText = "127.0.0.1:" + std::to_string(port);
    // Makes a fresh connection for each kind. All three use the same simulator and port in turn,
    // so a removal has to release the port before the next kind is created.
    const auto connection = [port] { return vexa::Connection::TcpIp("127.0.0.1", port); };
    // What the loop needs to treat the three kinds alike, since each has its own methods in the
    // repository. create hands back the sensor as its base type, and the loop holds on to it
    // beyond the removal.
    struct Kind
    {
        std::string name;
        std::function<std::shared_ptr<Sensor>()> create;
        std::function<bool()> remove;
        std::function<bool()> held;
    };
    const Kind kinds[] = {
        {"inertial-6251.7",
         [&]
         {
             repo().newInertialSensor("inertial-6251.7", 1, vexa::InertialNode(connection()), "local",
                                      TcpIpAddress{"127.0.0.1", port}, false);
             return std::shared_ptr<Sensor>(repo().findInertialSensor("inertial-6251.7"));
         },
         [] { return repo().removeInertialSensor("inertial-6251.7"); },
         [] { return repo().hasInertialSensor("inertial-6251.7"); }},
        {"inertial-disp-7",
         [&]
         {
             repo().newDisplacementSensor("inertial-disp-7", 1, vexa::DisplacementNode(connection()), "local",
                                          TcpIpAddress{"127.0.0.1", port});
             return std::shared_ptr<Sensor>(repo().findDisplacementSensor("inertial-disp-7"));
         },
         [] { return repo().removeDisplacementSensor("inertial-disp-7"); },
         [] { return repo().hasDisplacementSensor("inertial-disp-7"); }},
        {"inertial-rtk-7",
         [&]
         {
             repo().newRTKNode("inertial-rtk-7", 1, vexa::RTKNode(connection()), "local",
                               TcpIpAddress{"127.0.0.1", port}, false);
             return std::shared_ptr<Sensor>(repo().findRTKNode("inertial-rtk-7"));
         },
         [] { return repo().removeRTKNode("inertial-rtk-7"); }, [] { return repo().hasRTKNode("inertial-rtk-7"); }},
    };
    for (const Kind& kind : kinds)
    {
        const std::shared_ptr<Sensor> sensor = kind.create();
        // One data point gives the sensor a channel and a stream with stored data, without which
        // the final query could not tell kept data from data that never existed.
        sensor->ensureChannel("ch1")->addDataPoint(
            vexa::Timestamp(1'700'000'000'000'000'000ull, vexa::Timestamp::EPOCH_UNIX),
            SampleRate(SampleRate::hertz, 10), vexa::DataPoint(vexa::valueType_float, 1.5f), ValueFormat::float32,
            true);
        // Drops the announcements of the creation, so that the list compared below holds the
        // removal's event alone.
        activity();
        // Locked on purpose before the removal: the later isTargetUnlocked check proves that
        // removing the device also lifts the lock on its address.
        repo().lockTarget(portText);

        EXPECT_TRUE(kind.remove()) << kind.name;
        EXPECT_EQ(counts(), "0,0") << kind.name;
        EXPECT_FALSE(kind.held()) << kind.name;
        // The local pointer keeps the object alive after the repository has let go of it, so its
        // connection can still be asked. The cast to a reference throws if the sensor were not a
        // connected device.
        EXPECT_FALSE(dynamic_cast<ConnectedDevice&>(*sensor).isConnected()) << kind.name;
        EXPECT_FALSE(repo().isPortInUse(portText)) << kind.name;
        EXPECT_TRUE(repo().isTargetUnlocked(portText)) << kind.name;
        // The same event text as on connecting, except that the fourth field is now 0 instead of
        // 1.
        EXPECT_EQ(activity()[Activity::connectionEvents], std::vector<std::string>{"2," + kind.name + ",local,0,0"});
    }
    // Each one's channel, stream, partition, levels and units stay with its files.
    repo().storageDatabase().writeQueuedLevelRows();
    // Three sensors with one channel each give 3 channels, 3 streams and 3 partitions. The fourth
    // value is a comparison, 1 when at least three level rows exist, and the fifth says that all
    // three streams have units.
    EXPECT_EQ(query("SELECT (SELECT COUNT(*) FROM channels), (SELECT COUNT(*) FROM streams), "
                    "(SELECT COUNT(*) FROM partitions), (SELECT COUNT(*) FROM levels) >= 3, "
                    "(SELECT COUNT(DISTINCT stream_id) FROM units);"),
              "3,3,3,1,3");
}

TEST_F(SensorsTest, UnknownNamesAreRefusedBeforeAnythingIsDeleted)
{
    // These rows are inserted after the repository has started, so it doesn't hold the sensor
    // although the database does. "inertial-never" is in neither.
    execute("INSERT INTO connections (connection_id, type) VALUES (5, 2);");
    execute("INSERT INTO sensors (type, name, connection_id) VALUES (1, 'inertial-stored', 5);");
    const std::function<bool(const std::string&)> removers[] = {
        [](const std::string& name) { return repo().removeInertialSensor(name); },
        [](const std::string& name) { return repo().removeDisplacementSensor(name); },
        [](const std::string& name) { return repo().removeRTKNode(name); },
    };
    // Six refusals, three removers times two names. The removers go by what the repository holds:
    // a name that exists just as a row is as unknown as one that never existed, and its sensor and
    // connection rows must survive, as the counts show.
    for (const auto& remove : removers)
        for (const char* name : {"inertial-stored", "inertial-never"})
        {
            try
            {
                remove(name);
                ADD_FAILURE() << name;
            }
            catch (const ApiCallHandler::Error_MissingSensor& error)
            {
                EXPECT_EQ(error.errorCode(), "404-001");
                EXPECT_EQ(std::string(error.what()),
                          "A Sensor name was used that doesn't exist (Sensor: " + std::string(name) + ").");
            }
        }
    EXPECT_EQ(counts(), "1,1");
    EXPECT_EQ(errorOf("GET", "devices/local/sensors/inertial-never/"),
              "404-001 A Sensor name was used that doesn't exist (Sensor: inertial-never).");
}

TEST_F(SensorsTest, AddersRefuseANameTheirKindHolds)
{
    // addTwice is called two times and builds a new object at each call, so the second refusal
    // comes from the name and not from adding the same object again.
    struct Case
    {
        std::function<void()> addTwice;
        std::string message;
    };
    const Case cases[] = {
        {[] { repo().addWirelessSensor(std::make_shared<WirelessSensor>(1, "501", 501)); },
         "DeviceRepo::addWirelessSensor: Node 501 already exists."},
        {[] { repo().addInertialSensor(std::make_shared<InertialSensor>(2, "inertial-a", "local")); },
         "DeviceRepo::addInertialSensor: InertialSensor inertial-a already exists."},
        {[] { repo().addDisplacementSensor(std::make_shared<DisplacementSensor>(3, "inertial-b", "local")); },
         "DeviceRepo::addDisplacementSensor: DisplacementSensor inertial-b already exists."},
        {[] { repo().addRTKNode(std::make_shared<RTKNode>(4, "inertial-c", "local")); },
         "DeviceRepo::addRTKNode: RTKNode inertial-c already exists."},
    };
    for (const Case& adder : cases)
    {
        EXPECT_EQ(errorText(adder.addTwice), "no error");
        EXPECT_EQ(errorText(adder.addTwice), adder.message);
    }
    // "inertial-b" was added as a displacement sensor, so the inertial lookup must not find it,
    // while the displacement lookup returns the object with the id 3 given above.
    EXPECT_THROW(repo().findInertialSensor("inertial-b"), ApiCallHandler::Error_MissingSensor);
    EXPECT_EQ(repo().findDisplacementSensor("inertial-b")->id(), 3);
}

TEST_F(SensorsTest, NamesThatAreNoFolderOfTheirOwnAreRefused)
{
    DevsimProcess simulator({"inertial", "--tcp", "0"});
    // As folder names below "sensors", the empty name and "." mean that folder itself, ".." means
    // its parent and "a/b" a folder inside another one. None gives the sensor a folder of its own.
    for (const char* name : {"", ".", "..", "a/b"})
    {
        vexa::InertialNode node(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
        EXPECT_EQ(errorText(
                      [&] {
                          repo().newInertialSensor(name, 0, node, "local", TcpIpAddress{"127.0.0.1", simulator.port()},
                                                   false);
                      }),
                  "Refused the sensor name \"" + std::string(name) + "\": it does not name a folder of its own")
            << name;
    }
    EXPECT_EQ(counts(), "0,0");
    // The refusal has to come before the port is registered, or a sensor that was never created
    // would keep it occupied.
    EXPECT_FALSE(repo().isPortInUse("127.0.0.1:" + std::to_string(simulator.port())));
    EXPECT_TRUE(activity()[Activity::newInertialSensors].empty());
    // Nothing outside the sensors folder was made.
    EXPECT_FALSE(fs::exists(folder / "channels"));

    // Nor is such a name taken from a stored row: the others load.
    execute("INSERT INTO sensors (type, name, parentDeviceSerial) VALUES (2, '..', 'local'), (2, 'inertial-ok', "
            "'local');");
    // Both stored sensors get a channel, so loading the ".." row would have a reason to touch
    // "sensors/../channels", which is the "channels" folder checked at the end.
    execute("INSERT INTO channels (sensor_id, name) SELECT sensor_id, 'ch1' FROM sensors;");
    restart();
    EXPECT_FALSE(repo().hasDisplacementSensor(".."));
    EXPECT_TRUE(repo().hasDisplacementSensor("inertial-ok"));
    EXPECT_FALSE(fs::exists(folder / "channels"));
}

TEST_F(SensorsTest, StoredSensorsComeBackWithTheirChannelsAndStreams)
{
    repo().newWirelessSensor(300, 1, "base-1");
    DevsimProcess simulator({"inertial", "--tcp", "0"});
    vexa::DisplacementNode node(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
    repo().newDisplacementSensor("inertial-disp-2", 0, node, "local", TcpIpAddress{"127.0.0.1", simulator.port()});
    const vexa::Timestamp time(1'700'000'000'000'000'000ull, vexa::Timestamp::EPOCH_UNIX);
    // Handled through the base type, a wireless and a connected sensor run through the same steps.
    // Each gets a single point, so the stream's end time after the restart must equal that point's
    // time.
    for (const std::shared_ptr<Sensor>& sensor : std::vector<std::shared_ptr<Sensor>>{
             repo().findWirelessSensor("300"), repo().findDisplacementSensor("inertial-disp-2")})
        sensor->ensureChannel("ch1")->addDataPoint(time, SampleRate(SampleRate::hertz, 10),
                                                   vexa::DataPoint(vexa::valueType_float, 2.5f), ValueFormat::float32,
                                                   true);

    restart();
    ASSERT_TRUE(repo().hasWirelessSensor("300"));
    ASSERT_TRUE(repo().hasDisplacementSensor("inertial-disp-2"));
    // The stored connection row doesn't reopen the connection: a loaded sensor starts
    // disconnected, even though the simulator is still running.
    EXPECT_FALSE(repo().findDisplacementSensor("inertial-disp-2")->isConnected());
    // Looked up anew, because the sensors to test are those built from the database by the
    // restart.
    for (const std::shared_ptr<Sensor>& sensor : std::vector<std::shared_ptr<Sensor>>{
             repo().findWirelessSensor("300"), repo().findDisplacementSensor("inertial-disp-2")})
    {
        // findChannel rather than ensureChannel, which would create a missing channel and hide
        // that it was not loaded. The ASSERT lines stop the test before a null channel or stream
        // is used.
        const std::shared_ptr<Channel> channel = sensor->findChannel("ch1");
        ASSERT_TRUE(channel) << sensor->name();
        ASSERT_TRUE(channel->findStream(Stream::timeseries)) << sensor->name();
        EXPECT_EQ(channel->findStream(Stream::timeseries)->endTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX),
                  time.nanoseconds(vexa::Timestamp::EPOCH_UNIX));
    }
}
