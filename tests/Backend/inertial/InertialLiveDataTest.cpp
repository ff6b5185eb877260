// An inertial sensor's live data against the simulator (over a pseudo-terminal): active channels and the
// streaming watchdog, the event-rate cache, poll requests and the poll thread (seen in the simulator's
// command log), data packets to channel points, the packet JSON and the pushes, and the data modes.
#include "Backend/inertial/InertialSensor.h"
#include "support/BuildPaths.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/storage/TimeseriesPartition.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/storage/Unit.h"
#include "Backend/support/PushRecorder.h"
#include "support/DevsimProcess.h"
#include "support/LogRecorder.h"
#include "support/TempFolder.h"
#include "vexa/inertial/GyxChannelNames.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/inertial/GyxPacket.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;
using vexa::GyxChannel;

namespace
{

vexa::SampleRate hertz(std::uint32_t value)
{
    return vexa::SampleRate(vexa::SampleRate::rateType_hertz, value);
}

// A data packet as the device library decodes it, from its fields' bytes, collected at `collectedNs`.
vexa::GyxDataPacket packetOf(std::uint8_t set, const std::vector<std::pair<std::uint8_t, vexa::Bytes>>& fields,
                             std::uint64_t collectedNs = 1'000'000'000)
{
    vexa::ByteStream payload;
    for (const auto& [descriptor, data] : fields)
    {
        payload.append_uint8(static_cast<std::uint8_t>(data.size() + 2));
        payload.append_uint8(descriptor);
        for (std::uint8_t byte : data)
            payload.append_uint8(byte);
    }
    vexa::GyxDataPacket packet;
    packet.decode(vexa::GyxPacket{set, payload}, collectedNs);
    return packet;
}

vexa::Bytes floats(std::initializer_list<float> values)
{
    vexa::ByteStream out;
    for (float value : values)
        out.append_float(value);
    return out.data();
}

class InertialLiveDataTest : public DevicesTest
{
protected:
    void TearDown() override
    {
        if (sensor_)
            repo().removeInertialSensor(sensor_->name());
        sensor_.reset();
        sim_.reset();
        DevicesTest::TearDown();
    }

    InertialSensor& connect(const std::string& name, std::vector<std::string> options = {})
    {
        std::vector<std::string> args{"inertial", "--pty"};
        args.insert(args.end(), options.begin(), options.end());
        sim_ = std::make_unique<DevsimProcess>(args);
        vexa::InertialNode link(vexa::Connection::Serial(sim_->address(), 115200));
        link.setTimeout(2000);
        repo().newInertialSensor(name, 1, link, "local", SerialPortAddress{sim_->address(), 115200}, false);
        sensor_ = repo().findInertialSensor(name);
        return *sensor_;
    }

    // A sensor in the database with no device behind it: its live data are fed by the test.
    std::shared_ptr<InertialSensor> unlinked(const std::string& name)
    {
        execute("INSERT INTO connections (type) VALUES (1);");
        execute("INSERT INTO sensors (type, name, parentDeviceSerial, connection_id) VALUES (1, '" + name +
                "', 'local', last_insert_rowid());");
        const std::int64_t id = std::stoll(query("SELECT sensor_id FROM sensors WHERE name = '" + name + "';"));
        return std::make_shared<InertialSensor>(id, name, "local");
    }

    vexa::InertialNode& node() { return *sensor_->node(); }
    InertialLiveData& live() { return sensor_->liveData(); }

    // The class streams these fields.
    void stream(std::uint8_t dataClass, const vexa::GyxChannels& fields)
    {
        node().setMessageFormat(dataClass, fields);
        node().enableDataStream(dataClass, true);
        live().refreshActiveChannels();
    }

    std::shared_ptr<Channel> channel(const std::string& name) { return sensor_->findChannel(name); }
    // Whether the channel's time series holds points.
    bool stored(const std::string& name)
    {
        const std::string text = partitions(name);
        return !text.empty() && text.rfind("no ", 0) != 0;
    }
    std::string channelNames()
    {
        std::string names;
        for (const std::shared_ptr<Channel>& each : sensor_->channelList())
            names += each->name() + " ";
        return names;
    }
    // The stored partitions of a channel's time series, "" when it has none.
    std::string partitions(const std::string& name)
    {
        const std::shared_ptr<Channel> found = channel(name);
        if (!found)
            return "no channel";
        const auto series = std::dynamic_pointer_cast<TimeseriesStream>(found->findStream(0));
        if (!series)
            return "no time series";
        std::string text;
        for (const auto& partition : series->partitionList())
            text += (text.empty() ? "" : " ") + partition->getSampleRate().str() + "/" +
                    std::to_string(partition->format());
        return text;
    }
    static std::string nameOf(std::uint16_t field, std::uint16_t qualifier)
    {
        return vexa::GyxChannelNames::channelName(field, qualifier);
    }

    std::unique_ptr<DevsimProcess> sim_;
    std::shared_ptr<InertialSensor> sensor_;
};

} // namespace

TEST_F(InertialLiveDataTest, ActiveChannelsAndTheStreamingWatchdog)
{
    connect("imu-active");
    // Nothing streams at first: no enabled class, idle at once.
    EXPECT_EQ(node().deviceState(), vexa::DeviceState::idle);
    EXPECT_EQ(live().watchdogTimeoutMs(), 0u);

    live().setRequest("A", {0x8004, 0x8005});
    // The device says nothing: it sits idle while its stream is switched on.
    node().setToIdle();
    node().setMessageFormat(0x80, {GyxChannel(0x8004, hertz(100)), GyxChannel(0x8005, hertz(1))});
    node().impl()->setContinuousDataStream(0x80, true);
    live().refreshActiveChannels();
    const std::shared_ptr<const InertialLiveData::RateMaps> maps = live().rateMaps();
    EXPECT_EQ(maps->fieldRates.at(0x8004), hertz(100));
    EXPECT_EQ(maps->fieldRates.at(0x8005), hertz(1));
    EXPECT_TRUE(maps->classStreaming.at(0x80));
    EXPECT_FALSE(maps->classStreaming.at(0x82));
    EXPECT_EQ(live().watchdogTimeoutMs(), 1000u); // the longest period of the enabled channels
    EXPECT_EQ(live().polledOnlyFields(), (InertialLiveData::FieldsBySet{}));
    // A silent device: after the timeout it counts as idle and every requested field is polled.
    ASSERT_TRUE(eventually([&] { return node().deviceState() == vexa::DeviceState::idle; }));
    EXPECT_FALSE(live().watchdogArmed());
    EXPECT_EQ(live().polledOnlyFields(), (InertialLiveData::FieldsBySet{{0x80, {0x8004, 0x8005}}}));

    // Resumed, the streamed fields leave polling.
    live().afterResume();
    EXPECT_TRUE(live().polledOnlyFields().empty());
    live().afterIdle();
    EXPECT_EQ(live().polledOnlyFields(), (InertialLiveData::FieldsBySet{{0x80, {0x8004, 0x8005}}}));

    // The class switched off: no enabled class, so idle and every requested field polled at once.
    live().afterResume();
    node().setDeviceState(vexa::DeviceState::sampling);
    node().impl()->setContinuousDataStream(0x80, false);
    live().refreshActiveChannels();
    EXPECT_EQ(live().watchdogTimeoutMs(), 0u);
    EXPECT_FALSE(live().watchdogArmed());
    EXPECT_EQ(node().deviceState(), vexa::DeviceState::idle);
    EXPECT_EQ(live().polledOnlyFields(), (InertialLiveData::FieldsBySet{{0x80, {0x8004, 0x8005}}}));
}

TEST_F(InertialLiveDataTest, TheAnswerToAPollIsNoSignOfAStream)
{
    connect("imu-answer");
    node().setToIdle();
    node().setMessageFormat(0x80, {GyxChannel(0x8004, vexa::SampleRate(vexa::SampleRate::rateType_seconds, 60))});
    node().impl()->setContinuousDataStream(0x80, true);
    live().refreshActiveChannels();
    ASSERT_EQ(live().watchdogTimeoutMs(), 60000u);
    ASSERT_TRUE(live().watchdogArmed());

    // A poll answered while the watchdog waits (as one sent just before the stream was switched on).
    node().pollData(0x80, {0x8004});
    ASSERT_TRUE(eventually([&] { return live().dropCounts().stored + live().dropCounts().withoutRate > 0; }));
    EXPECT_TRUE(live().watchdogArmed());
    EXPECT_EQ(node().deviceState(), vexa::DeviceState::unknown);
}

TEST_F(InertialLiveDataTest, AnUnreadableStreamStateLeavesItsClassStreaming)
{
    connect("imu-nack", {"--nack", "0x0C11:3"});
    const std::shared_ptr<const InertialLiveData::RateMaps> maps = live().rateMaps();
    ASSERT_FALSE(maps->classStreaming.empty());
    for (const auto& [dataClass, streaming] : maps->classStreaming)
        EXPECT_TRUE(streaming) << int(dataClass);
    EXPECT_EQ(maps->fieldRates.at(0x8004), hertz(100)); // the factory format's entries are used
}

TEST_F(InertialLiveDataTest, AStreamSwitchedOnBehindTheProgramIsStoredUnderItsOwnRateWhateverTheModel)
{
    // The model decides nothing here: one of the table and one that no table knows.
    for (const std::vector<std::string>& model :
         {std::vector<std::string>{}, std::vector<std::string>{"--model-number", "9990-0001"}})
    {
        const std::string name = model.empty() ? "imu-late" : "imu-late-unknown";
        SCOPED_TRACE(name);
        testsupport::LogRecorder log;
        connect(name, model);
        // The connection read the factory format of the class while its stream was off.
        ASSERT_FALSE(live().rateMaps()->classStreaming.at(0x80));
        ASSERT_EQ(live().rateMaps()->fieldRates.at(0x8004), hertz(100));
        // Switched on by someone else (another program, a settings load) with a format of its own: its
        // first packet has the maps read again, so every point is stored, under the rate it streams at.
        node().setMessageFormat(0x80, {GyxChannel(0x8004, hertz(10))});
        node().enableDataStream(0x80, true);
        const std::string accelX = nameOf(0x8004, vexa::GyxTypes::X);
        ASSERT_TRUE(eventually([&] { return stored(accelX); })) << channelNames();
        EXPECT_EQ(partitions(accelX), "10-hertz/1");
        EXPECT_EQ(live().dropCounts().withoutRate, 0u);
        EXPECT_TRUE(live().notStoredReasons().empty());

        // The program's own polls of a class whose stream is off answer for the page only: not stored, and no
        // word of a class that streams while it reports off.
        const std::string northVelocity = nameOf(0x8202, vexa::GyxTypes::NORTH);
        for (int poll = 0; poll < 2; ++poll)
        {
            const std::uint64_t before = live().dropCounts().withoutRate;
            node().pollData(0x82, {0x8202});
            ASSERT_TRUE(eventually([&] { return live().dropCounts().withoutRate > before; }));
        }
        ASSERT_TRUE(channel(northVelocity)) << channelNames();
        EXPECT_EQ(partitions(northVelocity), "");
        const std::vector<std::string> told = log.texts();
        EXPECT_EQ(std::count_if(told.begin(), told.end(),
                                [&](const std::string& text) {
                                    return text.find(name + " sends data of descriptor set 0x82") != std::string::npos;
                                }),
                  0);
        EXPECT_TRUE(live().notStoredReasons().empty());
        repo().removeInertialSensor(name);
        sensor_.reset();
        sim_.reset();
    }
}

TEST_F(InertialLiveDataTest, AClassWhoseMessageFormatIsNotAnsweredIsToldAsSuch)
{
    testsupport::LogRecorder log;
    connect("imu-formatless", {"--model-number", "9990-0001", "--without", "0x0C0F,0x0C08,0x0C09,0x0C0A"});
    node().enableDataStream(0x80, true);
    const std::string told = "imu-formatless sends data of descriptor set 0x80 but does not tell its message format (";
    ASSERT_TRUE(eventually(
        [&]
        {
            const std::vector<std::string> reasons = live().notStoredReasons();
            return reasons.size() == 1 && reasons[0].rfind(told, 0) == 0;
        }))
        << ::testing::PrintToString(live().notStoredReasons());
    EXPECT_TRUE(
        live().notStoredReasons()[0].ends_with("): its points are not stored, as their sample rate is not known."));
    EXPECT_EQ(live().dropCounts().stored, 0u);
    const std::vector<std::string> lines = log.texts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), live().notStoredReasons()[0]), 1);
}

