// Inertial, RTK and displacement device objects against the simulators over pseudo-terminals and TCP:
// connect (rows, event, threads), reply time-outs, identity, last communication, a lost link, the port
// passthrough, device-thread failures and the idle cost of the threads.
#include "Backend/PagePush.h"
#include "Backend/Utils.h"
#include "Backend/inertial/DisplacementSensor.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/support/PushRecorder.h"
#include "support/DevsimProcess.h"
#include "support/LogRecorder.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxModel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

// Thread ids of this process whose system name is the one `setThreadName(name)` gives.
std::vector<pid_t> threadsNamed(const std::string& name)
{
    const std::string wanted = threadNameFor(name);
    std::vector<pid_t> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        if (text == wanted)
            ids.push_back(static_cast<pid_t>(std::stol(task.path().filename().string())));
    }
    return ids;
}

// The processor time a thread of this process has used, in nanoseconds (its scheduler clock).
std::int64_t threadCpuNanoseconds(pid_t thread)
{
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(thread) << 3) | 6);
    timespec used{};
    if (clock_gettime(clock, &used) != 0)
        return -1;
    return std::int64_t{used.tv_sec} * 1'000'000'000 + used.tv_nsec;
}

// How often a thread of this process has given up the processor to wait (its voluntary context switches).
std::int64_t threadWaits(pid_t thread)
{
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stoll(line.substr(line.find(':') + 1));
    return -1;
}

// A pseudo-terminal pair of the test: the passthrough opens the terminal, the test writes the other end.
class PtyPair
{
public:
    PtyPair()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        path_ = ptsname(master_);
    }
    ~PtyPair() { close(master_); }
    const std::string& path() const { return path_; }
    void write(const std::vector<std::uint8_t>& bytes)
    {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

private:
    int master_ = -1;
    std::string path_;
};

class GyxDevicesTest : public DevicesTest
{
protected:
    static std::string identityRow(const std::string& name)
    {
        return query("SELECT vexaInfoValid, modelNumber, firmwareMajor, firmwareMinor, firmwarePatch, serialNumber, "
                     "lotNumber, modelName, deviceOptions FROM sensors WHERE name = '" +
                     name + "';");
    }
    static std::string connectionRow(const std::string& name)
    {
        return query("SELECT connections.type, connections.managed, connections.timeout IS NULL FROM connections "
                     "INNER JOIN sensors ON sensors.connection_id = connections.connection_id WHERE sensors.name = '" +
                     name + "';");
    }
    static std::int64_t storedTimeout(const std::string& name)
    {
        const std::string text = query("SELECT connections.timeout FROM connections INNER JOIN sensors ON "
                                       "sensors.connection_id = connections.connection_id WHERE sensors.name = '" +
                                       name + "';");
        return text == "NULL" ? -1 : std::stoll(text);
    }
    static std::string collectThread(const std::string& name) { return "Quennix: " + name + ", collect data"; }
    static std::string passthroughThread(const std::string& name) { return "Quennix: " + name + ", data passthrough"; }

    // A sensors row of the kind with its connections row, for objects the test builds itself.
    static std::int64_t insertSensor(int kind, const std::string& name)
    {
        execute("INSERT INTO connections (type) VALUES (1);");
        execute("INSERT INTO sensors (type, name, parentDeviceSerial, connection_id) VALUES (" + std::to_string(kind) +
                ", '" + name + "', 'local', last_insert_rowid());");
        return std::stoll(query("SELECT sensor_id FROM sensors WHERE name = '" + name + "';"));
    }

    static std::vector<std::string> connectionEvents() { return activity()[Activity::connectionEvents]; }
};

// The base cycle fails with errors that are not the link's a few times, then runs as usual.
class FaultyInertialSensor : public InertialSensor
{
public:
    using InertialSensor::InertialSensor;
    std::atomic<int> faults{3};
    std::atomic<int> cycles{0};

protected:
    void readDataOnce() override
    {
        ++cycles;
        if (faults > 0)
        {
            --faults;
            throw std::logic_error("a fault of the device object");
        }
        InertialSensor::readDataOnce();
    }
};

