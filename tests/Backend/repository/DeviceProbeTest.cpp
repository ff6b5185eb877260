// The device probe against the inertial simulator, over TCP and a pseudo-terminal.
#include "Backend/repository/DeviceProbe.h"
#include "Backend/StartupTables.h"
#include "Backend/repository/DeviceRepo.h"

#include "support/DevsimProcess.h"
#include "support/LogRecorder.h"
#include "vexa/inertial/GyxSimulatorLink.h"

#include "vexa/core/ByteStream.h"
#include "vexa/inertial/GyxNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{

using gyxtest::Link;
using Quennix::DeviceProbeResult;
using Quennix::DeviceRepo;
using testsupport::DevsimProcess;
using vexa::GyxModel;

// The high byte is compared with byte 2 of a packet and the low byte with byte 5, so a packet
// matches with 0x7F and 0x10 there.
constexpr std::uint16_t communicationMode = 0x7F10;
// The value of byte 6 that counts a command as a write; a matching packet with another value there
// counts as a read.
constexpr std::uint8_t writeSelector = 1;

// A node of the kind over a fresh simulator, and what it sent.
class ProbedDevice
{
public:
    // The simulator is built before the body runs, because the connection is made from it. The
    // timeout set here is also the value the tests expect to find on the node once the probe is
    // over.
    ProbedDevice(Link link, std::vector<std::string> options, bool rtk = false, std::uint64_t timeoutMs = 2000)
        : sim_(gyxtest::simArgs(link, std::move(options)))
    {
        const vexa::Connection connection = gyxtest::connect(link, sim_);
        if (rtk)
            node_ = std::make_unique<vexa::RTKNode>(connection);
        else
            node_ = std::make_unique<vexa::InertialNode>(connection);
        // Generous: a loaded machine is no reason for a device to look silent.
        node_->setTimeout(timeoutMs);
    }

    vexa::GyxNode& node() { return *node_; }

    // The communication-mode commands sent: reads and writes.
    std::pair<int, int> modeCommands()
    {
        int reads = 0;
        int writes = 0;
        for (const vexa::RawBytePacket& packet : node_->getDebugData(0))
        {
            const vexa::ByteStream& bytes = packet.payload;
            // Received packets do not count. The size check comes before the reads below, which go
            // up to byte 6, so seven bytes is the shortest packet looked at.
            if (packet.source != vexa::FROM_SEND || bytes.size() < 7)
                continue;
            // Joins two separate bytes into one number: 0x7F shifted left by eight gives 0x7F00,
            // and 0x10 in the low byte makes it 0x7F10.
            if (((bytes.read_uint8(2) << 8) | bytes.read_uint8(5)) != communicationMode)
                continue;
            (bytes.read_uint8(6) == writeSelector ? writes : reads)++;
        }
        // Reads come first, in the same order as the expected pair in ProbeCase.
        return {reads, writes};
    }

private:
    // Declared before the node, so it is destroyed after it: the node lets go of its connection
    // while the simulator still exists.
    DevsimProcess sim_;
    std::unique_ptr<vexa::GyxNode> node_;
};

// The name takes only the first four characters of the model text, so two models that share them
// have the same name here.
std::string serialNameOf(const GyxModel& model)
{
    return "inertial-" + model.str().substr(0, 4) + ".00001";
}

// One row of the table below: how to start the simulator and the node, then what the probe must
// report. The rows are filled in by position, so a field added or moved here has to be added or
// moved in each row.
struct ProbeCase
{
    const char* name;
    Link link;
    std::vector<std::string> options;
    bool rtk;
    // Passed on to probeDevice(). The two bootloader rows show the difference: a quick probe
    // leaves the name empty and the model at its default, while a full one reports both.
    bool quick;
    // What the probe must find.
    bool found;
    // Goes together with `found`: a device in its bootloader still counts as found.
    bool inBootloader;
    std::string deviceName;
    std::string model;
    bool receiversNeedRecovery;
    // Communication-mode reads and writes sent.
    std::pair<int, int> modeCommands;
};

