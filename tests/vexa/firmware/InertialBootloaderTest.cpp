/*
 * Checks what the two bootloader drivers have in common: the text parsing, the factory that picks
 * one of them, and the caching of what the device reported. The parsing tests work on fixed texts.
 * The factory and caching tests run on a simulator and use the number of bytes or commands written
 * to tell whether the device was asked or a stored answer was used.
 */
#include "vexa/firmware/InertialBootloader.h"
#include "vexa/firmware/GyxBootloader.h"
#include "vexa/firmware/YModemBootloader.h"
#include "vexa/inertial/GyxModel.h"

#include "vexa/firmware/BootloaderOnSimulator.h"

#include <gtest/gtest.h>

using vexa::GyxModel;
using vexa::Version;

TEST(InertialBootloaderText, VersionAndWordRules)
{
    struct VersionCase
    {
        std::string text;
        Version expected;
    };
    // Three numbers are taken as they are. With fewer, a leading 1 is put in front, so "7" becomes
    // 1.7.0 and "v2.1" becomes 1.2.1. Text without a number gives 0.0.0.
    const VersionCase versions[] = {{"1.4.3", {1, 4, 3}}, {"v2.1", {1, 2, 1}}, {"7", {1, 7, 0}},
                                    {"", {0, 0, 0}},      {"abc", {0, 0, 0}},  {"3.7", {1, 3, 7}}};
    for (const VersionCase& c : versions)
        EXPECT_EQ(InertialBootloader::parseVersionText(c.text), c.expected) << c.text;

    struct WordCase
    {
        std::string text;
        std::string expected;
    };
    // The search starts at offset 5, just past "Core:". Spaces before the word are skipped but a
    // line break is not, so a name on the next line is not taken for the value.
    const WordCase words[] = {{"Core:   IMU more", "IMU"}, {"Core: \r\nNAV", ""}, {"Core:", ""}, {"Core:NAV", "NAV"}};
    for (const WordCase& c : words)
        EXPECT_EQ(InertialBootloader::nextWord(c.text, 5), c.expected) << c.text;
}

TEST(InertialBootloaderText, ConsoleAnswerParsing)
{
    const BootloaderInfo imu = YModemBootloader::parseBootloaderInfo("Sim Firmware Updater 1.3.9\r\nCore: IMU\r\n>> ");
    EXPECT_TRUE(imu.valid);
    EXPECT_FALSE(imu.gyxProtocol);
    EXPECT_EQ(imu.version, Version(1, 3, 9));
    EXPECT_TRUE(imu.imuCore);
    EXPECT_FALSE(imu.navigationCore);
    EXPECT_FALSE(imu.deviceInfoSupported); // an IMU core below 1.4.0

    // The other fields are filled even when the missing prompt makes the answer invalid. AP-1
    // counts as a navigation core, and the 1.4.0 limit that applies to the IMU core does not hold
    // for it.
    const BootloaderInfo nav = YModemBootloader::parseBootloaderInfo("Firmware Updater 1.0.0\r\nCore: AP-1\r\n");
    EXPECT_FALSE(nav.valid); // no prompt
    EXPECT_TRUE(nav.navigationCore);
    EXPECT_TRUE(nav.deviceInfoSupported);

    const BootloaderInfo aborted = YModemBootloader::parseBootloaderInfo("\r\nAborted\r\n");
    EXPECT_TRUE(aborted.aborted);
    EXPECT_FALSE(aborted.valid);
    EXPECT_FALSE(YModemBootloader::parseBootloaderInfo("").valid);
}

