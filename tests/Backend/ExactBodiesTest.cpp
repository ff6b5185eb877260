// Every route that takes a body reads it to its end, and every route refuses a body it does not take: a
// body one byte short, one byte long, or with a number out of its range is answered 400-007, and nothing
// reaches a device (the simulator's command log stays as it was). Malformed bodies once saved settings as
// startup settings and created wireless nodes with addresses read from the wrong bytes.
#include "Backend/inertial/DisplacementSensor.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/Channel.h"
#include "Backend/storage/ValueFormat.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "Backend/repository/DeviceTesting.h"
#include "support/DevsimProcess.h"
#include "vexa/wireless/WirelessDataPoint.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

// Opens the file anew at each call, so the text is whatever the simulator has written to its log
// up to that moment. A file that cannot be opened gives an empty string instead of an error, so
// two reads of a wrong path would compare equal. The tests guard against that by checking at their
// end that an accepted request changes the text.
std::string fileContents(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Turns a writing function into a finished body, so that bodies can be built inside the row
// tables. The function runs before this call returns and is not kept, which is why the lambdas
// passed in may capture locals and parameters by reference.
Xdr items(const std::function<void(Xdr&)>& write)
{
    Xdr xdr;
    write(xdr);
    return xdr;
}

// One route with its exact body. The exact body is the pattern from which expectRefused derives
// the short and long ones and is itself not sent there. A row may therefore name something that
// exists, such as the connected device in removeRTKNode, as long as the route refuses each altered
// body.
struct Row
{
    const char* method;
    std::string path;
    // The body the route reads; empty for a route that takes none.
    Xdr body;
    // Bodies of the right length with a number outside what the route takes.
    std::vector<Xdr> outOfRange = {};
};

// The tests with a simulator share one order: connect the device, fill the rows, read the log,
// send the refused bodies, read the log again, and only then send a request that is accepted. An
// accepted request placed between the two reads of the log would make them differ and fail the
// test.
class ExactBodiesTest : public DevicesTest
{
protected:
    // The error code of the route's answer, or "no error".
    static std::string codeOf(const Row& row, const Xdr& body)
    {
        // The outcome is a code, a space and a message, so "404-012 A BaseStation name was
        // used..." is cut to "404-012". The outcome "no error" is cut at its space too and comes
        // out as "no", so a test that expects success has to compare errorOf itself. Without a
        // space the whole text is returned.
        const std::string outcome = errorOf(row.method, row.path, body);
        return outcome.substr(0, outcome.find(' '));
    }
    // Each row's body one byte short (when it has one), one byte long and with each out-of-range number
    // is answered 400-007.
    static void expectRefused(const std::vector<Row>& rows)
    {
        // A row yields one request for the added byte, one more if it has a body, and one for each
        // out-of-range body. For example timeout with the body 500 and the bad values 0 and 60001
        // yields four, while a route without a body yields one. EXPECT rather than ASSERT lets the
        // remaining bodies and rows run after a failure.
        for (const Row& row : rows)
        {
            const std::string call = std::string(row.method) + " " + row.path;
            std::vector<std::pair<std::string, Xdr>> bodies;
            if (!row.body.empty())
            {
                // Works on a copy, since the row is const and the long body is derived from the
                // same exact one. The check for an empty body above is needed because there is no
                // last byte to take away.
                Xdr shortBody = row.body;
                shortBody.pop_back();
                bodies.emplace_back("one byte short", shortBody);
            }
            // For a route that takes no body this is a single zero byte, the only malformed body
            // such a route gets here. For the others the added byte follows a body that is
            // complete, so only a route that checks for the end of its input notices it.
            Xdr longBody = row.body;
            longBody.push_back(0);
            bodies.emplace_back("one byte long", longBody);
            for (const Xdr& body : row.outOfRange)
                bodies.emplace_back("out of range", body);
            // The label and the route go into the failure message, since this one line serves
            // every row and its position alone would not tell which request was accepted.
            for (const auto& [what, body] : bodies)
                EXPECT_EQ(codeOf(row, body), "400-007") << call << ", " << what;
        }
    }
};

// Covers the top-level routes, the repository's routes and those of an RTK node. One connected
// simulator serves all rows in turn, so a request that got through, such as the removal or
// disconnection of the node, would also show in the checks after the rows.
TEST_F(ExactBodiesTest, ShortLongAndOutOfRangeBodiesAreRefusedBeforeAnyDeviceHearsOfThem)
{
    // Declared before the simulator, so it is destroyed after it: the folder object outlives the
    // simulator object that was told to log there.
    testsupport::TempFolder logFolder;
    const std::string log = (logFolder.path / "commands.log").string();
    // The port is asked of the simulator once it has been started, for the connection and for the
    // address given to the repository alike, so both name the same one.
    DevsimProcess simulator({"rtk", "--tcp", "0", "--log", log});
    repo().newRTKNode("rtk-exact", 0, vexa::RTKNode(vexa::Connection::TcpIp("127.0.0.1", simulator.port())), "local",
                      TcpIpAddress{"127.0.0.1", simulator.port()}, false);
    // An unconnected node would let the test pass with nothing proved, because no command could
    // get to the log whatever the routes did.
    ASSERT_TRUE(repo().findRTKNode("rtk-exact")->isConnected());
    const std::string device = "devices/local/sensors/rtk-exact/";

    const auto string = [](const std::string& text) { return items([&](Xdr& x) { x.writeString(text); }); };
    // Writes a number even where the route reads a flag, so that the same helper can make values
    // that are neither 0 nor 1, such as the 2 and the 7 below. It also serves the routes that take
    // an id or a time.
    const auto flag = [](std::uint32_t value) { return items([&](Xdr& x) { x.writeUint(value); }); };
    const Xdr none;
    // Many out-of-range values keep valid low bits, so a route that narrowed the number before
    // checking it would take them. In saveSettingsAsStartup, 0x10C0F cut to 16 bits is 0x0C0F, the
    // value of the exact body. The port 70000 would become 4464. Other bodies put a 2, 3, 5 or 7
    // where the exact body has 0 or 1.
    const std::vector<Row> rows{
        // Top-level routes.
        {"POST", "documentReady", none},
        {"POST", "windowLoad", none},
        {"POST", "frontendContinue", none},
        {"GET", "activity", none},
        {"GET", "licenses", none},
        {"GET", "dataRepos", none},
        {"GET", "serialPorts", none},
        {"GET", "setAsideDocuments", none},
        {"GET", "kivos", none},
        {"POST", "dashboardState", string("{}")},
        {"POST", "deviceHierarchyState", string("{}")},
        {"POST", "frontendSettings", string("{}")},
        {"POST", "addCumulixDevice", string("wss://127.0.0.1:9/")},
        {"POST", "removeAllCumulixDevices", none},
        {"POST", "devices/local/enumerateDevices", flag(0), {flag(2)}},
        {"POST", "devices/local/enumerateNonManagedDevices", flag(1), {flag(7)}},
        {"POST", "devices/local/comDevice", items([](Xdr& x) { x.writeString("/dev/null"), x.writeUint(115200u); })},
        {"POST",
         "devices/local/ipDevice",
         items([&](Xdr& x) { x.writeString("127.0.0.1"), x.writeUint(std::uint32_t{simulator.port()}); }),
         {items([](Xdr& x) { x.writeString("127.0.0.1"), x.writeUint(70000u); })}},
        {"POST", "externalUrl", string("https://127.0.0.1/")},
        {"POST", "exportNotes", items([](Xdr& x) { x.writeString("/nonexistent/notes.html"), x.writeString("n"); })},
        {"POST", "saveNodeState", items([](Xdr& x) { x.writeUint(100u), x.writeString("<state/>"); })},
        {"PUT", "folderPickerDialog", items([](Xdr& x) { x.writeString("Pick"), x.writeString("OK"); })},
        {"PUT", "fileSaveDialog",
         items(
             [](Xdr& x)
             {
                 // The six texts are written in the order in which the route reads them, with the
                 // number last. Shortening the body therefore cuts into the number and leaves all
                 // the texts whole.
                 for (const char* text : {"Save", "OK", "a.csv", "*.csv", "CSV", "*.csv"})
                     x.writeString(text);
                 x.writeUint(1u);
             })},
        {"GET", "dataRepo", none},
        {"POST", "dataRepo", flag(1)},
        {"DELETE", "dataRepo", flag(999999)},
        {"PUT", "dataRepo", items([](Xdr& x) { x.writeString("exact"), x.writeString("/nonexistent"); })},
        {"PUT", "dataRepo/path", items([](Xdr& x) { x.writeUint(999999u), x.writeString("/nonexistent"); })},
        {"PUT", "dataRepo/import", items([](Xdr& x) { x.writeString("exact"), x.writeString("/nonexistent"); })},
        // The repository's own routes.
        {"POST", "devices/local/init", none},
        {"GET", "devices/local/sensors/", none},
        {"GET", "devices/local/basestations/", none},
        {"POST",
         "devices/local/addNode",
         items([](Xdr& x) { x.writeUint(100u), x.writeUint(0u), x.writeString("local"); }),
         {items([](Xdr& x) { x.writeUint(0x7fffffffu), x.writeUint(0u), x.writeString("local"); }),
          items([](Xdr& x) { x.writeUint(0u), x.writeUint(0u), x.writeString("local"); }),
          items([](Xdr& x) { x.writeUint(100u), x.writeUint(2u), x.writeString("local"); })}},
        {"POST", "devices/local/removeBaseStation", string("base-1")},
        {"POST", "devices/local/removeInertialSensor", string("nosuch")},
        {"POST", "devices/local/removeDisplacementSensor", string("nosuch")},
        {"POST", "devices/local/removeRTKNode", string("rtk-exact")},
        {"GET", "devices/local/exportCSV", none},
        {"DELETE", "devices/local/exportCSV", none},
        {"POST", "devices/local/exportCSV",
         items(
             [](Xdr& x)
             {
                 // Two texts, two 64-bit values and two numbers, with nothing after them. The
                 // short body breaks off in the last number, so the request has to be refused even
                 // though all that comes before it can be read.
                 x.writeString("/nonexistent/a.csv"), x.writeString("utc");
                 x.writeRaw64(std::uint64_t{0}), x.writeRaw64(std::uint64_t{1});
                 x.writeUint(0u), x.writeUint(0u);
             })},
        // The device's routes.
        {"POST", device,
         items([](Xdr& x) { x.writeUint(1u), x.writeString("t"), x.writeString("l"), x.writeString("d"); })},
        {"POST",
         device + "uartBaudRate",
         items([](Xdr& x) { x.writeUint(115200u), x.writeBool(false); }),
         {items([](Xdr& x) { x.writeUint(115200u), x.writeUint(2u); })}},
        {"POST",
         device + "saveSettingsAsStartup",
         items([](Xdr& x) { x.writeBool(false), x.writeUint(1u), x.writeUint(0x0C0Fu); }),
         {items([](Xdr& x) { x.writeBool(false), x.writeUint(1u), x.writeUint(0x10C0Fu); }),
          items([](Xdr& x) { x.writeBool(false), x.writeUint(2u), x.writeUint(0x0C0Fu); }),
          items([](Xdr& x) { x.writeUint(5u), x.writeUint(1u), x.writeUint(0x0C0Fu); })}},
        {"POST", device + "reset", none},
        {"POST", device + "idle", none},
        {"POST", device + "resume", none},
        {"GET", device + "testLatency", none},
        {"GET", device + "firmwareInfo", none},
        {"POST", device + "rtkResetModem", none},
        {"POST", device + "connection", none},
        {"DELETE", device + "connection", none},
        {"POST", device + "timeout", flag(500)},
        {"POST",
         device + "dataPassthrough",
         items([](Xdr& x) { x.writeUint(1u), x.writeString("127.0.0.1"), x.writeUint(9u); }),
         {items([](Xdr& x) { x.writeUint(2u), x.writeString("127.0.0.1"), x.writeUint(9u); }),
          items([](Xdr& x) { x.writeUint(1u), x.writeString("127.0.0.1"), x.writeUint(70000u); })}},
        {"DELETE", device + "dataPassthrough", none},
        {"POST",
         device + "recordBinary",
         items([](Xdr& x) { x.writeBool(true), x.writeString("/nonexistent/r.bin"); }),
         {items([](Xdr& x) { x.writeUint(3u), x.writeString("/nonexistent/r.bin"); })}},
        {"PUT", device + "recordBinary", flag(1), {flag(2)}},
    };

    // Read after the node has been created and connected, because commands sent during that set-up
    // may already be in the log. Only what the rows add can then make a difference.
    const std::string before = fileContents(log);
    expectRefused(rows);
    EXPECT_EQ(fileContents(log), before) << "a command reached the device";
    // Nothing the refused requests named came to be.
    EXPECT_FALSE(repo().hasWirelessSensor("100"));
    // Stops the test if the node is gone, since the next line uses the found node through its
    // pointer. The table contains a removal of this very node and a DELETE of its connection, so
    // both checks show that the altered bodies of those requests had no effect.
    ASSERT_TRUE(repo().hasRTKNode("rtk-exact"));
    EXPECT_TRUE(repo().findRTKNode("rtk-exact")->isConnected());
    // The log does show what reaches the device: the same route with its exact body.
    call("POST", device + "idle");
    // Guards the comparison above: if the log were never written, or its path were wrong, before
    // and after would both be empty and equal. A request that is accepted has to change the text.
    EXPECT_NE(fileContents(log), before);
}

// The same procedure over a serial connection, with the routes of an inertial sensor and those it
// shares with other nodes. The simulator's address serves as the port name both for the connection
// and for the address stored in the repository.
TEST_F(ExactBodiesTest, TheInertialDevicesRoutesReadTheirBodiesExactly)
{
    testsupport::TempFolder logFolder;
    const std::string log = (logFolder.path / "commands.log").string();
    DevsimProcess simulator({"inertial", "--pty", "--log", log});
    repo().newInertialSensor("imu-exact", 0, vexa::InertialNode(vexa::Connection::Serial(simulator.address(), 115200)),
                             "local", SerialPortAddress{simulator.address(), 115200}, false);
    ASSERT_TRUE(repo().findInertialSensor("imu-exact")->isConnected());
    const std::string device = "devices/local/sensors/imu-exact/";

    // Writes the given numbers one after another without a count in front. A body that needs a
    // count has to list it as one of its values.
    const auto uints = [](std::initializer_list<std::uint32_t> values)
    { return items([&](Xdr& x) { for (const std::uint32_t value : values) x.writeUint(value); }); };
    const auto string = [](const std::string& text) { return items([&](Xdr& x) { x.writeString(text); }); };
    // Takes only the port as a parameter, so the exact body (2101) and the refused one (70000) are
    // the same in every other field. The refusal can then only come from the port, which exceeds
    // 65535.
    const auto ntrip = [](std::uint32_t port)
    {
        return items(
            [&](Xdr& x)
            {
                x.writeString("127.0.0.1"), x.writeUint(port);
                for (const char* text : {"mount", "user", "", "/dev/null"})
                    x.writeString(text);
                x.writeUint(115200u);
            });
    };
    const Xdr none;
    // The numbers in poll are each spoiled in turn with the others kept exact: 0x180 has 0x80 in
    // its low byte, 0x18001 has 0x8001 in its low 16 bits, and the leading 2 stands where the
    // exact body has a 1. A check missing for one of them thus fails under its own body.
    const std::vector<Row> rows{
        {"GET", device + "config", none},
        {"POST", device + "config", uints({0u}), {uints({0xffffffffu})}},
        {"POST",
         device + "autoCal",
         uints({0x0C39u, 100u}),
         {uints({0x0C39u, 70000u}), uints({0xffffu, 100u}), uints({0x0D21u, 1u, 1u, 2u})}},
        {"GET", device + "features", none},
        {"GET", device + "eventFeatures", none},
        {"GET", device + "ping", none},
        {"GET", device + "isActive", none},
        {"GET", device + "timeout", none},
        {"POST", device + "timeout", uints({500u}), {uints({0u})}},
        {"POST", device + "packetBuilder", uints({1u, 1u, 1u, 0u, 0u, 0u}), {uints({1u, 1u, 1u, 0u, 0u, 0xffffffffu})}},
        {"POST", device + "saveChannels", none},
        {"POST", device + "factoryStreaming", none},
        {"POST", device + "stream", none},
        {"GET", device + "connection", none},
        {"POST", device + "connection", none},
        {"DELETE", device + "connection", none},
        {"POST", device + "loadFactoryDefaultSettings", none},
        {"POST", device + "loadStartupSettings", none},
        {"POST", device + "resetFilter", none},
        {"POST", device + "runFilter", none},
        {"POST", device + "dataMode", uints({1u}), {uints({3u})}},
        {"POST",
         device + "poll",
         uints({1u, 0x80u, 1u, 0x8001u}),
         {uints({1u, 0x180u, 1u, 0x8001u}), uints({1u, 0x80u, 1u, 0x18001u}), uints({2u, 0x80u, 1u, 0x8001u})}},
        {"POST",
         device + "continuousPollRequest",
         items([](Xdr& x) { x.writeString("page"), x.writeUint(1u), x.writeUint(0x8001u); }),
         {items([](Xdr& x) { x.writeString("page"), x.writeUint(1u), x.writeUint(0x10000u); })}},
        {"DELETE", device + "continuousPollRequest", string("page")},
        {"GET", device + "eventActive", none},
        {"GET", device + "notStoredReasons", none},
        {"POST", device + "importExportConfig",
         items([](Xdr& x) { x.writeString("/nonexistent/a.json"), x.writeUint(1u), x.writeUint(0u), x.writeUint(0u); })},
        {"PUT", device + "importExportConfig", uints({0u}), {uints({5u})}},
        {"GET", device + "ntripClient", none},
        {"POST", device + "ntripClient", ntrip(2101u), {ntrip(70000u)}},
        {"PUT", device + "ntripClient", uints({1u}), {uints({2u})}},
        {"DELETE", device + "ntripClient", none},
        {"GET", device + "ntripClientSettings", none},
        {"POST", device + "ntripClientSettings", string("{}")},
        // The routes every inertial-protocol node shares.
        {"GET", device + "communicationMode", none},
        {"GET", device + "firmwareInfo", none},
        {"POST", device + "reset", none},
        {"POST", device + "idle", none},
        {"POST", device + "resume", none},
        {"GET", device + "lastCommunication", none},
        {"POST", device + "uartBaudRate", items([](Xdr& x) { x.writeUint(115200u), x.writeBool(false); }),
         {items([](Xdr& x) { x.writeUint(115200u), x.writeUint(2u); })}},
    };

    // Taken once the sensor is connected, so that whatever the set-up logged belongs to both sides
    // of the comparison.
    const std::string before = fileContents(log);
    expectRefused(rows);
    EXPECT_EQ(fileContents(log), before) << "a command reached the device";
    EXPECT_TRUE(repo().findInertialSensor("imu-exact")->isConnected());
    // Comes last because it is meant to reach the device. It also shows that the sensor still
    // answers through the same connection after all the refused requests.
    call("POST", device + "idle");
    EXPECT_NE(fileContents(log), before);
}

// Only the timeout route has a body here. The other twelve rows each send one superfluous byte, so
// this test mostly shows that routes without a body look for one and refuse it.
TEST_F(ExactBodiesTest, TheDisplacementDevicesRoutesReadTheirBodiesExactly)
{
    testsupport::TempFolder logFolder;
    const std::string log = (logFolder.path / "commands.log").string();
    DevsimProcess simulator({"displacement", "--tcp", "0", "--log", log});
    repo().newDisplacementSensor("disp-exact", 0,
                                 vexa::DisplacementNode(vexa::Connection::TcpIp("127.0.0.1", simulator.port())),
                                 "local", TcpIpAddress{"127.0.0.1", simulator.port()});
    ASSERT_TRUE(repo().findDisplacementSensor("disp-exact")->isConnected());
    const std::string device = "devices/local/sensors/disp-exact/";
    const auto flag = [](std::uint32_t value) { return items([&](Xdr& x) { x.writeUint(value); }); };
    const Xdr none;
    // The two refused timeouts lie on either side of the accepted 500, so a check of only the
    // lower or only the upper limit would fail one of them.
    const std::vector<Row> rows{
        {"GET", device + "vexaInfo", none},
        {"GET", device + "ping", none},
        {"GET", device + "lastCommunication", none},
        {"GET", device + "features", none},
        {"POST", device + "idle", none},
        {"POST", device + "resume", none},
        {"GET", device + "connection", none},
        {"POST", device + "connection", none},
        {"DELETE", device + "connection", none},
        {"POST", device + "deviceTime", none},
        {"GET", device + "timeout", none},
        {"POST", device + "timeout", flag(500), {flag(0), flag(60001)}},
        {"GET", device + "testLatency", none},
    };

    // The connection has been made by now, so its traffic is part of this text and does not count
    // as a command from the rows.
    const std::string before = fileContents(log);
    expectRefused(rows);
    EXPECT_EQ(fileContents(log), before) << "a command reached the device";
    EXPECT_TRUE(repo().findDisplacementSensor("disp-exact")->isConnected());
    call("POST", device + "idle");
    EXPECT_NE(fileContents(log), before);
}

// The base station and the node are tested together because the node's routes work through the
// base station. The refused requests must leave the log unchanged for both, since there is one
// simulator and one log.
TEST_F(ExactBodiesTest, TheBaseStationAndWirelessNodeRoutesReadTheirBodiesExactly)
{
    constexpr std::uint32_t address = 4610;
    testsupport::TempFolder logFolder;
    const std::string log = (logFolder.path / "commands.log").string();
    // The simulator is given a node with the same address that the test registers below, together
    // with its model, so that the requests for the node's features and frequency have something to
    // talk to.
    DevsimProcess simulator({"basestation", "--tcp", "0", "--log", log, "--node", std::to_string(address),
                             "--node-model", std::to_string(address) + "=kestro200"});
    vexa::BaseStation link(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
    // Set on the link before it is handed to the repository, which creates the base station from
    // it.
    link.timeout(300);
    // The paths below are built from the name this call returns rather than from the one passed
    // in, so they fit whatever name the repository settled on.
    const std::string name = repo().newBaseStation("baseA", 0, link, "local", TcpIpAddress{"127.0.0.1", simulator.port()});
    ASSERT_TRUE(repo().findBaseStation(name)->isConnected());
    bool created = false;
    repo().wirelessSensorFor(address, 0, "local", created);
    const std::string base = "devices/local/basestations/" + name + "/";
    const std::string node = "devices/local/sensors/" + std::to_string(address) + "/";
    // Says through which base station the node is reached. It is a query and has to stay at the
    // end of the path, after the route's name: node + "frequency" + on.
    const std::string on = "?baseStation=" + name;
    // Bound to its base station and its identity read, so that what follows needs nothing of the node.
    call("GET", node + "frequency" + on);
    call("GET", node + "features" + on);

    const auto uints = [](std::initializer_list<std::uint32_t> values)
    { return items([&](Xdr& x) { for (const std::uint32_t value : values) x.writeUint(value); }); };
    const auto string = [](const std::string& text) { return items([&](Xdr& x) { x.writeString(text); }); };
    // The value 9 for arm means that the last number is left out, and is itself never written.
    // networkBandwidth is given 9 and so gets a flag and two numbers, while networkApply gets one
    // number more, where 0 is taken and 2 is refused.
    const auto network = [](std::uint32_t protocol, std::uint32_t count, std::uint32_t arm)
    {
        return items(
            [&](Xdr& x)
            {
                x.writeBool(false), x.writeUint(protocol), x.writeUint(count);
                if (arm != 9)
                    x.writeUint(arm);
            });
    };
    const auto upgrade = [](std::uint32_t node)
    { return items([&](Xdr& x) { x.writeUint(node), x.writeOpaque(Xdr::Bytes{':'}); }); };
    // A body of configuration items: their count, then each key and its value.
    const auto config = [](std::uint32_t count, std::initializer_list<std::function<void(Xdr&)>> entries)
    {
        return items(
            [&](Xdr& x)
            {
                x.writeUint(count);
                for (const auto& entry : entries)
                    entry(x);
            });
    };
    const auto item = [](std::uint32_t key, std::initializer_list<std::uint32_t> values)
    {
        // The returned function runs inside config, after item has returned, so it must hold its
        // own key and values. An initializer_list does not own its elements, hence the copy into a
        // vector.
        return [key, values = std::vector<std::uint32_t>(values)](Xdr& x)
        {
            x.writeUint(key);
            for (const std::uint32_t value : values)
                x.writeUint(value);
        };
    };
    // An item's values are written as 32-bit numbers, so the voltage has to be passed as the bits
    // of the float: 1.5 gives 0x3FC00000. A plain conversion would give 1, and memcpy reads the
    // bits without breaking the aliasing rules.
    const float volts = 1.5f;
    std::uint32_t voltsBits = 0;
    std::memcpy(&voltsBits, &volts, sizeof volts);
    // Every kind of item, alone in its body: each is read to its end.
    const std::vector<Xdr> configItems{
        config(1, {item(0x10000u, {1u})}),                                    // transmit power
        config(1, {item(0x20000u, {1u})}),                                    // analog pairing enable
        config(1, {item(0x30000u, {10u})}),                                   // analog time-out time
        config(1, {item(0x40000u, {voltsBits})}),                             // analog time-out voltage
        config(1, {item(0x50000u, {0u})}),                                    // analog exceedance enable
        config(1, {item(0x60001u, {0u, address})}),                           // button 1 long press
        config(1, {item(0x70002u, {1u, 65535u})}),                            // button 2 short press
        config(1, {item(0x80001u, {address, 1u, 1u})}),                       // raw analog pairing
        config(1, {item(0x80002u, {address, 1u, 2u, voltsBits, voltsBits})}), // calibrated analog pairing
        config(1, {item(0x90000u, {1u})}),                                    // region: read and dropped
        config(1, {item(0xA0000u, {0u})}),                                    // radio protocol
    };
    const Xdr none;
    std::vector<Row> rows;
    // Both methods read the same kind of body, so each of the eleven items is tried with each of
    // them, which makes 22 rows. An item alone in its body is also the last thing in it, so the
    // missing or added byte falls directly at its end.
    for (const char* method : {"PUT", "POST"})
        for (const Xdr& body : configItems)
            rows.push_back({method, base + "config", body});
    // Items that the count does not cover, or fewer items than it gives.
    rows.push_back({"POST",
                    base + "config",
                    config(2, {item(0x10000u, {1u}), item(0xA0000u, {0u})}),
                    {config(1, {item(0x10000u, {1u}), item(0xA0000u, {0u})}),
                     config(3, {item(0x10000u, {1u}), item(0xA0000u, {0u})})}});
    // These rows differ only in method and route, so they are made from lists. The same route can
    // stand in several lists, as beacon does for GET, POST and DELETE, because each method is
    // answered separately.
    for (const char* route : {"vexaInfo", "config", "ping", "lastCommunication", "frequency", "commProtocol",
                              "features", "region", "eeprom", "beacon", "sensorInfo", "nodePing", "connection",
                              "multiLastCommTime", "timeout", "testLatency", "setToIdle", "broadcastSetToIdle",
                              "datalogDownload", "shuntCal", "baseFirmwareUpgrade", "nodeFirmwareUpgrade"})
        rows.push_back({"GET", base + route, none});
    for (const char* route : {"cyclePower", "beacon", "broadcastSetToIdle", "rfSweep", "connection"})
        rows.push_back({"POST", base + route, none});
    for (const char* route : {"beacon", "setToIdle", "broadcastSetToIdle", "rfSweep", "customRfSweep",
                              "datalogDownload", "shuntCal", "baseFirmwareUpgrade", "nodeFirmwareUpgrade"})
        rows.push_back({"DELETE", base + route, none});
    // For config, a count of 0 is a complete body, while 0xffffffff announces items of which none
    // follow. The huge count has to be refused as an error in the body, not taken as a number of
    // items to prepare for. The same holds for the count in networkBandwidth.
    const std::vector<Row> bodies{
        {"POST", base + "config", uints({0u}), {uints({0xffffffffu})}},
        {"PUT", base + "config", uints({0u}), {uints({0xffffffffu})}},
        {"POST", base + "frequency", uints({15u})},
        {"POST", base + "commProtocol", uints({0u, 0u, 0u}), {uints({7u, 0u, 0u}), uints({0u, 2u, 0u})}},
        {"POST", base + "region", uints({1u})},
        {"POST", base + "eeprom", uints({1024u, 1u, 7u})},
        {"POST", base + "networkBandwidth", network(0u, 0u, 9u), {network(7u, 0u, 9u), network(0u, 0xffffffffu, 9u)}},
        {"POST", base + "networkApply", network(0u, 0u, 0u), {network(7u, 0u, 0u), network(0u, 0u, 2u)}},
        {"POST", base + "setToIdle", string(std::to_string(address))},
        {"POST", base + "sensorInfo",
         items([](Xdr& x) { x.writeUint(1u), x.writeString("t"), x.writeString("l"), x.writeString("d"); })},
        {"POST", base + "customRfSweep", uints({2400000u, 2500000u, 1000u, 0u})},
        {"POST", base + "baseFirmwareUpgrade", items([](Xdr& x) { x.writeOpaque(Xdr::Bytes{':'}); })},
        {"POST", base + "nodeFirmwareUpgrade", upgrade(address),
         // The second has the node's address in its low 16 bits.
         {upgrade(0u), upgrade(0x10000u + address), upgrade(0xFFFFu)}},
        {"POST", base + "datalogDownload", string(std::to_string(address))},
        {"POST", base + "shuntCal", uints({address, 1u, 0u})},
        {"POST", base + "timeout", uints({500u})},
        // The wireless node's routes.
        {"POST", node + "frequency" + on, uints({15u, 15u})},
        {"POST", node + "commProtocol" + on, uints({0u})},
        {"POST", node + "commProtocolCache" + on, uints({0u}), {uints({7u})}},
        {"POST", node + "testCommProtocol" + on, uints({0u}), {uints({7u})}},
        {"POST", node + "region" + on, uints({1u})},
        {"POST", node + "eeprom" + on, uints({1024u, 1u, 7u})},
        {"POST", node + "config" + on, uints({0u})},
        {"PUT", node + "config" + on, uints({0u})},
    };
    // The rows are kept in one list so that a single pass covers them all between the two reads of
    // the log.
    rows.insert(rows.end(), bodies.begin(), bodies.end());
    for (const char* route : {"vexaInfo", "config", "normalizeNumSweeps", "normalizeTimeBetweenBursts",
                              "minTimeBetweenBursts", "normalizeEventDuration", "normalizeSensorDelay",
                              "maxEventTriggerTotalDuration", "maxSampleRateForSettlingTime",
                              "maxSampleRateForLowPassFilter", "lastCommunication", "frequency", "commProtocol",
                              "features", "region", "eeprom", "percentFull", "datalogSessions", "poll"})
        rows.push_back({"GET", node + route + on, none});
    for (const char* route : {"resetCache", "cyclePower", "sleep", "refreshCalCoefficients", "startNonSyncSampling",
                              "resendStartSyncSampling", "clearHistogram", "autoCal", "autoBalance", "autoShuntCal"})
        rows.push_back({"POST", node + route + on, none});

    // Read only after the frequency and features requests above, since these may themselves have
    // sent commands to the node.
    const std::string before = fileContents(log);
    expectRefused(rows);
    // Refused as well, with the codes their own checks give: a pairing's data format other than raw or
    // calibrated, and a node address in range that names no node.
    EXPECT_EQ(codeOf({"POST", base + "config", none}, config(1, {item(0x80001u, {address, 1u, 3u})})), "500-001");
    // The address 4611 is within the range and the body is complete, so reading it succeeds and
    // the search for the node is what fails. This and the request before it run ahead of the log
    // comparison, which therefore covers them too.
    EXPECT_EQ(codeOf({"POST", base + "nodeFirmwareUpgrade", none}, upgrade(address + 1)), "404-001");
    EXPECT_EQ(fileContents(log), before) << "a command reached the device";
    // Read whole when exact: checking each item alone gives an answer, not an error.
    for (const Xdr& body : configItems)
        EXPECT_EQ(errorOf("PUT", base + "config", body), "no error");
    EXPECT_TRUE(repo().findBaseStation(name)->isConnected());
    call("GET", base + "ping");
    EXPECT_NE(fileContents(log), before);
}

// The routes below a sensor's channels: streams, partitions and levels take no body.
TEST_F(ExactBodiesTest, TheStreamPartitionAndLevelRoutesTakeNoBody)
{
    // No simulator is started here, so there is no log to compare and only the answers are
    // checked. The sensor exists in the repository alone.
    repo().newWirelessSensor(4321, 1, "base-9");
    const std::shared_ptr<WirelessSensor> sensor = repo().findWirelessSensor("4321");
    // The data point is what gives the channel a stream to ask about. The time is in nanoseconds
    // since the Unix epoch, and the rate of 10 hertz is the one named in the path of the last row,
    // "partitions/10-hertz/".
    sensor->ensureChannel("ch1")->addDataPoint(vexa::Timestamp(1'700'000'000'000'000'000ull, vexa::Timestamp::EPOCH_UNIX),
                                               SampleRate(SampleRate::hertz, 10),
                                               vexa::DataPoint(vexa::valueType_float, 1.0f), ValueFormat::float32, true);
    const std::string stream = "devices/local/sensors/4321/channels/ch1/streams/timeseries/";
    // Proves that the path exists and answers without a body. Otherwise a mistake in the sensor,
    // channel or stream name would only show as a puzzling wrong code in every row.
    ASSERT_EQ(errorOf("GET", stream + "partitions/"), "no error");
    const Xdr none;
    const std::vector<Row> rows{
        {"GET", stream + "partitions/", none},
        {"GET", stream + "data/latest/", none},
        {"GET", stream + "units/", none},
        {"GET", stream + "units/0/", none},
        {"POST", stream + "flow/", none},
        {"DELETE", stream + "flow/", none},
        {"GET", stream + "partitions/10-hertz/data/L1/0/", none},
    };
    expectRefused(rows);
}

// A device name that is neither this computer nor one of its network base stations answers 404, never
// the computer's own lists.
TEST_F(ExactBodiesTest, AnUnknownDeviceNameIsNotTheComputer)
{
    // The whole text is compared, message included, so that the answer also has to name the device
    // asked for. The paths range from a bare list to a route below an unknown sensor, and the
    // answer must be about the device name each time.
    for (const char* path : {"devices/nope/sensors/", "devices/nope/basestations/", "devices/nope/init",
                             "devices/nope/sensors/x/vexaInfo"})
        EXPECT_EQ(errorOf("GET", path), "404-012 A BaseStation name was used that doesn't exist (BaseStation: nope).")
            << path;
}

} // namespace
