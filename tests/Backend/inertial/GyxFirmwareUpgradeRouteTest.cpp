#include "Backend/inertial/GyxFirmwareUpgrade.h"

#include "vexa/firmware/InertialProcessors.h"

#include "InertialRouteFixture.h"

#include "Backend/Utils.h"

#include <filesystem>
#include <fstream>

namespace Quennix::testing
{
namespace
{

using vexa::Bytes;

// Whether the device's collect-data thread runs, by its system name (which the thread gives itself once
// it runs: wait for it).
bool collecting(const InertialSensor& sensor)
{
    const std::string wanted = threadNameFor("Quennix: " + sensor.name() + ", collect data");
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        if (text == wanted)
            return true;
    }
    return false;
}

class GyxFirmwareUpgradeRouteTest : public InertialRouteTest
{
protected:
    // A single-processor device whose bootloader writes what it receives into the test's folder.
    Device connectSingle(const std::string& name, std::vector<std::string> extra = {}, bool inBootloader = false)
    {
        std::vector<std::string> options{"--model", "node_opx_pw7_ahrs", "--hardware-id", "0x03000001", "--bootloader",
                                         "gyx",     "--images-out",      folder.string()};
        options.insert(options.end(), extra.begin(), extra.end());
        if (inBootloader)
            options.push_back("--in-bootloader");
        return connect(name, options, inBootloader);
    }

    static Xdr imagesBody(const std::vector<std::pair<std::uint32_t, Bytes>>& images)
    {
        Xdr body;
        body.writeUint(static_cast<std::uint32_t>(images.size()));
        for (const auto& [id, image] : images)
        {
            body.writeUint(id);
            body.writeOpaque(image);
        }
        return body;
    }

    static std::pair<std::int32_t, float> statusOf(Xdr reply)
    {
        const std::int32_t status = reply.readInt();
        const float percent = reply.readFloat();
        return {status, percent};
    }

    // Polls GET until the job reports a final status.
    static std::int32_t finalStatus(InertialSensor& sensor)
    {
        std::int32_t status = -1;
        EXPECT_TRUE(eventually(
            [&]
            {
                status = statusOf(callXdr(sensor, "GET", "firmwareUpgrade")).first;
                return status == 0 || status == 1 || status == 2;
            },
            std::chrono::seconds(120)));
        return status;
    }

    static Bytes image(std::size_t size)
    {
        Bytes bytes(size, 0x5A);
        const std::string version = "QNXFW 5.6.7";
        std::copy(version.begin(), version.end(), bytes.begin() + 8);
        return bytes;
    }

    static std::tuple<std::uint32_t, bool, bool> modeOf(InertialSensor& sensor)
    {
        Xdr reply = callXdr(sensor, "GET", "communicationMode");
        const std::uint32_t mode = reply.readUint();
        const bool inBootloader = reply.readBool();
        return {mode, inBootloader, reply.readBool()};
    }
};

} // namespace

// Refusals that leave the device as it was, then a whole run to its end and the job's release.
TEST_F(GyxFirmwareUpgradeRouteTest, AnUpgradeRunsToItsEndAndIsReleased)
{
    Device device = connectSingle("imu-upgrade");
    InertialSensor& sensor = *device.sensor;
    ASSERT_TRUE(eventually([&] { return collecting(sensor); }));
    EXPECT_EQ(errorOf(sensor, "GET", "firmwareUpgrade"), "404-013 The stateful activity is not in progress.");
    struct Refused
    {
        const char* name;
        Xdr body;
    } refused[] = {
        {"no images", imagesBody({})},
        {"an empty image", imagesBody({{CM_ELBRAN_PW7_JP7, {}}})},
        {"a receiver image that is none", imagesBody({{CM_ELBRAN_GNSS1, Bytes(100, 1)}})},
        // The device's processor is of generation 3: an image of another generation is refused before the
        // device leaves its work, with no mode switched and nothing saved.
        {"an image of another generation", imagesBody({{CM_ELBRAN_COMMS, image(248 * 4)}})},
    };
    for (const Refused& r : refused)
    {
        EXPECT_EQ(errorOf(sensor, "POST", "firmwareUpgrade", "", r.body).substr(0, 7), "400-007") << r.name;
        EXPECT_TRUE(eventually([&] { return collecting(sensor); })) << r.name;
    }
    // Packets read "75 65 SET LEN FLEN FIELD ...": no mode switch (set 0x7F), no baud rate (0x0109) set or saved.
    for (const std::string& command : commandLog(device))
        EXPECT_FALSE(command.starts_with("75 65 7F") || (command.starts_with("75 65 01") && command.substr(15, 2) == "09"))
            << command;

    const Bytes firmware = image(248 * 40);
    EXPECT_EQ(statusOf(callXdr(sensor, "POST", "firmwareUpgrade", "", imagesBody({{CM_ELBRAN_PW7_JP7, firmware}}))),
              std::make_pair(4, -1.0f));
    EXPECT_FALSE(collecting(sensor));
    // A running job refuses a second one.
    // (The run waits seconds for each restart of the device.)
    EXPECT_EQ(errorOf(sensor, "POST", "firmwareUpgrade", "", imagesBody({{CM_ELBRAN_PW7_JP7, firmware}})).substr(0, 7),
              "409-001");
    EXPECT_EQ(finalStatus(sensor), 0);
    // Released by the GET that saw the end; the device works again.
    EXPECT_EQ(errorOf(sensor, "GET", "firmwareUpgrade"), "404-013 The stateful activity is not in progress.");
    EXPECT_TRUE(eventually([&] { return collecting(sensor); }));
    std::ifstream held(folder / "03000001.bin", std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(held), {}), firmware);
}

