#include "vexa/firmware/InertialUpgrader.h"

#include "vexa/core/SerialConnection.h"
#include "vexa/firmware/InertialProcessors.h"
#include "vexa/firmware/ReceiverRecovery.h"
#include "vexa/inertial/GyxNode.h"

#include "support/DevsimProcess.h"
#include "support/Eventually.h"
#include "support/LogRecorder.h"
#include "support/TempFolder.h"
#include "vexa/firmware/ReceiverTestSupport.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

namespace
{

using vexa::Bytes;
using Images = InertialUpgrader::Images;

constexpr int32_t success = 0;
constexpr int32_t failed = 2;
constexpr int32_t canceled = 1;
constexpr int32_t notComplete = 3;
constexpr int32_t applying = 6;
constexpr int32_t paused = 7;
constexpr int32_t finalizing = 5;

struct Report
{
    int32_t state;
    float percent;
};

// A firmware image whose text names its version.
Bytes firmware(std::size_t size, const std::string& version = "QNXFW 2.3.4")
{
    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i * 13 + 5);
    if (size >= version.size() + 8)
        std::copy(version.begin(), version.end(), image.begin() + 4);
    return image;
}

Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::string idFile(uint32_t id)
{
    char name[16];
    std::snprintf(name, sizeof name, "%08X.bin", id);
    return name;
}

// A simulated inertial device on a pseudo-terminal reached through a symbolic link, as a device's fixed
// name; with `reenumerateMs` the simulator takes the link away for that long at each restart of the
// device. Images land in a folder.
class UpgradeOnSimulator
{
public:
    explicit UpgradeOnSimulator(std::vector<std::string> options, std::optional<unsigned> reenumerateMs = {})
    {
        port = (folder.path / "port").string();
        std::vector<std::string> args{"inertial", "--pty-link", port, "--bootloader", "gyx", "--images-out",
                                      folder.path.string()};
        if (reenumerateMs)
            args.insert(args.end(), {"--reenumerate", std::to_string(*reenumerateMs)});
        args.insert(args.end(), options.begin(), options.end());
        sim = std::make_unique<testsupport::DevsimProcess>(args);
        connection = std::make_unique<vexa::Connection>(vexa::Connection::Serial(port, 115200));
        node = std::make_unique<vexa::InertialNode>(*connection);
        node->setTimeout(1500);
    }

    bool run(const vexa::GyxModel& model, const Images& images,
             const std::function<void(const Report&)>& onReport = nullptr)
    {
        reports.clear();
        InertialUpgrader upgrader(
            model,
            [&](int32_t state, float percent)
            {
                reports.push_back({state, percent});
                if (onReport)
                    onReport(reports.back());
            },
            clock, quickReceiver());
        const bool finished = upgrader.run(*node, images);
        units = upgrader.units();
        finalState = upgrader.state();
        return finished;
    }

    // The run on a thread of its own, interrupted from its own progress report when `when` holds.
    bool runInterrupted(const vexa::GyxModel& model, const Images& images, std::function<bool(const Report&)> when)
    {
        bool finished = true;
        boost::thread worker;
        std::mutex started;
        std::unique_lock hold(started);
        worker = boost::thread(
            [&]
            {
                {
                    std::lock_guard wait(started);
                }
                finished = run(model, images,
                               [&](const Report& report)
                               {
                                   if (when(report))
                                       worker.interrupt();
                               });
            });
        hold.unlock();
        worker.join();
        return finished;
    }

    Bytes flashed(uint32_t id) const { return readFile(folder.path / idFile(id)); }

    static ReceiverTimings quickReceiver()
    {
        ReceiverTimings timings;
        timings.eraseReplyMs = 2000;
        timings.writeReplyMs = 2000;
        timings.portSettle = std::chrono::milliseconds(0);
        return timings;
    }

    testsupport::TempFolder folder;
    std::unique_ptr<testsupport::DevsimProcess> sim;
    std::string port;
    std::unique_ptr<vexa::Connection> connection;
    std::unique_ptr<vexa::InertialNode> node;
    rxtest::InstantClock clock;
    std::vector<Report> reports;
    uint32_t units = 0;
    int32_t finalState = 255;
};