TEST_F(InertialLiveDataTest, TheEventCacheKeepsTheFirstActionsRateAndSkipsDisabledTriggers)
{
    connect("imu-events");
    vexa::EventTriggerConfiguration trigger;
    trigger.type = vexa::InertialTypes::EventTriggerType::GPIO;
    trigger.gpioPin = 1;
    for (std::uint8_t instance : {1, 2})
    {
        trigger.instance = instance;
        node().setEventTriggerConfig(trigger);
    }
    node().setEventControl(1, 1);
    node().setEventControl(2, 0); // disabled
    const auto action = [&](std::uint8_t instance, std::uint8_t triggerInstance, std::uint16_t decimation,
                            std::vector<std::uint8_t> descriptors)
    {
        vexa::GyxValues values{
            vexa::Value(instance),        vexa::Value(triggerInstance),
            vexa::Value(std::uint8_t(2)), vexa::Value(std::uint8_t(0x80)),
            vexa::Value(decimation),      vexa::Value(static_cast<std::uint8_t>(descriptors.size()))};
        for (std::uint8_t descriptor : descriptors)
            values.emplace_back(descriptor);
        node().impl()->setGenericValues(vexa::GyxTypes::EVENT_ACTION_CONFIGURATION, values);
    };
    action(1, 1, 100, {0x04, 0x05});
    action(2, 1, 10, {0x05, 0x06});
    action(3, 2, 10, {0x04});
    live().loadEventConfig();
    const auto& cache = live().rateMaps()->eventRates;
    ASSERT_EQ(cache.size(), 6u); // every trigger the device offers
    EXPECT_EQ(cache.at(1),
              (InertialLiveData::FieldRates{{0x8004, hertz(10)}, {0x8005, hertz(10)}, {0x8006, hertz(100)}}));
    EXPECT_TRUE(cache.at(2).empty());
}

