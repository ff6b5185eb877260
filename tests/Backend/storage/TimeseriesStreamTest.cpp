/*
 * Drives a TimeseriesStream through a repository database and its own routes, then checks the
 * database rows, the L1 files, the reply bytes and the scripts pushed to the page. Points enter by
 * addPoint, which finds or makes a partition by rate and format. What gathers is sent by
 * pushLiveData, and only while a POST to flow/ has the page watching. The first round after that
 * carries the units, so several tests spend one push before they look at points.
 */
#include "Backend/PagePush.h"
#include "Backend/constants/JsonText.h"

#include "Backend/storage/StorageTesting.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// Replaces the page by a list of the scripts it would have run. The hook captures this fixture, so
// it goes in after the base has opened the repository and comes out before the base is torn down;
// otherwise a late push could reach a fixture that is half gone.
class TimeseriesStreamTest : public StorageTest
{
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        setPagePush(
            [this](const std::string& code)
            {
                std::lock_guard lock(pushedMutex);
                pushed.push_back(code);
            });
    }
    void TearDown() override
    {
        setPagePush(nullptr);
        StorageTest::TearDown();
    }

    // Returns a copy made under the lock, so a test can look at it while further pushes arrive.
    // Each call copies anew, and a later call may hold more entries.
    std::vector<std::string> pushes()
    {
        std::lock_guard lock(pushedMutex);
        return pushed;
    }

    // The entries of the activity reply's first-data list: "sensor/channel/type".
    std::vector<std::string> partitionEvents()
    {
        // The reply has no index, so the lists in front must be read through to reach the wanted
        // one. Each list is a count followed by that many entries, and a layout gives one entry's
        // fields: "s" for a string, "u" for an unsigned word. For "ssus" that is two strings, a
        // word and a string. A changed field order in the store would shift all that follows, so
        // the layouts must change with it.
        ApiCallHandler::ResponseBody body;
        repo.activityStore().writeXdr(body);
        Xdr reply(std::vector<Xdr::Bytes>{Xdr::Bytes(body)});
        const char* const layouts[11] = {"sssss", "sssss", "ssss", "ssss", "ssss", "ssss",
                                         "sss",   "ssuus", "ssus", "ss",   "ussuu"};
        for (const char* layout : layouts)
            for (std::uint32_t n = reply.readUint(), i = 0; i < n; ++i)
                for (const char* field = layout; *field; ++field)
                    *field == 's' ? (void)reply.readString() : (void)reply.readUint();
        // Writing the reply also uses up these events: a second call without new data returns an
        // empty list. A test must therefore keep the first result if it needs it twice.
        std::vector<std::string> events;
        for (std::uint32_t n = reply.readUint(), i = 0; i < n; ++i)
        {
            std::string event = reply.readString();
            event += "/" + reply.readString();
            event += "/" + reply.readString();
            events.push_back(event);
        }
        return events;
    }

    std::mutex pushedMutex;
    std::vector<std::string> pushed;
};

// A push of one item of the stream's live data, up to its data.
const std::string item = R"(LiveData.receive([["node-1","ch1","timeseries",)";

} // namespace

TEST_F(TimeseriesStreamTest, TheFirstPointAtANewRateMakesAPartitionRowAndOneEvent)
{
    auto stream = newStream();
    // Starting the flow replies with the time of the latest point, which is 0 while the stream has
    // none.
    EXPECT_EQ(callStream(*stream, "POST", "flow/"), Bytes().u64(0)) << "no partition yet";
    EXPECT_EQ(stream->endTime().nanoseconds(), 0u);
    Xdr description;
    stream->writeType(description);
    // The name is an XDR string: its length of 10, then the letters filled up to 12 bytes, a
    // multiple of four. The last word is the flag for stored data, still 0 here.
    EXPECT_EQ(Xdr::Bytes(description),
              Bytes().u32(10).u32(0x74696d65).u32(0x73657269).u32(0x65730000).u32(4).u32(0).u32(0));

    // Rate, sampling type and format together choose the partition. Points one and two share all
    // three, point three differs in each, and point four has the first rate with format 3, so four
    // points make three partitions.
    stream->addPoint(at(t0), hz100, number(1), 1, true);
    stream->addPoint(at(t0 + 10 * ms), hz100, number(2), 1, true);
    stream->addPoint(at(t0 + 20 * ms), SampleRate(SampleRate::hertz, 10, SampleRate::logged), number(3), 3, true);
    stream->addPoint(at(t0 + 30 * ms), hz100, number(4), 3, true);
    // A row is written with its first point, so start and end are equal. The first row still ends
    // at t0, although its second point came 10 ms later, and hasData stays NULL until
    // updateEndTime has run.
    EXPECT_EQ(query("SELECT stream_id, rate, ratetype, partitiontype, startTime, endTime, format, hasData FROM "
                    "partitions ORDER BY partition_id;"),
              std::to_string(stream->id()) + ",100,1,0," + std::to_string(t0) + "," + std::to_string(t0) + ",1,NULL|" +
                  std::to_string(stream->id()) + ",10,1,1," + std::to_string(t0 + 20 * ms) + "," +
                  std::to_string(t0 + 20 * ms) + ",3,NULL|" + std::to_string(stream->id()) + ",100,1,0," +
                  std::to_string(t0 + 30 * ms) + "," + std::to_string(t0 + 30 * ms) + ",3,NULL");
    // Three partitions give one event, because the event tells of the stream's first data and not
    // of each partition.
    EXPECT_EQ(partitionEvents(), std::vector<std::string>{"node-1/ch1/timeseries"});
    EXPECT_EQ(partitionEvents(), std::vector<std::string>{}) << "reported once";

    // The folders: partition text, then "data" for format 1 and "dataV" and the format otherwise.
    const fs::path partitions = channelFolder() / "streams" / "timeseries" / "partitions";
    EXPECT_TRUE(fs::is_regular_file(partitions / "100-hertz" / "data" / "L1"));
    EXPECT_TRUE(fs::is_regular_file(partitions / "l-10-hertz" / "dataV3" / "L1"));
    EXPECT_TRUE(fs::is_regular_file(partitions / "100-hertz" / "dataV3" / "L1"));

    // The repository's synchronisation writes end times and data flags.
    {
        // The caller holds the database lock for updateEndTime. The block ends before query() is
        // called, since that takes the same lock itself.
        std::lock_guard lock(repo.dbLock());
        stream->updateEndTime(repo.database());
    }
    EXPECT_EQ(query("SELECT endTime, hasData FROM partitions ORDER BY partition_id LIMIT 1;"),
              std::to_string(t0 + 10 * ms) + ",1");
    // The stream's end is the newest over its partitions, here that of the last one made, not the
    // t0 + 10 ms of the first row.
    EXPECT_EQ(stream->endTime().nanoseconds(), t0 + 30 * ms);
    description.clear();
    stream->writeType(description);
    EXPECT_EQ(description.back(), 1) << "the stream has stored data";
}