// Its disconnect takes a while, so the collect-data thread of a lost link is still at it when every other
// owner has let the object go.
class SlowlyDisconnectingSensor : public InertialSensor
{
public:
    using InertialSensor::InertialSensor;
    ~SlowlyDisconnectingSensor() override { *destroyed = true; }
    std::shared_ptr<std::atomic<bool>> destroyed = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> disconnecting{false};
    // While set, the disconnect waits for it to clear (at most a minute) instead of taking its while.
    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(false);

    void disconnect(bool markDisconnected) override
    {
        if (markDisconnected)
        {
            disconnecting = true;
            if (*held)
                eventually([held = held] { return !*held; }, std::chrono::minutes(1));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        InertialSensor::disconnect(markDisconnected);
    }
};

} // namespace

TEST_F(GyxDevicesTest, ConnectWritesTheRowsAnnouncesOnceAndStartsTheThreads)
{
    struct Case
    {
        std::string kind;
        bool tcp;
        std::string name;
        std::string identity;
        bool passthrough;
    };
    const std::string rtkBase = std::to_string(vexa::GyxModels::node_opx_rtk);
    const std::string displacementBase = std::to_string(vexa::DisplacementModels::node_digitalDemod);
    const std::string inertialBase = std::to_string(vexa::GyxModels::node_opx_kt5_25);
    const Case cases[] = {
        {"inertial", false, "imu-1",
         "1," + inertialBase + "-0001,1,1,5," + inertialBase + ".00001,LOT1,Quennix Sim IMU,sim", true},
        {"rtk", true, "rtk-1", "1," + rtkBase + "-0002,1,1,5," + rtkBase + ".00001,LOT1,Quennix Sim RTK,sim", true},
        {"displacement", false, "disp-1",
         "1," + displacementBase + "-0001,1,1,5," + displacementBase + "-00001,LOT1,Quennix Sim Disp,sim", false},
        {"displacement", true, "disp-2",
         "1," + displacementBase + "-0001,1,1,5," + displacementBase + "-00001,LOT1,Quennix Sim Disp,sim", false},
    };
    for (const Case& c : cases)
    {
        DevsimProcess simulator(c.tcp ? std::vector<std::string>{c.kind, "--tcp", "0"}
                                      : std::vector<std::string>{c.kind, "--pty"});
        const auto link = [&]
        {
            return c.tcp ? vexa::Connection::TcpIp("127.0.0.1", simulator.port())
                         : vexa::Connection::Serial(simulator.address(), 115200);
        };
        const TcpIpAddress tcp{"127.0.0.1", c.tcp ? simulator.port() : std::uint16_t{0}};
        const SerialPortAddress serial{simulator.address(), 115200};
        std::shared_ptr<ConnectedDevice> device;
        if (c.kind == "inertial")
        {
            repo().newInertialSensor(c.name, 1, vexa::InertialNode(link()), "local", serial, false);
            device = repo().findInertialSensor(c.name);
        }
        else if (c.kind == "rtk")
        {
            repo().newRTKNode(c.name, 0, vexa::RTKNode(link()), "local", tcp, false);
            device = repo().findRTKNode(c.name);
        }
        else if (c.tcp)
        {
            repo().newDisplacementSensor(c.name, 0, vexa::DisplacementNode(link()), "local", tcp);
            device = repo().findDisplacementSensor(c.name);
        }
        else
        {
            repo().newDisplacementSensor(c.name, 1, vexa::DisplacementNode(link()), "local", serial);
            device = repo().findDisplacementSensor(c.name);
        }

        EXPECT_EQ(identityRow(c.name), c.identity) << c.name;
        // TCP: the measured time-out is stored; serial: none.
        EXPECT_EQ(connectionRow(c.name), c.tcp ? "3,0,0" : "2,1,1") << c.name;
        // The simulator of the case before is gone by now: only this device's events count.
        std::vector<std::string> events = connectionEvents();
        std::erase_if(events,
                      [&](const std::string& event) { return event.find("," + c.name + ",") == std::string::npos; });
        EXPECT_EQ(events, std::vector<std::string>{"2," + c.name + ",local,1,0"}) << c.name;
        EXPECT_TRUE(eventually([&] { return threadsNamed(collectThread(c.name)).size() == 1; })) << c.name;
        EXPECT_TRUE(
            eventually([&] { return threadsNamed(passthroughThread(c.name)).size() == (c.passthrough ? 1 : 0); }))
            << c.name;
        EXPECT_TRUE(repo().isPortInUse(device->portText())) << c.name;
    }
}

