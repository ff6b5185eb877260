// The base station's activities through the request bridge against the base-station simulator: set to
// idle, RF sweep, datalog download and the shunt calibration's raw stream on the one activity slot, their
// contention, cancels at each stage and a connection lost under them; the simulator's log witnesses what
// reached the radio.
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/support/CsvExportTesting.h"
#include "Backend/support/PushRecorder.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/DevsimProcess.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

#include <boost/filesystem/fstream.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

// Addresses no other test uses: the library's record of node times is process-wide.
constexpr std::uint32_t idleNode = 6901;
constexpr std::uint32_t loggingNode = 6902;
constexpr std::uint32_t silentNode = 6903; // in the repository, never answering

struct Status
{
    std::int32_t status = -99;
    float percent = 0;
    std::string reason; // after a failed status, when the activity knows it
};

Status statusOf(Xdr reply)
{
    Status read;
    read.status = static_cast<std::int32_t>(reply.readUint());
    read.percent = reply.readFloat();
    if (read.status == static_cast<std::int32_t>(StatefulStatus::failed) && !reply.empty())
        read.reason = reply.readString();
    EXPECT_TRUE(reply.empty());
    return read;
}

Xdr nameBody(std::uint32_t node)
{
    Xdr body;
    body.writeString(std::to_string(node));
    return body;
}

Xdr shuntCalBody(std::uint32_t node, std::uint32_t major, std::uint32_t minor)
{
    Xdr body;
    body.writeUint(node);
    body.writeUint(major);
    body.writeUint(minor);
    return body;
}

// The readings of every shunt-calibration push, in push order.
std::vector<int> pushedReadings(const PushRecorder& pushes)
{
    std::vector<int> readings;
    for (const std::string& push : pushes.containing(".shuntCalJsonHandler(["))
    {
        const std::size_t begin = push.find("([") + 2;
        const std::string list = push.substr(begin, push.find("])") - begin);
        for (std::size_t at = 0; at < list.size();)
        {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            readings.push_back(std::stoi(list.substr(at, comma - at)));
            at = comma + 1;
        }
    }
    return readings;
}

std::string codeOf(const std::string& error)
{
    return error.substr(0, error.find(' '));
}

