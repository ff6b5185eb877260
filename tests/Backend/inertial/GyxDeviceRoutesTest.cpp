// The route tables of the RTK, displacement and inertial devices against the simulators: preconditions,
// replies byte for byte, the RTK status word and modem reset, the connection route, the displacement
// reply time-out and data collection, and the passthrough's checks.
#include "Backend/inertial/DisplacementSensor.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceTesting.h"
#include "support/DevsimProcess.h"
#include "support/TempFolder.h"
#include "vexa/core/Error.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/inertial/GyxModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <termios.h>
#include <unistd.h>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

class GyxDeviceRoutesTest : public DevicesTest
{
protected:
    // The reply bytes of a route of the device, as the bridge runs it.
    static Xdr::Bytes callDeviceRaw(Sensor& device, const std::string& method, const std::string& path,
                                    const Xdr& request = {})
    {
        client::PlainRequest plain(method, "https://host/Quennix/devices/local/sensors/x/" + path, bodyOf(request));
        ApiCallHandler::ResponseBody body;
        device.delegate(path, "")(plain, body);
        return Xdr::Bytes(body);
    }
    static Xdr callDevice(Sensor& device, const std::string& method, const std::string& path, const Xdr& request = {})
    {
        return Xdr(std::vector<Xdr::Bytes>{callDeviceRaw(device, method, path, request)});
    }
    static std::string deviceError(Sensor& device, const std::string& method, const std::string& path,
                                   const Xdr& request = {})
    {
        return bridgeErrorOf([&] { callDevice(device, method, path, request); });
    }
    static std::string hex(const Xdr::Bytes& bytes)
    {
        std::string text;
        for (const unsigned char byte : bytes)
        {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", byte);
            text += digits;
        }
        return text;
    }
    static std::int64_t insertSensor(int kind, const std::string& name, int connectionType = 1, int managed = 0)
    {
        execute("INSERT INTO connections (type, managed) VALUES (" + std::to_string(connectionType) + ", " +
                std::to_string(managed) + ");");
        execute("INSERT INTO sensors (type, name, parentDeviceSerial, connection_id) VALUES (" + std::to_string(kind) +
                ", '" + name + "', 'local', last_insert_rowid());");
        return std::stoll(query("SELECT sensor_id FROM sensors WHERE name = '" + name + "';"));
    }
    static std::string managedOf(const std::string& name)
    {
        return query("SELECT connections.managed FROM connections INNER JOIN sensors ON sensors.connection_id = "
                     "connections.connection_id WHERE sensors.name = '" +
                     name + "';");
    }

    // A serial device's terminal has one setting for both ends: what the host's port set, and what the
    // simulator reads the host's bytes against.
    static speed_t terminalRate(const std::string& path)
    {
        const int terminal = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios mode{};
        const bool read = terminal >= 0 && tcgetattr(terminal, &mode) == 0;
        if (terminal >= 0)
            ::close(terminal);
        return read ? cfgetospeed(&mode) : speed_t(B0);
    }
    // Sets it, as a host port that changes its rate.
    static void setTerminalRate(const std::string& path, speed_t rate)
    {
        const int terminal = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(terminal, 0);
        termios mode{};
        ASSERT_EQ(tcgetattr(terminal, &mode), 0);
        cfsetispeed(&mode, rate);
        cfsetospeed(&mode, rate);
        EXPECT_EQ(tcsetattr(terminal, TCSANOW, &mode), 0);
        ::close(terminal);
    }
    // The baud rate in the device's connection record.
    static std::string storedBaudRate(const std::string& name)
    {
        return query("SELECT connections.comBaudRate FROM connections INNER JOIN sensors ON sensors.connection_id = "
                     "connections.connection_id WHERE sensors.name = '" +
                     name + "';");
    }
    // Changes the rate to 230,400 baud and saves it: afterwards the host's port and the simulator's both run
    // at it, a command still gets through, a host that stayed at 115,200 would have been dropped by the
    // device, and the connection record holds the new rate.
    void changeAndSave230400(Sensor& device, const std::string& path, const std::string& log)
    {
        Xdr change;
        change.writeUint(230400);
        change.writeBool(true);
        EXPECT_TRUE(callDeviceRaw(device, "POST", "uartBaudRate", change).empty());
        EXPECT_EQ(terminalRate(path), speed_t(B230400));
        EXPECT_TRUE(eventually([&] { return lastLineOf(log, "rate ") == "rate 230400"; })) << lastLineOf(log, "rate ");
        EXPECT_EQ(hex(callDeviceRaw(device, "GET", "uartBaudRate")), "00038400");

        setTerminalRate(path, B115200);
        EXPECT_EQ(deviceError(device, "GET", "uartBaudRate").substr(0, 7), "500-004");
        // The simulator may read the bytes only after the host gave up on them: the rate goes back once it has.
        EXPECT_TRUE(eventually([&] { return lastLineOf(log, "dropped ").ends_with(" bytes at 115200"); }))
            << lastLineOf(log, "dropped ");
        setTerminalRate(path, B230400);
        EXPECT_EQ(hex(callDeviceRaw(device, "GET", "uartBaudRate")), "00038400");
        EXPECT_EQ(storedBaudRate(device.name()), "230400");
    }
    // The last line of a simulator's command log whose text (after the time) starts with `prefix`.
    static std::string lastLineOf(const std::string& log, const std::string& prefix)
    {
        std::string found;
        std::ifstream file(log);
        for (std::string line; std::getline(file, line);)
            if (const std::size_t space = line.find(' ');
                space != std::string::npos && line.compare(space + 1, prefix.size(), prefix) == 0)
                found = line.substr(space + 1);
        return found;
    }

    std::shared_ptr<RTKNode> connectRtk(const std::string& name, const DevsimProcess& simulator, int managed = 0)
    {
        repo().newRTKNode(name, managed, vexa::RTKNode(vexa::Connection::TcpIp("127.0.0.1", simulator.port())), "local",
                          TcpIpAddress{"127.0.0.1", simulator.port()}, false);
        return repo().findRTKNode(name);
    }
    std::shared_ptr<InertialSensor> connectInertial(const std::string& name, const DevsimProcess& simulator,
                                                    bool inBootloader = false)
    {
        repo().newInertialSensor(name, inBootloader ? 1 : 0,
                                 vexa::InertialNode(vexa::Connection::Serial(simulator.address(), 115200)), "local",
                                 SerialPortAddress{simulator.address(), 115200}, inBootloader);
        return repo().findInertialSensor(name);
    }
    std::shared_ptr<DisplacementSensor> connectDisplacement(const std::string& name, const DevsimProcess& simulator,
                                                            int managed = 0)
    {
        repo().newDisplacementSensor(name, managed,
                                     vexa::DisplacementNode(vexa::Connection::Serial(simulator.address(), 115200)),
                                     "local", SerialPortAddress{simulator.address(), 115200});
        return repo().findDisplacementSensor(name);
    }
};

// A displacement sensor fed batches by the test, without a device (so no field has a sample rate).
class FedDisplacementSensor : public DisplacementSensor
{
public:
    using DisplacementSensor::DisplacementSensor;
    void feed(const std::vector<vexa::GyxDataPacket>& packets) { onDataPackets(packets); }
};