TEST_F(InertialLiveDataTest, RequestedFieldsThatDoNotStreamArePolledAndPushedButNotStored)
{
    testsupport::TempFolder folder;
    const std::string log = (folder.path / "commands.log").string();
    PushRecorder pushes;
    connect("imu-poll", {"--log", log});
    stream(0x80, {GyxChannel(0x8004, hertz(10))});
    const auto requested = std::chrono::steady_clock::now();
    live().setRequest("A", {0x8004, 0x8005});
    EXPECT_EQ(live().requestedFields(), (InertialLiveData::FieldsBySet{{0x80, {0x8004, 0x8005}}}));
    EXPECT_EQ(live().polledOnlyFields(), (InertialLiveData::FieldsBySet{{0x80, {0x8005}}}));

    // Polls of set 0x80 for 0x8005 alone, at most one each 900 ms.
    const auto pollTimes = [&]
    {
        std::vector<long> times;
        std::ifstream file(log);
        for (std::string line; std::getline(file, line);)
            if (line.find(" 0D 80 00 01 05 ") != std::string::npos)
                times.push_back(std::stol(line));
        return times;
    };
    ASSERT_TRUE(eventually([&] { return pollTimes().size() >= 6; }));
    // The simulator's own times of the polls are late by delivery delays that a loaded machine stretches, so
    // they say nothing certain of their spacing. What holds under any load: the polls in the log now were all
    // decided since the request, 900 ms apart, so there are no more of them than that time allows (a load only
    // makes them fewer).
    const std::size_t polls = pollTimes().size();
    const auto sinceRequest =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - requested);
    EXPECT_LE(polls, static_cast<std::size_t>(sinceRequest.count() / 900 + 1)) << sinceRequest.count() << " ms";

    ASSERT_TRUE(eventually(
        [&]
        {
            // The repository's page-update thread pushes.
            for (const std::string& script : pushes.containing("LiveData.receive("))
                if (script.find("[32773,") != std::string::npos)
                    return true;
            return false;
        }));
    ASSERT_TRUE(eventually([&] { return stored(nameOf(0x8004, vexa::GyxTypes::X)); }));
    EXPECT_EQ(partitions(nameOf(0x8004, vexa::GyxTypes::X)), "10-hertz/1");
    EXPECT_EQ(partitions(nameOf(0x8005, vexa::GyxTypes::X)), ""); // its channel exists, with nothing stored

    // An empty list removes the owner; nothing is polled any more.
    live().setRequest("A", {});
    EXPECT_TRUE(live().requestedFields().empty());
    EXPECT_TRUE(live().polledOnlyFields().empty());
    live().setRequest("B", {0x8005});
    live().removeRequest("B");
    EXPECT_TRUE(live().requestedFields().empty());
}