class BaseStationActivitiesTest : public DevicesTest
{
protected:
    // A simulator with the nodes above (and `more` options), its base station and the nodes in the repository.
    void start(std::vector<std::string> more = {})
    {
        log_ = (home() / (name + ".log")).string();
        std::vector<std::string> args{"basestation", "--tcp", "0", "--log", log_, "--idle-ms", "300"};
        for (const std::uint32_t node : {idleNode, loggingNode})
        {
            args.push_back("--node");
            args.push_back(std::to_string(node));
        }
        // A node model that logs.
        args.push_back("--node-model");
        args.push_back(std::to_string(loggingNode) + "=kestro200");
        args.insert(args.end(), more.begin(), more.end());
        simulator_ = std::make_unique<DevsimProcess>(args);
        vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator_->port()));
        device.timeout(300);
        baseName_ = repo().newBaseStation(device.deviceName(), 0, device, "local",
                                          TcpIpAddress{"127.0.0.1", simulator_->port()});
        baseStation_ = repo().findBaseStation(baseName_);
        path_ = "devices/local/basestations/" + baseName_ + "/";
        for (const std::uint32_t node : {idleNode, loggingNode, silentNode})
        {
            bool created = false;
            repo().wirelessSensorFor(node, 0, "local", created);
        }
    }

    std::string route(const std::string& activity) const { return path_ + activity; }
    Status request(const std::string& method, const std::string& activity, const Xdr& body = {}) const
    {
        return statusOf(call(method, route(activity), body));
    }
    std::string error(const std::string& method, const std::string& activity, const Xdr& body = {}) const
    {
        return codeOf(errorOf(method, route(activity), body));
    }

    // The slot's activity type, or -1 when empty.
    int slotType() const
    {
        const std::optional<Stateful::Type> type = baseStation_->activitySlot().currentType();
        return type ? static_cast<int>(*type) : -1;
    }
    // The current activity's status without polling it (which would free the slot).
    StatefulStatus peek() const
    {
        std::lock_guard lock(baseStation_->activityLock);
        return baseStation_->currentActivity ? baseStation_->currentActivity->status() : StatefulStatus::uninitialized;
    }
    bool waitFinal() const
    {
        return eventually([&] { return isFinal(peek()); }, std::chrono::seconds(60));
    }
    // Polls until a final status; that reply.
    Status pollToEnd(const std::string& activity) const
    {
        Status status;
        EXPECT_TRUE(eventually(
            [&]
            {
                status = request("GET", activity);
                return isFinal(static_cast<StatefulStatus>(status.status));
            },
            std::chrono::seconds(60)));
        return status;
    }

    std::string logText() const
    {
        boost::filesystem::ifstream file(log_);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // Every logged value of a node's channel in storage order.
    std::vector<double> stored(std::uint32_t node, const std::string& channelName) const
    {
        const std::shared_ptr<WirelessSensor> sensor = repo().findWirelessSensor(std::to_string(node));
        sensor->closeStreams();
        std::vector<double> values;
        const std::shared_ptr<Channel> channel = sensor->findChannel(channelName);
        if (!channel)
            return values;
        auto* stream = dynamic_cast<TimeseriesStream*>(channel->findStream(Stream::timeseries).get());
        if (!stream)
            return values;
        const std::unique_ptr<Stream::Crawler> crawler = stream->createCrawler(0, std::numeric_limits<std::uint64_t>::max());
        for (crawler->reset(); !crawler->isComplete(); crawler->next())
            values.push_back(crawler->currentValue());
        return values;
    }

    struct ExportedRow
    {
        std::uint64_t time = 0;
        std::vector<double> values;
    };
    // The node's channels exported to CSV together: each row's time and values.
    std::vector<ExportedRow> exported(std::uint32_t node, const std::vector<std::string>& channels)
    {
        const std::string name = std::to_string(node);
        repo().findWirelessSensor(name)->closeStreams();
        std::vector<std::pair<std::string, std::string>> wanted;
        for (const std::string& channel : channels)
            wanted.emplace_back(name, channel);
        const std::string file = chosenPath(name + ".csv").string();
        std::vector<ExportedRow> rows;
        EXPECT_EQ(exportCsv(file, wanted), 0);
        std::istringstream lines(fileText(file));
        std::string line;
        while (std::getline(lines, line) && line != "DATA_START")
            ;
        std::getline(lines, line); // the titles
        while (std::getline(lines, line))
        {
            std::istringstream cells(line);
            std::string cell;
            ExportedRow row;
            std::getline(cells, cell, ',');
            row.time = std::stoull(cell);
            while (std::getline(cells, cell, ','))
                row.values.push_back(cell.empty() ? std::nan("") : std::stod(cell));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    struct LoggedUnit
    {
        std::uint64_t nanoseconds = 0;
        float slope = 0;
        float offset = 0;
        bool logged = false;
    };
    std::vector<LoggedUnit> unitsOf(std::uint32_t node, const std::string& channelName) const
    {
        std::vector<LoggedUnit> units;
        const std::shared_ptr<Channel> channel = repo().findWirelessSensor(std::to_string(node))->findChannel(channelName);
        if (!channel)
            return units;
        auto* stream = dynamic_cast<TimeseriesStream*>(channel->findStream(Stream::timeseries).get());
        if (!stream)
            return units;
        Xdr written;
        stream->writeUnits(written);
        Xdr reply = readBack(written);
        for (std::uint32_t n = reply.readUint(); n > 0; --n)
        {
            LoggedUnit unit;
            reply.readUint(); // stored
            reply.readUint(); // preferred
            unit.nanoseconds = reply.readHyper();
            unit.slope = reply.readFloat();
            unit.offset = reply.readFloat();
            unit.logged = reply.readBool();
            units.push_back(unit);
        }
        return units;
    }

    std::unique_ptr<DevsimProcess> simulator_;
    std::string log_;
    std::string baseName_;
    std::shared_ptr<BaseStation> baseStation_;
    std::string path_;
};

} // namespace

TEST_F(BaseStationActivitiesTest, ProtocolOfTheSlot)
{
    start({"--node-datalog", std::to_string(loggingNode) + "=400000"});
    for (const char* activity :
         {"setToIdle", "broadcastSetToIdle", "rfSweep", "customRfSweep", "datalogDownload", "shuntCal"})
    {
        SCOPED_TRACE(activity);
        EXPECT_EQ(error("PUT", activity), "405-001");
    }
    EXPECT_EQ(error("GET", "setToIdle"), "404-013");
    EXPECT_EQ(error("GET", "datalogDownload"), "404-013");
    EXPECT_EQ(error("GET", "shuntCal"), "404-013");
    EXPECT_EQ(error("DELETE", "shuntCal"), "404-013");
    EXPECT_EQ(error("GET", "rfSweep"), "405-001");

    // A running download is not a set to idle's.
    EXPECT_EQ(request("POST", "datalogDownload", nameBody(loggingNode)).status, 4);
    EXPECT_EQ(error("GET", "setToIdle"), "404-013");
    EXPECT_EQ(error("DELETE", "setToIdle"), "404-013");
    EXPECT_EQ(error("DELETE", "rfSweep"), "404-013");
    EXPECT_EQ(slotType(), Stateful::datalogDownload);
    // Canceled, or still initializing when the cancel came in its first moments.
    const std::int32_t canceled = request("DELETE", "datalogDownload").status;
    EXPECT_TRUE(canceled == 1 || canceled == 4) << canceled;
    EXPECT_EQ(slotType(), -1);

    // A finished set to idle nobody polled keeps the slot until read once.
    EXPECT_EQ(request("POST", "setToIdle", nameBody(idleNode)).status, 4);
    ASSERT_TRUE(waitFinal());
    for (const char* activity : {"datalogDownload", "rfSweep", "customRfSweep", "broadcastSetToIdle"})
    {
        SCOPED_TRACE(activity);
        Xdr body;
        if (std::string(activity) == "datalogDownload")
            body = nameBody(loggingNode);
        if (std::string(activity) == "customRfSweep")
            for (int i = 0; i < 4; ++i)
                body.writeUint(1000);
        if (std::string(activity) == "broadcastSetToIdle")
            continue; // the same type: a finished one is replaced
        EXPECT_EQ(error("POST", activity, body), "409-001");
    }
    const Status read = request("GET", "broadcastSetToIdle");
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.percent, -1.0f);
    EXPECT_EQ(error("GET", "setToIdle"), "404-013");

    // A broadcast is polled and cancelled on the single-node route.
    EXPECT_EQ(request("POST", "broadcastSetToIdle").status, 4);
    EXPECT_EQ(error("POST", "setToIdle", nameBody(idleNode)), "409-001");
    EXPECT_EQ(request("GET", "setToIdle").status, 3);
    const Status stopped = request("DELETE", "setToIdle");
    EXPECT_TRUE(stopped.status == 1 || stopped.status == 2) << stopped.status;
    EXPECT_EQ(slotType(), -1);

    // An unknown node leaves the slot as it was.
    EXPECT_EQ(error("POST", "setToIdle", nameBody(123456)), "404-001");
    EXPECT_EQ(error("POST", "datalogDownload", nameBody(123456)), "404-001");
    EXPECT_EQ(error("POST", "shuntCal", shuntCalBody(12345, 10, 0)), "404-001");
    EXPECT_EQ(slotType(), -1);

    // An address wider than the command's 16 bits is refused, never cut to another node's.
    EXPECT_EQ(error("POST", "shuntCal", shuntCalBody(0x10000u + idleNode, 10, 0)), "400-001");
    EXPECT_EQ(slotType(), -1);
    // A running shunt calibration blocks every other start.
    EXPECT_EQ(request("POST", "shuntCal", shuntCalBody(idleNode, 10, 0)).status, 4);
    EXPECT_EQ(error("POST", "datalogDownload", nameBody(loggingNode)), "409-001");
    EXPECT_EQ(error("POST", "shuntCal", shuntCalBody(idleNode, 10, 0)), "409-001");
    EXPECT_EQ(request("DELETE", "shuntCal").status, 1);
    EXPECT_EQ(slotType(), -1);
}