// The command packets of a simulator's command log, as (descriptor set, field descriptor, first payload
// byte) in the order received; "" where the packet has no such byte.
std::vector<std::string> loggedCommands(const std::string& path)
{
    std::vector<std::string> commands;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
    {
        std::istringstream bytes(line);
        std::vector<std::string> tokens;
        for (std::string token; bytes >> token;)
            tokens.push_back(token);
        // time, 75 65, set, length, field length, field descriptor, payload...
        if (tokens.size() >= 7)
            commands.push_back(tokens[3] + " " + tokens[6] + (tokens.size() > 9 ? " " + tokens[7] : ""));
    }
    return commands;
}

vexa::GyxDataPacket displacementPacket(const std::vector<std::uint8_t>& payload)
{
    vexa::GyxDataPacket packet;
    packet.decode(vexa::GyxPacket{0x90, vexa::ByteStream(payload)}, 1'000'000);
    return packet;
}

// Replies spelled out field by field, in hex, as the reply layouts give them. A "." stands for a digit
// whose value depends on time (a latency, a time stamp) or on the program's certificate word.
std::string u32(std::uint32_t value)
{
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", value);
    return digits;
}
std::string flag(bool value)
{
    return u32(value ? 1 : 0);
}
std::string hyper(std::uint64_t value)
{
    return u32(static_cast<std::uint32_t>(value >> 32)) + u32(static_cast<std::uint32_t>(value));
}
// A string: its length, its bytes, zero bytes to a multiple of four.
std::string text(const std::string& value)
{
    std::string out = u32(static_cast<std::uint32_t>(value.size()));
    for (const unsigned char byte : value)
    {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        out += digits;
    }
    return out + std::string((4 - value.size() % 4) % 4 * 2, '0');
}
const std::string anyU32(8, '.');
const std::string anyHyper(16, '.');
// The certificate file name of a serial number whose part after the point is `part`: the part, "_", a
// code of nine characters and ".pdf".
std::string certificate(const std::string& part)
{
    const std::string name = text(part + "_123456789.pdf");
    const std::size_t code = 8 + 2 * (part.size() + 1);
    return name.substr(0, code) + std::string(18, '.') + name.substr(code + 18);
}
// The ids of a command list: count, then each id.
std::string commandList(const std::vector<std::uint32_t>& ids)
{
    std::string out = u32(static_cast<std::uint32_t>(ids.size()));
    for (const std::uint32_t id : ids)
        out += u32(id);
    return out;
}

// What the simulated RTK device or displacement sensor lists of its descriptor sets, in its order: the
// device commands, the baud rate and the GPS time update; then the status word, or the output rate, the
// device time and the displacement set's descriptors, which are no inertial data class and so count as
// commands.
std::vector<std::uint32_t> simulatedCommands(bool displacement)
{
    std::vector<std::uint32_t> ids{0x0101, 0x0102, 0x0103, 0x0106, 0x017E, 0x0104, 0x0107, 0x0109, 0x0172};
    if (displacement)
        ids.insert(ids.end(), {0x1102, 0x1104, 0x9001, 0x9002, 0x9004});
    else
        ids.push_back(0x0F01);
    return ids;
}

::testing::AssertionResult matchesReply(const std::string& expected, const std::string& reply)
{
    bool same = expected.size() == reply.size();
    for (std::size_t at = 0; same && at < expected.size(); ++at)
        same = expected[at] == '.' || expected[at] == reply[at];
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\n expected " << expected << "\n      got " << reply;
}

} // namespace

TEST_F(GyxDeviceRoutesTest, RoutesCheckConnectionThenMethodThenBody)
{
    // Never connected: every route that needs the device answers 503-001 with the name.
    auto rtk = std::make_shared<RTKNode>(insertSensor(DeviceRepo::rtkNodeKind, "rtk-off"), "rtk-off", "local");
    repo().addRTKNode(rtk);
    auto displacement = std::make_shared<DisplacementSensor>(
        insertSensor(DeviceRepo::displacementSensorKind, "disp-off"), "disp-off", "local");
    repo().addDisplacementSensor(displacement);
    struct Case
    {
        Sensor* device;
        const char* method;
        const char* path;
        std::string error;
    };
    const std::string rtkOff = "503-001 The device (rtk-off) is not connected.";
    const std::string displacementOff = "503-001 The device (disp-off) is not connected.";
    const Case offline[] = {
        {rtk.get(), "GET", "features", rtkOff},
        {rtk.get(), "GET", "ping", rtkOff},
        {rtk.get(), "GET", "timeout", rtkOff},
        {rtk.get(), "GET", "rtkStatusFlags", rtkOff},
        {rtk.get(), "POST", "rtkResetModem", rtkOff},
        {rtk.get(), "GET", "firmwareInfo", rtkOff},
        {rtk.get(), "GET", "uartBaudRate", rtkOff},
        {rtk.get(), "POST", "saveSettingsAsStartup", rtkOff},
        {rtk.get(), "POST", "reset", rtkOff},
        {rtk.get(), "GET", "testLatency", rtkOff},
        {rtk.get(), "GET", "communicationMode", rtkOff},
        {rtk.get(), "POST", "dataPassthrough", rtkOff},
        // Method first where the route checks it first.
        {rtk.get(), "PUT", "rtkStatusFlags", "405-001 Method (PUT) Not Allowed."},
        {rtk.get(), "PUT", "dataPassthrough", "405-001 Method (PUT) Not Allowed."},
        {rtk.get(), "PUT", "connection", "405-001 Method (PUT) Not Allowed."},
        {rtk.get(), "POST", "lastCommunication", "405-001 Method (POST) Not Allowed."},
        {displacement.get(), "GET", "ping", displacementOff},
        {displacement.get(), "GET", "features", displacementOff},
        {displacement.get(), "POST", "idle", displacementOff},
        {displacement.get(), "POST", "resume", displacementOff},
        {displacement.get(), "POST", "deviceTime", displacementOff},
        {displacement.get(), "GET", "timeout", displacementOff},
        {displacement.get(), "GET", "testLatency", displacementOff},
        {displacement.get(), "POST", "vexaInfo", "405-001 Method (POST) Not Allowed."},
        {displacement.get(), "PUT", "connection", "405-001 Method (PUT) Not Allowed."},
    };
    for (const Case& c : offline)
        EXPECT_EQ(deviceError(*c.device, c.method, c.path), c.error) << c.path;

    // Connected: wrong methods, then short bodies.
    DevsimProcess rtkSimulator({"rtk", "--tcp", "0"});
    const std::shared_ptr<RTKNode> live = connectRtk("rtk-on", rtkSimulator);
    DevsimProcess displacementSimulator({"displacement", "--pty"});
    const std::shared_ptr<DisplacementSensor> disp = connectDisplacement("disp-on", displacementSimulator);
    const Case connected[] = {
        {live.get(), "POST", "features", "405-001 Method (POST) Not Allowed."},
        {live.get(), "POST", "ping", "405-001 Method (POST) Not Allowed."},
        {live.get(), "DELETE", "timeout", "405-001 Method (DELETE) Not Allowed."},
        {live.get(), "GET", "rtkResetModem", "405-001 Method (GET) Not Allowed."},
        {live.get(), "GET", "reset", "405-001 Method (GET) Not Allowed."},
        {live.get(), "POST", "testLatency", "405-001 Method (POST) Not Allowed."},
        {live.get(), "POST", "communicationMode", "405-001 Method (POST) Not Allowed."},
        {live.get(), "POST", "timeout", "400-007 Invalid XDR Data"},
        {live.get(), "POST", "saveSettingsAsStartup", "400-007 Invalid XDR Data"},
        {live.get(), "POST", "uartBaudRate", "400-007 Invalid XDR Data"},
        {live.get(), "POST", "dataPassthrough", "400-007 Invalid XDR Data"},
        {disp.get(), "GET", "idle", "405-001 Method (GET) Not Allowed."},
        {disp.get(), "POST", "testLatency", "405-001 Method (POST) Not Allowed."},
        {disp.get(), "POST", "timeout", "400-007 Invalid XDR Data"},
        {live.get(), "GET", "rawBytes", "405-001 Method (GET) Not Allowed."},
        {disp.get(), "POST", "rawBytes", "400-007 Invalid XDR Data"},
    };
    for (const Case& c : connected)
        EXPECT_EQ(deviceError(*c.device, c.method, c.path).substr(0, c.error.size()), c.error) << c.path;

    // "recordBinary" reaches the connected-device route; an unknown path fails with the router's text.
    EXPECT_EQ(hex(callDeviceRaw(*live, "GET", "recordBinary")).substr(0, 16), "0000000000000001");
    EXPECT_EQ(hex(callDeviceRaw(*disp, "GET", "recordBinary")).substr(0, 16), "0000000000000001");
    // So does "rawBytes", which turns the device's raw bytes for the page on and off.
    for (const bool on : {true, false})
    {
        Xdr monitor;
        monitor.writeBool(on);
        for (Sensor* device : {static_cast<Sensor*>(live.get()), static_cast<Sensor*>(disp.get())})
        {
            EXPECT_TRUE(callDeviceRaw(*device, "POST", "rawBytes", monitor).empty());
            EXPECT_EQ(dynamic_cast<ConnectedDevice&>(*device).rawBytesMonitored(), on);
        }
    }
    for (Sensor* device : {static_cast<Sensor*>(live.get()), static_cast<Sensor*>(disp.get())})
    {
        try
        {
            device->delegate("noSuchRoute", "");
            ADD_FAILURE() << "no error";
        }
        catch (const std::out_of_range& error)
        {
            EXPECT_STREQ(error.what(), "No ApiFunc corresponding to URI path: noSuchRoute");
        }
    }
}