TEST_F(GyxDevicesTest, TcpReplyTimeOutIsMeasuredStoredOrKept)
{
    // One simulator each: a simulator serves one client at a time.
    std::vector<std::unique_ptr<DevsimProcess>> simulators;
    const auto connect = [&](const std::string& name, std::vector<std::string> options, const char* storedTimeout)
    {
        options.insert(options.begin(), {"inertial", "--tcp", "0"});
        const DevsimProcess& device = *simulators.emplace_back(std::make_unique<DevsimProcess>(options));
        const std::int64_t id = insertSensor(DeviceRepo::inertialSensorKind, name);
        execute(std::string("UPDATE connections SET timeout = ") + storedTimeout +
                " WHERE connection_id = (SELECT connection_id FROM sensors WHERE sensor_id = " + std::to_string(id) +
                ");");
        auto sensor = std::make_shared<InertialSensor>(id, name, "local");
        repo().addInertialSensor(sensor);
        sensor->openTcpConnection(0, vexa::InertialNode(vexa::Connection::TcpIp("127.0.0.1", device.port())), "local",
                                  "127.0.0.1", device.port());
        return sensor;
    };

    // A stored time-out is used as it is, with no ping.
    EXPECT_EQ(connect("stored", {}, "400")->facade()->timeout(), 400u);
    EXPECT_EQ(storedTimeout("stored"), 400);
    // None stored, or 0: three pings measure it (round trip on this machine plus 100 ms), and it is stored.
    for (const char* stored : {"NULL", "0"})
    {
        const std::string name = std::string("measured-") + (stored[0] == 'N' ? "null" : "zero");
        const std::uint64_t timeout = connect(name, {}, stored)->facade()->timeout();
        EXPECT_GE(timeout, 100u) << stored;
        EXPECT_LT(timeout, 6100u) << stored;
        EXPECT_EQ(storedTimeout(name), static_cast<std::int64_t>(timeout)) << stored;
    }
    // A ping that fails keeps the library's time-out and stores nothing.
    EXPECT_EQ(connect("refused", {"--nack", "0x0101:3"}, "NULL")->facade()->timeout(),
              vexa::GyxNode_Impl::defaultTimeoutMs);
    EXPECT_EQ(storedTimeout("refused"), -1);
}

TEST_F(GyxDevicesTest, ADeviceInItsBootloaderIsIdentifiedThroughItAndRunsNoThreads)
{
    DevsimProcess simulator({"rtk", "--tcp", "0", "--bootloader", "gyx", "--in-bootloader"});
    repo().newRTKNode("rtk-boot", 1, vexa::RTKNode(vexa::Connection::TcpIp("127.0.0.1", simulator.port())), "local",
                      TcpIpAddress{"127.0.0.1", simulator.port()}, true);
    const std::shared_ptr<RTKNode> device = repo().findRTKNode("rtk-boot");
    const std::string base = std::to_string(vexa::GyxModels::node_opx_rtk);
    // Version 0.0.0 from the bootloader; a stored time-out of none keeps the library's (no ping there).
    EXPECT_EQ(identityRow("rtk-boot"), "1," + base + "-0002,0,0,0," + base + ".00001,LOT1,Quennix Sim RTK,sim");
    EXPECT_EQ(device->facade()->timeout(), vexa::GyxNode_Impl::defaultTimeoutMs);
    EXPECT_EQ(storedTimeout("rtk-boot"), -1);
    EXPECT_EQ(connectionEvents(), std::vector<std::string>{"2,rtk-boot,local,1,0"});
    EXPECT_TRUE(threadsNamed(collectThread("rtk-boot")).empty());
    EXPECT_TRUE(threadsNamed(passthroughThread("rtk-boot")).empty());
    // The kept identity answers again without asking the device.
    EXPECT_EQ(device->readDeviceInfo().serialNumber, base + ".00001");
}