TEST(DeviceProbe, IdentifiesDevicesInEachState)
{
    const GyxModel& ordinary = GyxModel::model_opx_kt5_25;
    const GyxModel& ey7 = GyxModel::model_opx_ey7;
    const GyxModel& rtk = GyxModel::model_opx_rtk;
    // The last entry of the table is taken as the highest build; the row that uses it expects no
    // mode command at all, unlike the other custom build.
    const std::string highestCustom = vexa::formatModelNumber(Quennix::CustomModelBase.rbegin()->first);
    // A build that stands for the same base model as the highest one, yet is not the highest.
    std::string otherCustom;
    // Keeps the first build with this base and ignores later ones. If the highest build were the
    // only one, the first assertion below would fail; the second one guarantees that the loop
    // matched at least once, so the text is not left empty.
    for (const auto& [value, base] : Quennix::CustomModelBase)
        if (base == &GyxModel::model_opx_pw5_10 && otherCustom.empty())
            otherCustom = vexa::formatModelNumber(value);
    ASSERT_NE(otherCustom, highestCustom);
    ASSERT_EQ(Quennix::CustomModelBase.rbegin()->second, &GyxModel::model_opx_pw5_10);
    Quennix::installCustomModels();
    // The text of the default model, which a result carries when the probe could not tell the
    // model.
    const std::string unknown = Quennix::defaultGyxModel.str();
    const std::vector<std::string> inBootloader{"--bootloader", "gyx", "--in-bootloader", "--model-number",
                                                ordinary.str()};
    // Only the two ey7 rows and the other custom build expect a mode read, and no row expects a
    // write.
    const std::vector<ProbeCase> cases{
        {"application, tcp",
         Link::tcp,
         {"--model-number", ordinary.str()},
         false,
         false,
         true,
         false,
         serialNameOf(ordinary),
         ordinary.str(),
         false,
         {0, 0}},
        {"application, pty",
         Link::pty,
         {"--model-number", ordinary.str()},
         false,
         false,
         true,
         false,
         serialNameOf(ordinary),
         ordinary.str(),
         false,
         {0, 0}},
        {"bootloader, quick", Link::tcp, inBootloader, false, true, true, true, "", unknown, false, {0, 0}},
        {"bootloader, full",
         Link::pty,
         inBootloader,
         false,
         false,
         true,
         true,
         serialNameOf(ordinary),
         ordinary.str(),
         false,
         {0, 0}},
        // Accepted in standard communications once the mode is read; its receivers are then asked.
        {"ey7, receiver fault",
         Link::tcp,
         {"--model-number", ey7.str(), "--receiver-fault", "1"},
         false,
         false,
         true,
         false,
         serialNameOf(ey7),
         ey7.str(),
         true,
         {1, 0}},
        {"ey7, healthy",
         Link::tcp,
         {"--model-number", ey7.str()},
         false,
         false,
         true,
         false,
         serialNameOf(ey7),
         ey7.str(),
         false,
         {1, 0}},
        {"highest custom build",
         Link::tcp,
         {"--model-number", highestCustom},
         false,
         false,
         true,
         false,
         "inertial-" + highestCustom.substr(0, 4) + ".00001",
         highestCustom,
         false,
         {0, 0}},
        {"other custom build",
         Link::tcp,
         {"--model-number", otherCustom},
         false,
         false,
         true,
         false,
         "inertial-" + otherCustom.substr(0, 4) + ".00001",
         otherCustom,
         false,
         {1, 0}},
        // An RTK node reads mode 1 without asking and never writes one.
        {"rtk device",
         Link::tcp,
         {"--model-number", rtk.str()},
         true,
         false,
         true,
         false,
         serialNameOf(rtk),
         rtk.str(),
         false,
         {0, 0}},
        {"rtk device of no known model",
         Link::tcp,
         {"--model-number", unknown, "--serial", "R1"},
         true,
         false,
         false,
         false,
         "inertial-R1",
         unknown,
         false,
         {0, 0}},
    };
    for (const ProbeCase& c : cases)
    {
        // The checks below do not stop the loop, so the row's name has to appear in the failure
        // text to tell the rows apart.
        SCOPED_TRACE(c.name);
        // A new simulator and node for each row, so the commands counted below were sent by this
        // row's probe.
        ProbedDevice device(c.link, c.options, c.rtk);
        const DeviceProbeResult result = DeviceRepo::probeDevice(device.node(), c.quick);
        EXPECT_EQ(result.found, c.found);
        EXPECT_EQ(result.inBootloader, c.inBootloader);
        EXPECT_EQ(result.deviceName, c.deviceName);
        EXPECT_EQ(result.model.str(), c.model);
        EXPECT_EQ(result.gnssReceiversNeedRecovery, c.receiversNeedRecovery);
        EXPECT_EQ(device.modeCommands(), c.modeCommands);
        EXPECT_EQ(device.node().timeout(), 2000u); // restored however the probe ended
    }
}

TEST(DeviceProbe, SilentPortFindsNothing)
{
    // The timeout differs from the 2000 ms of the other tests, so the last check shows that the
    // node's own value is put back and not a fixed one.
    ProbedDevice device(Link::pty, {"--silent"}, false, 300);
    const DeviceProbeResult result = DeviceRepo::probeDevice(device.node(), false);
    EXPECT_FALSE(result.found);
    EXPECT_FALSE(result.inBootloader);
    EXPECT_FALSE(result.gnssReceiversNeedRecovery);
    EXPECT_EQ(result.deviceName, "");
    EXPECT_EQ(result.model.str(), Quennix::defaultGyxModel.str());
    EXPECT_EQ(device.node().timeout(), 300u);
}

TEST(DeviceProbe, LeavesGnssDirectModeOnceAndProbesAgain)
{
    testsupport::LogRecorder log;
    const GyxModel& model = GyxModel::model_opx_kt5_25;
    // The simulator starts in communication mode 5, which the probe has to leave before it can
    // identify the device.
    ProbedDevice device(Link::tcp, {"--comm-mode", "5", "--model-number", model.str()});
    const DeviceProbeResult result = DeviceRepo::probeDevice(device.node(), false);
    EXPECT_TRUE(result.found);
    EXPECT_FALSE(result.inBootloader);
    EXPECT_EQ(result.deviceName, serialNameOf(model));
    // Read after the probe. Only a line equal to the whole message is counted, so a second switch
    // back would give 2 and fail.
    const std::vector<std::string> lines = log.texts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Device is in GNSS receiver direct mode. Switching back standard comms and retrying."),
              1);
    // Asked of the device after the result is in: the switch lasts beyond the probe.
    EXPECT_EQ(device.node().getCommunicationMode(), 1);
}

} // namespace