TEST_F(TimeseriesStreamTest, TimesOnTheGpsEpochAreStoredOnThe1970Epoch)
{
    auto stream = newStream();
    const std::uint64_t gps = 1'400'000'000 * second;
    stream->addPoint(vexa::Timestamp(gps, vexa::Timestamp::EPOCH_GPS), hz100, number(1), 1, true);
    // The writers are stopped before L1 is read from disk, so that the record is in the file. The
    // stream still takes points afterwards, as the next addPoint shows.
    stream->stopWriters();
    const std::uint64_t unix = gps + vexa::Timestamp::GPS_EPOCH_OFFSET_NS;
    EXPECT_EQ(query("SELECT startTime FROM partitions;"), std::to_string(unix));
    // One record of format 1 is 12 bytes: the time as a big-endian 64-bit number, then the value
    // as a float.
    EXPECT_EQ(fileBytes(stream->partitionList().at(0)->dataFolder() / "L1"), Bytes().u64(unix).f32(1));
    EXPECT_EQ(stream->latestPoint().nanoseconds(), unix);
    // A timestamp value is kept as its nanoseconds on the 1970 epoch too.
    stream->addPoint(
        at(unix + second), hz100,
        ValidatedDataPoint(vexa::DataPoint(vexa::valueType_Timestamp, vexa::Timestamp(5, vexa::Timestamp::EPOCH_GPS))),
        2, true);
    // A nanosecond count of this size lies beyond 2^53, where a double no longer holds each
    // integer. The expected sum is therefore added as an integer and converted once, to be rounded
    // as the stored value is.
    EXPECT_EQ(stream->latestPoint().value, static_cast<double>(5 + vexa::Timestamp::GPS_EPOCH_OFFSET_NS));
}

TEST_F(TimeseriesStreamTest, WithTheFlowOnEveryRoundSendsOneCallWithWhatArrived)
{
    auto stream = newStream();
    stream->addPoint(at(t0), hz100, number(9), 1, true);
    stream->pushLiveData();
    EXPECT_TRUE(pushes().empty()) << "the page does not watch";

    EXPECT_EQ(callStream(*stream, "POST", "flow/"), Bytes().u64(t0));
    stream->pushLiveData();
    // The first round after the page starts watching sends the units, even without points.
    ASSERT_EQ(pushes().size(), 1u);
    // With no points to name a partition, the item carries "1-hertz" and its interval of 1000000
    // microseconds. The point at t0 is missing from it: it arrived before the page watched, and
    // the page learns of it only from the time in the flow reply.
    EXPECT_EQ(pushes()[0], item + R"({"interval":1000000,"maxIndex":0,"minIndex":0,)"
                                  R"("partition":"1-hertz","timeseries":[],"units":[]}]]);)");

    // In "valid", 2 means that no validity was given, 1 valid and 0 invalid. NaN has no form in
    // JSON and becomes null. The time is split into 32-bit halves, since a script number cannot
    // hold all 64 bits exactly: t0 has the low half 908722176, and 10 ms more make it 918722176.
    const struct
    {
        std::vector<std::pair<double, std::optional<bool>>> points;
        std::string timeseries;
    } rounds[] = {
        {{{1.5, std::nullopt}, {std::nan(""), true}, {-2, false}},
         R"([{"timestamp":{"lsw":918722176,"msw":395812094},"valid":2,"value":1.5},)"
         R"({"timestamp":{"lsw":928722176,"msw":395812094},"valid":1,"value":null},)"
         R"({"timestamp":{"lsw":938722176,"msw":395812094},"valid":0,"value":-2}])"},
        {{}, ""}, // nothing new: no call
        {{{7, std::nullopt}}, R"([{"timestamp":{"lsw":948722176,"msw":395812094},"valid":2,"value":7}])"},
    };
    // Starts at 1 for the push of units above. It grows only for rounds with points, so the empty
    // round must leave the number of calls as it was.
    std::size_t calls = 1;
    std::uint64_t time = t0 + 10 * ms;
    for (const auto& round : rounds)
    {
        for (const auto& [value, validity] : round.points)
        {
            stream->addPoint(at(time), hz100, number(value, validity), 1, true);
            time += 10 * ms;
        }
        stream->pushLiveData();
        if (round.timeseries.empty())
        {
            EXPECT_EQ(pushes().size(), calls);
            continue;
        }
        ASSERT_EQ(pushes().size(), ++calls);
        EXPECT_EQ(pushes().back(), item +
                                       R"({"interval":10000,"maxIndex":0,"minIndex":0,)"
                                       R"("partition":"100-hertz","timeseries":)" +
                                       round.timeseries + R"(,"units":[]}]]);)");
    }

    // Off again: nothing is sent and nothing waits for the next watcher.
    callStream(*stream, "DELETE", "flow/");
    // This point comes while nobody watches. The push after the next POST must show an empty list,
    // or the page would draw an old point as live.
    stream->addPoint(at(time), hz100, number(1), 1, true);
    stream->pushLiveData();
    callStream(*stream, "POST", "flow/");
    stream->pushLiveData();
    ASSERT_EQ(pushes().size(), calls + 1);
    EXPECT_NE(pushes().back().find(R"("timeseries":[])"), std::string::npos);
    EXPECT_EQ(streamError(*stream, "PUT", "flow/"), "405-001 Method (PUT) Not Allowed.");
}

