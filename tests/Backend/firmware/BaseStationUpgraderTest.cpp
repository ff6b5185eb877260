// The firmware upgrades of a base station against the simulator over a pseudo-terminal. Armed: the pages
// it writes, refused arms, a power cut mid-upgrade and the run after it, a base station that does not come
// back, and a cancel in each phase with the run after it. HEX: the flash its bootloader ends up with, refused frames, a power cut, cancels;
// and the route, polled by many threads while another cancels.
#include "Backend/firmware/BaseStationUpgrader.h"

#include "Backend/firmware/UpgradeTesting.h"
#include "support/Eventually.h"
#include "support/SrecCat.h"
#include "vexa/firmware/ReceiverTestSupport.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// Commands answer at once on a pseudo-terminal, but a loaded machine can hold an answer back for a good
// part of a second; the failing cases pay this time-out only a few times.
constexpr std::uint64_t commandTimeoutMs = 1000;

class BaseStationUpgraderTest : public DevicesTest
{
protected:
    struct Connected : UpgradeSimulator
    {
        std::string path;
    };

    Connected connect(std::vector<std::string> options, const std::string& model = "kivoBase_200")
    {
        options.insert(options.begin(), {"--model", model, "--firmware", "5.39166.0", "--image-out", "@image"});
        Connected connected{startUpgradeSimulator(home(), name, options), {}};
        connected.path = connected.routes + "baseFirmwareUpgrade";
        connected.baseStation->vexaBaseStation()->timeout(commandTimeoutMs);
        return connected;
    }

    // A base station that takes HEX images, with the microcontroller `code`.
    Connected connectHex(std::vector<std::string> options, std::uint16_t code = 32)
    {
        options.insert(options.begin(), {"--eeprom", "120=" + std::to_string(code), "--restart-ms", "0"});
        return connect(options, "kivoBase_104_usb");
    }

    // The bootloader frames in the simulator's log (lines of 6 or 70 bytes, no wireless framing).
    static std::vector<std::string> bootloaderFrames(const fs::path& log)
    {
        std::ifstream in(log.string());
        std::vector<std::string> found;
        for (std::string line; std::getline(in, line);)
            if ((line.size() == 6 * 3 - 1 || line.size() == 70 * 3 - 1) && line.compare(0, 2, "AA") != 0)
                found.push_back(line);
        return found;
    }

    // The commands the simulator received whose payload starts with `id` (first framing).
    static std::vector<std::string> commandsWithId(const fs::path& log, const std::string& id)
    {
        std::ifstream in(log.string());
        std::vector<std::string> found;
        for (std::string line; std::getline(in, line);)
            if (line.size() > 18 && line.compare(0, 2, "AA") == 0 && line.compare(18, id.size(), id) == 0)
                found.push_back(line);
        return found;
    }

    static std::uint16_t word(const Connected& connected, std::uint16_t location)
    {
        vexa::BaseStation device = *connected.baseStation->vexaBaseStation();
        device.clearCaches();
        return device.readEeprom(location);
    }
};

// Runs `run` on a thread of its own and interrupts it once the upgrader is in `phase` (writing: past its
// first piece); true when the interruption is what ended the run.
bool canceledIn(const FirmwareUpgrader& upgrader, StatefulStatus phase, const std::function<void()>& run)
{
    return canceledWhen(
        [&] { return upgrader.status() == phase && (phase != StatefulStatus::notComplete || upgrader.progress() > 0); },
        run);
}

vexa::Bytes firmwareImage(std::size_t size, const std::string& version)
{
    vexa::Bytes image = testsupport::scrambled(size, 11);
    const std::string text = "QNXFW " + version;
    std::copy(text.begin(), text.end(), image.begin() + 2);
    return image;
}