// A cancel in the middle of the transfer ends failed and releases the job; the device waits in its
// bootloader, which "communicationMode" reports, and a second run succeeds from there.
TEST_F(GyxFirmwareUpgradeRouteTest, ACancelledRunLeavesTheBootloaderForASecondRun)
{
    Device device = connectSingle("imu-cancel");
    InertialSensor& sensor = *device.sensor;
    const Bytes firmware = image(248 * 400);
    callXdr(sensor, "POST", "firmwareUpgrade", "", imagesBody({{CM_ELBRAN_PW7_JP7, firmware}}));
    ASSERT_TRUE(eventually(
        [&]
        {
            const auto [status, percent] = statusOf(callXdr(sensor, "GET", "firmwareUpgrade"));
            return status == 3 && percent > 1.0f;
        },
        std::chrono::seconds(120)));
    EXPECT_EQ(statusOf(callXdr(sensor, "DELETE", "firmwareUpgrade")).first, 2);
    EXPECT_EQ(errorOf(sensor, "GET", "firmwareUpgrade"), "404-013 The stateful activity is not in progress.");
    EXPECT_TRUE(std::get<1>(modeOf(sensor)));
    EXPECT_FALSE(collecting(sensor));

    callXdr(sensor, "POST", "firmwareUpgrade", "", imagesBody({{CM_ELBRAN_PW7_JP7, image(300)}}));
    EXPECT_EQ(finalStatus(sensor), 0);
    EXPECT_FALSE(std::get<1>(modeOf(sensor)));
    EXPECT_TRUE(eventually([&] { return collecting(sensor); }));
}

// Power lost in the middle of the transfer: the run fails, the device comes back in its bootloader,
// which "communicationMode" reports, and a second run succeeds from there.
TEST_F(GyxFirmwareUpgradeRouteTest, APowerCutLeavesTheBootloaderForASecondRun)
{
    Device device = connectSingle("imu-cut", {"--power-cut-after", "5"});
    InertialSensor& sensor = *device.sensor;
    callXdr(sensor, "POST", "firmwareUpgrade", "", imagesBody({{CM_ELBRAN_PW7_JP7, image(248 * 40)}}));
    EXPECT_EQ(finalStatus(sensor), static_cast<std::int32_t>(StatefulStatus::failed));
    ASSERT_TRUE(sensor.isConnected());
    EXPECT_TRUE(std::get<1>(modeOf(sensor)));
    EXPECT_FALSE(collecting(sensor));

    callXdr(sensor, "POST", "firmwareUpgrade", "", imagesBody({{CM_ELBRAN_PW7_JP7, image(300)}}));
    EXPECT_EQ(finalStatus(sensor), static_cast<std::int32_t>(StatefulStatus::success));
    EXPECT_FALSE(std::get<1>(modeOf(sensor)));
    EXPECT_TRUE(eventually([&] { return collecting(sensor); }));
}

// The device goes during the run: the probe that finishes the job finds nothing and disconnects it.
TEST_F(GyxFirmwareUpgradeRouteTest, TheFinishingProbeDisconnectsADeviceThatIsGone)
{
    Device device = connectSingle("imu-lost");
    InertialSensor& sensor = *device.sensor;
    callXdr(sensor, "POST", "firmwareUpgrade", "", imagesBody({{CM_ELBRAN_PW7_JP7, image(248 * 400)}}));
    ASSERT_TRUE(eventually(
        [&]
        {
            const auto [status, percent] = statusOf(callXdr(sensor, "GET", "firmwareUpgrade"));
            return status == 3 && percent > 1.0f;
        },
        std::chrono::seconds(120)));
    device.simulator.reset();
    EXPECT_EQ(finalStatus(sensor), static_cast<std::int32_t>(StatefulStatus::failed));
    EXPECT_FALSE(sensor.isConnected());
    EXPECT_FALSE(collecting(sensor));
}

// "runFirmware": refused while the application runs; from the bootloader the device comes back and
// collects; a device that never answers again ends in 500-004.
TEST_F(GyxFirmwareUpgradeRouteTest, RunFirmware)
{
    {
        Device device = connectSingle("imu-running");
        EXPECT_EQ(errorOf(*device.sensor, "POST", "runFirmware"), "500-014 imu-running is not currently in bootloader");
    }
    {
        Device device = connectSingle("imu-bootloader", {}, true);
        ASSERT_TRUE(std::get<1>(modeOf(*device.sensor)));
        callRaw(*device.sensor, "POST", "runFirmware");
        EXPECT_FALSE(std::get<1>(modeOf(*device.sensor)));
        EXPECT_TRUE(eventually([&] { return collecting(*device.sensor); }));
    }
    {
        // It restarts into silence.
        Device device = connectSingle("imu-gone", {"--restart-delay", "600000"}, true);
        ASSERT_TRUE(std::get<1>(modeOf(*device.sensor)));
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(errorOf(*device.sensor, "POST", "runFirmware"),
                  "500-004 Unable to communicate with device after run firmware.");
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(90));
        EXPECT_FALSE(device.sensor->isConnected());
    }
}

} // namespace Quennix::testing
