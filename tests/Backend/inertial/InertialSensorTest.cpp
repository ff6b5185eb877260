// The inertial sensor object: the communication mode from the device and from its bootloader, the node
// each connection call replaces, and the NTRIP client's state in the activity list.
#include "Backend/inertial/InertialSensor.h"
#include "Backend/repository/DeviceTesting.h"
#include "support/CasterStub.h"
#include "support/DevsimProcess.h"
#include "vexa/core/Error.h"
#include "vexa/core/ModelNumbers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <future>
#include <thread>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::CasterStub;
using testsupport::DevsimProcess;

namespace
{

class InertialSensorTest : public DevicesTest
{
protected:
    // A device's connections and sensors rows, and its object in the repository, not connected.
    std::shared_ptr<InertialSensor> addSensor(const std::string& name)
    {
        execute("INSERT INTO connections (type) VALUES (1);");
        execute("INSERT INTO sensors (type, name, parentDeviceSerial, connection_id) VALUES (" +
                std::to_string(DeviceRepo::inertialSensorKind) + ", '" + name + "', 'local', last_insert_rowid());");
        auto sensor = std::make_shared<InertialSensor>(
            std::stoll(query("SELECT sensor_id FROM sensors WHERE name = '" + name + "';")), name, "local");
        repo().addInertialSensor(sensor);
        readActivity(repo().activityStore());
        return sensor;
    }

    std::shared_ptr<InertialSensor> connected(const std::string& name, const DevsimProcess& simulator)
    {
        const std::shared_ptr<InertialSensor> sensor = addSensor(name);
        sensor->openComConnection(0, vexa::InertialNode(vexa::Connection::Serial(simulator.address(), 115200)), "local",
                                  simulator.address(), 115200);
        return sensor;
    }

    // The NTRIP entries of the activity list, the age as a number.
    static std::vector<std::string> ntripEntries()
    {
        std::vector<std::string> entries;
        const Activity all = activity();
        for (const std::string& entry : all[Activity::streamingRTKCorrectionsSensors])
        {
            // name,parent,enabled,connected,paused,age bits,status
            std::vector<std::string> fields;
            for (std::size_t start = 0, comma;; start = comma + 1)
            {
                comma = entry.find(',', start);
                fields.push_back(entry.substr(start, comma == std::string::npos ? comma : comma - start));
                if (fields.size() == 6)
                {
                    fields.push_back(entry.substr(comma + 1));
                    break;
                }
            }
            const float age = std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(fields[5])));
            fields[5] = age < 0 ? std::to_string(static_cast<int>(age)) : "age";
            std::string joined;
            for (const std::string& field : fields)
                joined += (joined.empty() ? "" : ",") + field;
            entries.push_back(joined);
        }
        return entries;
    }
};

// The simulator's terminal seen from the test: the first bytes a new connection sends to it.
class SilentTerminal
{
public:
    SilentTerminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        path_ = ptsname(master_);
    }
    ~SilentTerminal() { close(master_); }
    const std::string& path() const { return path_; }
    // Waits up to 10 s for bytes from the other end.
    bool waitForBytes()
    {
        pollfd descriptor{master_, POLLIN, 0};
        char buffer[256];
        for (int tries = 0; tries < 100; ++tries)
            if (poll(&descriptor, 1, 100) > 0 && ::read(master_, buffer, sizeof buffer) > 0)
                return true;
        return false;
    }

private:
    int master_ = -1;
    std::string path_;
};

} // namespace