TEST_F(BaseStationActivitiesTest, ConcurrentStartsLetExactlyOneIn)
{
    start({"--node-datalog", std::to_string(loggingNode) + "=400000"});
    struct Start
    {
        const char* activity;
        Xdr body;
    };
    Xdr custom;
    for (const std::uint32_t item : {1000000u, 3000000u, 1000u, 0u})
        custom.writeUint(item);
    const std::vector<Start> starts = {{"setToIdle", nameBody(silentNode)},
                                       {"broadcastSetToIdle", {}},
                                       {"rfSweep", {}},
                                       {"customRfSweep", custom},
                                       {"datalogDownload", nameBody(loggingNode)}};
    for (int round = 0; round < 2; ++round)
        for (std::size_t a = 0; a < starts.size(); ++a)
            for (std::size_t b = a + 1; b < starts.size(); ++b)
            {
                // A second RF sweep restarts the running one by design.
                if (std::string(starts[a].activity) == "rfSweep" && std::string(starts[b].activity) == "customRfSweep")
                    continue;
                SCOPED_TRACE(std::string(starts[a].activity) + " and " + starts[b].activity);
                std::string outcome[2];
                std::atomic<int> ready{0};
                auto post = [&](int which, const Start& start)
                {
                    ++ready;
                    while (ready < 2)
                        std::this_thread::yield();
                    outcome[which] = bridgeErrorOf(
                        [&]
                        {
                            if (request("POST", start.activity, start.body).status != 4)
                                throw std::runtime_error("not initializing");
                        });
                };
                std::thread other(post, 1, std::cref(starts[b]));
                post(0, starts[a]);
                other.join();
                const int winner = outcome[0] == "no error" ? 0 : 1;
                EXPECT_EQ(outcome[winner], "no error");
                EXPECT_EQ(outcome[1 - winner], "409-001 A stateful activity is already in progress.");
                const char* running = winner == 0 ? starts[a].activity : starts[b].activity;
                const std::string stop = std::string(running) == "broadcastSetToIdle" ? "setToIdle" : running;
                bridgeErrorOf([&] { call("DELETE", route(stop)); });
                ASSERT_EQ(slotType(), -1);
            }
}