TEST_F(InertialLiveDataTest, PointsBecomeChannelsWithTheirRatesKindsUnitsAndFormats)
{
    connect("imu-points", {"--event-active", "4"});
    // Trigger 3 sends sensor fields while it is tested; trigger 4's action comes after the cache was read.
    vexa::EventTriggerConfiguration trigger;
    trigger.type = vexa::InertialTypes::EventTriggerType::GPIO;
    for (std::uint8_t instance : {3, 4})
    {
        trigger.instance = instance;
        node().setEventTriggerConfig(trigger);
        node().setEventControl(instance, instance == 3 ? 2 : 1);
    }
    node().impl()->setGenericValues(vexa::GyxTypes::EVENT_ACTION_CONFIGURATION,
                                    {vexa::Value(std::uint8_t(1)), vexa::Value(std::uint8_t(3)),
                                     vexa::Value(std::uint8_t(2)), vexa::Value(std::uint8_t(0x80)),
                                     vexa::Value(std::uint16_t(100)), vexa::Value(std::uint8_t(1)),
                                     vexa::Value(std::uint8_t(0x04))});
    live().loadEventConfig();
    node().impl()->setGenericValues(vexa::GyxTypes::EVENT_ACTION_CONFIGURATION,
                                    {vexa::Value(std::uint8_t(2)), vexa::Value(std::uint8_t(4)),
                                     vexa::Value(std::uint8_t(2)), vexa::Value(std::uint8_t(0x80)),
                                     vexa::Value(std::uint16_t(100)), vexa::Value(std::uint8_t(1)),
                                     vexa::Value(std::uint8_t(0x05))});
    stream(0x80, {GyxChannel(0x8004, hertz(20)), GyxChannel(0x800E, hertz(20)), GyxChannel(0x8009, hertz(5))});
    stream(0x82, {GyxChannel(0x8201, hertz(5))});

    const std::string accelX = nameOf(0x8004, vexa::GyxTypes::X);
    const std::string event3 = "event_3_" + accelX;
    const std::string event4 = "event_4_" + nameOf(0x8005, vexa::GyxTypes::X);
    const std::string llhLatitude = nameOf(0x8201, vexa::GyxTypes::LATITUDE);
    const std::string tick = nameOf(0x800E, vexa::GyxTypes::TICK);
    ASSERT_TRUE(eventually(
        [&]
        {
            return stored(event3) && stored(llhLatitude) && stored(tick) && channel(event4) &&
                   channel(nameOf(0x8009, vexa::GyxTypes::MATRIX));
        }))
        << channelNames();

    const struct
    {
        std::string channel;
        std::string partitions; // rate text / storage format
        std::int32_t unit;
    } cases[] = {
        {accelX, "20-hertz/1", 4},      // floats without a flag, accel_g
        {event3, "10-hertz/1", 4},      // the event cache's rate for source 3
        {event4, "", 28},               // no rate for source 4: created, nothing stored
        {llhLatitude, "5-hertz/4", 26}, // doubles with a validity flag, degrees
        {tick, "20-hertz/5", 88},       // uint32 without a flag, decided by value type
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(partitions(c.channel), c.partitions);
        const auto series = std::dynamic_pointer_cast<TimeseriesStream>(channel(c.channel)->findStream(0));
        ASSERT_TRUE(series);
        const auto unit = std::dynamic_pointer_cast<StoredUnit>(series->currentUnit());
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->stored, c.unit);
        EXPECT_EQ(unit->preferred, c.unit);
    }
    // The orientation matrix goes to a matrix stream; the event source never becomes a channel.
    EXPECT_TRUE(channel(nameOf(0x8009, vexa::GyxTypes::MATRIX))->findStream(2));
    for (const std::shared_ptr<Channel>& each : sensor_->channelList())
        EXPECT_EQ(each->name().find(nameOf(0x80D0, vexa::GyxTypes::ID)), std::string::npos) << each->name();
    // Stored points make the sensor active.
    EXPECT_TRUE(eventually([&] { return repo().activityStore().isSensorActive("inertial", "imu-points"); }));
}