TEST_F(BaseStationUpgraderTest, WritesThePagesAndTakesTheNewFirmware)
{
    struct Case
    {
        const char* name;
        std::size_t size;
        std::size_t pages;
    };
    const Case cases[] = {
        {"89 bytes: a full page and a padded one", 89, 2},
        {"256 KB", 256 * 1024, 2979},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Connected connected = connect({});
        const vexa::Bytes image = firmwareImage(c.size, "6.2.3");
        BaseStationUpgraderBinArmed upgrader;
        EXPECT_EQ(upgrader.status(), StatefulStatus::uninitialized);
        EXPECT_TRUE(upgrader.upgrade(*connected.baseStation, image));
        EXPECT_EQ(upgrader.status(), StatefulStatus::success);
        EXPECT_EQ(upgrader.progress(), -1.0f);

        const std::vector<std::string> pages = commandsWithId(connected.log, "B2 B2");
        ASSERT_EQ(pages.size(), c.pages);
        // The base station cannot tell padding from image: a last page under 9 bytes arrives padded.
        const std::size_t lastPage = c.size - (c.pages - 1) * 88;
        vexa::Bytes expected = image;
        expected.resize(c.size - lastPage + std::max<std::size_t>(lastPage, 9), 0xFF);
        EXPECT_EQ(fileText(connected.image), std::string(expected.begin(), expected.end()));
        EXPECT_EQ(word(connected, 108), 0x0600);
        EXPECT_EQ(word(connected, 110), 2);
    }
}

TEST_F(BaseStationUpgraderTest, ArmsAreRetriedSixtyTimes)
{
    struct Case
    {
        unsigned refusals;
        bool succeeds;
    };
    for (const Case& c : {Case{60, true}, Case{61, false}})
    {
        SCOPED_TRACE(c.refusals);
        Connected connected = connect({"--arm-refusals", std::to_string(c.refusals)});
        BaseStationUpgraderBinArmed upgrader;
        EXPECT_EQ(upgrader.upgrade(*connected.baseStation, firmwareImage(100, "6.0.0")), c.succeeds);
        EXPECT_EQ(upgrader.status(), c.succeeds ? StatefulStatus::success : StatefulStatus::failed);
        EXPECT_EQ(commandsWithId(connected.log, "B2 B3").size(), 61u);
        EXPECT_EQ(commandsWithId(connected.log, "B2 B2").size(), c.succeeds ? 2u : 0u);
    }
}

TEST_F(BaseStationUpgraderTest, APowerCutFailsTheRunAndASecondRunSucceeds)
{
    Connected connected = connect({"--power-cut-after", "2"});
    const vexa::Bytes image = firmwareImage(88 * 5, "7.1.0");
    BaseStationUpgraderBinArmed first;
    EXPECT_FALSE(first.upgrade(*connected.baseStation, image));
    EXPECT_EQ(first.status(), StatefulStatus::failed);
    EXPECT_FALSE(fs::exists(connected.image));
    EXPECT_EQ(word(connected, 108), 0x0500); // still the old firmware

    BaseStationUpgraderBinArmed second;
    EXPECT_TRUE(second.upgrade(*connected.baseStation, image));
    EXPECT_EQ(word(connected, 108), 0x0700);
}

TEST_F(BaseStationUpgraderTest, ABaseStationThatDoesNotComeBackFailsTheRun)
{
    // Silent for a minute after its restart; the clock passes the 20 s of waiting in sleeps.
    Connected connected = connect({"--restart-ms", "60000"});
    connected.baseStation->vexaBaseStation()->timeout(50);
    rxtest::InstantClock clock;
    BaseStationUpgraderBinArmed upgrader(clock);
    EXPECT_FALSE(upgrader.upgrade(*connected.baseStation, firmwareImage(100, "6.0.0")));
    EXPECT_EQ(upgrader.status(), StatefulStatus::failed);
    EXPECT_GE(clock.slept().size(), 100u);
}