TEST_F(BaseStationActivitiesTest, CancelAtEveryStage)
{
    start({"--node-datalog", std::to_string(loggingNode) + "=200000", "--idle-ms", "3000"});
    struct Case
    {
        const char* name;
        const char* activity;
        std::uint32_t node;
        std::function<void()> before; // what happens between the start and the cancel
        std::vector<std::int32_t> replies;
    };
    const std::vector<Case> cases = {
        {"download in its first moments", "datalogDownload", loggingNode, [] {}, {4, 1}},
        {"download while reading", "datalogDownload", loggingNode,
         [&] { ASSERT_TRUE(eventually([&] { return peek() == StatefulStatus::notComplete; })); },
         {1}},
        {"download finished, unpolled", "datalogDownload", loggingNode, [&] { ASSERT_TRUE(waitFinal()); }, {0}},
        {"set to idle before the node answered", "setToIdle", idleNode, [] {}, {1, 2}},
        {"set to idle after the node answered", "setToIdle", idleNode, [&] { ASSERT_TRUE(waitFinal()); }, {0}},
        {"RF sweep", "rfSweep", 0, [] {}, {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(request("POST", c.activity, c.node ? nameBody(c.node) : Xdr()).status, 4);
        c.before();
        const Status reply = request("DELETE", c.activity);
        EXPECT_NE(std::find(c.replies.begin(), c.replies.end(), reply.status), c.replies.end()) << reply.status;
        EXPECT_EQ(slotType(), -1);
        EXPECT_EQ(error("GET", std::string(c.activity) == "rfSweep" ? "setToIdle" : c.activity), "404-013");
    }
    // A stop with nothing running still pings the base station out of a sweep.
    const Status empty = request("DELETE", "rfSweep");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.percent, -1.0f);
}

TEST_F(BaseStationActivitiesTest, LostConnectionEndsAnActivityFailed)
{
    start({"--node", std::to_string(idleNode + 100), "--idle-ms", "30000"});
    bool created = false;
    repo().wirelessSensorFor(idleNode + 100, 0, "local", created);
    EXPECT_EQ(request("POST", "setToIdle", nameBody(idleNode + 100)).status, 4);
    call("DELETE", path_ + "connection");
    EXPECT_EQ(error("GET", "setToIdle"), "503-001");
    EXPECT_EQ(peek(), StatefulStatus::failed);
    call("POST", path_ + "connection");
    EXPECT_EQ(request("GET", "setToIdle").status, 2);
    EXPECT_EQ(slotType(), -1);
}

TEST_F(BaseStationActivitiesTest, ADownloadWhoseLinkGoesFailsWithTheReason)
{
    // Each logged-data read is answered late: the link goes while one waits for its answer.
    start({"--node-datalog", std::to_string(loggingNode) + "=200000", "--stall", "0x0041:20000"});
    EXPECT_EQ(request("POST", "datalogDownload", nameBody(loggingNode)).status, 4);
    ASSERT_TRUE(eventually([&] { return peek() == StatefulStatus::notComplete; }));
    call("DELETE", path_ + "connection");
    const Status failed = pollToEnd("datalogDownload");
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.reason, "The connection to the base station was lost.");
    EXPECT_EQ(slotType(), -1);
}

TEST_F(BaseStationActivitiesTest, SetToIdleRunsThenFrees)
{
    start({"--idle-ms", "2000"});
    EXPECT_EQ(request("POST", "setToIdle", nameBody(idleNode)).status, 4);
    EXPECT_EQ(request("GET", "setToIdle").status, 3);
    EXPECT_EQ(pollToEnd("setToIdle").status, 0);
    EXPECT_EQ(slotType(), -1);
}