bool logged(const testsupport::LogRecorder& log, const std::string& text)
{
    const auto texts = log.texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::vector<std::string> ey7()
{
    return {"--model", "node_opx_ey7"};
}
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Where the device is and which images come decide the order, or why there is none.
TEST(InertialUpgrader, OrderAndRefusals)
{
    const std::vector<std::string> ey7InImu = plus(ey7(), {"--comm-mode", "2", "--in-bootloader", "--hardware-id", "2=0x02000002"});
    const std::vector<std::string> kt510InImu = {"--model", "node_opx_kt5_10", "--in-bootloader", "--hardware-id",
                                                 "1=0x01000001"};
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        vexa::GyxModel model;
        Images images;
        bool finishes;
        const char* logged;
    } cases[] = {
        {"ey7 in its IMU bootloader takes IMU first",
         ey7InImu,
         vexa::GyxModel::model_opx_ey7,
         {{CM_ELBRAN_COMMS, firmware(300)}, {CM_ELBRAN_IMU, firmware(300)}, {CM_ELBRAN_NAV, firmware(300)}},
         true,
         "The upgrade order is IMU, COMS, NAV."},
        {"no images", ey7(), vexa::GyxModel::model_opx_ey7, {}, false, "No valid images found."},
        {"none for the bootloader's processor",
         ey7InImu,
         vexa::GyxModel::model_opx_ey7,
         {{CM_ELBRAN_COMMS, firmware(300)}},
         false,
         "Image for current processor not found."},
        {"two for the bootloader's processor",
         ey7InImu,
         vexa::GyxModel::model_opx_ey7,
         {{CM_BRONDA_IMU_KT5_BZ5, firmware(300)}, {CM_ELBRAN_IMU, firmware(300)}},
         false,
         "More than one image available for the current processor"},
        {"another processor's image, from the bootloader",
         kt510InImu,
         vexa::GyxModel::model_opx_kt5_10,
         {{CM_BRONDA_IMU_PW5, firmware(300)}},
         false,
         "The firmware is not compatible with the device."},
        {"another generation's image, running",
         {"--model", "node_opx_pw7_ahrs", "--hardware-id", "0x03000001"},
         vexa::GyxModel::model_opx_pw7_ahrs,
         {{CM_ELBRAN_COMMS, firmware(300)}},
         false,
         "The firmware is not compatible with the device."},
        {"an image no processor takes",
         ey7(),
         vexa::GyxModel::model_opx_ey7,
         {{CM_ELBRAN_COMMS, firmware(300)}, {0x02000010, firmware(300)}},
         false,
         "No processor of the device takes the image for hardware id 0x02000010."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::LogRecorder log;
        UpgradeOnSimulator device(c.options);
        EXPECT_EQ(device.run(c.model, c.images), c.finishes);
        EXPECT_TRUE(logged(log, c.logged));
        EXPECT_EQ(device.finalState, c.finishes ? success : failed);
        if (!c.finishes)
        {
            EXPECT_TRUE(logged(log, "Upgrade failed or was cancelled."));
            // Nothing reached a bootloader.
            for (const auto& [id, image] : c.images)
                EXPECT_FALSE(std::filesystem::exists(device.folder.path / idFile(id))) << id;
        }
    }
}

// A running ey7 with an image for each processor and receiver: the order, the units, the percentages
// of the first images and of the receivers, and the processors and receivers hold the new firmware.
TEST(InertialUpgrader, Ey7TakesEveryImageInOrder)
{
    testsupport::LogRecorder log;
    UpgradeOnSimulator device(ey7());
    const Bytes receiverImage = rxtest::receiverImage("UBX8", 1024, 1025);
    const Images images{{CM_ELBRAN_COMMS, firmware(300, "QNXFW 2.1.1")},
                        {CM_ELBRAN_IMU, firmware(744, "QNXFW 2.1.2")},
                        {CM_ELBRAN_GNSS, firmware(300, "QNXFW 2.1.3")},
                        {CM_ELBRAN_NAV, firmware(300, "QNXFW 2.1.4")},
                        {CM_ELBRAN_GNSS1, receiverImage},
                        {CM_ELBRAN_GNSS2, receiverImage}};
    ASSERT_TRUE(device.run(vexa::GyxModel::model_opx_ey7, images));
    EXPECT_TRUE(logged(log, "The upgrade order is COMS, NAV, IMU, GNSS, GNSS1, GNSS2."));
    EXPECT_EQ(device.units, 40u);
    for (const uint32_t id : {CM_ELBRAN_COMMS, CM_ELBRAN_IMU, CM_ELBRAN_GNSS, CM_ELBRAN_NAV})
        EXPECT_EQ(device.flashed(id), images.at(id)) << id;

    const std::vector<Report>& reports = device.reports;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().state, success);
    EXPECT_EQ(reports.back().percent, 100.f);
    EXPECT_TRUE(std::none_of(reports.begin(), reports.end(), [](const Report& r) { return r.state == paused; }));
    // COMS has 2 blocks of 248 bytes: the first image ends at 2.5 %.
    const auto firstApplying =
        std::find_if(reports.begin(), reports.end(), [](const Report& r) { return r.state == applying; });
    ASSERT_NE(firstApplying, reports.end());
    EXPECT_FLOAT_EQ(firstApplying->percent, 2.5f);
    // NAV, the second image, has 2 blocks: ((i + 1) / n + 1) x 2.5.
    std::vector<float> secondImage;
    auto second = firstApplying;
    while (second != reports.end() && second->state == applying)
        ++second;
    for (auto r = second; r != reports.end() && r->state != applying; ++r)
        if (r->state == notComplete && r->percent > 2.5f)
            secondImage.push_back(r->percent);
    EXPECT_EQ(secondImage, (std::vector<float>{3.75f, 5.0f}));
    // Receiver 1 starts at unit 4 of 40: its erase of three packets reaches (18 / 6 + 4) x 2.5, its write
    // (18 + 4) x 2.5; receiver 2 ends at 100.
    const auto reached = [&](float percent)
    {
        return std::any_of(reports.begin(), reports.end(),
                           [percent](const Report& r)
                           { return r.state == notComplete && std::abs(r.percent - percent) < 1e-3f; });
    };
    EXPECT_TRUE(reached((18.f / 6.f / 3.f + 4.f) * 2.5f));
    EXPECT_TRUE(reached(17.5f));
    EXPECT_TRUE(reached(55.0f));
    EXPECT_TRUE(reached(100.0f));
    const auto finalizingAt100 = std::find_if(
        reports.begin(), reports.end(), [](const Report& r) { return r.state == finalizing && r.percent == 100.f; });
    EXPECT_NE(finalizingAt100, reports.end());

    // Each processor reports its new version in its mode; the receivers theirs.
    device.node->setCommunicationMode(2);
    EXPECT_EQ(device.node->getDeviceInfo().fwVersion, vexa::Version(2, 1, 2));
    device.node->setCommunicationMode(4);
    EXPECT_EQ(device.node->getDeviceInfo().fwVersion, vexa::Version(2, 1, 4));
}