TEST_F(InertialSensorTest, CommunicationModeFromTheDeviceAndItsErrorCodes)
{
    struct Case
    {
        std::vector<std::string> options;
        std::int32_t mode;      // read; -100: the read throws
        std::int32_t errorCode; // of the thrown error, read and write
    };
    const Case cases[] = {
        {{}, 1, 0},
        {{"--comm-mode", "2"}, 2, 0},
        // A device with one mode refuses the command with code 1: mode 1, and a write is no error.
        {{"--nack", "0x7F10:1"}, 1, 0},
        {{"--nack", "0x7F10:3"}, -100, 3},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        std::vector<std::string> options{"inertial", "--pty"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        DevsimProcess simulator(options);
        const std::shared_ptr<InertialSensor> sensor = connected("imu-mode-" + std::to_string(++n), simulator);
        if (c.mode != -100)
        {
            EXPECT_EQ(sensor->communicationMode(), c.mode) << n;
            EXPECT_NO_THROW(sensor->setCommunicationMode(1)) << n;
        }
        else
        {
            try
            {
                sensor->communicationMode();
                ADD_FAILURE() << "no error";
            }
            catch (const vexa::Error_GyxCmdFailed& error)
            {
                EXPECT_EQ(error.code(), c.errorCode);
            }
            EXPECT_THROW(sensor->setCommunicationMode(1), vexa::Error_GyxCmdFailed);
        }
        sensor->disconnect(false);
    }
    // Without a node there is no device to ask.
    EXPECT_THROW(addSensor("imu-none")->communicationMode(), ApiCallHandler::Error_NotConnected);
}

TEST_F(InertialSensorTest, InItsBootloaderTheModeFollowsFromTheModelAndTheCore)
{
    struct Case
    {
        const char* core;
        std::int32_t mode;
    };
    // A two-processor model: NAV, IMU and GNSS cores; a core the rules do not know gives -1, kept signed.
    const Case cases[] = {{"NAV", 4}, {"IMU", 2}, {"GNSS", 3}, {"OTHER", -1}};
    int n = 0;
    for (const Case& c : cases)
    {
        DevsimProcess simulator({"inertial", "--pty", "--model", "node_opx_ey7", "--bootloader", "gyx",
                                 "--in-bootloader", "--core", c.core});
        const std::string name = "imu-boot-" + std::to_string(++n);
        repo().newInertialSensor(name, 1, vexa::InertialNode(vexa::Connection::Serial(simulator.address(), 115200)),
                                 "local", SerialPortAddress{simulator.address(), 115200}, true);
        EXPECT_EQ(repo().findInertialSensor(name)->communicationMode(), c.mode) << c.core;
    }
}

TEST_F(InertialSensorTest, AnUnreadableDeviceWithNothingStoredStillGetsItsModeFromTheBootloader)
{
    // The node is installed without a connect, as the identity cannot be read; nothing is stored either.
    class UnidentifiedSensor : public InertialSensor
    {
    public:
        using InertialSensor::InertialSensor;
        void install(const vexa::InertialNode& node) { installFacade(std::make_shared<vexa::InertialNode>(node)); }
    };
    execute("INSERT INTO connections (type) VALUES (1);");
    execute("INSERT INTO sensors (type, name, parentDeviceSerial, connection_id) VALUES (" +
            std::to_string(DeviceRepo::inertialSensorKind) + ", 'imu-unknown', 'local', last_insert_rowid());");
    auto sensor = std::make_shared<UnidentifiedSensor>(
        std::stoll(query("SELECT sensor_id FROM sensors WHERE name = 'imu-unknown';")), "imu-unknown", "local");
    repo().addInertialSensor(sensor);
    EXPECT_THROW(sensor->vexaInfo(), vexa::Error_NoData);

    // No serial number: the bootloader's identity is unreadable. Its core still tells the mode.
    DevsimProcess simulator(
        {"inertial", "--pty", "--serial", "", "--bootloader", "gyx", "--in-bootloader", "--core", "IMU"});
    sensor->install(vexa::InertialNode(vexa::Connection::Serial(simulator.address(), 115200)));
    sensor->setInBootloader(true);
    EXPECT_THROW(sensor->readDeviceInfo(), vexa::Error_Communication);
    EXPECT_EQ(sensor->communicationMode(), 2);
}

TEST_F(InertialSensorTest, AConnectionCallDeletesTheInstalledNodeBeforeItConnects)
{
    DevsimProcess simulator({"inertial", "--pty"});
    const std::shared_ptr<InertialSensor> sensor = connected("imu-renode", simulator);
    std::weak_ptr<vexa::GyxNode_Impl> old = sensor->node()->impl();
    ASSERT_FALSE(old.expired());

    // The new node leads to a terminal that never answers: its first bytes show the connect has begun.
    SilentTerminal silent;
    std::atomic<bool> oldGoneAtFirstBytes{false};
    std::future<void> connecting =
        std::async(std::launch::async,
                   [&]
                   {
                       sensor->openComConnection(0, vexa::InertialNode(vexa::Connection::Serial(silent.path(), 115200)),
                                                 "local", silent.path(), 115200);
                   });
    ASSERT_TRUE(silent.waitForBytes());
    oldGoneAtFirstBytes = old.expired();
    EXPECT_THROW(connecting.get(), vexa::Error_Communication);
    EXPECT_TRUE(oldGoneAtFirstBytes);
    EXPECT_EQ(sensor->node(), nullptr) << "a failed connect keeps no node";
}

TEST_F(InertialSensorTest, TheActivityListShowsTheNtripClientsStates)
{
    std::shared_ptr<InertialSensor> sensor = addSensor("imu-rtk");
    NTRIPClient& client = sensor->ntripClient();
    // Idle: no entry, not even after the client ran.
    std::vector<std::string> mountpoints;
    CasterStub caster(CasterStub::Options{.bodyWithHeader = false, .pieceInterval = std::chrono::milliseconds(1500)});
    ASSERT_TRUE(client.requestSourcetable("127.0.0.1", caster.port(), mountpoints));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(ntripEntries().empty());

    // States 1 to 6: enabled, not connected. A resolver that answers addresses only holds a name in state 2.
    client.setResolver(
        [](const std::string& host, const std::string& service, NTRIPClient::ResolveHandler handler)
        {
            boost::system::error_code error;
            const boost::asio::ip::address address = boost::asio::ip::make_address(host, error);
            if (!error)
                handler(error,
                        {boost::asio::ip::tcp::endpoint(address, static_cast<std::uint16_t>(std::stoi(service)))});
        });
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string port = ptsname(master);
    ASSERT_TRUE(client.start(NTRIPClient::Settings{"caster.invalid", caster.port(), "", "", "MOUNT1", port, 115200}));
    EXPECT_TRUE(eventually([&] { return client.state() == NTRIPClient::resolving; }));
    EXPECT_TRUE(eventually([&] { return ntripEntries() == std::vector<std::string>{"imu-rtk,local,1,0,0,-1,"}; }))
        << ::testing::PrintToString(ntripEntries());

    // 7 before the first correction byte: connected, age -1.
    ASSERT_TRUE(client.start(NTRIPClient::Settings{"127.0.0.1", caster.port(), "", "", "MOUNT1", port, 115200}));
    EXPECT_TRUE(eventually([&] { return client.state() == NTRIPClient::receiving; }));
    EXPECT_TRUE(eventually(
        [&]
        {
            return ntripEntries() ==
                   std::vector<std::string>{
                       "imu-rtk,local,1,1,0,-1,Successfully processed correction data request response"};
        }))
        << ::testing::PrintToString(ntripEntries());
    // The first bytes: an age from then on; paused shows.
    EXPECT_TRUE(eventually(
        [&]
        {
            const std::vector<std::string> entries = ntripEntries();
            return entries.size() == 1 && entries[0].find("imu-rtk,local,1,1,0,age,") == 0;
        }));
    client.pauseForwarding();
    EXPECT_TRUE(eventually(
        [&]
        {
            const std::vector<std::string> entries = ntripEntries();
            return entries.size() == 1 && entries[0].find("imu-rtk,local,1,1,1,") == 0;
        }));

    // A failing session: enabled while it closes, then gone.
    client.stop();
    EXPECT_TRUE(eventually([&] { return ntripEntries().empty(); }));
    CasterStub silentCaster(CasterStub::Options{.answer = CasterStub::Answer::silent});
    ASSERT_TRUE(client.start(NTRIPClient::Settings{"127.0.0.1", silentCaster.port(), "", "", "MOUNT1", port, 115200}));
    EXPECT_TRUE(eventually(
        [&]
        {
            return ntripEntries() ==
                   std::vector<std::string>{"imu-rtk,local,1,0,0,-1,Successfully requested correction data"};
        }))
        << ::testing::PrintToString(ntripEntries());

    // Removing the device while a session runs leaves no entry behind.
    EXPECT_TRUE(repo().removeInertialSensor("imu-rtk"));
    std::weak_ptr<InertialSensor> gone = sensor;
    sensor.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(ntripEntries().empty());
    close(master);
}