// What a user meets when a base station or node stays silent or cannot do what is asked: the route's
// error, or, for a failed download, the reason its final status carries, which the log has as well.
TEST_F(BaseStationActivitiesTest, FailuresOfSilentOrUnableDevicesSayWhy)
{
    const auto downloadFailure = [&](std::uint32_t node)
    {
        testsupport::LogRecorder log;
        EXPECT_EQ(request("POST", "datalogDownload", nameBody(node)).status, 4);
        const Status failed = pollToEnd("datalogDownload");
        EXPECT_EQ(failed.status, 2);
        for (const std::string& line : log.texts())
        {
            if (line.find("The datalog download of " + std::to_string(node) + " failed: ") != std::string::npos)
            {
                EXPECT_EQ(line.substr(line.find("failed: ") + 8), failed.reason);
            }
        }
        return failed.reason;
    };
    struct Case
    {
        const char* name;
        std::uint32_t node; // one of its own, a kestro200 with two sessions logged unless the options say else
        std::vector<std::string> options;
        std::function<std::string(std::uint32_t)> provoke;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Word 124: the base station speaks protocol 1.6, whose set to idle it acknowledges.
        {"set to idle the base station never starts", 6931, {"--eeprom", "124=262", "--stall", "0x0091:3000"},
         [&](std::uint32_t node)
         {
             // The connect measured the link; the acknowledgement is held ten times longer than it waits.
             baseStation_->vexaBaseStation()->timeout(300);
             return errorOf("POST", route("setToIdle"), nameBody(node));
         },
         "500-004 Failed to start the Set to Idle process."},
        {"erase the node never answers", 6932, {"--stall", "0x0042:3000"},
         [&](std::uint32_t node)
         {
             return errorOf("DELETE", "devices/local/sensors/" + std::to_string(node) +
                                          "/datalogSessions?baseStation=" + baseName_);
         },
         "500-013 Failed to erase the Node."},
        {"download whose session information never comes", 6933, {"--stall", "0x0040:3000"}, downloadFailure,
         "Failed to get the Datalog Session Info"},
        {"download of a node that cannot log", 6934, {"--node-model", "6934=nimbo2_cust1"}, downloadFailure,
         "Logging is not supported by this Node."},
        {"download whose reads all fail", 6935, {"--fail-logged-reads", "6935=101"}, downloadFailure,
         "Failed to download data from the Node."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string node = std::to_string(c.node);
        std::vector<std::string> options{"--node",         node,          "--node-model",  node + "=kestro200",
                                         "--node-eeprom",  node + ":72=108", "--node-eeprom", node + ":12=3",
                                         "--node-datalog", node + "=40484"};
        // A later model replaces the first.
        options.insert(options.end(), c.options.begin(), c.options.end());
        start(options);
        bool created = false;
        repo().wirelessSensorFor(c.node, 0, "local", created);
        EXPECT_EQ(c.provoke(c.node), c.expected);
        EXPECT_EQ(slotType(), -1);
        repo().removeBaseStation(baseName_);
        simulator_.reset();
    }
}

TEST_F(BaseStationActivitiesTest, RfSweepStartsAndStops)
{
    start();
    const Status started = request("POST", "rfSweep");
    EXPECT_EQ(started.status, 4);
    EXPECT_EQ(started.percent, -1.0f);
    EXPECT_EQ(slotType(), Stateful::rfSweep);
    // A running sweep restarts with other parameters (options wider than 16 bits are refused elsewhere).
    Xdr custom;
    for (const std::uint32_t item : {1000000u, 3000000u, 1000u, 0x2345u})
        custom.writeUint(item);
    EXPECT_EQ(request("POST", "customRfSweep", custom).status, 4);
    EXPECT_NE(logText().find("00 ED 23 45 00 0F 42 40 00 2D C6 C0 00 00 03 E8"), std::string::npos) << logText();
    EXPECT_EQ(request("DELETE", "customRfSweep").status, 1);
    EXPECT_EQ(slotType(), -1);
}

TEST_F(BaseStationActivitiesTest, RfSweepOfABaseStationWithoutIt)
{
    start({"--model", "kivo_1000"});
    EXPECT_EQ(errorOf("POST", route("rfSweep")), "500-014 RF Sweep Mode is not supported by this BaseStation.");
    EXPECT_EQ(slotType(), -1);
}

TEST_F(BaseStationActivitiesTest, DownloadStoresEverySweepWithItsSessionAndRetriesAReadAHundredTimes)
{
    // Two channels at 32 Hz: a session is a 42-byte header and 50 blocks of 100 sweeps (404 bytes), so the
    // memory holds exactly two sessions of 5000 sweeps.
    const std::string twoSessions = "40484";
    struct Case
    {
        const char* name;
        std::uint32_t node; // one of its own: never seen before, nothing stored yet
        bool logged; // the memory holds two sessions, else nothing
        std::vector<std::string> options;
        std::int32_t final;
        std::size_t sweeps;
        std::vector<int> retriesLogged; // the count-down of the failed attempts, in order
    };
    const auto countDown = [](int from, int to)
    {
        std::vector<int> counts;
        for (int left = from; left >= to; --left)
            counts.push_back(left);
        return counts;
    };
    std::vector<int> twoRuns = countDown(100, 51);
    for (const int left : countDown(100, 2))
        twoRuns.push_back(left);
    const std::vector<Case> cases = {
        {"two sessions", 6911, true, {}, 0, 10000, {}},
        {"empty memory", 6912, false, {}, 0, 0, {}},
        {"101 failures of one read", 6913, true, {"--fail-logged-reads", "6913=101"}, 2, 0, countDown(100, 0)},
        {"100 failures, then the read", 6914, true, {"--fail-logged-reads", "6914=100"}, 0, 10000, countDown(100, 1)},
        // 149 failures in all: each read that comes through starts the count again.
        {"50 failures, the read, then 99 more",
         6915,
         true,
         {"--fail-logged-reads", "6915=50", "--fail-logged-reads", "6915=99:after=2"},
         0,
         10000,
         twoRuns},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string node = std::to_string(c.node);
        std::vector<std::string> options{"--node",        node,          "--node-model", node + "=kestro200",
                                         "--node-eeprom", node + ":72=108", "--node-eeprom", node + ":12=3"};
        if (c.logged)
            options.insert(options.end(), {"--node-datalog", node + "=" + twoSessions});
        options.insert(options.end(), c.options.begin(), c.options.end());
        start(options);
        bool created = false;
        repo().wirelessSensorFor(c.node, 0, "local", created);
        testsupport::LogRecorder log;
        EXPECT_EQ(request("POST", "datalogDownload", nameBody(c.node)).status, 4);
        EXPECT_EQ(pollToEnd("datalogDownload").status, c.final);
        std::vector<int> retries;
        for (const std::string& line : log.texts())
            if (const std::size_t at = line.find("-- retries:"); at != std::string::npos)
                retries.push_back(std::stoi(line.substr(at + 11)));
        EXPECT_EQ(retries, c.retriesLogged);
        repo().removeBaseStation(baseName_);
        simulator_.reset();

        if (c.sweeps == 0)
        {
            EXPECT_TRUE(stored(c.node, "ch1").empty());
            continue;
        }
        // Read back as a user does: every sweep in order, each session at its own rate from its start, an
        // hour apart; sample k of channel n is n x 1000 + k.
        const std::vector<ExportedRow> rows = exported(c.node, {"ch1", "ch2"});
        ASSERT_EQ(rows.size(), c.sweeps);
        constexpr std::uint64_t firstSession = 1700000000ull * 1000000000ull;
        constexpr std::uint64_t period = 31250000; // 32 Hz
        constexpr std::uint64_t hour = 3600ull * 1000000000ull;
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            const std::uint64_t session = i / 5000;
            const std::uint64_t k = i % 5000;
            ASSERT_EQ(rows[i].time, firstSession + session * hour + k * period) << i;
            ASSERT_EQ(rows[i].values, (std::vector<double>{1000.0 + k, 2000.0 + k})) << i;
        }
        // The sessions' units came with the node's first sweep: one logged unit per channel from its start.
        for (const char* channel : {"ch1", "ch2"})
        {
            const std::vector<LoggedUnit> units = unitsOf(c.node, channel);
            ASSERT_EQ(units.size(), 1u) << channel;
            EXPECT_EQ(units[0].nanoseconds, firstSession) << channel;
            EXPECT_TRUE(units[0].logged) << channel;
            EXPECT_EQ(units[0].slope, 1.0f) << channel;
            EXPECT_EQ(units[0].offset, 0.0f) << channel;
        }
    }
}