TEST_F(GyxDevicesTest, IdentityIsRewrittenOnEveryConnectAndServedFromTheRow)
{
    // Never connected and nothing stored: no identity.
    const std::int64_t id = insertSensor(DeviceRepo::inertialSensorKind, "imu-row");
    auto sensor = std::make_shared<InertialSensor>(id, "imu-row", "local");
    repo().addInertialSensor(sensor);
    EXPECT_THROW(sensor->vexaInfo(), vexa::Error_NoData);

    for (const char* firmware : {"1105", "1203"})
    {
        DevsimProcess simulator({"inertial", "--pty", "--firmware", firmware, "--serial", "6251.77"});
        sensor->openComConnection(0, vexa::InertialNode(vexa::Connection::Serial(simulator.address(), 115200)), "local",
                                  simulator.address(), 115200);
        EXPECT_EQ(sensor->vexaInfo().fwVersion.str(), firmware == std::string("1105") ? "1.1.5" : "1.2.3");
        sensor->disconnect(true);
    }
    // Kept after the device is gone.
    EXPECT_EQ(sensor->vexaInfo().serialNumber, "6251.77");

    // A displacement sensor rewrites its row on every connect too (after a firmware update).
    const std::int64_t displacementId = insertSensor(DeviceRepo::displacementSensorKind, "disp-row");
    auto displacement = std::make_shared<DisplacementSensor>(displacementId, "disp-row", "local");
    repo().addDisplacementSensor(displacement);
    for (const char* firmware : {"1105", "1200"})
    {
        DevsimProcess simulator({"displacement", "--pty", "--firmware", firmware});
        displacement->openComConnection(0,
                                        vexa::DisplacementNode(vexa::Connection::Serial(simulator.address(), 115200)),
                                        "local", simulator.address(), 115200);
        EXPECT_EQ(query("SELECT firmwareMajor || '.' || firmwareMinor || '.' || firmwarePatch FROM sensors WHERE "
                        "name = 'disp-row';"),
                  firmware == std::string("1105") ? "1.1.5" : "1.2.0");
        displacement->disconnect(false);
    }
}

TEST_F(GyxDevicesTest, ADeviceWithoutSerialNumberIsNotConnected)
{
    DevsimProcess simulator({"inertial", "--pty", "--serial", ""});
    testsupport::LogRecorder log;
    EXPECT_THROW(repo().newInertialSensor("imu-anon", 1,
                                          vexa::InertialNode(vexa::Connection::Serial(simulator.address(), 115200)),
                                          "local", SerialPortAddress{simulator.address(), 115200}, false),
                 vexa::Error_Communication);
    EXPECT_FALSE(repo().hasInertialSensor("imu-anon"));
    EXPECT_FALSE(repo().isPortInUse(simulator.address()));
    EXPECT_TRUE(connectionEvents().empty());
    const std::vector<std::string> lines = log.texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Unable to read device info."), lines.end());
}

TEST_F(GyxDevicesTest, LastCommunicationIsTheLaterOfDeviceAndRow)
{
    const std::int64_t id = insertSensor(DeviceRepo::inertialSensorKind, "imu-time");
    auto sensor = std::make_shared<InertialSensor>(id, "imu-time", "local");
    repo().addInertialSensor(sensor);

    GyxDevice::LastCommunication none = sensor->lastCommunicationTime();
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.time.nanoseconds(), 0u);
    EXPECT_EQ(none.deviceState, 255u);

    execute("UPDATE sensors SET lastCommTime = 7000, lastCommTimeValid = 1 WHERE name = 'imu-time';");
    EXPECT_EQ(sensor->lastCommunicationTime().time.nanoseconds(), 7000u);

    DevsimProcess simulator({"inertial", "--pty"});
    sensor->openComConnection(0, vexa::InertialNode(vexa::Connection::Serial(simulator.address(), 115200)), "local",
                              simulator.address(), 115200);
    // The device was heard from now, long after 7,000 ns past 1970.
    const GyxDevice::LastCommunication heard = sensor->lastCommunicationTime();
    EXPECT_TRUE(heard.valid);
    EXPECT_GT(heard.time.nanoseconds(), 1'600'000'000'000'000'000u);
    // A stored time later than the device's wins.
    execute("UPDATE sensors SET lastCommTime = 8000000000000000000 WHERE name = 'imu-time';");
    EXPECT_EQ(sensor->lastCommunicationTime().time.nanoseconds(), 8'000'000'000'000'000'000u);

    // The repository's synchronisation stores the later one.
    execute("UPDATE sensors SET lastCommTime = 7000 WHERE name = 'imu-time';");
    repo().syncDB();
    EXPECT_GT(std::stoull(query("SELECT lastCommTime FROM sensors WHERE name = 'imu-time';")),
              1'600'000'000'000'000'000u);
}