TEST_F(TimeseriesStreamTest, WhatArrivesWhileAPushIsOnItsWayGoesAsOneItemPerStreamInOrder)
{
    // A page that has not run a push until the test lets it.
    std::vector<std::function<void()>> unfinished;
    // This form of the hook hands over a callback that reports the page as finished. Keeping the
    // callbacks back holds the push on its way for as long as the test wants.
    setPagePushThen(
        [&](const std::string& code, std::function<void()> done)
        {
            std::lock_guard lock(pushedMutex);
            pushed.push_back(code);
            unfinished.push_back(std::move(done));
        });
    const auto pageRuns = [&]
    {
        // The list is swapped out under the lock and its callbacks run after the lock is released.
        // A callback that led to another push would enter the hook above, which takes the same
        // mutex.
        std::vector<std::function<void()>> run;
        {
            std::lock_guard lock(pushedMutex);
            run.swap(unfinished);
        }
        for (const auto& done : run)
            done();
    };
    auto a = newStream("node-1", "ch1");
    auto b = newStream("node-1", "ch2");
    callStream(*a, "POST", "flow/");
    callStream(*b, "POST", "flow/");
    // Stream a's first units go out at once and are not finished. From here on that one push holds
    // back both streams, so the waiting is shared and not kept per stream.
    a->pushLiveData();
    ASSERT_EQ(pushes().size(), 1u);

    // Several rounds while that push is on its way: points (one no number), a unit change, the other stream's
    // first units.
    TimeseriesStream::updatePendingUnit(*a, 5, 6, 2.5f, -1.0f);
    a->pushLiveData();
    b->pushLiveData();
    // One value is NaN, to show that a point without a number keeps its place in the order as null
    // instead of being dropped or ending the list.
    const double values[] = {1, std::nan(""), 3, 4};
    for (std::size_t i = 0; i < std::size(values); ++i)
    {
        a->addPoint(at(t0 + i * 10 * ms), hz100, number(values[i]), 1, false);
        a->pushLiveData();
    }
    EXPECT_EQ(pushes().size(), 1u) << "nothing goes while a push is on its way";

    pageRuns();
    // Finishing the push alone is not what the test counts on: this call sends all that waited, as
    // one script with an item for each stream.
    pushWaitingLiveData();
    ASSERT_EQ(pushes().size(), 2u);
    const std::string push = pushes().back();
    const std::string ofA = R"([["node-1","ch1","timeseries",{)";
    const std::string ofB = R"(,["node-1","ch2","timeseries",{)";
    // The 17 is the length of "LiveData.receive(", which stands in front of the first item. Stream
    // a leads, as it was the first to have something waiting.
    ASSERT_EQ(push.substr(0, ofA.size() + 17), "LiveData.receive(" + ofA) << push;
    const std::size_t bAt = push.find(ofB);
    ASSERT_NE(bAt, std::string::npos) << push;
    EXPECT_EQ(push.find("ch1", ofA.size() + 17), std::string::npos) << "one item of each stream: " << push;
    // The search is limited to the text before b's item, so a match there cannot stand in for a
    // missing value of a.
    const std::string itemA = push.substr(0, bAt);
    // Each value must be found further on than the one before it, which proves the order without
    // fixing the rest of the text. The closing brace in the patterns keeps 1 from matching the
    // start of a longer number.
    std::size_t previous = 0;
    for (const char* value : {R"("value":1})", R"("value":null})", R"("value":3})", R"("value":4})"})
    {
        const std::size_t found = itemA.find(value);
        ASSERT_NE(found, std::string::npos) << value << " in " << push;
        EXPECT_GT(found, previous) << value << " in order: " << push;
        previous = found;
    }
    EXPECT_NE(itemA.find(R"("units":[{"logged":false,"offset":-1,"preferred":6,"slope":2.5,)"), std::string::npos)
        << push;
    // Stream b had no points, yet its first round must not be lost while it waits: the item with
    // its units still goes.
    EXPECT_NE(push.find(R"("timeseries":[],"units":[])", bAt), std::string::npos) << push;

    // While the next push is on its way, one stream stops being watched and the other goes: neither sends
    // what waited.
    a->addPoint(at(t0 + second), hz100, number(5), 1, false);
    b->addPoint(at(t0 + second), hz100, number(5), 1, false);
    a->pushLiveData();
    b->pushLiveData();
    callStream(*a, "DELETE", "flow/");
    b.reset();
    pageRuns();
    pushWaitingLiveData();
    EXPECT_EQ(pushes().size(), 2u) << pushes().back();
    // Watched again, the stream starts over with every unit.
    callStream(*a, "POST", "flow/");
    a->pushLiveData();
    ASSERT_EQ(pushes().size(), 3u);
    // The point from before the flow was stopped must not come back. The unit does, because a new
    // watcher is sent the stored units and not just the changes.
    EXPECT_EQ(pushes().back().find(R"("value":5)"), std::string::npos) << pushes().back();
    EXPECT_NE(pushes().back().find(R"("slope":2.5)"), std::string::npos) << pushes().back();
    // Finishes the last push, so that none is left on its way at the end; that state outlives a
    // single stream.
    pageRuns();
}