TEST_F(BaseStationActivitiesTest, ASecondDownloadOfTheSameLogStoresNothingMore)
{
    constexpr std::uint32_t address = 6916; // never seen before: nothing stored yet
    const std::string node = std::to_string(address);
    // Two sessions of 5000 sweeps, as above; the node keeps its log after a download.
    start({"--node", node, "--node-model", node + "=kestro200", "--node-eeprom", node + ":72=108", "--node-eeprom",
           node + ":12=3", "--node-datalog", node + "=40484"});
    bool created = false;
    repo().wirelessSensorFor(address, 0, "local", created);
    std::vector<ExportedRow> first;
    for (int download = 1; download <= 2; ++download)
    {
        SCOPED_TRACE(download);
        EXPECT_EQ(request("POST", "datalogDownload", nameBody(address)).status, 4);
        ASSERT_EQ(pollToEnd("datalogDownload").status, 0);
        // Closed between the downloads: the second finds the stored partition as a new start of the program does.
        EXPECT_EQ(stored(address, "ch1").size(), 10000u);
        EXPECT_EQ(stored(address, "ch2").size(), 10000u);
        const std::vector<ExportedRow> rows = exported(address, {"ch1", "ch2"});
        ASSERT_EQ(rows.size(), 10000u);
        if (download == 1)
            first = rows;
        else
            for (std::size_t i = 0; i < rows.size(); ++i)
            {
                ASSERT_EQ(rows[i].time, first[i].time) << i;
                ASSERT_EQ(rows[i].values, first[i].values) << i;
            }
    }
}