TEST_F(GyxDeviceRoutesTest, RtkFeaturesOfBothModels)
{
    for (const bool firstVersion : {true, false})
    {
        DevsimProcess simulator(firstVersion
                                    ? std::vector<std::string>{"rtk", "--tcp", "0", "--model", "model_opx_rtk_v1"}
                                    : std::vector<std::string>{"rtk", "--tcp", "0"});
        const std::shared_ptr<RTKNode> rtk = connectRtk(firstVersion ? "rtk-v1" : "rtk-v2", simulator);
        // The commands, then supportsFirmwareUpgrade and supportsModemReset.
        EXPECT_TRUE(matchesReply(commandList(simulatedCommands(false)) + flag(!firstVersion) + flag(!firstVersion),
                                 hex(callDeviceRaw(*rtk, "GET", "features"))))
            << firstVersion;
        // The ping answers, and "communicationMode" is 1 whatever the device.
        EXPECT_EQ(hex(callDeviceRaw(*rtk, "GET", "ping")), "00000001");
        EXPECT_EQ(hex(callDeviceRaw(*rtk, "GET", "communicationMode")), "000000010000000000000000");
        rtk->disconnect(true);
    }
}

TEST_F(GyxDeviceRoutesTest, RtkStatusFlagsInBothLayouts)
{
    struct Case
    {
        const char* word;
        std::string golden;
    };
    const Case cases[] = {
        // Second layout: version 1, modem 3, connection 2, rssi 85 (read -85), quality 7, tower 1, NMEA and
        // RTCM time-outs.
        {"0x45175523", "00000000"
                       "00000001"
                       "00000003"
                       "00000002"
                       "ffffffab"
                       "00000007"
                       "00000001"
                       "00000001"
                       "00000000"
                       "00000001"
                       "00000000"
                       "00000000"},
        // First layout: platform state 5, controller status 2, platform status 3, quality 9.
        {"0x00091A28", "00000000"
                       "00000000"
                       "00000005"
                       "00000002"
                       "00000003"
                       "00000009"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        DevsimProcess simulator({"rtk", "--tcp", "0", "--rtk-status", c.word});
        const std::shared_ptr<RTKNode> rtk = connectRtk("rtk-status-" + std::to_string(n++), simulator);
        EXPECT_EQ(hex(callDeviceRaw(*rtk, "GET", "rtkStatusFlags")), c.golden) << c.word;
        rtk->disconnect(true);
        // Known but not connected any more.
        EXPECT_EQ(deviceError(*rtk, "GET", "rtkStatusFlags"),
                  "503-001 The device (" + rtk->name() + ") is not connected.");
    }
    // A device that refuses the status word: the device's error, never half a record.
    DevsimProcess refusing({"rtk", "--tcp", "0", "--nack-first", "0x0F01:3:1"});
    const std::shared_ptr<RTKNode> rtk = connectRtk("rtk-refusing", refusing);
    EXPECT_EQ(deviceError(*rtk, "GET", "rtkStatusFlags").substr(0, 7), "500-006");
}

TEST_F(GyxDeviceRoutesTest, ModemResetAlwaysLeavesCalibrationMode)
{
    struct Case
    {
        std::vector<std::string> refusals;
        std::string result;
        bool stillCalibrating;
    };
    const Case cases[] = {
        {{}, "no error", false},
        // "Calibration off" refused three times, then accepted.
        {{"--refuse-calibration-off", "3"}, "no error", false},
        // Four refusals: the last one's error, and the device is left as it is.
        {{"--refuse-calibration-off", "4"}, "500-006", true},
        // The reset refused: still taken out of calibration mode, the reset's error reported.
        {{"--nack-first", "0x0F22:7:1"}, "500-006", false},
        // "Calibration on" refused: nothing else is sent.
        {{"--nack-first", "0x6101:3:1"}, "500-006", false},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        std::vector<std::string> options{"rtk", "--tcp", "0"};
        options.insert(options.end(), c.refusals.begin(), c.refusals.end());
        DevsimProcess simulator(options);
        const std::shared_ptr<RTKNode> rtk = connectRtk("rtk-modem-" + std::to_string(n), simulator);
        const std::string error = bridgeErrorOf([&] { callDevice(*rtk, "POST", "rtkResetModem"); });
        EXPECT_EQ(error.substr(0, c.result.size()), c.result) << n;
        // Only in calibration mode does the device take a modem reset.
        if (c.stillCalibrating)
            EXPECT_NO_THROW(rtk->node()->doCommandForData(0x0F, 0x22, {}, true, false, 0)) << n;
        else
            EXPECT_THROW(rtk->node()->doCommandForData(0x0F, 0x22, {}, true, false, 0), vexa::Error_GyxCmdFailed) << n;
        ++n;
    }
}

TEST_F(GyxDeviceRoutesTest, ConnectionRouteCyclesManagedCodesAndLocksTheTarget)
{
    DevsimProcess simulator({"rtk", "--tcp", "0"});
    // A stored reply time-out that a loaded machine keeps to, for the connect and the reconnect from the record
    // alike: a time-out measured from three quick pings leaves a slow reply 100 ms, and this test is not about that.
    const std::int64_t id = insertSensor(DeviceRepo::rtkNodeKind, "rtk-conn", ConnectedDevice::tcpIp, 1);
    execute("UPDATE connections SET timeout = 5000 WHERE connection_id = (SELECT connection_id FROM sensors WHERE "
            "sensor_id = " +
            std::to_string(id) + ");");
    auto rtk = std::make_shared<RTKNode>(id, "rtk-conn", "local");
    repo().addRTKNode(rtk);
    rtk->openTcpConnection(1, vexa::RTKNode(vexa::Connection::TcpIp("127.0.0.1", simulator.port())), "local",
                           "127.0.0.1", simulator.port());
    ASSERT_EQ(rtk->node()->timeout(), 5000u);
    const std::string port = rtk->portText();
    Xdr state = callDevice(*rtk, "GET", "connection");
    EXPECT_TRUE(state.readBool());
    EXPECT_TRUE(state.readBool());
    EXPECT_FALSE(state.readString().empty());
    EXPECT_EQ(state.readUint(), 1u); // TCP/IP
    EXPECT_TRUE(state.empty());

    callDevice(*rtk, "DELETE", "connection");
    EXPECT_EQ(managedOf("rtk-conn"), "3");
    EXPECT_FALSE(rtk->isConnected());
    EXPECT_FALSE(repo().isTargetUnlocked(port));
    EXPECT_EQ(hex(callDeviceRaw(*rtk, "GET", "connection")), "0000000100000000");
    // A second DELETE finds 3 and writes it again.
    callDevice(*rtk, "DELETE", "connection");
    EXPECT_EQ(managedOf("rtk-conn"), "3");

    callDevice(*rtk, "POST", "connection");
    EXPECT_EQ(managedOf("rtk-conn"), "1");
    EXPECT_TRUE(rtk->isConnected());
    EXPECT_TRUE(repo().isTargetUnlocked(port));

    // Added by hand: 0 <-> 2, the target never locked. A row of another type connects nothing.
    DevsimProcess displacementSimulator({"displacement", "--pty"});
    const std::shared_ptr<DisplacementSensor> disp = connectDisplacement("disp-conn", displacementSimulator, 0);
    callDevice(*disp, "DELETE", "connection");
    EXPECT_EQ(managedOf("disp-conn"), "2");
    EXPECT_TRUE(repo().isTargetUnlocked(disp->portText()));
    EXPECT_EQ(hex(callDeviceRaw(*disp, "GET", "connection")), "0000000000000000");
    callDevice(*disp, "POST", "connection");
    EXPECT_EQ(managedOf("disp-conn"), "0");
    EXPECT_TRUE(disp->isConnected());

    auto socketRow = std::make_shared<DisplacementSensor>(
        insertSensor(DeviceRepo::displacementSensorKind, "disp-ws", ConnectedDevice::webSocket, 3), "disp-ws", "local");
    repo().addDisplacementSensor(socketRow);
    EXPECT_TRUE(callDeviceRaw(*socketRow, "POST", "connection").empty());
    EXPECT_FALSE(socketRow->isConnected());
    EXPECT_EQ(managedOf("disp-ws"), "3");
    // A code nobody writes counts as not managed.
    auto odd = std::make_shared<DisplacementSensor>(insertSensor(DeviceRepo::displacementSensorKind, "disp-odd", 2, 7),
                                                    "disp-odd", "local");
    repo().addDisplacementSensor(odd);
    EXPECT_EQ(hex(callDeviceRaw(*odd, "GET", "connection")), "0000000000000000");
}

TEST_F(GyxDeviceRoutesTest, ReplyTimeOutsAndLatency)
{
    DevsimProcess rtkSimulator({"rtk", "--tcp", "0"});
    const std::shared_ptr<RTKNode> rtk = connectRtk("rtk-timeout", rtkSimulator);
    Xdr request;
    request.writeUint(700);
    EXPECT_EQ(hex(callDeviceRaw(*rtk, "POST", "timeout", request)), "000002bc");
    EXPECT_EQ(hex(callDeviceRaw(*rtk, "GET", "timeout")), "000002bc");
    EXPECT_EQ(query("SELECT connections.timeout FROM connections INNER JOIN sensors ON sensors.connection_id = "
                    "connections.connection_id WHERE sensors.name = 'rtk-timeout';"),
              "700");

    DevsimProcess displacementSimulator({"displacement", "--pty"});
    const std::shared_ptr<DisplacementSensor> disp = connectDisplacement("disp-timeout", displacementSimulator);
    Xdr three;
    three.writeUint(300);
    EXPECT_EQ(hex(callDeviceRaw(*disp, "POST", "timeout", three)), "0000012c");
    EXPECT_EQ(hex(callDeviceRaw(*disp, "GET", "timeout")), "0000012c");
    // 0 and more than a minute are refused and change nothing.
    for (const std::uint32_t refused : {0u, 60001u})
    {
        Xdr bad;
        bad.writeUint(refused);
        EXPECT_EQ(deviceError(*disp, "POST", "timeout", bad).substr(0, 7), "400-007") << refused;
    }
    EXPECT_EQ(disp->node()->timeout(), 300u);
    EXPECT_EQ(query("SELECT connections.timeout FROM connections INNER JOIN sensors ON sensors.connection_id = "
                    "connections.connection_id WHERE sensors.name = 'disp-timeout';"),
              "300");
    Xdr latency = callDevice(*disp, "GET", "testLatency");
    EXPECT_TRUE(latency.readBool());
    EXPECT_LT(latency.readUint(), 6000u);

    // A device whose ping fails: false and 0, and the node's time-out stays.
    DevsimProcess refusing({"displacement", "--pty", "--nack", "0x0101:3"});
    const std::shared_ptr<DisplacementSensor> quiet = connectDisplacement("disp-quiet", refusing);
    const std::uint64_t timeout = quiet->node()->timeout();
    EXPECT_EQ(hex(callDeviceRaw(*quiet, "GET", "testLatency")), "0000000000000000");
    EXPECT_EQ(quiet->node()->timeout(), timeout);
}

TEST_F(GyxDeviceRoutesTest, DisplacementIdentityFeaturesAndLastCommunication)
{
    auto never = std::make_shared<DisplacementSensor>(insertSensor(DeviceRepo::displacementSensorKind, "disp-never"),
                                                      "disp-never", "local");
    repo().addDisplacementSensor(never);
    EXPECT_EQ(hex(callDeviceRaw(*never, "GET", "lastCommunication")), "000000000000000000000000000000ff");
    // A device that was never connected is said to be not connected.
    EXPECT_EQ(deviceError(*never, "GET", "vexaInfo").substr(0, 7), "503-001");

    DevsimProcess simulator({"displacement", "--pty"});
    const std::shared_ptr<DisplacementSensor> disp = connectDisplacement("disp-info", simulator);
    Xdr info = callDevice(*disp, "GET", "vexaInfo");
    EXPECT_FALSE(info.readString().empty());
    EXPECT_EQ(info.readUint(), 1u);
    EXPECT_EQ(info.readUint(), 1u);
    EXPECT_EQ(info.readUint(), 5u);
    Xdr features = callDevice(*disp, "GET", "features");
    // The displacement device speaks none of the inertial data classes.
    EXPECT_EQ(features.readUint(), 0u);
    const std::uint32_t commands = features.readUint();
    EXPECT_GT(commands, 0u);
    for (std::uint32_t i = 0; i < commands; ++i)
        features.readUint();
    EXPECT_TRUE(features.empty());
    for (const char* route : {"idle", "resume", "deviceTime"})
        EXPECT_TRUE(callDeviceRaw(*disp, "POST", route).empty()) << route;
    Xdr last = callDevice(*disp, "GET", "lastCommunication");
    EXPECT_TRUE(last.readBool());
    EXPECT_GT(last.readHyper(), 0u);
}

TEST_F(GyxDeviceRoutesTest, DisplacementReadingsBecomeChannelsWithUnits)
{
    DevsimProcess simulator({"displacement", "--pty"});
    const std::shared_ptr<DisplacementSensor> disp = connectDisplacement("disp-data", simulator);
    ASSERT_TRUE(eventually(
        [&]
        {
            const std::shared_ptr<Channel> raw = disp->findChannel("rawDisplacement");
            const std::shared_ptr<Channel> millimetres = disp->findChannel("displacementMillimeters");
            return raw && millimetres && raw->findStream(0) && millimetres->findStream(0);
        }));
    EXPECT_EQ(DisplacementSensor::channelUnit(0x9001, 0x44), 37u);
    EXPECT_EQ(DisplacementSensor::channelUnit(0x9002, 0x44), 13u);
    EXPECT_EQ(DisplacementSensor::channelUnit(0x9002, 0x45), 0u);
    EXPECT_TRUE(eventually(
        [&]
        {
            return query("SELECT COUNT(*) FROM channels INNER JOIN sensors ON channels.sensor_id = "
                         "sensors.sensor_id WHERE sensors.name = 'disp-data';") == "2";
        }));
    const std::vector<std::string> active = activity()[Activity::activeSensors];
    EXPECT_NE(std::find_if(active.begin(), active.end(),
                           [](const std::string& entry) { return entry.find("disp-data,displacement,0,local") == 0; }),
              active.end());
}

TEST_F(GyxDeviceRoutesTest, PassthroughRefusesOtherTypesAndHeldPorts)
{
    DevsimProcess simulator({"rtk", "--pty"});
    repo().newRTKNode("rtk-pass", 0, vexa::RTKNode(vexa::Connection::Serial(simulator.address(), 115200)), "local",
                      SerialPortAddress{simulator.address(), 115200}, false);
    const std::shared_ptr<RTKNode> rtk = repo().findRTKNode("rtk-pass");
    Xdr otherType;
    otherType.writeUint(2);
    otherType.writeString("somewhere");
    otherType.writeUint(9);
    EXPECT_EQ(deviceError(*rtk, "POST", "dataPassthrough", otherType).substr(0, 7), "400-007");
    Xdr ownPort;
    ownPort.writeUint(0);
    ownPort.writeString(simulator.address());
    ownPort.writeUint(115200);
    EXPECT_EQ(deviceError(*rtk, "POST", "dataPassthrough", ownPort).substr(0, 7), "503-003");
    EXPECT_FALSE(rtk->passthroughOpen());

    // Only a terminal under /dev is opened: a file, a device that is no terminal, a way out of /dev, a link from
    // outside /dev to a real terminal.
    testsupport::TempFolder folder;
    const std::filesystem::path file = folder.path / "not-a-port";
    std::ofstream(file) << "x";
    DevsimProcess other({"inertial", "--pty"});
    const std::filesystem::path link = folder.path / "ttyLinked";
    std::filesystem::create_symlink(other.address(), link);
    for (const std::string& port : {file.string(), std::string("/dev/null"), std::string("/dev"),
                                    std::string("/dev/../") + file.string().substr(1), link.string(), std::string(""),
                                    std::string("/dev/quennix-no-such-port")})
    {
        Xdr request;
        request.writeUint(0);
        request.writeString(port);
        request.writeUint(115200);
        EXPECT_EQ(deviceError(*rtk, "POST", "dataPassthrough", request).substr(0, 7), "400-007") << port;
        EXPECT_FALSE(rtk->passthroughOpen()) << port;
    }
    // The terminal itself is taken.
    Xdr terminal;
    terminal.writeUint(0);
    terminal.writeString(other.address());
    terminal.writeUint(115200);
    EXPECT_TRUE(callDeviceRaw(*rtk, "POST", "dataPassthrough", terminal).empty());
    EXPECT_TRUE(rtk->passthroughOpen());
    EXPECT_TRUE(callDeviceRaw(*rtk, "DELETE", "dataPassthrough").empty());
}

TEST_F(GyxDeviceRoutesTest, BatchesMakeChannelsOnceAndSkipWhatTheyCannotStore)
{
    auto sensor = std::make_shared<FedDisplacementSensor>(insertSensor(DeviceRepo::displacementSensorKind, "disp-fed"),
                                                          "disp-fed", "local");
    repo().addDisplacementSensor(sensor);
    const auto channelRows = []
    {
        return query("SELECT channels.name FROM channels INNER JOIN sensors ON channels.sensor_id = "
                     "sensors.sensor_id WHERE sensors.name = 'disp-fed' ORDER BY channels.name;");
    };
    // An empty batch: no activity, no channel.
    sensor->feed({});
    EXPECT_TRUE(activity()[Activity::activeSensors].empty());
    EXPECT_EQ(channelRows(), "");

    // Raw counts, millimetres and a field the device library cannot name as a number (bytes: no channel).
    const vexa::GyxDataPacket packet = displacementPacket({6, 0x01, 0, 0, 0, 42,      // 0x9001
                                                           6, 0x02, 0x3F, 0xC0, 0, 0, // 0x9002, 1.5
                                                           4, 0x30, 0xAA, 0xBB});     // unknown
    for (int round = 0; round < 2; ++round)
        sensor->feed({packet});
    EXPECT_EQ(channelRows(), "displacementMillimeters|rawDisplacement");
    EXPECT_EQ(query("SELECT GROUP_CONCAT(units.stored) FROM (SELECT units.stored FROM units INNER JOIN streams ON "
                    "units.stream_id = streams.stream_id INNER JOIN channels ON streams.channel_id = "
                    "channels.channel_id WHERE channels.name IN ('rawDisplacement', 'displacementMillimeters') "
                    "ORDER BY channels.name) AS units;"),
              "13,37");
    EXPECT_EQ(activity()[Activity::activeSensors], std::vector<std::string>{"disp-fed,displacement,0,local"});
    // Without a sample rate nothing is stored: no channel reports new data.
    EXPECT_TRUE(activity()[Activity::activeChannels].empty());
}

TEST_F(GyxDeviceRoutesTest, CommonRoutesOfAnRtkDevice)
{
    DevsimProcess simulator({"rtk", "--pty"});
    repo().newRTKNode("rtk-common", 0, vexa::RTKNode(vexa::Connection::Serial(simulator.address(), 115200)), "local",
                      SerialPortAddress{simulator.address(), 115200}, false);
    const std::shared_ptr<RTKNode> rtk = repo().findRTKNode("rtk-common");
    // One processor: no mode switch, its version.
    EXPECT_EQ(hex(callDeviceRaw(*rtk, "GET", "firmwareInfo")), "00000001"
                                                               "00000001"
                                                               "00000001"
                                                               "00000001"
                                                               "00000001"
                                                               "00000005");
    Xdr info = callDevice(*rtk, "GET", "vexaInfo");
    const std::string base = std::to_string(vexa::GyxModels::node_opx_rtk);
    EXPECT_EQ(info.readString(), base + "-0002");
    EXPECT_EQ(info.readUint(), 1u);
    EXPECT_EQ(info.readUint(), 1u);
    EXPECT_EQ(info.readUint(), 5u);
    EXPECT_EQ(info.readString(), base + ".00001");
    for (int field = 0; field < 3; ++field)
        info.readString();
    EXPECT_EQ(info.readString(), GyxNode::certificateFileName(base + ".00001"));
    EXPECT_TRUE(info.empty());

    // The rate the device reports is stored in the connection record.
    execute("UPDATE connections SET comBaudRate = 9600;");
    Xdr rate = callDevice(*rtk, "GET", "uartBaudRate");
    const std::uint32_t baudRate = rate.readUint();
    EXPECT_GT(baudRate, 0u);
    EXPECT_EQ(storedBaudRate("rtk-common"), std::to_string(baudRate));

    // Nothing named: nothing saved, no error. The page posts; another method saves nothing.
    Xdr none;
    none.writeBool(false);
    none.writeUint(0);
    EXPECT_TRUE(callDeviceRaw(*rtk, "POST", "saveSettingsAsStartup", none).empty());
    EXPECT_EQ(deviceError(*rtk, "PUT", "saveSettingsAsStartup"), "405-001 Method (PUT) Not Allowed.");
    EXPECT_TRUE(callDeviceRaw(*rtk, "POST", "reset").empty());
    for (const char* route : {"idle", "resume"})
    {
        EXPECT_TRUE(callDeviceRaw(*rtk, "POST", route).empty()) << route;
        EXPECT_EQ(deviceError(*rtk, "GET", route), "405-001 Method (GET) Not Allowed.") << route;
    }

    Xdr latency = callDevice(*rtk, "GET", "testLatency");
    EXPECT_TRUE(latency.readBool());
    Xdr last = callDevice(*rtk, "GET", "lastCommunication");
    EXPECT_TRUE(last.readBool());
}

TEST_F(GyxDeviceRoutesTest, EveryReplyWithABodyByteForByte)
{
    DevsimProcess rtkSimulator({"rtk", "--tcp", "0"});
    const std::shared_ptr<RTKNode> rtk = connectRtk("rtk-golden", rtkSimulator);
    // The time-out measured at the connect leaves a reply 100 ms over three quick pings; a loaded machine is slower.
    rtk->node()->setTimeout(5000);
    auto rtkNever = std::make_shared<RTKNode>(insertSensor(DeviceRepo::rtkNodeKind, "rtk-never"), "rtk-never", "local");
    repo().addRTKNode(rtkNever);
    DevsimProcess displacementSimulator({"displacement", "--pty"});
    const std::shared_ptr<DisplacementSensor> disp = connectDisplacement("disp-golden", displacementSimulator);
    // Sampling once its data arrived.
    ASSERT_TRUE(eventually([&] { return disp->findChannel("rawDisplacement") != nullptr; }));

    const std::string rtkBase = std::to_string(vexa::GyxModels::node_opx_rtk);
    const std::string dispBase = std::to_string(vexa::DisplacementModels::node_digitalDemod);
    const std::string rtkCommands = commandList(simulatedCommands(false));
    const std::string dispCommands = commandList(simulatedCommands(true));
    struct Case
    {
        Sensor* device;
        const char* method;
        const char* path;
        std::string expected;
    };
    const Case cases[] = {
        // The routes of every inertial-protocol device.
        {rtk.get(), "GET", "vexaInfo",
         text(vexa::GyxModel::model_opx_rtk.str()) + u32(1) + u32(1) + u32(5) + text(rtkBase + ".00001") +
             text("LOT1") + text("Quennix Sim RTK") + text("sim") + certificate("00001")},
        {rtk.get(), "GET", "firmwareInfo", u32(1) + u32(1) + flag(true) + u32(1) + u32(1) + u32(5)},
        {rtk.get(), "GET", "uartBaudRate", u32(115200)},
        {rtk.get(), "GET", "testLatency", flag(true) + anyU32},
        // Heard from; no data packet yet: state unknown.
        {rtk.get(), "GET", "lastCommunication", flag(true) + anyHyper + u32(255)},
        {rtkNever.get(), "GET", "lastCommunication", flag(false) + hyper(0) + u32(255)},
        {rtk.get(), "GET", "communicationMode", u32(1) + flag(false) + flag(false)},
        // The RTK device's own.
        {rtk.get(), "GET", "features", rtkCommands + flag(true) + flag(true)},
        {rtk.get(), "GET", "ping", flag(true)},
        {rtk.get(), "GET", "connection",
         flag(false) + flag(true) + text("TCP/IP, 127.0.0.1:" + std::to_string(rtkSimulator.port())) + u32(1)},
        {rtkNever.get(), "GET", "connection", flag(false) + flag(false)},
        // The displacement sensor's.
        {disp.get(), "GET", "vexaInfo",
         text(dispBase + "-0001") + u32(1) + u32(1) + u32(5) + text(dispBase + "-00001") + text("LOT1") +
             text("Quennix Sim Disp") + text("sim")},
        {disp.get(), "GET", "ping", flag(true)},
        {disp.get(), "GET", "lastCommunication", flag(true) + anyHyper + u32(2)},
        // No inertial data class, then the commands.
        {disp.get(), "GET", "features", u32(0) + dispCommands},
        {disp.get(), "GET", "connection",
         flag(false) + flag(true) + text("Serial, " + displacementSimulator.address() + ", 115200") + u32(0)},
        {disp.get(), "GET", "timeout", u32(250)},
        {disp.get(), "GET", "testLatency", flag(true) + anyU32},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(matchesReply(c.expected, hex(callDeviceRaw(*c.device, c.method, c.path))))
            << c.device->name() << " " << c.method << " " << c.path;
}

TEST_F(GyxDeviceRoutesTest, UartBaudRateChangesNothingOnAShortBodyThenBothEndsFollow)
{
    testsupport::TempFolder folder;
    const std::string log = (folder.path / "commands.log").string();
    DevsimProcess simulator({"rtk", "--pty", "--log", log});
    repo().newRTKNode("rtk-baud", 0, vexa::RTKNode(vexa::Connection::Serial(simulator.address(), 115200)), "local",
                      SerialPortAddress{simulator.address(), 115200}, false);
    const std::shared_ptr<RTKNode> rtk = repo().findRTKNode("rtk-baud");
    // Patient, so that a slow reply under load is not taken for the lost one this test is about.
    rtk->node()->setTimeout(2000);
    const std::uint32_t before = callDevice(*rtk, "GET", "uartBaudRate").readUint();
    Xdr onlyRate;
    onlyRate.writeUint(230400);
    EXPECT_EQ(deviceError(*rtk, "POST", "uartBaudRate", onlyRate).substr(0, 7), "400-007");
    EXPECT_EQ(callDevice(*rtk, "GET", "uartBaudRate").readUint(), before);

    changeAndSave230400(*rtk, simulator.address(), log);
    // Set and saved through the port-speed command for port 1.
    std::vector<std::string> portSpeeds;
    for (const std::string& command : loggedCommands(log))
        if (command.substr(0, 5) == "01 09" && command != "01 09 02")
            portSpeeds.push_back(command.substr(6));
    EXPECT_EQ(portSpeeds, (std::vector<std::string>{"01", "03"}));
}

TEST_F(GyxDeviceRoutesTest, ADisplacementSensorWithoutRatesDisconnectsAtConnect)
{
    DevsimProcess simulator({"displacement", "--pty", "--nack", "0x1102:3"});
    auto sensor = std::make_shared<DisplacementSensor>(insertSensor(DeviceRepo::displacementSensorKind, "disp-norate"),
                                                       "disp-norate", "local");
    repo().addDisplacementSensor(sensor);
    // Patient, so that a slow reply under load is not taken for the refusal this test is about.
    vexa::DisplacementNode node(vexa::Connection::Serial(simulator.address(), 115200));
    node.setTimeout(2000);
    EXPECT_THROW(sensor->openComConnection(0, node, "local", simulator.address(), 115200), vexa::Error_GyxCmdFailed);
    EXPECT_FALSE(sensor->isConnected());
    EXPECT_FALSE(repo().isPortInUse(simulator.address()));
    EXPECT_EQ(activity()[Activity::connectionEvents],
              (std::vector<std::string>{"2,disp-norate,local,1,0", "2,disp-norate,local,0,0"}));
}

TEST_F(GyxDeviceRoutesTest, FirmwareOfEveryProcessor)
{
    struct Case
    {
        std::vector<std::string> options;
        std::string golden;
    };
    const Case cases[] = {
        // Two processors: each mode's version, then mode 1 again.
        {{"--model", "model_opx_kt5_25", "--mode-firmware", "2:1300"},
         "00000002"
         "00000001"
         "00000001"
         "00000001"
         "00000001"
         "00000005"
         "00000002"
         "00000001"
         "00000001"
         "00000003"
         "00000000"},
        // The second one refused: unknown, and mode 1 is still set back.
        {{"--model", "model_opx_kt5_25", "--mode-firmware", "2:1300", "--refuse-mode", "2"},
         "00000002"
         "00000001"
         "00000001"
         "00000001"
         "00000001"
         "00000005"
         "00000002"
         "00000000"
         "00000000"
         "00000000"
         "00000000"},
        // Modes 0 and 1: entry 0 is counted but never read; mode 1 is still switched to and set back.
        {{"--model", "model_opx_kt5_10", "--mode-firmware", "1:1200"},
         u32(2) + u32(0) + flag(false) + u32(0) + u32(0) + u32(0) + u32(1) + flag(true) + u32(1) + u32(2) + u32(0)},
        // Four processors, then the two GNSS receivers ("SIMRX-A1, 1.32 HPG" and "SIMRX-B2, 2.01 ROV").
        {{"--model", "node_opx_ey7", "--mode-firmware", "2:1300", "--mode-firmware", "3:1400", "--mode-firmware",
          "4:1500"},
         u32(6) + u32(1) + flag(true) + u32(1) + u32(1) + u32(5) + u32(2) + flag(true) + u32(1) + u32(3) + u32(0) +
             u32(3) + flag(true) + u32(1) + u32(4) + u32(0) + u32(4) + flag(true) + u32(1) + u32(5) + u32(0) + u32(5) +
             flag(true) + u32(1) + u32(32) + u32(0) + u32(6) + flag(true) + u32(2) + u32(1) + u32(0)},
        // With one receiver, entry 6 stays unknown.
        {{"--model", "node_opx_ey7", "--gnss-receivers", "1"},
         u32(6) + u32(1) + flag(true) + u32(1) + u32(1) + u32(5) + u32(2) + flag(true) + u32(1) + u32(1) + u32(5) +
             u32(3) + flag(true) + u32(1) + u32(1) + u32(5) + u32(4) + flag(true) + u32(1) + u32(1) + u32(5) + u32(5) +
             flag(true) + u32(1) + u32(32) + u32(0) + u32(6) + flag(false) + u32(0) + u32(0) + u32(0)},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        std::vector<std::string> options{"inertial", "--pty"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        DevsimProcess simulator(options);
        const std::string name = "imu-fw-" + std::to_string(n++);
        repo().newInertialSensor(name, 0, vexa::InertialNode(vexa::Connection::Serial(simulator.address(), 115200)),
                                 "local", SerialPortAddress{simulator.address(), 115200}, false);
        const std::shared_ptr<InertialSensor> sensor = repo().findInertialSensor(name);
        const std::uint64_t timeout = sensor->facade()->timeout();
        EXPECT_EQ(hex(callDeviceRaw(*sensor, "GET", "firmwareInfo")), c.golden) << n;
        EXPECT_EQ(sensor->facade()->timeout(), timeout) << n;
        EXPECT_EQ(hex(callDeviceRaw(*sensor, "GET", "communicationMode")), "000000010000000000000000") << n;
        // Idle and resume reach the device and the sensor's polling.
        EXPECT_TRUE(callDeviceRaw(*sensor, "POST", "idle").empty()) << n;
        EXPECT_TRUE(callDeviceRaw(*sensor, "POST", "resume").empty()) << n;
    }
}

TEST_F(GyxDeviceRoutesTest, DisplacementValuesCarryTheDeviceTimeOnlyWhenItIsValid)
{
    // A device clock years away from the host's: a value stamped with it is plainly told apart.
    constexpr std::uint64_t deviceTime = 978'307'200'000'000'000ull; // 2001-01-01
    constexpr std::uint64_t hour = 3'600'000'000'000ull;
    const auto hostNow = []
    {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    for (const bool valid : {true, false})
    {
        // The host's clock setting refused, so the device keeps its own.
        DevsimProcess simulator({"displacement", "--pty", "--device-time", std::to_string(deviceTime), "--time-valid",
                                 valid ? "1" : "0", "--nack", "0x1104:3"});
        const std::string name = valid ? "disp-time-valid" : "disp-time-invalid";
        const std::uint64_t before = hostNow();
        const std::shared_ptr<DisplacementSensor> disp = connectDisplacement(name, simulator);
        std::uint64_t stamped = 0;
        ASSERT_TRUE(eventually(
            [&]
            {
                const std::shared_ptr<Channel> raw = disp->findChannel("rawDisplacement");
                const std::shared_ptr<Stream> stream = raw ? raw->findStream(0) : nullptr;
                stamped = stream ? stream->endTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX) : 0;
                return stamped != 0;
            }))
            << name;
        if (valid)
        {
            EXPECT_GE(stamped, deviceTime) << name;
            EXPECT_LT(stamped, deviceTime + hour) << name;
        }
        else
        {
            EXPECT_GE(stamped + hour, before) << name;
            EXPECT_LT(stamped, hostNow() + hour) << name;
        }
        disp->disconnect(true);
    }
}

TEST_F(GyxDeviceRoutesTest, MessageFormatSavesBecomeTheLegacyIdsOnAnOlderDevice)
{
    testsupport::TempFolder folder;
    const std::string log = (folder.path / "commands.log").string();
    DevsimProcess simulator({"inertial", "--pty", "--without", "0x0C0F", "--log", log});
    const std::shared_ptr<InertialSensor> sensor = connectInertial("imu-save", simulator);
    const auto saves = [&]
    {
        std::vector<std::string> found;
        for (const std::string& command : loggedCommands(log))
            if (command.size() == 8 && command.substr(0, 2) == "0C" && command.substr(6) == "03")
                found.push_back(command.substr(3, 2));
        return found;
    };
    ASSERT_TRUE(saves().empty());

    // Nothing named: nothing saved.
    Xdr none;
    none.writeBool(false);
    none.writeUint(0);
    EXPECT_TRUE(callDeviceRaw(*sensor, "POST", "saveSettingsAsStartup", none).empty());
    EXPECT_TRUE(saves().empty());

    // 0x0C0F named twice around another id: the per-class ids each time, the other id as given.
    Xdr twice;
    twice.writeBool(false);
    twice.writeUint(3);
    twice.writeUint(0x0C0F);
    twice.writeUint(0x0C3E);
    twice.writeUint(0x0C0F);
    EXPECT_TRUE(callDeviceRaw(*sensor, "POST", "saveSettingsAsStartup", twice).empty());
    EXPECT_EQ(saves(), (std::vector<std::string>{"08", "09", "0A", "3E", "08", "09", "0A"}));

    // An id the device has no setting of, after one it has: refused whole, nothing saved.
    for (const std::uint32_t unknown : {0u, 0x0C7Fu})
    {
        Xdr partly;
        partly.writeBool(false);
        partly.writeUint(2);
        partly.writeUint(0x0C3E);
        partly.writeUint(unknown);
        EXPECT_EQ(deviceError(*sensor, "POST", "saveSettingsAsStartup", partly).substr(0, 7), "400-007");
    }
    EXPECT_EQ(saves().size(), 7u);
}

TEST_F(GyxDeviceRoutesTest, UartBaudRateThroughTheLegacyCommand)
{
    testsupport::TempFolder folder;
    const std::string log = (folder.path / "commands.log").string();
    DevsimProcess simulator({"inertial", "--pty", "--without", "0x0109", "--log", log});
    const std::shared_ptr<InertialSensor> sensor = connectInertial("imu-baud", simulator);
    sensor->node()->setTimeout(2000); // as above
    EXPECT_EQ(callDevice(*sensor, "GET", "uartBaudRate").readUint(), 115200u);

    changeAndSave230400(*sensor, simulator.address(), log);
    // Set with 0x0C40 (function 1), then saved with 0x0C40 (function 3); 0x0109 never sent.
    std::vector<std::string> changes;
    for (const std::string& command : loggedCommands(log))
    {
        EXPECT_NE(command.substr(0, 5), "01 09") << command;
        if (command.substr(0, 5) == "0C 40" && command != "0C 40 02")
            changes.push_back(command.substr(6));
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"01", "03"}));
}

TEST_F(GyxDeviceRoutesTest, ATcpReconnectWaitsFiveSecondsUntilItsTimeOutIsKnown)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        const char* stored;     // the row's time-out before the reconnect
        std::uint64_t expected; // 0: measured, below the reconnect's 5,000 ms
    };
    const Case cases[] = {
        {"disp-tcp-stored", {}, "700", 700},
        {"disp-tcp-measured", {}, "0", 0},
        // Pings refused: nothing measured, the reconnect's own 5,000 ms stays.
        {"disp-tcp-silent", {"--nack", "0x0101:3"}, "NULL", 5000},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> options{"displacement", "--tcp", "0"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        DevsimProcess simulator(options);
        repo().newDisplacementSensor(c.name, 0,
                                     vexa::DisplacementNode(vexa::Connection::TcpIp("127.0.0.1", simulator.port())),
                                     "local", TcpIpAddress{"127.0.0.1", simulator.port()});
        const std::shared_ptr<DisplacementSensor> disp = repo().findDisplacementSensor(c.name);
        ASSERT_TRUE(disp) << c.name;
        callDevice(*disp, "DELETE", "connection");
        ASSERT_FALSE(disp->isConnected()) << c.name;
        const std::string row = "(SELECT connection_id FROM sensors WHERE name = '" + std::string(c.name) + "')";
        execute("UPDATE connections SET timeout = " + std::string(c.stored) + " WHERE connection_id = " + row + ";");
        callDevice(*disp, "POST", "connection");
        ASSERT_TRUE(disp->isConnected()) << c.name;
        const std::uint64_t timeout = disp->node()->timeout();
        const std::string stored = query("SELECT timeout FROM connections WHERE connection_id = " + row + ";");
        if (c.expected != 0)
        {
            EXPECT_EQ(timeout, c.expected) << c.name;
        }
        else
        {
            EXPECT_GE(timeout, 100u) << c.name;
            EXPECT_LT(timeout, 5000u) << c.name;
            EXPECT_EQ(stored, std::to_string(timeout)) << c.name;
        }
        disp->disconnect(true);
    }
}

TEST_F(GyxDeviceRoutesTest, CommunicationModeInTheBootloaderAnswersMinusOneForAnUnknownCore)
{
    DevsimProcess simulator(
        {"inertial", "--pty", "--model", "node_opx_ey7", "--bootloader", "gyx", "--in-bootloader", "--core", "OTHER"});
    const std::shared_ptr<InertialSensor> sensor = connectInertial("imu-boot-mode", simulator, true);
    // Mode -1 in 32 bits, then "in bootloader", and no receiver to recover.
    EXPECT_EQ(hex(callDeviceRaw(*sensor, "GET", "communicationMode")), u32(0xFFFFFFFF) + flag(true) + flag(false));
    // Only the connection is checked: the device-only routes refuse.
    EXPECT_EQ(deviceError(*sensor, "POST", "idle"), "503-001 The device (imu-boot-mode) is not connected.");
}
