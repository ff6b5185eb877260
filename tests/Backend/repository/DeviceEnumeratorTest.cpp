// The device enumerator over a sysfs fixture whose ports lead to the simulators' pseudo-terminals.
#include "Backend/repository/DeviceEnumerator.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/wireless/BaseStation.h"

#include "support/DevsimProcess.h"
#include "support/LogRecorder.h"
#include "support/SysfsTree.h"
#include "support/TempFolder.h"

#include "vexa/inertial/GyxChannelNames.h"
#include "vexa/inertial/GyxModel.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace Quennix::testing
{
namespace
{

using testsupport::DevsimProcess;
using testsupport::SysfsTree;
using vexa::GyxModel;

constexpr std::uint16_t maker = vexa::Devices::makerUsbVendorId;
constexpr std::uint16_t baseStation921600 = 0xBA2E;
constexpr std::uint16_t baseStation3000000 = 0xBA30;
constexpr std::uint16_t inertialProduct = 0x3065;

const std::string retriesLine = "enumeration retries left: ";

// Listed ports: a sysfs entry each, and beside it a device folder whose entry leads to a simulator.
class ListedPorts
{
public:
    // The simulator behind the listed port; returns the port's name as the listing gives it.
    std::string add(const std::string& tty, std::uint16_t product, const std::vector<std::string>& simulator)
    {
        simulators_.push_back(std::make_unique<DevsimProcess>(simulator));
        sysfs_.addTty(tty, {maker, product, "00", "S" + tty, "Tessaly Device"});
        const std::filesystem::path port = devices_.path / tty;
        std::filesystem::create_symlink(simulators_.back()->address(), port);
        return port.string();
    }
    // The device behind the port goes, and so does the port; `plugIn` brings a new device to the same port name.
    void unplug(const std::string& tty)
    {
        const std::filesystem::path port = devices_.path / tty;
        const std::string target = std::filesystem::read_symlink(port).string();
        std::filesystem::remove(port);
        for (std::unique_ptr<DevsimProcess>& simulator : simulators_)
            if (simulator && simulator->address() == target)
                simulator.reset();
    }
    void plugIn(const std::string& tty, const std::vector<std::string>& simulator)
    {
        simulators_.push_back(std::make_unique<DevsimProcess>(simulator));
        std::filesystem::create_symlink(simulators_.back()->address(), devices_.path / tty);
    }
    vexa::Devices listing() const { return vexa::Devices(sysfs_.root, devices_.path); }

private:
    SysfsTree sysfs_;
    testsupport::TempFolder devices_{"dev"};
    std::vector<std::unique_ptr<DevsimProcess>> simulators_;
};

class DeviceEnumeratorTest : public DevicesTest
{
protected:
    void TearDown() override
    {
        DeviceEnumerator::cancel();
        DeviceEnumerator::setDeviceListing(vexa::Devices());
        DevicesTest::TearDown();
    }

    static std::vector<std::string> enumeratorLines(const testsupport::LogRecorder& log)
    {
        std::vector<std::string> lines;
        for (const std::string& line : log.texts())
            if (line.rfind(retriesLine, 0) == 0 || line.find("enumeration") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    static std::string connectionOf(const std::string& table, const std::string& name)
    {
        const std::string id = table == "sensors" ? "sensor_id" : "wirelessBaseStation_id";
        return query("SELECT connections.type, connections.managed, connections.comPort, connections.comBaudRate, " +
                     table + ".parentDeviceSerial FROM " + table + " INNER JOIN connections ON " + table +
                     ".connection_id = connections.connection_id WHERE " + table + ".name = '" + name + "';");
    }
};

std::vector<std::string> inertial(const GyxModel& model, std::vector<std::string> more = {})
{
    std::vector<std::string> args{"inertial", "--pty", "--model-number", model.str()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<std::string> baseStation(std::uint32_t serial)
{
    return {"basestation", "--pty", "--eeprom", "22=" + std::to_string(serial)};
}

TEST_F(DeviceEnumeratorTest, FindsAndAddsTheListedDevicesInTenCycles)
{
    const GyxModel& imu = GyxModel::model_opx_kt5_25;
    const GyxModel& rtk = GyxModel::model_opx_rtk;
    ListedPorts ports;
    const std::string fastBase = ports.add("ttyACM0", baseStation3000000, baseStation(11));
    const std::string base = ports.add("ttyACM1", baseStation921600, baseStation(12));
    const std::string imuPort = ports.add("ttyACM2", inertialProduct, inertial(imu));
    const std::string rtkPort = ports.add("ttyACM3", inertialProduct, inertial(rtk));
    ports.add("ttyACM4", inertialProduct,
              inertial(GyxModel::fromValue(vexa::DisplacementModels::node_digitalDemod * 10000u)));
    const std::string bootPort =
        ports.add("ttyACM5", inertialProduct,
                  inertial(GyxModel::model_opx_kt5_45, {"--bootloader", "gyx", "--in-bootloader", "--serial", "BL.5"}));
    const std::string locked = ports.add("ttyACM6", baseStation921600, baseStation(16));
    const std::string taken = ports.add("ttyACM7", inertialProduct, inertial(imu, {"--serial", "TAKEN.7"}));
    repo().lockTarget(locked);
    repo().addPortInUse(taken);
    DeviceEnumerator::setDeviceListing(ports.listing());

    testsupport::LogRecorder log;
    // Two quick starts: one thread, ten cycles.
    DeviceEnumerator::start();
    DeviceEnumerator::start();
    EXPECT_TRUE(DeviceEnumerator::running());

    const std::string imuName = "inertial-" + imu.str().substr(0, 4) + ".00001";
    const std::string rtkName = "inertial-" + rtk.str().substr(0, 4) + ".00001";
    ASSERT_TRUE(eventually(
        [&]
        {
            return repo().copyBaseStations().size() == 2 && repo().hasInertialSensor(imuName) &&
                   repo().hasInertialSensor("inertial-BL.5") && repo().hasRTKNode(rtkName);
        },
        std::chrono::seconds(60)));

    // Each base station at its listed rate, every device managed and below this computer.
    const auto baseStations = repo().copyBaseStations();
    std::vector<std::string> baseRows;
    for (const auto& [name, device] : baseStations)
        baseRows.push_back(connectionOf("wirelessBaseStations", name));
    std::sort(baseRows.begin(), baseRows.end());
    EXPECT_EQ(baseRows,
              (std::vector<std::string>{"2,1," + fastBase + ",3000000,local", "2,1," + base + ",921600,local"}));
    EXPECT_EQ(connectionOf("sensors", imuName), "2,1," + imuPort + ",115200,local");
    EXPECT_EQ(connectionOf("sensors", rtkName), "2,1," + rtkPort + ",115200,local");
    EXPECT_EQ(connectionOf("sensors", "inertial-BL.5"), "2,1," + bootPort + ",115200,local");
    EXPECT_TRUE(repo().findInertialSensor("inertial-BL.5")->inBootloader());
    EXPECT_FALSE(repo().findInertialSensor(imuName)->inBootloader());
    EXPECT_FALSE(repo().hasInertialSensor(rtkName)); // an RTK device is no inertial device

    // The whole ten cycles, counted down by one thread.
    ASSERT_TRUE(eventually([&] { return DeviceEnumerator::retriesLeft() == 0; }, std::chrono::seconds(120)));
    std::vector<std::string> expected;
    for (int left = 10; left >= 1; --left)
        expected.push_back(retriesLine + std::to_string(left));
    EXPECT_EQ(enumeratorLines(log), expected);
    EXPECT_TRUE(DeviceEnumerator::running()); // idle, not ended

    // Neither the locked port nor the one in use was opened; the displacement device was added by nobody.
    EXPECT_EQ(repo().copyBaseStations().size(), 2u);
    EXPECT_FALSE(repo().hasInertialSensor("inertial-TAKEN.7"));
    EXPECT_EQ(query("SELECT COUNT(*) FROM sensors;"), "3");
}

TEST_F(DeviceEnumeratorTest, ReconnectsAKnownDeviceInsteadOfAddingItAgain)
{
    ListedPorts ports;
    const std::string port = ports.add("ttyACM0", baseStation921600, baseStation(21));
    DeviceEnumerator::setDeviceListing(ports.listing());
    DeviceEnumerator::start();
    ASSERT_TRUE(eventually([&] { return repo().copyBaseStations().size() == 1; }, std::chrono::seconds(60)));
    const std::shared_ptr<BaseStation> device = repo().copyBaseStations().begin()->second;

    device->disconnect(true);
    ASSERT_FALSE(device->isConnected());
    DeviceEnumerator::start();
    ASSERT_TRUE(eventually([&] { return device->isConnected(); }, std::chrono::seconds(60)));
    EXPECT_EQ(query("SELECT COUNT(*) FROM wirelessBaseStations;"), "1");
    EXPECT_EQ(repo().copyBaseStations().begin()->second, device);
    EXPECT_EQ(device->portText(), port);
}

// Unplugged and plugged in again: the device change that follows starts the enumerator, which finds the
// device on its port again and connects the object it had, which stores points again.
TEST_F(DeviceEnumeratorTest, AnInertialDeviceThatWentAwayIsConnectedAgainByTheNextStart)
{
    const GyxModel& imu = GyxModel::model_opx_kt5_25;
    const std::vector<std::string> streaming = inertial(imu, {"--stream", "0x80:0x04/1"});
    ListedPorts ports;
    const std::string port = ports.add("ttyACM0", inertialProduct, streaming);
    DeviceEnumerator::setDeviceListing(ports.listing());
    DeviceEnumerator::start();
    const std::string name = "inertial-" + imu.str().substr(0, 4) + ".00001";
    ASSERT_TRUE(eventually([&] { return repo().hasInertialSensor(name); }, std::chrono::seconds(60)));
    const std::shared_ptr<InertialSensor> device = repo().findInertialSensor(name);
    const std::string accelX = vexa::GyxChannelNames::channelName(0x8004, vexa::GyxTypes::X);
    const auto newestPoint = [&]() -> std::uint64_t
    {
        const std::shared_ptr<Channel> channel = device->findChannel(accelX);
        const auto series = channel ? std::dynamic_pointer_cast<TimeseriesStream>(channel->findStream(0)) : nullptr;
        if (!series)
            return 0;
        return series->latestPoint().nanoseconds();
    };
    ASSERT_TRUE(eventually([&] { return newestPoint() > 0; }, std::chrono::seconds(60)));
    ASSERT_TRUE(eventually([&] { return DeviceEnumerator::retriesLeft() == 0; }, std::chrono::seconds(120)));

    ports.unplug("ttyACM0");
    ASSERT_TRUE(eventually([&] { return !device->isConnected(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(repo().isPortInUse(port));
    const std::uint64_t gone = newestPoint();

    ports.plugIn("ttyACM0", streaming);
    DeviceEnumerator::start();
    ASSERT_TRUE(eventually([&] { return device->isConnected(); }, std::chrono::seconds(60)));
    EXPECT_EQ(repo().findInertialSensor(name), device);
    EXPECT_EQ(query("SELECT COUNT(*) FROM sensors;"), "1");
    EXPECT_EQ(connectionOf("sensors", name), "2,1," + port + ",115200,local");
    EXPECT_TRUE(eventually([&] { return newestPoint() > gone; }, std::chrono::seconds(60)));
}

// A device change starts the enumerator at any moment, also while the repository is being taken down (a switch
// to another one): the repository being left gets no device from it, whose collect-data thread would run on
// after the devices were stopped; the repository opened next gets the device.
TEST_F(DeviceEnumeratorTest, ARepositoryBeingTakenDownGetsNoDeviceAndTheNextOneGetsIt)
{
    const GyxModel& imu = GyxModel::model_opx_kt5_25;
    ListedPorts ports;
    ports.add("ttyACM0", inertialProduct, inertial(imu, {"--stream", "0x80:0x04/1"}));
    DeviceEnumerator::setDeviceListing(ports.listing());
    const std::string name = "inertial-" + imu.str().substr(0, 4) + ".00001";

    bool enumeratingWhileDown = true;
    DeviceEnumerator::start();
    repo().shutdown(
        [&]
        {
            enumeratingWhileDown = DeviceEnumerator::running();
            DeviceEnumerator::start(); // a device change while the repository is down
        });
    EXPECT_FALSE(enumeratingWhileDown);
    EXPECT_FALSE(repo().hasInertialSensor(name));
    EXPECT_EQ(repo().deviceThreads().running(), 0u);

    call("POST", "devices/local/init");
    ASSERT_TRUE(waitForInit());
    EXPECT_TRUE(eventually([&]
                           { return repo().hasInertialSensor(name) && repo().findInertialSensor(name)->isConnected(); },
                           std::chrono::seconds(60)));
}

TEST_F(DeviceEnumeratorTest, CancelStopsTheThreadAndLogsBeforeAndAfter)
{
    testsupport::LogRecorder log;
    DeviceEnumerator::cancel(); // no thread: nothing logged
    EXPECT_TRUE(enumeratorLines(log).empty());

    ListedPorts ports; // nothing listed
    DeviceEnumerator::setDeviceListing(ports.listing());
    DeviceEnumerator::start();
    ASSERT_TRUE(eventually([&] { return !enumeratorLines(log).empty(); }));
    DeviceEnumerator::cancel();
    EXPECT_FALSE(DeviceEnumerator::running());
    const std::vector<std::string> lines = enumeratorLines(log);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "Canceling enumeration");
    EXPECT_EQ(lines.back(), "Done canceling enumeration");

    // A new start makes a new thread, whose first cycle has every retry again (the count itself may
    // already be one lower when read here: that cycle starts at once).
    DeviceEnumerator::start();
    EXPECT_TRUE(DeviceEnumerator::running());
    ASSERT_TRUE(eventually([&] { return enumeratorLines(log).size() > lines.size(); }));
    EXPECT_EQ(enumeratorLines(log)[lines.size()], retriesLine + std::to_string(DeviceEnumerator::cyclesPerStart));
}

} // namespace
} // namespace Quennix::testing