// A session that turns from raw to derived (RMS) data part-way: the derived points are stored at the derived
// rate, not the session's raw one, and in their own unit, without the raw channel's calibration.
TEST_F(BaseStationActivitiesTest, ASessionThatTurnsToDerivedDataTakesItsRateAndKeepsItsUnit)
{
    constexpr std::uint32_t address = 6941;
    const std::string node = std::to_string(address);
    // One session: a 51-byte header, 50 blocks of 100 sweeps of two channels (404 bytes) and 10 derived sweeps
    // of both at 2 Hz (95 bytes).
    start({"--node", node, "--node-model", node + "=kestro200", "--node-eeprom", node + ":72=108", "--node-eeprom",
           node + ":12=3", "--node-datalog", node + "=20346", "--node-datalog-derived", node + "=2"});
    bool created = false;
    repo().wirelessSensorFor(address, 0, "local", created);
    EXPECT_EQ(request("POST", "datalogDownload", nameBody(address)).status, 4);
    EXPECT_EQ(pollToEnd("datalogDownload").status, 0);
    repo().removeBaseStation(baseName_);
    simulator_.reset();

    const std::shared_ptr<WirelessSensor> sensor = repo().findWirelessSensor(node);
    std::vector<std::string> derived;
    for (const std::shared_ptr<Channel>& channel : sensor->channelList())
        if (channel->name() != "ch1" && channel->name() != "ch2")
            derived.push_back(channel->name());
    ASSERT_EQ(derived.size(), 2u);
    EXPECT_EQ(exported(address, {"ch1", "ch2"}).size(), 5000u);

    constexpr std::uint64_t derivedStart = 1700000000ull * 1000000000ull + 5000ull * 31250000ull;
    for (std::size_t c = 0; c < derived.size(); ++c)
    {
        SCOPED_TRACE(derived[c]);
        const std::vector<ExportedRow> rows = exported(address, {derived[c]});
        ASSERT_EQ(rows.size(), 10u);
        // Which channel is which is the name's business: both have the values of one channel.
        const double channelBase = rows[0].values.at(0) - 0.5;
        EXPECT_TRUE(channelBase == 100.0 || channelBase == 200.0) << channelBase;
        for (std::size_t j = 0; j < rows.size(); ++j)
        {
            EXPECT_EQ(rows[j].time, derivedStart + j * 500000000ull) << j;
            EXPECT_EQ(rows[j].values, std::vector<double>{channelBase + static_cast<double>(j) + 0.5}) << j;
        }
        const std::string ofChannel = " FROM partitions JOIN streams ON partitions.stream_id = streams.stream_id "
                                      "JOIN channels ON streams.channel_id = channels.channel_id WHERE "
                                      "channels.sensor_id = " +
                                      std::to_string(sensor->id()) + " AND channels.name = '" + derived[c] + "'";
        EXPECT_EQ(query("SELECT DISTINCT partitions.rate, partitions.ratetype, partitions.partitiontype" + ofChannel +
                        ";"),
                  "2," + std::to_string(SampleRate::hertz) + "," + std::to_string(SampleRate::logged));
        // No linear unit: the derived values are in the node's units already.
        EXPECT_EQ(query("SELECT COUNT(*) FROM units JOIN streams ON units.stream_id = streams.stream_id JOIN channels "
                        "ON streams.channel_id = channels.channel_id WHERE channels.sensor_id = " +
                        std::to_string(sensor->id()) + " AND channels.name = '" + derived[c] +
                        "' AND units.type = 4;"),
                  "0");
    }
}

TEST_F(BaseStationActivitiesTest, SimulatorEndedMidDownloadKeepsWhatCame)
{
    start({"--node-datalog", std::to_string(loggingNode) + "=2000000"});
    EXPECT_EQ(request("POST", "datalogDownload", nameBody(loggingNode)).status, 4);
    ASSERT_TRUE(eventually([&] { return peek() == StatefulStatus::notComplete && !stored(loggingNode, "ch1").empty(); }));
    simulator_->terminate();
    ASSERT_TRUE(waitFinal());
    EXPECT_EQ(peek(), StatefulStatus::failed);
    // The export holds the sweeps that came, from the first, in order, without gap or repeat: sessions of
    // 5000 sweeps whose sample k is 1000 + k.
    const std::size_t count = stored(loggingNode, "ch1").size();
    const std::vector<ExportedRow> rows = exported(loggingNode, {"ch1"});
    ASSERT_EQ(rows.size(), count);
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        ASSERT_EQ(rows[i].values, std::vector<double>{1000.0 + static_cast<double>(i % 5000)}) << i;
        if (i > 0)
        {
            ASSERT_GT(rows[i].time, rows[i - 1].time) << i;
        }
    }
}

