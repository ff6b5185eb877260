// A node's firmware upgrade through the route, against the simulated base station and node over a
// pseudo-terminal: a binary image with its progress, a HEX image packed into pages from "Bootloader Page"
// on with read-back, a page that never reads back equal, a power cut and the run after it, a cancel in each
// phase and the run after it, and the refusals at POST. Versions are read through the node's info route.
#include "Backend/firmware/NodeUpgrader.h"

#include "Backend/firmware/UpgradeTesting.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/Eventually.h"
#include "support/SrecCat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// Addresses no other test of the program uses: the library's record of node times is process-wide.
constexpr std::uint32_t node = 4710;

class NodeUpgraderTest : public DevicesTest
{
protected:
    struct Connected : UpgradeSimulator
    {
        std::shared_ptr<WirelessSensor> sensor;
        std::string path;
        std::string info; // the node's info route
    };

    // `firmware` both as the node runs it and as the repository stored it.
    Connected connect(const std::string& firmware, std::vector<std::string> options = {})
    {
        const std::string address = std::to_string(node);
        options.insert(options.begin(), {"--node", address, "--node-model", address + "=kestro200", "--node-firmware",
                                         address + "=" + firmware, "--node-image-out", address + ":@image"});
        Connected connected{startUpgradeSimulator(home(), name, options), {}, {}, {}};
        connected.path = connected.routes + "nodeFirmwareUpgrade";
        connected.info = "devices/local/sensors/" + vexa::WirelessNode::nameFromAddress(node) +
                         "/vexaInfo?baseStation=" + connected.name;
        // Answers come at once on a pseudo-terminal, but a loaded machine can hold one back for a good part
        // of a second.
        connected.baseStation->vexaBaseStation()->timeout(1000);
        bool created = false;
        connected.sensor = repo().wirelessSensorFor(node, 0, "local", created);
        // The node object outlives a case's simulator; what it cached is of the one before.
        if (std::optional<vexa::WirelessNode> known = connected.sensor->vexaNode())
            known->clearEepromCache();
        const std::string major = firmware.substr(0, firmware.find('.'));
        const std::string minor = firmware.substr(major.size() + 1, firmware.find('.', major.size() + 1) - major.size() - 1);
        execute("UPDATE sensors SET firmwareMajor = " + major + ", firmwareMinor = " + minor +
                " WHERE sensor_id = " + std::to_string(connected.sensor->id()) + ";");
        return connected;
    }

    static std::size_t linesWith(const Connected& connected, const std::string& text)
    {
        return connected.linesWith(text);
    }

    // Polls until the run ends; its last reply, "status percent".
    static std::string finish(const Connected& connected)
    {
        std::string last;
        EXPECT_TRUE(testsupport::eventually(
            [&]
            {
                Xdr reply = call("GET", connected.path);
                const std::uint32_t status = reply.readUint();
                last = std::to_string(status) + " " + std::to_string(static_cast<int>(reply.readFloat()));
                return status <= 2;
            },
            std::chrono::seconds(120)));
        return last;
    }

    static std::uint16_t word(const Connected& connected, std::uint16_t location)
    {
        vexa::WirelessNode device = *connected.sensor->vexaNode();
        device.clearEepromCache();
        return device.readEeprom(location);
    }
};

Xdr upgradeBody(const vexa::Bytes& image)
{
    Xdr body;
    body.writeUint(node);
    body.writeOpaque(image);
    return body;
}

vexa::Bytes versioned(std::size_t size, const std::string& version)
{
    vexa::Bytes image = testsupport::scrambled(size, 5);
    const std::string text = "QNXFW " + version;
    std::copy(text.begin(), text.end(), image.begin() + 3);
    return image;
}

vexa::Bytes hexImage(const vexa::Bytes& data)
{
    const std::string text = testsupport::srecHex({{0, data}});
    return vexa::Bytes(text.begin(), text.end());
}

TEST_F(NodeUpgraderTest, ABinaryImageGoesInPagesAndIsTakenAtFinalize)
{
    Connected connected = connect("10.33392.0");
    const vexa::Bytes image = versioned(176, "11.2.0");
    Xdr started = call("POST", connected.path, upgradeBody(image));
    EXPECT_EQ(started.readUint(), 4u);
    EXPECT_EQ(errorOf("POST", connected.path, upgradeBody(image)).substr(0, 7), "409-001");
    EXPECT_EQ(finish(connected), "0 -1");
    EXPECT_EQ(errorOf("GET", connected.path).substr(0, 7), "404-013");
    EXPECT_EQ(fileText(connected.image), std::string(image.begin(), image.end()));
    // Pages 0 and 1, each at offset 0, in the second form.
    EXPECT_EQ(linesWith(connected, "B2 B2 00 00 00 00 00 58"), 1u);
    EXPECT_EQ(linesWith(connected, "B2 B2 00 01 00 00 00 58"), 1u);
    // The run has let go of what the node told before: no cache reset asked for.
    EXPECT_EQ(reportedFirmware(connected.info), "11.2");
}