TEST_F(TimeseriesStreamTest, OnlyPointsNewestOverAllPartitionsReachThePage)
{
    auto stream = newStream();
    callStream(*stream, "POST", "flow/");
    stream->pushLiveData();
    // Both points have the same rate but different formats, so they land in two partitions. The
    // second is one second older than the first: its own partition takes it as its first point,
    // but for the page it lies behind what has arrived.
    stream->addPoint(at(t0 + second), hz100, number(1, true), 3, true);
    stream->addPoint(at(t0), hz100, number(2), 1, true); // stored in its own partition, behind the other
    stream->pushLiveData();
    ASSERT_EQ(pushes().size(), 2u);
    EXPECT_NE(pushes().back().find(R"("value":1)"), std::string::npos);
    EXPECT_EQ(pushes().back().find(R"("value":2)"), std::string::npos);
    EXPECT_EQ(stream->partitionList().size(), 2u);
}

TEST_F(TimeseriesStreamTest, NamesReachThePushedScriptAsStringLiterals)
{
    // The names hold an apostrophe, quotes, a backslash and text that would close the call if it
    // stood outside a string. Quotes and backslashes gain a backslash in the expected script; the
    // rest stays as it is, within the literal.
    auto stream = newStream("it's \"x\"", "a\\b']);alert(1);//");
    callStream(*stream, "POST", "flow/");
    stream->pushLiveData();
    ASSERT_EQ(pushes().size(), 1u);
    const std::string prefix = R"(LiveData.receive([["it's \"x\"","a\\b']);alert(1);//","timeseries",{)";
    EXPECT_EQ(pushes()[0].substr(0, prefix.size()), prefix);
}

TEST_F(TimeseriesStreamTest, UnitChangesReachThePageOnce)
{
    auto stream = newStream();
    callStream(*stream, "POST", "flow/");
    stream->pushLiveData();
    // The device reports its unit: the pending linear row becomes a linear one, announced with time 0.
    TimeseriesStream::updatePendingUnit(*stream, 5, 6, 2.5f, -1.0f);
    EXPECT_EQ(query("SELECT timestamp, type, stored, preferred, slope, offset, logged FROM units;"),
              "0,4,5,6,2.5,-1.0,0");
    stream->pushLiveData();
    ASSERT_EQ(pushes().size(), 2u);
    EXPECT_NE(pushes().back().find(R"("units":[{"logged":false,"offset":-1,"preferred":6,"slope":2.5,"stored":5,)"
                                   R"("timestamp":{"lsw":0,"msw":0}}])"),
              std::string::npos)
        << pushes().back();

    // Identity data from t0 on: a new identity row at t0, announced.
    stream->addPoint(at(t0), hz100, number(1), 1, true);
    EXPECT_EQ(stream->currentUnit()->type(), Unit::identity);
    stream->pushLiveData();
    // The cast keeps the low 32 bits of t0 for "lsw"; the high half is the same 395812094 as in
    // the other pushes of these tests.
    EXPECT_NE(pushes().back().find(R"("units":[{"logged":false,"offset":0,"preferred":6,"slope":1,"stored":5,)"
                                   R"("timestamp":{"lsw":)" +
                                   std::to_string(static_cast<std::uint32_t>(t0)) + R"(,"msw":395812094}}])"),
              std::string::npos)
        << pushes().back();
    // Logged data never change the unit.
    stream->addPoint(at(t0 + second), SampleRate(SampleRate::hertz, 100, SampleRate::logged), number(1), 1, false);
    EXPECT_EQ(stream->currentUnit()->type(), Unit::identity);
    // The two rows are the linear one at time 0 and the identity one at t0. The logged point added
    // none, although it is newer.
    EXPECT_EQ(query("SELECT count(*) FROM units;"), "2");

    // The page watches again: the first round sends every stored unit from the database.
    callStream(*stream, "DELETE", "flow/");
    // A round while the flow is off drops what may still wait, so the units in the next push can
    // only come from the database. They are sent in order of time, with the row at 0 first.
    stream->pushLiveData();
    callStream(*stream, "POST", "flow/");
    stream->pushLiveData();
    EXPECT_NE(pushes().back().find(R"("units":[{"logged":false,"offset":-1,"preferred":6,"slope":2.5,"stored":5,)"
                                   R"("timestamp":{"lsw":0,"msw":0}},{"logged":false,"offset":0,)"),
              std::string::npos)
        << pushes().back();
}

