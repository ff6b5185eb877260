// A base station's collect-data thread at the top radio rate: one node, four channels at 4096 Hz (16,384
// samples a second), and afterwards a CSV export of "ch1" through the export route holds every sample
// from the first stored to the simulator's last (its values count up by one). The run is shorter than
// the minute of the benchmark (bench/CollectDataBench.cpp), which also reports how far the stored data
// lag behind: timings belong there, not in a test on a shared machine.
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/support/CsvExportTesting.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/DevsimProcess.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

struct Run
{
    unsigned dataSeconds;
    unsigned storedSeconds; // at least this much of "ch1" in the file
};

#if defined(__SANITIZE_THREAD__)
constexpr Run run{8, 3};
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr Run run{8, 3};
#else
constexpr Run run{25, 15};
#endif
#else
constexpr Run run{25, 15};
#endif
constexpr unsigned dataSeconds = run.dataSeconds;
constexpr std::uint32_t hertz = 4096;
constexpr std::uint32_t address = 7101;

class BaseStationFullRateTest : public DevicesTest
{
};

} // namespace

TEST_F(BaseStationFullRateTest, ACsvExportOfTheFirstChannelHoldsEverySample)
{
    DevsimProcess simulator({"basestation", "--tcp", "0", "--data-seconds", std::to_string(dataSeconds), "--node",
                             std::to_string(address) + ":sync2:rate=101:mask=0x000F:type=2"});
    vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
    device.timeout(5000);
    const std::string base =
        repo().newBaseStation(device.deviceName(), 0, device, "local", TcpIpAddress{"127.0.0.1", simulator.port()});

    const std::string line = simulator.readLine(std::chrono::seconds(dataSeconds + 120));
    unsigned reported = 0;
    unsigned long long sent = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "sent %u %llu", &reported, &sent), 2) << line;
    ASSERT_EQ(reported, address);
    // The simulator paces itself by its clock, so on a loaded machine it may send a little less than planned.
    ASSERT_GE(sent, std::uint64_t{run.storedSeconds} * hertz);
    const double last = 1000.0 + static_cast<double>(sent - 1);

    const std::string name = vexa::WirelessNode::nameFromAddress(address);
    ASSERT_TRUE(eventually([&] { return repo().hasWirelessSensor(name); }));
    const std::shared_ptr<WirelessSensor> sensor = repo().findWirelessSensor(name);
    // A channel is listed as soon as its name is heard; its stream comes with the first point stored.
    std::shared_ptr<TimeseriesStream> stream;
    ASSERT_TRUE(eventually(
        [&]
        {
            const std::shared_ptr<Channel> channel = sensor->findChannel("ch1");
            stream = channel ? std::dynamic_pointer_cast<TimeseriesStream>(channel->findStream(Stream::timeseries))
                             : nullptr;
            return stream != nullptr;
        }));
    // The collect-data thread may still be storing what the simulator wrote last.
    ASSERT_TRUE(eventually([&] { return stream->latestPoint().value == last; }, std::chrono::seconds(120)));
    repo().removeBaseStation(base);
    sensor->closeStreams();

    const std::string file = chosenPath("ch1.csv").string();
    ASSERT_EQ(exportCsv(file, {{name, "ch1"}}), 0);
    const CountingCsv csv = readCountingCsv(fileText(file));
    EXPECT_EQ(csv.titles, "Time," + name + ":ch1");
    ASSERT_EQ(csv.columns.size(), 1u);
    EXPECT_EQ(csv.columns[0].gaps, 0u);
    EXPECT_EQ(csv.backwards, 0u);
    EXPECT_EQ(csv.columns[0].last, last);
    // Whatever the node sent before the connection was up is all that may be missing.
    EXPECT_EQ(csv.columns[0].values, csv.rows);
    EXPECT_GE(csv.rows, std::uint64_t{run.storedSeconds} * hertz);
}