TEST_F(InertialLiveDataTest, BuiltInTestBytesBecomeFlagChannelsAndAShortFieldIsDropped)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> model;
        const char* bytes;
        bool shortField;
        std::size_t flags; // flag channels made of the bytes
        int told;          // log lines that say why the test is not stored
    };
    const Case cases[] = {
        {"imu-bit", {"--model", "model_opx_pw7_ahrs"}, "0x000000010000000200000004", false, 6, 0},
        {"imu-bit-short", {"--model", "model_opx_pw7_ahrs"}, "0x0102", true, 0, 0},
        // No decoding is known for the model: the rest is stored, and the log says why the test is not, once.
        {"imu-bit-unknown", {"--model-number", "9990-0001"}, "0x000000010000000200000004", false, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::LogRecorder log;
        const std::string name = c.name;
        std::vector<std::string> options = c.model;
        options.insert(options.end(), {"--built-in-test", c.bytes});
        connect(name, options);
        stream(0xA0, {GyxChannel(0xA001, hertz(10)), GyxChannel(0xA002, hertz(10))});
        const std::string ppsValid = nameOf(0xA002, vexa::GyxTypes::PPS_VALID);
        ASSERT_TRUE(eventually([&] { return stored(ppsValid); })) << channelNames();
        const auto flagChannels = [&]
        {
            std::size_t found = 0;
            for (std::uint16_t qualifier = 248; qualifier <= 253; ++qualifier)
                found += channel(nameOf(0xA001, qualifier)) ? 1 : 0;
            return found;
        };
        if (c.shortField)
        {
            // The short field is counted and dropped; the rest of its packet was stored.
            EXPECT_GT(live().dropCounts().undecodable, 0u);
            EXPECT_EQ(flagChannels(), 0u);
        }
        else if (c.flags > 0)
        {
            EXPECT_TRUE(eventually([&] { return flagChannels() == c.flags; })) << channelNames();
            EXPECT_TRUE(eventually([&] { return stored(nameOf(0xA001, 251)); }));
            EXPECT_EQ(live().dropCounts().undecodable, 0u);
        }
        else
        {
            EXPECT_EQ(flagChannels(), 0u);
            EXPECT_EQ(live().dropCounts().undecodable, 0u);
        }
        const std::vector<std::string> told = log.texts();
        EXPECT_EQ(
            std::count_if(told.begin(), told.end(),
                          [&](const std::string& text)
                          { return text.find("built-in test of " + name + " is not stored") != std::string::npos; }),
            c.told);
        EXPECT_FALSE(channel(nameOf(0xA001, vexa::GyxTypes::STATUS))); // the bytes themselves are never stored
        repo().removeInertialSensor(name);
        sensor_.reset();
    }
}