TEST_F(TimeseriesStreamTest, AUnitStoredWhileThePageWatchesReachesTheNextPushAsStored)
{
    auto stream = newStream();
    callStream(*stream, "POST", "flow/");
    stream->addPoint(at(t0), hz100, number(1), 1, false);
    stream->pushLiveData();
    // Runs one round and looks at the newest script only, so each call tests just what has changed
    // since the round before.
    const auto pushedWith = [&](const std::string& unit)
    {
        stream->pushLiveData();
        return pushes().back().find(unit) != std::string::npos;
    };
    // A calibration recorded from the node, then one the page posts, then the page's removal of that one: each
    // next push carries the stream's units as the database holds them.
    stream->addUnit(t0 + second, 5, 5, 2.0f, 0.5f, Unit::linear);
    EXPECT_TRUE(pushedWith(R"({"logged":false,"offset":0.5,"preferred":5,"slope":2,"stored":5,)")) << pushes().back();
    // The body's order is fixed: stored unit, preferred unit, a flag for an equation the node
    // already applies, slope, offset. The unit's time is not in it but in the path, in
    // nanoseconds.
    Xdr body;
    body.writeUint(5);
    body.writeUint(5);
    body.writeBool(false);
    body.writeRaw32(3.0f);
    body.writeRaw32(-1.0f);
    const std::string later = "units/" + std::to_string(t0 + 2 * second) + "/";
    callStream(*stream, "POST", later, "", body);
    EXPECT_TRUE(pushedWith(R"({"logged":false,"offset":-1,"preferred":5,"slope":3,"stored":5,)")) << pushes().back();
    const std::size_t before = pushes().size();
    callStream(*stream, "DELETE", later);
    stream->pushLiveData();
    // Removing a unit has to cause a push of its own, even with no new points; otherwise the page
    // would go on using the removed slope.
    ASSERT_EQ(pushes().size(), before + 1);
    EXPECT_EQ(pushes().back().find(R"("slope":3)"), std::string::npos) << pushes().back();
    // A unit that is no change stores nothing and sends nothing.
    stream->addUnit(t0 + 3 * second, 5, 5, 2.0f, 0.5f, Unit::linear);
    stream->pushLiveData();
    EXPECT_EQ(pushes().size(), before + 1);
}

TEST_F(TimeseriesStreamTest, DownloadedSamplesReceivedLiveAreStoredOnce)
{
    auto stream = newStream();
    const SampleRate logged100(SampleRate::hertz, 100, SampleRate::logged);
    // 10,000 samples received live, more than a window of them, but for ten the link lost.
    constexpr std::uint64_t received = 10000;
    // The gap covers samples 5000 to 5009. These ten exist only in the node's log, so they must be
    // kept from it while their neighbours are left out.
    const auto lost = [](std::uint64_t k) { return k >= 5000 && k < 5010; };
    for (std::uint64_t k = 0; k < received; ++k)
        if (!lost(k))
            stream->addPoint(at(t0 + k * 10 * ms), hz100, number(static_cast<double>(k)), 1, false);
    // The node's log of the same sweeps and of 100 after the link's end, stamped by its own clock a little off
    // the received times, and one sample of a log at another rate.
    for (std::uint64_t k = 0; k < received + 100; ++k)
        stream->addPoint(at(t0 + k * 10 * ms + 3 * ms), logged100, number(static_cast<double>(k)), 1, false);
    // Later the node samples and transmits again, and the log of that session is downloaded as well.
    constexpr std::uint64_t again = received + 200;
    for (std::uint64_t k = again; k < again + 100; ++k)
        stream->addPoint(at(t0 + k * 10 * ms), hz100, number(static_cast<double>(k)), 1, false);
    for (std::uint64_t k = again; k < again + 100; ++k)
        stream->addPoint(at(t0 + k * 10 * ms + 3 * ms), logged100, number(static_cast<double>(k)), 1, false);
    stream->addPoint(at(t0 + 5 * ms), SampleRate(SampleRate::hertz, 10, SampleRate::logged), number(-1), 1, false);
    stream->stopWriters();

    std::map<std::string, std::vector<double>> stored;
    for (const auto& partition : stream->partitionList())
    {
        const std::vector<unsigned char> bytes = fileBytes(partition->dataFolder() / "L1");
        // Steps through records of 12 bytes: the time in bytes 0 to 7, which is skipped, and the
        // float in bytes 8 to 11, put together from its high byte down. The condition leaves out
        // an incomplete record at the end. Sample numbers are far below 2^24, so a float gives
        // them back exactly.
        for (std::size_t at = 0; at + 12 <= bytes.size(); at += 12)
            stored[partition->getSampleRate().str()].push_back(static_cast<double>(std::bit_cast<float>(
                static_cast<std::uint32_t>(bytes[at + 8] << 24 | bytes[at + 9] << 16 | bytes[at + 10] << 8 |
                                           bytes[at + 11]))));
    }
    std::vector<double> fromLog;
    for (std::uint64_t k = 5000; k < 5010; ++k)
        fromLog.push_back(static_cast<double>(k));
    for (std::uint64_t k = received; k < received + 100; ++k)
        fromLog.push_back(static_cast<double>(k));
    // 10000 samples less the 10 lost plus the 100 of the second session are 10090. The log adds
    // 110: the ten of the gap and the 100 after the first session, with none from the second.
    EXPECT_EQ(stored["100-hertz"].size(), received - 10 + 100);
    EXPECT_EQ(stored["l-100-hertz"], fromLog) << "only what the link lost, and what came after it";
    EXPECT_EQ(stored["l-10-hertz"], std::vector<double>{-1}) << "a log at another rate is no copy";
}