TEST_F(BaseStationUpgraderTest, RefusesImagesBeforeTouchingTheDevice)
{
    EXPECT_THROW(BaseStationUpgraderBinArmed::validate({}), std::invalid_argument);
    EXPECT_THROW(BaseStationUpgraderBinArmed::validate(vexa::Bytes(88 * 65536 + 1)), std::invalid_argument);
    EXPECT_NO_THROW(BaseStationUpgraderBinArmed::validate(vexa::Bytes(88 * 65536)));
    // Intel HEX text is meant for the bootloader route; bytes that only begin like it are a binary image.
    struct Case
    {
        std::string bytes;
        bool hexText;
    };
    for (const Case& c : {Case{":020000040000FA\r\n:00000001FF\r\n", true}, Case{"\n\t :00000001ff", true},
                          Case{":", true}, Case{std::string(":10\0\xFF", 5), false}, Case{"QNXFW 6.0.0", false},
                          Case{"00000001FF", false}, Case{":00000001FF\n:0G", false}})
    {
        const vexa::Bytes image(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(isIntelHexText(image), c.hexText) << c.bytes;
        if (c.hexText)
            EXPECT_THROW(BaseStationUpgraderBinArmed::validate(image), std::invalid_argument) << c.bytes;
        else
            EXPECT_NO_THROW(BaseStationUpgraderBinArmed::validate(image)) << c.bytes;
    }
}

TEST_F(BaseStationUpgraderTest, ACancelInEachPhaseEndsCanceledAndASecondRunSucceeds)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        std::size_t imageBytes;
        StatefulStatus phase;
        std::string command; // in the log before the cancel: the stalled one
    };
    // Stalled answers and the restart outlast the 1 s the run waits for an answer, so the run is still in
    // the phase when the cancel comes, and end before the second run runs out of repeats.
    const Case cases[] = {
        {"arming", {"--stall", "0xB2B3:5000"}, 100, StatefulStatus::initializing, "B2 B3"},
        {"writing", {}, 256 * 1024, StatefulStatus::notComplete, ""},
        {"finalizing", {"--stall", "0xB2B4:5000"}, 100, StatefulStatus::finalizing, "B2 B4"},
        {"waiting for the restart", {"--restart-ms", "8000"}, 100, StatefulStatus::applying, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Connected connected = connect(c.options);
        BaseStationUpgraderBinArmed upgrader;
        const vexa::Bytes image = firmwareImage(c.imageBytes, "6.0.0");
        EXPECT_TRUE(canceledWhen(
            [&]
            {
                return upgrader.status() == c.phase && (c.command.empty() || connected.linesWith(c.command) > 0) &&
                       (c.phase != StatefulStatus::notComplete || upgrader.progress() > 0);
            },
            [&] { upgrader.upgrade(*connected.baseStation, image); }));
        EXPECT_EQ(upgrader.status(), StatefulStatus::canceled);
        EXPECT_EQ(upgrader.progress(), -1.0f);

        BaseStationUpgraderBinArmed again;
        EXPECT_TRUE(again.upgrade(*connected.baseStation, firmwareImage(100, "6.4.0")));
        EXPECT_EQ(reportedFirmware(connected.routes + "vexaInfo"), "6.4");
    }
}

// Code with its version text, EEPROM and configuration bytes, as srec_cat writes them.
std::string hexImage(const std::string& version, std::size_t codeBytes = 3000)
{
    testsupport::SrecBytes code = testsupport::scrambled(codeBytes, 5);
    const std::string text = "QNXFW " + version;
    std::copy(text.begin(), text.end(), code.begin() + 8);
    return testsupport::srecHex({{0, code}, {0xF00000, testsupport::scrambled(16, 6)}, {0x300000, testsupport::scrambled(14, 7)}});
}

vexa::Bytes bytesOf(const std::string& text)
{
    return vexa::Bytes(text.begin(), text.end());
}