TEST_F(GyxDevicesTest, ALostLinkDisconnectsOnceAndEndsTheThreads)
{
    for (const bool tcp : {false, true})
    {
        const std::string name = tcp ? "imu-lost-tcp" : "imu-lost-pty";
        const PushRecorder pushes;
        auto simulator = std::make_unique<DevsimProcess>(tcp ? std::vector<std::string>{"inertial", "--tcp", "0"}
                                                             : std::vector<std::string>{"inertial", "--pty"});
        if (tcp)
            repo().newInertialSensor(name, 1,
                                     vexa::InertialNode(vexa::Connection::TcpIp("127.0.0.1", simulator->port())),
                                     "local", TcpIpAddress{"127.0.0.1", simulator->port()}, false);
        else
            repo().newInertialSensor(name, 1,
                                     vexa::InertialNode(vexa::Connection::Serial(simulator->address(), 115200)),
                                     "local", SerialPortAddress{simulator->address(), 115200}, false);
        const std::shared_ptr<InertialSensor> device = repo().findInertialSensor(name);
        const std::string portText = device->portText();
        ASSERT_TRUE(eventually([&] { return threadsNamed(passthroughThread(name)).size() == 1; })) << name;
        EXPECT_EQ(connectionEvents().size(), 1u) << name;

        // Unplugged: the terminal closes, or the socket is reset.
        simulator.reset();
        ASSERT_TRUE(eventually([&] { return !device->isConnected(); })) << name;
        EXPECT_TRUE(eventually([&] { return threadsNamed(collectThread(name)).empty(); })) << name;
        EXPECT_TRUE(eventually([&] { return threadsNamed(passthroughThread(name)).empty(); })) << name;
        EXPECT_FALSE(repo().isPortInUse(portText)) << name;
        EXPECT_EQ(connectionEvents(), std::vector<std::string>{"2," + name + ",local,0,0"}) << name;
        EXPECT_EQ(device->facade(), nullptr) << name;
        // The page was asked to fetch each event at once, and told once that the link was lost.
        const std::string lost = "quennix.deviceMenu.linkLost(2, \"" + name + "\", \"local\")";
        EXPECT_TRUE(eventually([&] { return pushes.containing(lost).size() == 1; })) << name;
        EXPECT_EQ(pushes.containing("quennix.deviceMenu.pollNow()").size(), 2u) << name;
        // It stays in the repository and disconnects again without harm.
        device->disconnect(true);
        EXPECT_TRUE(repo().hasInertialSensor(name));
        EXPECT_TRUE(connectionEvents().empty());
        EXPECT_EQ(pushes.containing("linkLost(").size(), 1u) << name;
    }
}

TEST_F(GyxDevicesTest, ADeviceLeftToItsLostLinkIsJoinedBeforeTheRepositoryGoes)
{
    auto simulator = std::make_unique<DevsimProcess>(std::vector<std::string>{"inertial", "--pty"});
    const std::int64_t id = insertSensor(DeviceRepo::inertialSensorKind, "imu-orphan");
    auto sensor = std::make_shared<SlowlyDisconnectingSensor>(id, "imu-orphan", "local");
    sensor->openComConnection(0, vexa::InertialNode(vexa::Connection::Serial(simulator->address(), 115200)), "local",
                              simulator->address(), 115200);
    const std::shared_ptr<std::atomic<bool>> destroyed = sensor->destroyed;
    ASSERT_TRUE(eventually([&] { return threadsNamed(collectThread("imu-orphan")).size() == 1; }));

    // Unplugged, and its last other owner lets go while its own thread disconnects it.
    simulator.reset();
    ASSERT_TRUE(eventually([&] { return sensor->disconnecting.load(); }));
    sensor.reset();
    EXPECT_FALSE(*destroyed);
    EXPECT_GE(repo().deviceThreads().running(), 1u);

    // What the repository does before it goes: the thread ends, the object with it, and it is joined.
    EXPECT_TRUE(repo().deviceThreads().joinAll(std::chrono::seconds(20)));
    EXPECT_TRUE(*destroyed);
    EXPECT_EQ(repo().deviceThreads().running(), 0u);
    // A joined thread can still be listed for a moment while the system takes it down.
    EXPECT_TRUE(eventually([&] { return threadsNamed(collectThread("imu-orphan")).empty(); }));
    EXPECT_EQ(connectionEvents(), (std::vector<std::string>{"2,imu-orphan,local,1,0", "2,imu-orphan,local,0,0"}));
}