TEST_F(TimeseriesStreamTest, PartitionsAndLatestReplies)
{
    auto stream = newStream();
    EXPECT_EQ(callStream(*stream, "GET", "partitions/"), Bytes().u32(2).u32(0));
    // Without data the latest value is NaN at time 0. The comparison is made on bytes, so NaN can
    // equal NaN here.
    EXPECT_EQ(callStream(*stream, "GET", "data/latest/"), Bytes().u64(0).f32(NAN));

    // A partition that has stored nothing yet has no levels.
    auto empty = database().newTimeseriesPartition(SampleRate(SampleRate::seconds, 30), at(t0), stream, 5);
    stream->newPartition(true, empty);
    // The entry holds the format, start and end, which are equal while nothing is stored, and
    // further on the rate: unit 0 for seconds, the number 30 and sampling 0 for standard. The last
    // word is the count of levels, 0 so far.
    const Bytes emptyEntry = Bytes().u32(5).u64(t0).u64(t0).u32(10).u32(5000).u32(0).u32(30).u32(0).u32(0);
    EXPECT_EQ(callStream(*stream, "GET", "partitions/"), Bytes().u32(2).u32(1).append(emptyEntry));
    // Adding a partition whose key is already present throws and does not replace the one in use.
    EXPECT_THROW(stream->newPartition(true, empty), std::runtime_error);

    // Format 5 keeps unsigned values; format 4 doubles with their validity.
    stream->addPoint(at(t0 + second), SampleRate(SampleRate::seconds, 30), number(7.9), 5, true);
    stream->addPoint(at(t0 + 2 * second), hz100, number(0.25, false), 4, true);
    // In the first entry the end has moved to t0 + 1 s while the start stays at t0, and 7.9 is
    // kept as 7. Each entry now has one level, which closes with its last record in the
    // partition's own format: format 4 gives a double and the validity 0 for a point marked
    // invalid.
    const Bytes expected = Bytes()
                               .u32(2)
                               .u32(2)
                               .append(Bytes()
                                           .u32(5)
                                           .u64(t0)
                                           .u64(t0 + second)
                                           .u32(10)
                                           .u32(5000)
                                           .u32(0)
                                           .u32(30)
                                           .u32(0)
                                           .u32(1)
                                           .u32(1)
                                           .u64(t0 + second)
                                           .u32(7))
                               .append(Bytes()
                                           .u32(4)
                                           .u64(t0 + 2 * second)
                                           .u64(t0 + 2 * second)
                                           .u32(10)
                                           .u32(5000)
                                           .u32(1)
                                           .u32(100)
                                           .u32(0)
                                           .u32(1)
                                           .u32(1)
                                           .u64(t0 + 2 * second)
                                           .f64(0.25)
                                           .u32(0));
    EXPECT_EQ(callStream(*stream, "GET", "partitions/"), expected);
    // Without a version the reply is a time and a float, as for format 1. Version 2 widens the
    // value to a double and adds the validity word. 0.25 is exact in both, so no rounding hides an
    // error.
    EXPECT_EQ(callStream(*stream, "GET", "data/latest/"), Bytes().u64(t0 + 2 * second).f32(0.25f));
    EXPECT_EQ(callStream(*stream, "GET", "data/latest/", "version=2"), Bytes().u64(t0 + 2 * second).f64(0.25).u32(0));
    EXPECT_EQ(streamError(*stream, "POST", "partitions/"), "405-001 Method (POST) Not Allowed.");
    EXPECT_EQ(streamError(*stream, "DELETE", "data/latest/"), "405-001 Method (DELETE) Not Allowed.");
}