// The packets of each case and the text they give are a table shared with the page's test of the expansion
// (tests/fixtures/inertial/live-push.json), which holds beside each text the points the page must get from it.
TEST_F(InertialLiveDataTest, PacketJsonCarriesEveryPointNewestFirst)
{
    const std::shared_ptr<InertialSensor> sensor = unlinked("imu-json");
    InertialLiveData& data = sensor->liveData();
    EXPECT_EQ(data.packetToJson(), "");

    // Times as large as the clock's today, so the page reads them as it would read a real one.
    const std::uint64_t at = 1'734'336'119'123'456'789;
    const vexa::GyxDataPacket accel = packetOf(0x80, {{0x04, floats({1.5f, -2.0f, 0.25f})}}, at);
    const vexa::GyxDataPacket gyro = packetOf(0x80, {{0x05, floats({3.0f, 4.0f, 5.0f})}}, at + 1'000'000);
    // A filter field with its valid flags all clear and a value that is no number, and a matrix (left out).
    vexa::Bytes status = floats({std::numeric_limits<float>::quiet_NaN(), 8.0f, 9.0f});
    status.insert(status.end(), {0x00, 0x00});
    const vexa::GyxDataPacket filter =
        packetOf(0x82, {{0x0D, status}, {0x04, floats({1, 0, 0, 0, 1, 0, 0, 0, 1})}}, at + 2'000'000);
    // Built-in-test bytes: quotes, backslash, control and high bytes.
    const vexa::GyxDataPacket bits =
        packetOf(0xA0, {{0x01, {0x00, 0x22, 0x5C, 0x41, 0x7F, 0x80, 0xFF, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0}}},
                 at + 3'000'000);
    // Identifiers in the point's order, a specifier without a name as -1; the packet's device time.
    vexa::ByteStream satellite;
    for (std::uint8_t byte : {1, 1})
        satellite.append_uint8(byte); // index, count
    satellite.append_double(100.0);
    satellite.append_uint16(2000);
    for (std::uint8_t byte : {1, 7}) // constellation GPS, satellite 7
        satellite.append_uint8(byte);
    satellite.append_float(45.0f);
    satellite.append_float(90.0f);
    satellite.append_uint8(1);
    satellite.append_uint16(0xFFFF);
    vexa::ByteStream gpsTime;
    gpsTime.append_double(100.0);
    gpsTime.append_uint16(2000);
    gpsTime.append_uint16(0x0003);
    const vexa::GyxDataPacket gnss = packetOf(0x81, {{0x09, gpsTime.data()}, {0x20, satellite.data()}}, 500);

    struct Case
    {
        std::string name;
        std::vector<vexa::GyxDataPacket> packets;
        std::vector<std::uint16_t> request; // none: every field
    };
    const Case cases[] = {
        {"two vectors, newest first", {accel, gyro}, {}},
        {"valid flags clear, no number, matrix left out", {filter}, {}},
        {"bytes", {bits}, {}},
        {"identifiers and device time", {gnss}, {}},
        {"only the requested fields", {accel, gyro, bits}, {0x8005}},
        // A packet with nothing left still gives the document.
        {"nothing requested queued", {accel}, {0x8005}},
    };
    std::ifstream file(testsupport::sourcePath("tests/fixtures/inertial/live-push.json"));
    ASSERT_TRUE(file) << "fixture missing";
    std::stringstream text;
    text << file.rdbuf();
    const boost::json::array expected = boost::json::parse(text.str()).as_array();
    ASSERT_EQ(expected.size(), std::size(cases));
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(expected[i].at("name").as_string(), c.name);
        if (c.request.empty())
            data.removeRequest("A");
        else
            data.setRequest("A", c.request);
        data.queuePackets(c.packets);
        EXPECT_EQ(data.packetToJson(), expected[i].at("push").as_string());
        EXPECT_EQ(data.packetToJson(), ""); // emptied
    }
    data.removeRequest("A");

    // Raw bytes reach a page that monitors them on every third push; an empty raw-byte text is not pushed.
    PushRecorder pushes;
    sensor->monitorRawBytes(true);
    std::vector<int> rawPushes;
    for (int call = 1; call <= 9; ++call)
    {
        if (call <= 3 || call >= 7) // nothing new on calls 4 to 6
            sensor->addRawBytePackets({vexa::RawBytePacket{vexa::COMMAND_PACKET, vexa::FROM_SEND,
                                                           vexa::ByteStream(vexa::Bytes{0x75, 0x65})}});
        const std::size_t before = pushes.containing(".rawBytesHandler(").size();
        sensor->pushLiveData();
        if (pushes.containing(".rawBytesHandler(").size() > before)
            rawPushes.push_back(call);
    }
    EXPECT_EQ(rawPushes, (std::vector<int>{3, 9})); // the sixth had nothing to push, and still counted

    // Points that are all dropped (the event source never becomes a channel) make no activity entry.
    data.onDataPackets({packetOf(0x80, {{0xD0, {3}}})});
    EXPECT_TRUE(sensor->channelList().empty());
    EXPECT_FALSE(repo().activityStore().isSensorActive("inertial", "imu-json"));
}