TEST_F(NodeUpgraderTest, AHexImageGoesBehindTheBootloaderPageWithReadBack)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        std::string firstPage;
    };
    const std::string address = std::to_string(node);
    const Case cases[] = {
        {"the node's bootloader page", {"--node-eeprom", address + ":230=300"}, "01 2C"},
        {"an unset bootloader page: 7390", {}, "1C DE"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Connected connected = connect("9.5.0", c.options);
        const vexa::Bytes data = versioned(300, "9.7.0");
        call("POST", connected.path, upgradeBody(hexImage(data)));
        EXPECT_EQ(finish(connected), "0 -1");
        EXPECT_EQ(fileText(connected.image), std::string(data.begin(), data.end()));
        // First-form pieces at offsets 0, 88 and 176 of the first page, and its read-back.
        EXPECT_EQ(linesWith(connected, "B2 B2 " + c.firstPage + " 00 00"), 1u);
        EXPECT_EQ(linesWith(connected, "B2 B2 " + c.firstPage + " 00 B0"), 1u);
        EXPECT_EQ(linesWith(connected, "05 12 66 " + c.firstPage), 1u);
        EXPECT_EQ(reportedFirmware(connected.info), "9.7");
        EXPECT_EQ(word(connected, 232), 0);
    }
}

TEST_F(NodeUpgraderTest, APageThatNeverReadsBackEqualFailsBeforeTheEnableFlag)
{
    const std::string address = std::to_string(node);
    Connected connected = connect("9.5.0", {"--node-page-damage", address + ":7390"});
    call("POST", connected.path, upgradeBody(hexImage(versioned(300, "9.7.0"))));
    EXPECT_EQ(finish(connected), "2 -1");
    EXPECT_EQ(linesWith(connected, "05 12 66 1C DE"), 3u);
    EXPECT_EQ(linesWith(connected, "00 E8 00 01"), 0u); // no write of word 232
    EXPECT_FALSE(fs::exists(connected.image));
}

TEST_F(NodeUpgraderTest, APowerCutFailsTheRunAndASecondRunSucceeds)
{
    const std::string address = std::to_string(node);
    // Back after longer than the 31 tries of a piece take with a short time-out.
    Connected connected = connect("9.5.0", {"--node-power-cut", address + ":2", "--restart-ms", "6000"});
    connected.baseStation->vexaBaseStation()->timeout(50);
    const vexa::Bytes image = hexImage(versioned(300, "9.7.0"));
    call("POST", connected.path, upgradeBody(image));
    EXPECT_EQ(finish(connected), "2 -1");
    connected.baseStation->vexaBaseStation()->timeout(1000);
    call("POST", connected.path, upgradeBody(image));
    EXPECT_EQ(finish(connected), "0 -1");
    EXPECT_EQ(reportedFirmware(connected.info), "9.7");
}

TEST_F(NodeUpgraderTest, ABinaryRunReportsItsProgressWhileWritingPages)
{
    // Answers slow enough for a poller to see the run between its pages.
    Connected connected = connect("10.33392.0", {"--reply-delay", "20"});
    const std::size_t pages = 40;
    const vexa::Bytes image = versioned(88 * pages, "11.3.0");

    // Through the upgrader: every percentage it sets, in order.
    std::vector<float> seen;
    NodeUpgraderBinArmed upgrader;
    upgrader.onProgress([&](float percent) { seen.push_back(percent); });
    vexa::BaseStation device = *connected.baseStation->vexaBaseStation();
    EXPECT_TRUE(upgrader.upgrade(*connected.sensor, device, image));
    ASSERT_EQ(seen.size(), pages + 2); // 0 at the start, one after each page, 100 at the end
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.front(), 0.0f);
    EXPECT_EQ(seen[2], 100.0f / pages);
    EXPECT_EQ(seen.back(), 100.0f);

    // Through the route: notComplete with a percentage part of the way.
    call("POST", connected.path, upgradeBody(versioned(88 * pages, "11.4.0")));
    std::string partial;
    EXPECT_TRUE(testsupport::eventually(
        [&]
        {
            Xdr reply = call("GET", connected.path);
            const std::uint32_t status = reply.readUint();
            const float percent = reply.readFloat();
            if (status == 3 && percent > 0 && percent < 100)
                partial = std::to_string(percent);
            return !partial.empty() || status <= 2;
        },
        std::chrono::seconds(60)));
    EXPECT_FALSE(partial.empty());
    EXPECT_EQ(finish(connected), "0 -1");
    EXPECT_EQ(reportedFirmware(connected.info), "11.4");
}