TEST_F(TimeseriesStreamTest, PartitionPathsSelectRateTypeAndFormat)
{
    auto stream = newStream();
    const SampleRate logged(SampleRate::hertz, 100, SampleRate::logged);
    stream->addPoint(at(t0), logged, number(1.25), 2, false);
    // Block times in the path are microseconds, hence the division by 1000, while the reply has
    // nanoseconds. Here "version" selects the partition's format, so 2 finds the one just made.
    const std::string block = "partitions/l-100-hertz/data/L1/" + std::to_string(t0 / 1000) + "/";
    EXPECT_EQ(callStream(*stream, "GET", block, "version=2"), Bytes().u64(t0).f64(1.25));
    // Neither a level number nor a block time wraps onto a stored block.
    const std::string missing = "404-003 Specified Channel does not have any time-series streams.";
    // 257 is 256 + 1 and would become level 1 if it were cut to eight bits.
    EXPECT_EQ(
        streamError(*stream, "GET", "partitions/l-100-hertz/data/L257/" + std::to_string(t0 / 1000) + "/", "version=2"),
        missing);
    // This many microseconds times 1000 is 384 more than 2^64, so as nanoseconds it would wrap to
    // 384. The next path has a number that does not even fit in 64 bits before the multiplication.
    // Both must end as a block that is not found.
    EXPECT_EQ(streamError(*stream, "GET", "partitions/l-100-hertz/data/L1/18446744073709552/", "version=2"), missing);
    EXPECT_EQ(streamError(*stream, "GET", "partitions/l-100-hertz/data/L1/99999999999999999999999/", "version=2"),
              missing);
    // A format without a partition fails in the lookup and ends as a 500, unlike a missing level
    // or block in a partition that exists, which is a 404.
    EXPECT_EQ(streamError(*stream, "GET", block, "version=3"),
              "500-001 Unknown Error Occurred: invalid unordered_map<K, T> key.");
    EXPECT_EQ(streamError(*stream, "GET", block), "500-001 Unknown Error Occurred: invalid unordered_map<K, T> key.")
        << "no version is format 1";
    EXPECT_EQ(streamError(*stream, "GET", block, "version=x"),
              "500-001 Unknown Error Occurred: invalid stoi argument.");
    // Unit names in a path are case-sensitive: "Hertz" matches no route, so the request never gets
    // as far as a partition.
    EXPECT_EQ(
        streamError(*stream, "GET", "partitions/l-100-Hertz/data/L1/0/", "version=2"),
        "500-001 Unknown Error Occurred: No ApiFunc corresponding to URI path: partitions/l-100-Hertz/data/L1/0/.");
    // The rate does not fit in 32 bits. It has to be refused as a number, not cut down to some
    // other rate that may exist.
    EXPECT_EQ(streamError(*stream, "GET", "partitions/l-99999999999-hertz/data/L1/0/", "version=2"),
              "500-001 Unknown Error Occurred: stoul argument out of range.");
    EXPECT_EQ(streamError(*stream, "GET", "nothing/"),
              "500-001 Unknown Error Occurred: No ApiFunc corresponding to URI path: nothing/.");
}

TEST_F(TimeseriesStreamTest, TheLoaderRestoresPartitionsTheLatestPointAndTheUnit)
{
    auto stream = newStream();
    // The newest point, at t0 + 5 s, is neither the last one added nor in the first partition. The
    // loader has to compare the partitions' last records to find it. It lies in format 3, so its
    // validity must be read back as well.
    stream->addPoint(at(t0), hz100, number(1), 1, false);
    stream->addPoint(at(t0 + 5 * second), SampleRate(SampleRate::seconds, 1), number(2, true), 3, false);
    stream->addPoint(at(t0 + 2 * second), hz100, number(3), 1, false);
    stream->addUnit(t0, 5, 6, 2.0f, 1.0f, Unit::linear);
    stream->stopWriters();
    // A partition of an unknown format is left out.
    execute("INSERT INTO partitions (stream_id, rate, ratetype, partitiontype, startTime, endTime, format) VALUES (" +
            std::to_string(stream->id()) + ", 1, 1, 0, 0, 0, 9);");

    auto loaded = reload(*stream);
    EXPECT_EQ(loaded->partitionList().size(), 2u);
    const TimeseriesDataPoint latest = loaded->latestPoint();
    EXPECT_EQ(latest.nanoseconds(), t0 + 5 * second);
    EXPECT_EQ(latest.value, 2.0);
    EXPECT_TRUE(latest.validPresent && latest.valid);
    EXPECT_EQ(loaded->endTime().nanoseconds(), t0 + 5 * second);
    EXPECT_EQ(loaded->currentUnit()->type(), Unit::linear);
    // The byte replies of the loaded and the first stream must agree, which covers start, end,
    // levels and last records of each partition in one comparison.
    EXPECT_EQ(callStream(*loaded, "GET", "partitions/"), callStream(*stream, "GET", "partitions/"));
    EXPECT_TRUE(partitionEvents().size() == 1) << "loading adds no event";

    // Two rows for one key.
    execute("INSERT INTO partitions (stream_id, rate, ratetype, partitiontype, startTime, endTime, format) VALUES (" +
            std::to_string(stream->id()) + ", 100, 1, 0, 0, 0, 1);");
    // Rate 100, type 1, sampling 0 and format 1 are the key of a partition stored above. The
    // loader throws rather than choose one of the two rows, so the stream is not restored with
    // part of its data.
    auto twice = std::make_shared<TimeseriesStream>(stream->id(), owner());
    try
    {
        twice->initFromDB();
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Partition already exists.");
    }
}