// A page that stalls takes nothing: what waits for it stays bounded, the newest kept, and the drop is told once
// until the page takes packets again.
TEST_F(InertialLiveDataTest, WhatWaitsForAStalledPageKeepsTheNewest)
{
    const std::shared_ptr<InertialSensor> sensor = unlinked("imu-stalled");
    InertialLiveData& data = sensor->liveData();
    testsupport::LogRecorder log;
    const auto drops = [&]
    {
        const std::vector<std::string> lines = log.texts();
        return std::count(lines.begin(), lines.end(),
                          "Live data of imu-stalled were dropped: the page did not take them.");
    };
    const std::uint64_t at = 1'734'336'119'000'000'000;
    const std::size_t limit = InertialLiveData::maxQueuedPackets;
    std::vector<vexa::GyxDataPacket> packets;
    for (std::size_t i = 0; i < limit + 10; ++i)
        packets.push_back(packetOf(0x80, {{0x04, floats({1.0f, 2.0f, 3.0f})}}, at + i));
    // In two batches, the second over the limit.
    data.queuePackets({packets.begin(), packets.begin() + 100});
    EXPECT_EQ(drops(), 0);
    data.queuePackets({packets.begin() + 100, packets.end()});
    data.queuePackets({packetOf(0x80, {{0x04, floats({1.0f, 2.0f, 3.0f})}}, at + limit + 10)});
    EXPECT_EQ(drops(), 1);
    const boost::json::array queued = boost::json::parse(data.packetToJson()).at("packets").as_array();
    ASSERT_EQ(queued.size(), limit);
    EXPECT_EQ(queued.front().as_array()[0].to_number<std::uint64_t>(), at + limit + 10); // newest first
    EXPECT_EQ(queued.back().as_array()[0].to_number<std::uint64_t>(), at + 11);
    data.queuePackets(packets);
    EXPECT_EQ(drops(), 2);
}