TEST_F(GyxDevicesTest, AShutdownWaitsForALostLinkAndKeepsNoneOfItsEvents)
{
    auto simulator = std::make_unique<DevsimProcess>(std::vector<std::string>{"inertial", "--pty"});
    const std::int64_t id = insertSensor(DeviceRepo::inertialSensorKind, "imu-late");
    auto sensor = std::make_shared<SlowlyDisconnectingSensor>(id, "imu-late", "local");
    const std::shared_ptr<std::atomic<bool>> held = sensor->held;
    *held = true;
    sensor->openComConnection(0, vexa::InertialNode(vexa::Connection::Serial(simulator->address(), 115200)), "local",
                              simulator->address(), 115200);
    ASSERT_TRUE(eventually([&] { return threadsNamed(collectThread("imu-late")).size() == 1; }));
    const PushRecorder pushes;
    simulator.reset();
    ASSERT_TRUE(eventually([&] { return sensor->disconnecting.load(); }));
    sensor.reset();

    // Its thread announces the lost link only once the shutdown has let the devices go.
    std::thread releasing(
        [held]
        {
            eventually([] { return repo().initState() == DeviceRepo::InitState::notStarted; }, std::chrono::minutes(1));
            *held = false;
        });
    repo().shutdown();
    releasing.join();
    EXPECT_EQ(repo().deviceThreads().running(), 0u);
    EXPECT_TRUE(connectionEvents().empty());
    // Nor does the page say it was lost: the repository let it go.
    EXPECT_TRUE(pushes.containing("linkLost(").empty());
}

TEST_F(GyxDevicesTest, PassthroughForwardsToTheDeviceAndShowsTheBytes)
{
    PushRecorder pushes;
    DevsimProcess simulator({"inertial", "--pty"});
    repo().newInertialSensor("imu-pass", 1, vexa::InertialNode(vexa::Connection::Serial(simulator.address(), 115200)),
                             "local", SerialPortAddress{simulator.address(), 115200}, false);
    const std::shared_ptr<InertialSensor> device = repo().findInertialSensor("imu-pass");
    device->monitorRawBytes(true);
    PtyPair other;
    device->startPassthroughSerial(other.path(), 115200);
    ASSERT_TRUE(device->passthroughOpen());

    // A ping in three bursts, each shown as it came; 0x75 0x65 are "ue", the others escaped.
    const std::vector<std::vector<std::uint8_t>> bursts{{0x75, 0x65}, {0x01, 0x02, 0x02}, {0x01, 0xE0, 0xC6}};
    const std::string shown[] = {"\"ue\"", "\"\\u0001\\u0002\\u0002\"", "\"\\u0001\\u00e0\\u00c6\""};
    const std::string handler = "quennix.deviceHierarchy['local'].sensors[\"imu-pass\"].passthroughDisplayHandler(";
    for (std::size_t i = 0; i < bursts.size(); ++i)
    {
        other.write(bursts[i]);
        EXPECT_TRUE(eventually(
            [&]
            {
                const auto found = pushes.containing(handler);
                return found.size() == i + 1 && found.back() == handler + "{\"data\":[" + shown[i] + "]});";
            }))
            << i;
    }
    // The device answered the ping it received: its acknowledgement reaches the byte monitor.
    EXPECT_TRUE(eventually(
        [&]
        {
            return !pushes.containing("rawBytesHandler(").empty() &&
                   pushes.containing("rawBytesHandler(").back().find("f1 1 0") != std::string::npos;
        }));

    // A TCP passthrough replaces the serial one; stopping leaves nothing open and an empty queue pushes nothing.
    DevsimProcess tcpPeer({"inertial", "--tcp", "0"});
    device->startPassthroughTcp("127.0.0.1", tcpPeer.port());
    EXPECT_TRUE(device->passthroughOpen());
    device->stopPassthrough();
    EXPECT_FALSE(device->passthroughOpen());
    const std::size_t before = pushes.containing(handler).size();
    device->pushPassthroughDisplay();
    EXPECT_EQ(pushes.containing(handler).size(), before);
    // A port that cannot be opened leaves the passthrough closed.
    EXPECT_THROW(device->startPassthroughSerial("/dev/quennix-no-such-port", 115200), vexa::Error);
    EXPECT_FALSE(device->passthroughOpen());
}