TEST_F(BaseStationActivitiesTest, ShuntCalStreamsOneChannelToThePageUntilItEnds)
{
    // The simulated node streams its first active channel c (word 12) at its rate (word 72, 103: 1024 a
    // second) as c x 1000, plus 500 while the shunt is on: its own (word 56) for the second half of word 16
    // hundreds of readings, or on and off every 500 readings while word 100 keeps it streaming.
    constexpr std::uint32_t finite = 6921;
    constexpr std::uint32_t older = 6922;
    constexpr std::uint32_t continuous = 6923;
    constexpr std::uint32_t daily = 6924; // word 72 = 127: one reading a day, the first at once
    std::vector<std::string> options{"--node", std::to_string(daily), "--node-eeprom", std::to_string(daily) + ":72=127",
                                     "--node-eeprom", std::to_string(daily) + ":12=2", "--node-eeprom",
                                     std::to_string(daily) + ":100=1"};
    for (const std::uint32_t node : {finite, older, continuous})
    {
        const std::string address = std::to_string(node);
        for (const char* word : {"72=103", "12=2", "56=2", "16=2"})
            options.insert(options.end(), {"--node-eeprom", address + ":" + word});
        options.insert(options.end(), {"--node", address, "--node-eeprom",
                                       address + ":100=" + (node == continuous ? "1" : "0")});
    }
    options.insert(options.end(), {"--node-firmware", std::to_string(older) + "=7.14.0"});
    start(options);
    for (const std::uint32_t node : {finite, older, continuous, daily})
    {
        bool created = false;
        repo().wirelessSensorFor(node, 0, "local", created);
    }
    std::vector<int> stepped(100, 2000);
    stepped.insert(stepped.end(), 100, 2500);

    struct Case
    {
        const char* name;
        std::uint32_t node;
        std::uint32_t major;
        std::uint32_t minor;
        bool cancel; // DELETE once readings arrive
        std::int32_t final;
        std::vector<int> readings; // empty: any, as long as some came
        std::chrono::milliseconds atLeast;
    };
    using std::chrono::milliseconds;
    const std::vector<Case> cases = {
        {"a stream that ends", finite, 10, 0, false, 0, stepped, milliseconds(0)},
        {"firmware before 7.15.0 shifts back what it doubled", older, 7, 14, false, 0, stepped, milliseconds(0)},
        // The watcher finds the reading after its first second and the silence after its second.
        {"a reading, then a second of silence", daily, 10, 0, false, 0, {2000}, milliseconds(2000)},
        {"no reading in the first second", silentNode, 10, 0, false, 2, {}, milliseconds(1000)},
        {"a stream still running after 30 s", continuous, 10, 0, false, 2, {}, milliseconds(30000)},
        {"cancelled mid-stream", continuous, 10, 0, true, 1, {}, milliseconds(0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PushRecorder pushes;
        const auto begin = std::chrono::steady_clock::now();
        const Status started = request("POST", "shuntCal", shuntCalBody(c.node, c.major, c.minor));
        EXPECT_EQ(started.status, 4);
        EXPECT_EQ(started.percent, -1.0f);
        Status end;
        if (c.cancel)
        {
            ASSERT_TRUE(eventually([&] { return pushedReadings(pushes).size() >= 10; }));
            EXPECT_EQ(peek(), StatefulStatus::notComplete);
            end = request("DELETE", "shuntCal");
        }
        else
        {
            // The page takes readings only while the activity is current: these all come before it ends.
            if (!c.readings.empty())
            {
                EXPECT_TRUE(eventually([&] { return pushedReadings(pushes).size() >= c.readings.size(); }));
            }
            end = pollToEnd("shuntCal");
        }
        EXPECT_EQ(end.status, c.final);
        EXPECT_GE(std::chrono::steady_clock::now() - begin, c.atLeast);
        EXPECT_EQ(end.percent, -1.0f);
        EXPECT_EQ(slotType(), -1);
        EXPECT_EQ(error("GET", "shuntCal"), "404-013");

        // Whatever was still queued goes nowhere once the activity has gone.
        const std::size_t pushed = pushes.containing("shuntCalJsonHandler").size();
        baseStation_->pushRfSweepResults();
        EXPECT_EQ(pushes.containing("shuntCalJsonHandler").size(), pushed);

        const std::vector<int> readings = pushedReadings(pushes);
        if (!c.readings.empty())
        {
            EXPECT_EQ(readings, c.readings);
        }
        else if (c.node == silentNode)
        {
            EXPECT_TRUE(readings.empty());
        }
        else
        {
            ASSERT_FALSE(readings.empty());
            // Level changes come only every 500 readings, in arrival order.
            for (const int reading : readings)
                ASSERT_TRUE(reading == 2000 || reading == 2500) << reading;
            EXPECT_EQ(readings.front(), 2000);
        }
    }
    // After a cancel the next calibration starts cleanly.
    PushRecorder pushes;
    EXPECT_EQ(request("POST", "shuntCal", shuntCalBody(finite, 10, 0)).status, 4);
    EXPECT_TRUE(eventually([&] { return pushedReadings(pushes).size() >= stepped.size(); }));
    EXPECT_EQ(pollToEnd("shuntCal").status, 0);
    EXPECT_EQ(pushedReadings(pushes), stepped);
}