TEST_F(BaseStationUpgraderTest, HexWritesTheFlashAndTakesTheNewFirmware)
{
    struct Case
    {
        std::uint16_t code;
        std::uint32_t flashSize;
        std::size_t blocks;
        std::size_t frames;
    };
    // 3000 bytes: 47 blocks of 64 bytes or 24 of 128, and the block of the moved vector.
    for (const Case& c : {Case{32, 0x10000, 48, 48 * 2}, Case{34, 0x20000, 25, 25 * 3}})
    {
        SCOPED_TRACE(c.code);
        Connected connected = connectHex({}, c.code);
        const std::string text = hexImage("6.2.3");
        BaseStationUpgraderHex upgrader;
        EXPECT_TRUE(upgrader.upgrade(*connected.baseStation, bytesOf(text)));
        EXPECT_EQ(upgrader.status(), StatefulStatus::success);
        EXPECT_EQ(upgrader.progress(), -1.0f);

        const std::vector<std::string> frames = bootloaderFrames(connected.log);
        ASSERT_EQ(frames.size(), c.frames);
        EXPECT_EQ(frames.front(), "00 00 00 01 01 FE");
        // The application starts half a second after the last frame, from the flash written.
        ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(connected.image); }, std::chrono::seconds(30)));
        testsupport::SrecBytes expected = testsupport::srecBinary(text, 0, c.flashSize);
        const std::uint32_t bootByte = c.flashSize - 256;
        std::copy(expected.begin(), expected.begin() + 4, expected.begin() + bootByte - 4);
        const std::uint32_t bootWord = bootByte / 2;
        expected[0] = static_cast<std::uint8_t>(bootWord);
        expected[1] = 0xEF;
        expected[2] = static_cast<std::uint8_t>(bootWord >> 8);
        expected[3] = static_cast<std::uint8_t>(0xF0 + (bootWord >> 16));
        EXPECT_EQ(fileText(connected.image), std::string(expected.begin(), expected.end()));
        EXPECT_TRUE(testsupport::eventually([&] { return word(connected, 108) == 0x0600; }, std::chrono::seconds(30)));
        EXPECT_EQ(word(connected, 110), 2);
    }
}

TEST_F(BaseStationUpgraderTest, HexFramesAreRetriedTenTimesInAll)
{
    struct Case
    {
        unsigned refusals;
        bool succeeds;
    };
    for (const Case& c : {Case{9, true}, Case{10, false}})
    {
        SCOPED_TRACE(c.refusals);
        Connected connected = connectHex({"--boot-refusals", std::to_string(c.refusals)});
        BaseStationUpgraderHex upgrader;
        EXPECT_EQ(upgrader.upgrade(*connected.baseStation, bytesOf(hexImage("6.0.0"))), c.succeeds);
        EXPECT_EQ(upgrader.status(), c.succeeds ? StatefulStatus::success : StatefulStatus::failed);
        const std::vector<std::string> frames = bootloaderFrames(connected.log);
        EXPECT_EQ(std::count(frames.begin(), frames.end(), "00 00 00 01 01 FE"), 10);
        // Either way the base station is handed back; its application comes back.
        EXPECT_TRUE(testsupport::eventually([&] { return connected.baseStation->vexaBaseStation()->ping(); },
                                            std::chrono::seconds(30)));
    }
}

TEST_F(BaseStationUpgraderTest, HexPowerCutFailsTheRunAndASecondRunSucceeds)
{
    Connected connected = connectHex({"--power-cut-after", "5"});
    const vexa::Bytes image = bytesOf(hexImage("7.1.0"));
    // The model and microcontroller are read while the application still answers.
    EXPECT_EQ(connected.baseStation->microcontroller(), 32);
    BaseStationUpgraderHex first;
    EXPECT_FALSE(first.upgrade(*connected.baseStation, image));
    EXPECT_EQ(first.status(), StatefulStatus::failed);
    EXPECT_FALSE(fs::exists(connected.image));
    // Left in its bootloader: the application does not answer.
    EXPECT_FALSE(connected.baseStation->vexaBaseStation()->ping());

    BaseStationUpgraderHex second;
    EXPECT_TRUE(second.upgrade(*connected.baseStation, image));
    ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(connected.image); }, std::chrono::seconds(30)));
    EXPECT_TRUE(testsupport::eventually([&] { return word(connected, 108) == 0x0700; }, std::chrono::seconds(30)));
}

TEST_F(BaseStationUpgraderTest, HexCancelsEndCanceledAndHandTheBaseStationBack)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        StatefulStatus phase;
    };
    const Case cases[] = {
        // No bootloader answers: the run is opening the connection.
        {"opening", {"--model", "kivoBase_200"}, StatefulStatus::initializing},
        {"writing", {}, StatefulStatus::notComplete},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Connected connected = connectHex(c.options);
        BaseStationUpgraderHex upgrader;
        const vexa::Bytes image = bytesOf(hexImage("6.0.0", 60000));
        EXPECT_TRUE(canceledIn(upgrader, c.phase, [&] { upgrader.upgrade(*connected.baseStation, image); }));
        EXPECT_EQ(upgrader.status(), StatefulStatus::canceled);
        EXPECT_EQ(upgrader.progress(), -1.0f);
        // Handed back: the application answers, or the next run gets through its bootloader.
        if (c.phase == StatefulStatus::initializing)
            EXPECT_TRUE(testsupport::eventually([&] { return connected.baseStation->vexaBaseStation()->ping(); },
                                                std::chrono::seconds(30)));
        else
        {
            BaseStationUpgraderHex again;
            EXPECT_TRUE(again.upgrade(*connected.baseStation, bytesOf(hexImage("6.1.0"))));
        }
    }
}