TEST_F(InertialLiveDataTest, DataModes)
{
    PushRecorder pushes;
    connect("imu-modes");
    // Its raw bytes, pushed on every third round while monitored, tell where the rounds are.
    repo().findInertialSensor("imu-modes")->monitorRawBytes(true);
    // Show only from the first packet on: the page gets the packets, nothing is stored.
    live().setDataMode(1);
    stream(0x80, {GyxChannel(0x8004, hertz(50))});
    const std::string accelX = nameOf(0x8004, vexa::GyxTypes::X);
    const auto packetPushes = [&] { return pushes.containing("[\"imu-modes\",{").size(); };
    ASSERT_TRUE(eventually(
        [&]
        {
            for (const std::string& script : pushes.containing("[\"imu-modes\",{"))
                if (script.find("[32772,") != std::string::npos)
                    return true;
            return false;
        }));
    EXPECT_FALSE(channel(accelX));

    // Discard: neither stored nor queued (what was queued before is pushed first). A push round ends with the
    // raw bytes, on every third round: the second raw-byte push from now ends a round that began after now.
    const auto rawPushes = [&] { return pushes.containing("[\"imu-modes\"].rawBytesHandler(").size(); };
    const auto aWholePushRound = [&]
    {
        const std::size_t seen = rawPushes();
        return eventually([&] { return rawPushes() >= seen + 2; });
    };
    const std::uint64_t discardedBefore = live().dropCounts().discarded;
    live().setDataMode(2);
    // Once the collect-data thread has discarded a packet it queues no more; the next whole round empties the queue.
    ASSERT_TRUE(eventually([&] { return live().dropCounts().discarded > discardedBefore; }));
    ASSERT_TRUE(aWholePushRound());
    const std::size_t before = packetPushes();
    // Packets keep arriving and are discarded, and whole rounds go by without a packet push.
    const std::uint64_t discarded = live().dropCounts().discarded;
    ASSERT_TRUE(eventually([&] { return live().dropCounts().discarded >= discarded + 10; }));
    ASSERT_TRUE(aWholePushRound());
    EXPECT_EQ(packetPushes(), before);
    EXPECT_FALSE(channel(accelX));

    // Store: stored, and not queued while no request exists.
    live().setDataMode(0);
    ASSERT_TRUE(eventually([&] { return stored(accelX); }));
    EXPECT_EQ(packetPushes(), before);
}

TEST_F(InertialLiveDataTest, RouteThreadsRebuildingAndRequestingLoseNoStreamedPoint)
{
    connect("imu-stress");
    stream(0x80, {GyxChannel(0x8004, hertz(1000))});
    const std::string accelX = nameOf(0x8004, vexa::GyxTypes::X);
    ASSERT_TRUE(eventually([&] { return stored(accelX); }));

    std::atomic<bool> stop{false};
    std::vector<std::thread> routes;
    routes.emplace_back(
        [&]
        {
            while (!stop)
                live().refreshActiveChannels();
        });
    routes.emplace_back(
        [&]
        {
            while (!stop)
                live().loadEventConfig();
        });
    routes.emplace_back(
        [&]
        {
            for (int round = 0; !stop; ++round)
                if (round % 2 == 0)
                    live().setRequest("S", {0x8004}); // streamed: requested, never polled
                else
                    live().removeRequest("S");
        });
    // Points that came before the stream's rates were read are not counted here.
    const InertialLiveData::DropCounts before = live().dropCounts();
    const bool ran =
        eventually([&] { return live().dropCounts().stored >= before.stored + 6000; }, std::chrono::seconds(60));
    stop = true;
    for (std::thread& route : routes)
        route.join();
    ASSERT_TRUE(ran);

    // Every streamed point had its rate and went to its own channel at that rate.
    const InertialLiveData::DropCounts counts = live().dropCounts();
    EXPECT_EQ(counts.withoutRate, before.withoutRate);
    EXPECT_EQ(counts.undecodable, 0u);
    for (std::uint16_t qualifier : {vexa::GyxTypes::X, vexa::GyxTypes::Y, vexa::GyxTypes::Z})
        EXPECT_EQ(partitions(nameOf(0x8004, qualifier)), "1000-hertz/1");
    EXPECT_EQ(sensor_->channelList().size(), 3u);
}