// The factory by what the device answers, and how many bytes it wrote.
TEST(InertialBootloaderFactory, ChoosesTheDriverByWhatAnswers)
{
    // gyx is the driver type expected, valid whether that driver can then read the bootloader
    // info, and writes whether the device is sent anything up to the factory's return.
    struct Case
    {
        const char* name;
        const GyxModel* model;
        std::vector<std::string> options;
        bool gyx;
        bool valid;
        bool writes;
    };
    // In the first case the model alone decides, so nothing may be written. With the other model
    // the device has to be asked, and when nothing answers the factory falls back to
    // YModemBootloader, whose info is then invalid.
    const Case cases[] = {
        {"family model", &GyxModel::model_opx_ey7, {"--bootloader", "gyx", "--in-bootloader"}, true, false, false},
        {"console 1.3.9",
         &GyxModel::model_opx_kt5_25,
         {"--bootloader", "console", "--bootloader-version", "1.3.9"},
         false,
         true,
         true},
        {"console 1.4.0",
         &GyxModel::model_opx_kt5_25,
         {"--bootloader", "console", "--bootloader-version", "1.4.0"},
         false,
         true,
         true},
        {"gyx bootloader", &GyxModel::model_opx_kt5_25, {"--bootloader", "gyx", "--in-bootloader"}, true, true, true},
        {"nothing answers", &GyxModel::model_opx_kt5_25, {"--silent"}, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bltest::BootloaderOnSimulator sim(c.options);
        std::unique_ptr<InertialBootloader> driver = InertialBootloader::create(sim.node(), *c.model);
        EXPECT_EQ(dynamic_cast<GyxBootloader*>(driver.get()) != nullptr, c.gyx);
        EXPECT_EQ(dynamic_cast<YModemBootloader*>(driver.get()) != nullptr, !c.gyx);
        // Must come before getBootloaderInfo(), which may write to the device itself and would
        // hide what the factory did.
        EXPECT_EQ(sim.bytesWritten() > 0, c.writes);
        // The model-only case stops here, so its valid value is not checked.
        if (c.writes)
        {
            EXPECT_EQ(driver->getBootloaderInfo(false, 50).valid, c.valid);
        }
    }
}

TEST(InertialBootloaderFactory, CachesBootloaderAndDeviceInfo)
{
    bltest::BootloaderOnSimulator sim({"--bootloader", "gyx", "--in-bootloader"});
    GyxBootloader driver(sim.node());
    EXPECT_TRUE(driver.getBootloaderInfo(true, 50).valid);
    // Resets the count, so the zero below covers only the second call and proves that it was
    // answered from the cache.
    sim.bytesWritten();
    const BootloaderInfo cached = driver.getBootloaderInfo(false, 50);
    EXPECT_EQ(sim.bytesWritten(), 0u);
    EXPECT_EQ(cached.coreName, "NAV");
    EXPECT_EQ(cached.version, Version(1, 4, 3));
    EXPECT_TRUE(cached.navigationCore);
    EXPECT_TRUE(cached.gyxProtocol);

    // A silent device is read again on every call.
    bltest::BootloaderOnSimulator silent({"--silent"}, 100);
    GyxBootloader unanswered(silent.node());
    EXPECT_FALSE(unanswered.getBootloaderInfo(false, 50).valid);
    EXPECT_FALSE(unanswered.getBootloaderInfo(false, 50).valid);
    // One command for each call: an invalid answer is not kept, so the second call asks again.
    EXPECT_EQ(silent.commandsSent(), 2u);
}

TEST(InertialBootloaderFactory, DeviceInfoIsReadUntilTheSerialIsFilled)
{
    bltest::BootloaderOnSimulator sim(
        {"--bootloader", "console", "--serial", "6251.00042", "--model-number", "9990-0001"});
    YModemBootloader driver(sim.node());
    const BootloaderDeviceInfo info = driver.getDeviceInfo();
    EXPECT_EQ(info.serialNumber, "6251.00042");
    EXPECT_EQ(info.modelName, "Quennix"); // the first word of "Quennix Sim IMU"
    EXPECT_EQ(info.modelNumber, "9990-0001");
    // Clears the count again. The serial number is now filled, so the next call must return it
    // without writing.
    sim.bytesWritten();
    EXPECT_EQ(driver.getDeviceInfo().serialNumber, "6251.00042");
    EXPECT_EQ(sim.bytesWritten(), 0u);

    bltest::BootloaderOnSimulator silent({"--silent"}, 100);
    YModemBootloader unanswered(silent.node());
    EXPECT_EQ(unanswered.getDeviceInfo().serialNumber, "");
    // Discards the writes of the first attempt. Since the serial number stayed empty, the next
    // call has to write again.
    silent.bytesWritten();
    unanswered.getDeviceInfo();
    EXPECT_GT(silent.bytesWritten(), 0u);
}