// GYX blocks are 248 bytes: 744 bytes go as 3 blocks, 745 as 4; the console bootloader takes YModem.
TEST(InertialUpgrader, TheDeviceHoldsWhatWasSent)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        vexa::GyxModel model;
        uint32_t id;
        std::size_t size;
        uint8_t mode;
    } cases[] = {
        {"GYX, 744 bytes",
         {"--model", "node_opx_pw7_ahrs", "--hardware-id", "0x03000001"},
         vexa::GyxModel::model_opx_pw7_ahrs,
         CM_ELBRAN_PW7_JP7,
         744,
         1},
        {"GYX, 745 bytes",
         {"--model", "node_opx_pw7_ahrs", "--hardware-id", "0x03000001"},
         vexa::GyxModel::model_opx_pw7_ahrs,
         CM_ELBRAN_PW7_JP7,
         745,
         1},
        {"YModem",
         {"--bootloader", "console", "--bootloader-version", "1.3.9", "--hardware-id", "0x01000100"},
         vexa::GyxModel::model_opx_kt5_25,
         CM_BRONDA_NAV_10_15_25,
         3000,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UpgradeOnSimulator device(c.options);
        const Bytes image = firmware(c.size, "QNXFW 3.2.1");
        ASSERT_TRUE(device.run(c.model, {{c.id, image}}));
        Bytes held = device.flashed(c.id);
        // YModem pads its last block.
        held.resize(std::min(held.size(), image.size()));
        EXPECT_EQ(held, image);
        EXPECT_EQ(device.node->getDeviceInfo().fwVersion, vexa::Version(3, 2, 1));
    }
}