Xdr imageBody(const vexa::Bytes& image)
{
    Xdr body;
    body.writeOpaque(image);
    return body;
}

std::string statusOf(Xdr reply)
{
    const std::uint32_t status = reply.readUint();
    return std::to_string(status) + " " + std::to_string(static_cast<int>(reply.readFloat()));
}

TEST_F(BaseStationUpgraderTest, TheRouteRunsOneUpgradeAndReportsItOnce)
{
    Connected connected = connect({});
    EXPECT_EQ(statusOf(call("POST", connected.path, imageBody(firmwareImage(89, "6.2.3")))), "4 -1");
    EXPECT_EQ(errorOf("POST", connected.path, imageBody(firmwareImage(89, "6.2.3"))).substr(0, 7), "409-001");
    std::string last;
    ASSERT_TRUE(testsupport::eventually(
        [&]
        {
            last = statusOf(call("GET", connected.path));
            return last.compare(0, 2, "0 ") == 0 || last.compare(0, 2, "2 ") == 0;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(last, "0 -1");
    EXPECT_EQ(errorOf("GET", connected.path).substr(0, 7), "404-013");
    // The run has let go of what the base station told before: no cache reset asked for.
    EXPECT_EQ(reportedFirmware(connected.routes + "vexaInfo"), "6.2");
}

TEST_F(BaseStationUpgraderTest, TheRouteRunsAHexUpgrade)
{
    Connected connected = connectHex({});
    EXPECT_EQ(statusOf(call("POST", connected.path, imageBody(bytesOf(hexImage("6.2.3"))))), "4 -1");
    std::string last;
    ASSERT_TRUE(testsupport::eventually(
        [&]
        {
            last = statusOf(call("GET", connected.path));
            return last.compare(0, 2, "0 ") == 0 || last.compare(0, 2, "2 ") == 0;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(last, "0 -1");
    EXPECT_EQ(errorOf("GET", connected.path).substr(0, 7), "404-013");
    ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(connected.image); }, std::chrono::seconds(30)));
    // The application starts half a second after the last frame; until then the route fails.
    EXPECT_TRUE(testsupport::eventually([&] { return reportedFirmware(connected.routes + "vexaInfo") == "6.2"; },
                                        std::chrono::seconds(30)));
}

TEST_F(BaseStationUpgraderTest, TheRouteUpgradesABaseStationLeftInItsBootloaderWithItsCacheDropped)
{
    Connected connected = connectHex({"--power-cut-after", "5"});
    const vexa::Bytes image = bytesOf(hexImage("7.1.0"));
    // The base station names itself once, as the page's information request has it do.
    call("GET", connected.routes + "vexaInfo");
    const auto finalStatus = [&]
    {
        std::string last;
        EXPECT_TRUE(testsupport::eventually(
            [&]
            {
                last = statusOf(call("GET", connected.path));
                return last.compare(0, 2, "0 ") == 0 || last.compare(0, 2, "2 ") == 0;
            },
            std::chrono::seconds(60)));
        return last.substr(0, 1);
    };
    EXPECT_EQ(statusOf(call("POST", connected.path, imageBody(image))), "4 -1");
    EXPECT_EQ(finalStatus(), "2");
    // Left in its bootloader, and what the program had read of it dropped.
    EXPECT_FALSE(connected.baseStation->vexaBaseStation()->ping());
    connected.baseStation->vexaBaseStation()->clearCaches();
    EXPECT_EQ(statusOf(call("POST", connected.path, imageBody(image))), "4 -1");
    EXPECT_EQ(finalStatus(), "0");
    ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(connected.image); }, std::chrono::seconds(30)));
}