// SQLite keeps a NaN as NULL: a node's unset calibration stored by an earlier version left such rows behind.
TEST_F(TimeseriesStreamTest, UnreadableUnitRowsAreSetAsideAndNaNCalibrationsNeverStored)
{
    testsupport::LogRecorder log;
    auto stream = newStream();
    stream->addUnit(t0, 5, 6, 2.0f, 1.0f, Unit::linear);
    const std::string id = std::to_string(stream->id());
    // The three rows lack a slope, a stored unit and a time, one each. The first two are newer
    // than the readable row, so a loader that simply took the newest would end up with one of
    // them.
    for (const std::string& row : {"(" + id + ", " + std::to_string(t0 + second) + ", 4, 5, 6, NULL, 0, 0)",
                                   "(" + id + ", " + std::to_string(t0 + 2 * second) + ", 3, NULL, 6, 1, 0, 0)",
                                   "(" + id + ", NULL, 4, 5, 6, 1, 0, 0)"})
        execute("INSERT INTO units (stream_id, timestamp, type, stored, preferred, slope, offset, logged) VALUES " +
                row + ";");

    // The repository opens; the newest readable row is the unit, the page gets the readable rows.
    auto loaded = reload(*stream);
    // Stops the test on a mismatch, because the next line casts to StoredUnit without a check.
    ASSERT_EQ(loaded->currentUnit()->type(), Unit::linear);
    EXPECT_EQ(static_cast<const StoredUnit&>(*loaded->currentUnit()).slope, 2.0f);
    callStream(*loaded, "POST", "flow/");
    loaded->pushLiveData();
    ASSERT_FALSE(pushes().empty());
    EXPECT_NE(pushes().back().find(R"("units":[{"logged":false,"offset":1,"preferred":6,"slope":2,"stored":5,)"),
              std::string::npos)
        << pushes().back();
    EXPECT_EQ(pushes().back().find(R"("slope":null)"), std::string::npos) << pushes().back();
    Xdr units(std::vector<Xdr::Bytes>{callStream(*loaded, "GET", "units/")});
    EXPECT_EQ(units.readUint(), 1u);
    EXPECT_EQ(units.readUint(), 1u) << "one readable row";
    const auto texts = log.texts();
    const auto setAside =
        std::count_if(texts.begin(), texts.end(),
                      [](const std::string& text) { return text.find(" is set aside: ") != std::string::npos; });
    // A lower bound of one line for each bad row. The units are read again for the push and for
    // the reply, and those reads may log the rows once more.
    EXPECT_GE(setAside, 3);

    // A NaN or infinite calibration is never stored: the pending unit stays, and the log says why.
    auto fresh = newStream("node-2");
    // One pair has a bad slope and the other a bad offset, and each is tried in both ways: as the
    // node's report and as a stored unit. A check of only one number would let the other pair
    // through.
    for (const auto& [slope, offset] : {std::pair{std::nanf(""), 0.0f}, std::pair{1.0f, INFINITY}})
    {
        TimeseriesStream::updatePendingUnit(*fresh, 5, 5, slope, offset);
        fresh->addUnit(t0, 5, 5, slope, offset, Unit::linear, true);
    }
    EXPECT_EQ(fresh->currentUnit()->type(), Unit::pendingLinear);
    // The one row is still the pending one that came with the stream; its slope is NULL because
    // nothing has been reported, not because a NaN was written.
    EXPECT_EQ(query("SELECT type, slope FROM units WHERE stream_id = " + std::to_string(fresh->id()) + ";"), "2,NULL");
    const auto after = log.texts();
    EXPECT_NE(std::find(after.begin(), after.end(),
                        "Channel ch1 of node-2 stays uncalibrated: its calibration (slope nan, offset 0.000000) is "
                        "not a finite number."),
              after.end());
    Xdr nan;
    nan.writeUint(5);
    nan.writeUint(5);
    nan.writeBool(false);
    nan.writeRaw32(std::nanf(""));
    nan.writeRaw32(0.0f);
    // Only the code is compared, the first seven characters of "code message"; the full texts are
    // checked in the cases below.
    EXPECT_EQ(streamError(*fresh, "POST", "units/" + std::to_string(t0) + "/", "", nan).substr(0, 7), "400-007");
    // Nor for a unit whose equation the node applies itself: its slope and offset are stored all the same.
    const struct
    {
        bool alreadyApplied;
        float slope;
        float offset;
        const char* error;
    } refused[] = {
        {true, std::nanf(""), 0.0f, "400-007 Invalid XDR Data: slope nan is not a finite number."},
        {true, 1.0f, INFINITY, "400-007 Invalid XDR Data: offset inf is not a finite number."},
        {false, -INFINITY, 0.0f, "400-007 Invalid XDR Data: slope -inf is not a finite number."},
    };
    for (const auto& unit : refused)
    {
        Xdr body;
        body.writeUint(5);
        body.writeUint(5);
        body.writeBool(unit.alreadyApplied);
        body.writeRaw32(unit.slope);
        body.writeRaw32(unit.offset);
        EXPECT_EQ(streamError(*fresh, "POST", "units/" + std::to_string(t0) + "/", "", body), unit.error);
    }
    // The one row is again the pending one: none of the refused posts has left a row behind.
    EXPECT_EQ(query("SELECT COUNT(*) FROM units WHERE stream_id = " + std::to_string(fresh->id()) + ";"), "1");
    // The largest float is a number.
    Xdr largest;
    largest.writeUint(5);
    largest.writeUint(5);
    largest.writeBool(false);
    // Both ends of the finite float range are tried, the largest as slope and its negative as
    // offset. They must pass, so the check may refuse only NaN and the infinities, not numbers
    // that are merely large. The accepted unit then takes the place of the pending one as the
    // current unit.
    largest.writeRaw32(std::numeric_limits<float>::max());
    largest.writeRaw32(-std::numeric_limits<float>::max());
    EXPECT_EQ(streamError(*fresh, "POST", "units/" + std::to_string(t0) + "/", "", largest), "no error");
    EXPECT_EQ(fresh->currentUnit()->type(), Unit::linear);
}
