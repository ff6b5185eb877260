// The base station's activities through the request bridge against the base-station simulator: set to
// idle, RF sweep, datalog download and the shunt calibration's raw stream on the one activity slot, their
// contention, cancels at each stage and a connection lost under them; the simulator's log witnesses what
// reached the radio.
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/support/PushRecorder.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/DevsimProcess.h"

#include <gtest/gtest.h>

#include <boost/filesystem/fstream.hpp>

#include <atomic>
#include <chrono>
#include <limits>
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
};

Status statusOf(Xdr reply)
{
    Status read;
    read.status = static_cast<std::int32_t>(reply.readUint());
    read.percent = reply.readFloat();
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

    // A running shunt calibration blocks every other start; only the low 16 bits of its address count.
    EXPECT_EQ(request("POST", "shuntCal", shuntCalBody(0x10000u + idleNode, 10, 0)).status, 4);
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

TEST_F(BaseStationActivitiesTest, SetToIdleRunsThenFrees)
{
    start({"--idle-ms", "2000"});
    EXPECT_EQ(request("POST", "setToIdle", nameBody(idleNode)).status, 4);
    EXPECT_EQ(request("GET", "setToIdle").status, 3);
    EXPECT_EQ(pollToEnd("setToIdle").status, 0);
    EXPECT_EQ(slotType(), -1);
}

TEST_F(BaseStationActivitiesTest, RfSweepStartsAndStops)
{
    start();
    const Status started = request("POST", "rfSweep");
    EXPECT_EQ(started.status, 4);
    EXPECT_EQ(started.percent, -1.0f);
    EXPECT_EQ(slotType(), Stateful::rfSweep);
    // A running sweep restarts with other parameters; the options keep their low 16 bits.
    Xdr custom;
    for (const std::uint32_t item : {1000000u, 3000000u, 1000u, 0x12345u})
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

TEST_F(BaseStationActivitiesTest, DownloadStoresEverySweepWithItsSession)
{
    struct Case
    {
        const char* name;
        std::uint32_t node; // one of its own, as what it stored stays
        std::vector<std::string> options;
        bool data;
    };
    const std::vector<Case> cases = {
        {"logged sessions", 6911, {"--node-datalog", "6911=60000"}, true},
        {"empty memory", 6912, {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options{"--node", std::to_string(c.node), "--node-model",
                                         std::to_string(c.node) + "=kestro200"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        start(options);
        bool created = false;
        repo().wirelessSensorFor(c.node, 0, "local", created);
        EXPECT_EQ(request("POST", "datalogDownload", nameBody(c.node)).status, 4);
        const Status end = pollToEnd("datalogDownload");
        EXPECT_EQ(end.status, 0);
        // Sample k of channel c is c x 1000 + k, k from 0 in each session: in order, without gap or repeat.
        const std::vector<double> values = stored(c.node, "ch1");
        EXPECT_EQ(!values.empty(), c.data);
        for (std::size_t i = 1; i < values.size(); ++i)
        {
            if (values[i] != 1000)
            {
                ASSERT_EQ(values[i], values[i - 1] + 1) << i;
            }
        }
        if (c.data && !values.empty())
        {
            EXPECT_EQ(values.front(), 1000);
        }
        repo().removeBaseStation(baseName_);
        simulator_.reset();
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
    const std::vector<double> values = stored(loggingNode, "ch1");
    for (std::size_t i = 1; i < values.size(); ++i)
    {
        if (values[i] != 1000)
        {
            ASSERT_EQ(values[i], values[i - 1] + 1) << i;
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