TEST_F(GyxDevicesTest, ErrorsOnTheDeviceThreadAreLoggedAndTheThreadGoesOn)
{
    testsupport::LogRecorder log;
    DevsimProcess simulator({"inertial", "--pty"});
    const std::int64_t id = insertSensor(DeviceRepo::inertialSensorKind, "imu-faulty");
    auto sensor = std::make_shared<FaultyInertialSensor>(id, "imu-faulty", "local");
    repo().addInertialSensor(sensor);
    sensor->openComConnection(0, vexa::InertialNode(vexa::Connection::Serial(simulator.address(), 115200)), "local",
                              simulator.address(), 115200);
    ASSERT_TRUE(eventually([&] { return sensor->faults == 0 && sensor->cycles > 10; }));
    EXPECT_TRUE(sensor->isConnected());
    EXPECT_EQ(threadsNamed(collectThread("imu-faulty")).size(), 1u);
    const std::vector<std::string> lines = log.texts();
    // Logged once, not once per failure.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Collecting the data of imu-faulty failed: a fault of the device object"),
              1);
}

// An idle thread's processor time is its wake-ups times the cost of one. The wake-ups are the code's; the cost is
// the machine's, and a loaded processor or a sanitizer makes it many times larger, so processor time over wall
// time measures the machine as much as the threads. What the code decides is checked instead: the collect-data
// thread waits 50 ms at a time and the open passthrough 100 ms, each wait joined by at most a couple of short
// ones on the locks they share with the link's data thread, and a parked passthrough does not wake at all; and
// between their waits neither runs on (processor time far below the wall time). The window is the collect-data
// thread's next 60 waits: however slow the machine, a thread that keeps to its waits needs a second for them.
TEST_F(GyxDevicesTest, IdleThreadsUseAlmostNoProcessorTime)
{
    DevsimProcess simulator({"inertial", "--pty"});
    repo().newInertialSensor("imu-idle", 1, vexa::InertialNode(vexa::Connection::Serial(simulator.address(), 115200)),
                             "local", SerialPortAddress{simulator.address(), 115200}, false);
    const std::shared_ptr<InertialSensor> device = repo().findInertialSensor("imu-idle");
    PtyPair other;
    constexpr std::int64_t collectWaits = 60;
    for (const bool open : {false, true})
    {
        if (open)
            device->startPassthroughSerial(other.path(), 115200);
        pid_t collect = 0;
        pid_t passthrough = 0;
        ASSERT_TRUE(eventually(
            [&]
            {
                const std::vector<pid_t> collecting = threadsNamed(collectThread("imu-idle"));
                const std::vector<pid_t> passing = threadsNamed(passthroughThread("imu-idle"));
                if (collecting.size() != 1 || passing.size() != 1)
                    return false;
                collect = collecting[0];
                passthrough = passing[0];
                return true;
            }));
        // Past the start pause and the passthrough's first wait on the newly opened port.
        const std::int64_t settled = threadWaits(collect);
        ASSERT_TRUE(eventually([&] { return threadWaits(collect) >= settled + 2; }));

        const auto start = std::chrono::steady_clock::now();
        const std::int64_t collectBefore = threadWaits(collect);
        const std::int64_t passthroughBefore = threadWaits(passthrough);
        const std::int64_t cpuBefore = threadCpuNanoseconds(collect) + threadCpuNanoseconds(passthrough);
        ASSERT_TRUE(
            eventually([&] { return threadWaits(collect) >= collectBefore + collectWaits; }, std::chrono::seconds(60)));
        const std::int64_t cpu = threadCpuNanoseconds(collect) + threadCpuNanoseconds(passthrough) - cpuBefore;
        const std::int64_t passthroughWaited = threadWaits(passthrough) - passthroughBefore;
        const auto wall =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        const double percent = 100.0 * static_cast<double>(cpu) / static_cast<double>(wall);
        RecordProperty(open ? "percentOpen" : "percentParked", std::to_string(percent));
        RecordProperty(open ? "passthroughWaitsOpen" : "passthroughWaitsParked", std::to_string(passthroughWaited));

        // At most three waits per 50 ms: a thread that wakes more often polls.
        EXPECT_GE(wall, collectWaits * 50'000'000 / 3) << "passthrough open: " << open;
        const std::int64_t passthroughLimit = open ? 3 * (wall / 100'000'000 + 1) : 1;
        EXPECT_LE(passthroughWaited, passthroughLimit) << "passthrough open: " << open;
        EXPECT_LT(percent, 10.0) << "passthrough open: " << open;
    }
}

