// The binary armed upgrade of a base station against the simulator over a pseudo-terminal: the pages
// it writes, refused arms, a power cut mid-upgrade and the run after it, a base station that does not come
// back, and a cancel.
#include "Backend/firmware/BaseStationUpgrader.h"

#include "Backend/firmware/UpgradeTesting.h"
#include "support/Eventually.h"
#include "support/SrecCat.h"
#include "vexa/firmware/ReceiverTestSupport.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// Commands answer at once on a pseudo-terminal; a short time-out keeps the failing cases quick.
constexpr std::uint64_t commandTimeoutMs = 150;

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
}

TEST_F(BaseStationUpgraderTest, ACancelWhileWaitingEndsCanceled)
{
    Connected connected = connect({"--restart-ms", "60000"});
    BaseStationUpgraderBinArmed upgrader;
    bool interrupted = false;
    boost::thread worker(
        [&]
        {
            try
            {
                upgrader.upgrade(*connected.baseStation, firmwareImage(100, "6.0.0"));
            }
            catch (const boost::thread_interrupted&)
            {
                interrupted = true;
            }
        });
    ASSERT_TRUE(testsupport::eventually([&] { return upgrader.status() == StatefulStatus::applying; },
                                        std::chrono::seconds(30)));
    worker.interrupt();
    worker.join();
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(upgrader.status(), StatefulStatus::canceled);
    EXPECT_EQ(upgrader.progress(), -1.0f);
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
    EXPECT_EQ(word(connected, 108), 0x0600);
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

} // namespace