TEST_F(NodeUpgraderTest, ACancelInEachPhaseEndsCanceledAndASecondRunSucceeds)
{
    struct Case
    {
        const char* name;
        std::string firmware;
        std::vector<std::string> options;
        StatefulStatus phase;
        std::string command; // in the log before the cancel: the stalled one
    };
    // Stalled answers and the restart outlast the 1 s the run waits for an answer, so the run is still in
    // the phase when the cancel comes, and end before the second run runs out of repeats.
    const Case cases[] = {
        {"binary, arming", "10.33392.0", {"--stall", "0xB2B3:5000"}, StatefulStatus::initializing, "B2 B3"},
        {"binary, writing", "10.33392.0", {"--stall", "0xB2B2:5000"}, StatefulStatus::notComplete, "B2 B2"},
        {"binary, finalizing", "10.33392.0", {"--stall", "0xB2B4:5000"}, StatefulStatus::finalizing, "B2 B4"},
        {"binary, restarting", "10.33392.0", {"--restart-ms", "8000"}, StatefulStatus::applying, ""},
        {"HEX, arming", "9.5.0", {"--stall", "0xB2B3:5000"}, StatefulStatus::initializing, "B2 B3"},
        {"HEX, writing", "9.5.0", {"--stall", "0xB2B2:5000"}, StatefulStatus::notComplete, "B2 B2"},
        {"HEX, finalizing", "9.5.0", {"--stall", "0x0008:5000"}, StatefulStatus::finalizing, "00 08 00 E6"},
        {"HEX, restarting", "9.5.0", {"--restart-ms", "8000"}, StatefulStatus::applying, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Connected connected = connect(c.firmware, c.options);
        const bool hex = c.firmware == "9.5.0";
        const auto imageOf = [&](const std::string& version)
        { return hex ? hexImage(versioned(300, version)) : versioned(176, version); };
        std::unique_ptr<NodeUpgrader> upgrader;
        if (hex)
            upgrader = std::make_unique<NodeUpgraderHexArmed>();
        else
            upgrader = std::make_unique<NodeUpgraderBinArmed>();
        vexa::BaseStation device = *connected.baseStation->vexaBaseStation();
        const vexa::Bytes image = imageOf(hex ? "9.6.0" : "11.1.0");
        EXPECT_TRUE(canceledWhen(
            [&] { return upgrader->status() == c.phase && (c.command.empty() || linesWith(connected, c.command) > 0); },
            [&] { upgrader->upgrade(*connected.sensor, device, image); }));
        EXPECT_EQ(upgrader->status(), StatefulStatus::canceled);
        EXPECT_EQ(upgrader->progress(), -1.0f);

        // The route's run after it, to its end.
        call("POST", connected.path, upgradeBody(imageOf(hex ? "9.7.0" : "11.2.0")));
        EXPECT_EQ(finish(connected), "0 -1");
        EXPECT_EQ(reportedFirmware(connected.info), hex ? "9.7" : "11.2");
    }
}

TEST_F(NodeUpgraderTest, ADeleteCancelsAndEmptiesTheSlot)
{
    Connected connected = connect("10.33392.0", {"--restart-ms", "60000"});
    call("POST", connected.path, upgradeBody(versioned(176, "11.2.0")));
    ASSERT_TRUE(testsupport::eventually(
        [&]
        {
            Xdr reply = call("GET", connected.path);
            return reply.readUint() == 6;
        },
        std::chrono::seconds(60)));
    Xdr canceled = call("DELETE", connected.path);
    EXPECT_EQ(canceled.readUint(), 1u);
    EXPECT_EQ(canceled.readFloat(), -1.0f);
    EXPECT_EQ(errorOf("GET", connected.path).substr(0, 7), "404-013");
}

TEST_F(NodeUpgraderTest, RefusalsAtPost)
{
    struct Case
    {
        const char* name;
        std::string firmware;
        vexa::Bytes image;
        std::string error;
    };
    const std::string badHex = ":0100000000FE\r\n:00000001FF\r\n";
    const Case cases[] = {
        {"below 7.12", "7.11.0", vexa::Bytes(10, 1), "500-014 This node's firmware cannot be upgraded by Quennix."},
        {"an empty binary image", "10.33392.0", {}, "400-007 Invalid XDR Data: The firmware image is empty."},
        {"a bad HEX image", "9.5.0", vexa::Bytes(badHex.begin(), badHex.end()),
         "400-007 Invalid XDR Data: Line 1 of the HEX image: the checksum is wrong."},
        {"HEX text for a binary node", "10.33392.0", hexImage(versioned(300, "11.0.0")),
         "400-007 Invalid XDR Data: The firmware image is Intel HEX text; this node takes a binary image."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Connected connected = connect(c.firmware);
        EXPECT_EQ(errorOf("POST", connected.path, upgradeBody(c.image)), c.error);
        EXPECT_EQ(linesWith(connected, "B2 B3"), 0u);
        EXPECT_EQ(errorOf("GET", connected.path).substr(0, 7), "404-013");
    }
}

// A node whose address is wider than the first framing's 16 bits: cut, each upgrade command would reach
// the simulated node 4710 (the same low bits). Every one is refused before anything is sent.
TEST_F(NodeUpgraderTest, ANodeAddressWiderThanTheCommandsIsRefusedBeforeAnythingIsSent)
{
    constexpr std::uint32_t wide = 0x10000 + node;
    using Step = std::function<void(WirelessSensor&, vexa::BaseStation&)>;
    const struct
    {
        const char* name;
        const char* firmware;
        Step step;
    } cases[] = {
        {"arm, HEX node", "9.5", [](WirelessSensor& s, vexa::BaseStation& b) { s.armUpgrade(b); }},
        {"arm, binary node", "10.33392", [](WirelessSensor& s, vexa::BaseStation& b) { s.armUpgrade(b); }},
        {"page write, HEX node", "9.5",
         [](WirelessSensor& s, vexa::BaseStation& b) { s.writePage(b, 1, vexa::Bytes(64, 1), 0); }},
        {"page write, binary node", "10.33392",
         [](WirelessSensor& s, vexa::BaseStation& b) { s.writePage(b, 1, vexa::Bytes(64, 1), 0); }},
        {"page read", "9.5", [](WirelessSensor& s, vexa::BaseStation& b) { s.readPage(b, 1); }},
        {"finalize", "10.33392", [](WirelessSensor& s, vexa::BaseStation& b) { s.finalizeUpgrade(b); }},
    };
    Connected connected = connect("10.33392.0");
    bool created = false;
    const std::shared_ptr<WirelessSensor> sensor = repo().wirelessSensorFor(wide, 0, "local", created);
    vexa::BaseStation baseStation = *connected.baseStation->vexaBaseStation();
    const std::size_t before = linesWith(connected, "12 66");
    for (const auto& [what, firmware, step] : cases)
    {
        SCOPED_TRACE(what);
        const std::string version(firmware);
        execute("UPDATE sensors SET firmwareMajor = " + version.substr(0, version.find('.')) +
                ", firmwareMinor = " + version.substr(version.find('.') + 1) +
                " WHERE sensor_id = " + std::to_string(sensor->id()) + ";");
        try
        {
            step(*sensor, baseStation);
            ADD_FAILURE() << "not refused";
        }
        catch (const vexa::Error& error)
        {
            EXPECT_STREQ(error.what(), "The node address 70246 does not fit a 16-bit frame.");
        }
    }
    EXPECT_EQ(linesWith(connected, "12 66"), before);
}

// A node whose firmware was never read has no version to choose the upgrade by: refused with the
// database's own answer, nothing sent. A database that fails under the query ends the program.
TEST_F(NodeUpgraderTest, AnUnknownStoredFirmwareIsRefusedAndAFailedDatabaseEndsTheProgram)
{
    Connected connected = connect("10.33392.0");
    const std::string sensor = std::to_string(connected.sensor->id());
    for (const char* unset : {"firmwareMajor", "firmwareMinor"})
    {
        SCOPED_TRACE(unset);
        execute("UPDATE sensors SET firmwareMajor = 10, firmwareMinor = 33392 WHERE sensor_id = " + sensor + ";");
        execute(std::string("UPDATE sensors SET ") + unset + " = NULL WHERE sensor_id = " + sensor + ";");
        EXPECT_EQ(errorOf("POST", connected.path, upgradeBody(versioned(176, "11.2.0"))), "500-001 Unknown Error Occurred: Null Value.");
        EXPECT_EQ(linesWith(connected, "B2 B3"), 0u);
        EXPECT_EQ(errorOf("GET", connected.path).substr(0, 7), "404-013");
    }

    // In a fresh process: a child forked while repository threads run could inherit a held lock.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            execute("DROP TABLE sensors;");
            callRaw("POST", connected.path, upgradeBody(versioned(176, "11.2.0")));
        },
        ::testing::ExitedWithCode(1), "Database Failure in WirelessSensor::supportsArmedFirmwareUpgrade : ");
}

} // namespace