TEST(GyxNodeFacts, FirmwareModesAndCertificateNames)
{
    EXPECT_EQ(GyxNode::firmwareCommModes(vexa::GyxModel::model_opx_ey7), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(GyxNode::firmwareCommModes(vexa::GyxModel::model_opx_kt5_10), (std::vector<int>{0, 1}));
    EXPECT_EQ(GyxNode::firmwareCommModes(vexa::GyxModel::model_opx_bz5_25), (std::vector<int>{1, 2}));
    EXPECT_EQ(GyxNode::firmwareCommModes(vexa::GyxModel::model_opx_rtk_v1), (std::vector<int>{1}));
    EXPECT_EQ(GyxNode::firmwareCommModes(vexa::GyxModel::fromValue(vexa::GyxModels::specialCustomModel)),
              (std::vector<int>{1}));
    EXPECT_TRUE(GyxNode::firmwareCommModes(vexa::GyxModel::model_opx_zo3).empty());
    EXPECT_TRUE(GyxNode::firmwareCommModes(vexa::GyxModel("0000-0000")).empty());

    EXPECT_EQ(GyxNode::certificateFileName("625100123"), "");
    for (const std::string serial : {"6251.12345", "6251.12345.7"})
    {
        const std::string name = GyxNode::certificateFileName(serial);
        const std::string part = serial.substr(5);
        ASSERT_EQ(name.size(), part.size() + 1 + 9 + 4) << name;
        EXPECT_EQ(name.substr(0, part.size() + 1), part + "_");
        EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
        const std::string code = name.substr(part.size() + 1, 9);
        EXPECT_EQ(code.find_first_not_of("abcdefghijklmnpqrstuvwxyz123456789"), std::string::npos) << code;
    }
    // The same serial always gives the same name; another one another.
    EXPECT_EQ(GyxNode::certificateFileName("6251.12345"), GyxNode::certificateFileName("6251.12345"));
    EXPECT_NE(GyxNode::certificateFileName("6251.12345"), GyxNode::certificateFileName("6251.12346"));
}

TEST_F(GyxDevicesTest, SupportedDataClassesFollowTheDescriptorLists)
{
    DevsimProcess inertial({"inertial", "--pty"});
    DevsimProcess rtk({"rtk", "--pty"});
    repo().newInertialSensor("imu-classes", 1, vexa::InertialNode(vexa::Connection::Serial(inertial.address(), 115200)),
                             "local", SerialPortAddress{inertial.address(), 115200}, false);
    repo().newRTKNode("rtk-classes", 1, vexa::RTKNode(vexa::Connection::Serial(rtk.address(), 115200)), "local",
                      SerialPortAddress{rtk.address(), 115200}, false);
    EXPECT_EQ(repo().findInertialSensor("imu-classes")->supportedDataClasses(), GyxNode::dataClasses);
    EXPECT_TRUE(repo().findRTKNode("rtk-classes")->supportedDataClasses().empty());
    const GyxNode::ConnectionRecord record = repo().findRTKNode("rtk-classes")->connectionRecord();
    EXPECT_EQ(record.type, 2u);
    EXPECT_EQ(record.managed, 1u);
}