TEST_F(BaseStationUpgraderTest, TheRouteRefusesBadHexImagesBeforeTheBootloader)
{
    struct Case
    {
        const char* name;
        std::string image;
        const char* error;
    };
    const std::string good = hexImage("6.0.0");
    std::string badSum = good;
    char& lastDigit = badSum[badSum.find('\n', badSum.find('\n') + 1) - 1];
    lastDigit = lastDigit == '0' ? '1' : '0';
    const Case cases[] = {
        {"a bad checksum", badSum, "400-007 Invalid XDR Data: Line 2 of the HEX image: the checksum is wrong"},
        {"no end record", good.substr(0, good.rfind(':')), "400-007 Invalid XDR Data: The HEX image has no end record"},
        {"data in the bootloader's rows", good.substr(0, good.rfind(':')) + ":020000040000FA\n:04FF000001020304F3\n:00000001FF\n",
         "400-007 Invalid XDR Data: Line "},
    };
    Connected connected = connectHex({});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string error = errorOf("POST", connected.path, imageBody(bytesOf(c.image)));
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << error;
        EXPECT_EQ(errorOf("GET", connected.path).substr(0, 7), "404-013");
    }
    EXPECT_TRUE(bootloaderFrames(connected.log).empty());
}

TEST_F(BaseStationUpgraderTest, TheRouteRefusesBeforeSendingAnything)
{
    struct Case
    {
        const char* name;
        const char* model;
        vexa::Bytes image;
        const char* error;
    };
    const Case cases[] = {
        {"an empty image", "kivoBase_200", {}, "400-007 Invalid XDR Data: The firmware image is empty."},
        {"HEX text for a binary model", "kivoBase_200", bytesOf(hexImage("6.0.0")),
         "400-007 Invalid XDR Data: The firmware image is Intel HEX text; this base station takes a binary image."},
        {"a model without an upgrader", "kivo_1500", vexa::Bytes(100, 1),
         "500-014 This BaseStation model cannot be upgraded by Quennix."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Connected connected = connect({}, c.model);
        EXPECT_EQ(errorOf("POST", connected.path, imageBody(c.image)), c.error);
        EXPECT_TRUE(commandsWithId(connected.log, "B2").empty());
        EXPECT_EQ(errorOf("GET", connected.path).substr(0, 7), "404-013");
    }
}

TEST_F(BaseStationUpgraderTest, ADeleteCancelsAndEmptiesTheSlot)
{
    Connected connected = connect({"--restart-ms", "60000"});
    call("POST", connected.path, imageBody(firmwareImage(89, "6.2.3")));
    ASSERT_TRUE(testsupport::eventually([&] { return statusOf(call("GET", connected.path)) == "6 -1"; },
                                        std::chrono::seconds(60)));
    EXPECT_EQ(statusOf(call("DELETE", connected.path)), "1 -1");
    EXPECT_EQ(errorOf("GET", connected.path).substr(0, 7), "404-013");
}

TEST_F(BaseStationUpgraderTest, EightPollersAndACancel)
{
    Connected connected = connect({"--restart-ms", "60000"});
    call("POST", connected.path, imageBody(firmwareImage(88 * 40, "6.2.3")));
    std::atomic<bool> done{false};
    std::atomic<int> polls{0};
    std::atomic<int> odd{0};
    std::vector<boost::thread> pollers;
    for (int i = 0; i < 8; ++i)
        pollers.emplace_back(
            [&]
            {
                while (!done)
                {
                    const std::string error = errorOf("GET", connected.path);
                    // A status, or gone once the cancel's answer has dropped it.
                    if (error != "no error" && error.substr(0, 7) != "404-013")
                        ++odd;
                    ++polls;
                }
            });
    boost::thread canceller(
        [&]
        {
            testsupport::eventually([&] { return polls.load() > 50; }, std::chrono::seconds(30));
            const std::string status = statusOf(call("DELETE", connected.path));
            if (status != "1 -1" && status.compare(0, 2, "0 ") != 0)
                ++odd;
        });
    canceller.join();
    done = true;
    for (boost::thread& poller : pollers)
        poller.join();
    EXPECT_EQ(odd.load(), 0);
    EXPECT_GT(polls.load(), 50);
    EXPECT_EQ(errorOf("GET", connected.path).substr(0, 7), "404-013");
}

} // namespace