// The device's UART runs at 115200 while the run lasts and comes back to its own rate, saved as startup,
// however the run ends.
TEST(InertialUpgrader, TheBaudRateComesBackOnEveryWayOut)
{
    const std::vector<std::string> kt525{"--model", "node_opx_kt5_25", "--hardware-id", "1=0x01000100"};
    struct Case
    {
        const char* name;
        uint32_t id;
        bool cancel;
        int32_t state;
    } cases[] = {
        {"success", CM_BRONDA_NAV_10_15_25, false, success},
        {"failure", CM_BRONDA_NAV_35_45, false, failed},
        {"cancel", CM_BRONDA_NAV_10_15_25, true, failed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::LogRecorder log;
        UpgradeOnSimulator device(kt525);
        device.node->setUartBaudRate(9600, 1, true);
        device.node->saveAsStartup(std::vector<uint16_t>{0x0C40});
        bool sawFast = false;
        const auto watch = [&](const Report& report)
        {
            if (report.state == notComplete && report.percent > 0)
                sawFast = true;
            return c.cancel && report.state == notComplete && report.percent > 0;
        };
        const bool finished = device.runInterrupted(vexa::GyxModel::model_opx_kt5_25, {{c.id, firmware(2000)}}, watch);
        EXPECT_EQ(finished, c.state == success);
        EXPECT_EQ(device.finalState, c.state);
        EXPECT_TRUE(logged(log, "Set device baud rate to 115200."));
        EXPECT_TRUE(logged(log, "Restoring original baud rate: 9600"));
        if (c.cancel)
        {
            EXPECT_TRUE(sawFast);
            EXPECT_TRUE(logged(log, "Error, Thread Interruption."));
            EXPECT_TRUE(std::any_of(device.reports.begin(), device.reports.end(),
                                    [](const Report& r) { return r.state == canceled; }));
            // A cancelled transfer leaves the processor in its bootloader; a power cycle brings the
            // application back.
            continue;
        }
        EXPECT_EQ(device.node->getUartBaudRate(1), 9600u);
        // Saved as startup: a power cycle keeps it.
        device.node->cyclePower();
        EXPECT_EQ(device.node->getUartBaudRate(1), 9600u);
    }
}

TEST(InertialUpgrader, GenerationTwoKeepsItsBaudRate)
{
    testsupport::LogRecorder log;
    UpgradeOnSimulator device({"--model", "node_opx_pw7_ahrs", "--hardware-id", "0x03000001"});
    ASSERT_TRUE(device.run(vexa::GyxModel::model_opx_pw7_ahrs, {{CM_ELBRAN_PW7_JP7, firmware(300)}}));
    EXPECT_FALSE(logged(log, "Set device baud rate to 115200."));
    EXPECT_TRUE(logged(log, "Save device baud rate to startup."));
}

// A device that refuses the mode query is mode -2: never switched, and 12 s after each restart.
TEST(InertialUpgrader, AModeRefusalMeansNoSwitchAndLongWaits)
{
    testsupport::LogRecorder log;
    UpgradeOnSimulator device({"--model", "node_opx_kt5_25", "--hardware-id", "0x01000100", "--nack", "0x7F10:3"});
    ASSERT_TRUE(device.run(vexa::GyxModel::model_opx_kt5_25, {{CM_BRONDA_NAV_10_15_25, firmware(300)}}));
    EXPECT_TRUE(logged(log, "Current comm mode: -2"));
    const auto texts = log.texts();
    EXPECT_TRUE(std::none_of(texts.begin(), texts.end(),
                             [](const std::string& t) { return t.rfind("Set communication mode:", 0) == 0; }));
    const auto slept = device.clock.slept();
    // Entering the bootloader and leaving it; the power cycle waits 5 s for every model.
    EXPECT_EQ(std::count(slept.begin(), slept.end(), std::chrono::milliseconds(12000)), 2);
    EXPECT_EQ(std::count(slept.begin(), slept.end(), std::chrono::milliseconds(5000)), 1);
}

// The power goes in the middle of a transfer: the run fails, the processor waits in its bootloader, and
// the next run finds it there and finishes.
TEST(InertialUpgrader, ASecondRunAfterAPowerCutSucceeds)
{
    testsupport::LogRecorder log;
    UpgradeOnSimulator device(
        {"--model", "node_opx_pw7_ahrs", "--hardware-id", "0x03000001", "--power-cut-after", "2"});
    const Bytes image = firmware(248 * 5, "QNXFW 4.0.1");
    EXPECT_FALSE(device.run(vexa::GyxModel::model_opx_pw7_ahrs, {{CM_ELBRAN_PW7_JP7, image}}));
    EXPECT_EQ(device.finalState, failed);
    ASSERT_TRUE(device.run(vexa::GyxModel::model_opx_pw7_ahrs, {{CM_ELBRAN_PW7_JP7, image}}));
    EXPECT_TRUE(logged(log, "Device in bootloader."));
    EXPECT_EQ(device.flashed(CM_ELBRAN_PW7_JP7), image);
    EXPECT_EQ(device.node->getDeviceInfo().fwVersion, vexa::Version(4, 0, 1));
}

// A receiver whose firmware was cut in the first run: the built-in test flags it, and the next whole run
// takes it through safe mode to the new image.
TEST(InertialUpgrader, ASecondRunRecoversACutReceiver)
{
    testsupport::LogRecorder log;
    UpgradeOnSimulator device(plus(ey7(), {"--receiver-cut-after", "2"}));
    const Images images{{CM_ELBRAN_GNSS1, rxtest::receiverImage("UBX8", 1024, 1500)}};
    EXPECT_FALSE(device.run(vexa::GyxModel::model_opx_ey7, images));
    EXPECT_EQ(device.finalState, failed);
    EXPECT_TRUE(logged(log, "Receiver write command timed out at packet 2 of 3."));
    device.node->setCommunicationMode(1);
    EXPECT_EQ(vexa::receiversNeedRecovery(*device.node), 1);

    ASSERT_TRUE(device.run(vexa::GyxModel::model_opx_ey7, images));
    EXPECT_EQ(device.finalState, success);
    EXPECT_TRUE(logged(log, "Enabling safe mode on GNSS1."));
    EXPECT_TRUE(logged(log, "Disabling safe mode on GNSS1."));
    device.node->setCommunicationMode(1);
    EXPECT_EQ(vexa::receiversNeedRecovery(*device.node), 0);
}

// The device re-enumerates slowly at each restart: for a model that may pause, the pause comes at the
// 25th failed attempt (the run then waits in it until the link is back) and the state before it returns;
// a model that never pauses runs out of time with the link still gone.
TEST(InertialUpgrader, PausesWhileTheDeviceReenumerates)
{
    for (const bool mayPause : {true, false})
    {
        SCOPED_TRACE(mayPause);
        const std::vector<std::string> options =
            mayPause ? std::vector<std::string>{"--model", "node_opx_kt5_25", "--hardware-id", "0x01000100"}
                     : std::vector<std::string>{"--model", "node_opx_pw7_ahrs", "--hardware-id", "0x03000001"};
        // Failed attempts take no real time on the test's clock: the window runs out long before the link
        // would come back, unless the pause waits for it.
        UpgradeOnSimulator device(options, mayPause ? 3000u : 60000u);
        bool cameBack = true;
        const auto onReport = [&](const Report& report)
        {
            if (report.state == paused)
                cameBack = cameBack && testsupport::eventually([&] { return std::filesystem::is_symlink(device.port); },
                                                               std::chrono::seconds(60));
        };
        const vexa::GyxModel model = mayPause ? vexa::GyxModel::model_opx_kt5_25 : vexa::GyxModel::model_opx_pw7_ahrs;
        const uint32_t id = mayPause ? CM_BRONDA_NAV_10_15_25 : CM_ELBRAN_PW7_JP7;
        const bool finished = device.run(model, {{id, firmware(300, "QNXFW 2.4.1")}}, onReport);
        const auto pause = std::find_if(device.reports.begin(), device.reports.end(),
                                        [](const Report& r) { return r.state == paused; });
        if (!mayPause)
        {
            EXPECT_FALSE(finished);
            EXPECT_EQ(pause, device.reports.end());
            continue;
        }
        EXPECT_TRUE(cameBack);
        ASSERT_TRUE(finished);
        EXPECT_EQ(device.finalState, success);
        ASSERT_NE(pause, device.reports.end());
        EXPECT_EQ((pause + 1)->state, applying);
        // 25 failed attempts, each followed by a 200 ms pause, came before it.
        const auto slept = device.clock.slept();
        EXPECT_GE(std::count(slept.begin(), slept.end(), std::chrono::milliseconds(200)), 25);
        // Back on a new terminal, the device runs the image it took.
        EXPECT_EQ(device.flashed(id), firmware(300, "QNXFW 2.4.1"));
    }
}
