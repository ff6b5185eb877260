/*
 * Checks how an activity store collects events and lasting conditions and hands them over as one
 * XDR reply of fifteen counted lists. The tests fill a store, let writeXdr append the lists to a
 * response body, and read them back through Reply, which can also skip a list by its layout
 * string. Writing a reply consumes the events, so each poll shows what was added since the one
 * before, while conditions are repeated until they are ended. Two tests poll while other threads
 * add, to show that nothing is lost and that a parent does not arrive after what depends on it.
 */
#include "Backend/repository/ActivityStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Quennix;

namespace
{

// Reads one reply back: each list as its count and its entries as text, in the reply's order.
struct Reply
{
    explicit Reply(ApiCallHandler::ResponseBody& body) : xdr(std::vector<Xdr::Bytes>{Xdr::Bytes(body)}) {}

    // Each of these five readers consumes its field from xdr, so calls have to follow the wire
    // order exactly. One read too many or too few shifts everything after it.
    std::uint32_t count() { return xdr.readUint(); }
    std::string text() { return xdr.readString(); }
    std::uint32_t number() { return xdr.readUint(); }
    bool flag() { return xdr.readBool(); }
    float real() { return xdr.readFloat(); }
    // Skips a list whose entries have the given number of string and 4-byte fields, in order ("ssu...").
    std::uint32_t skipList(const std::string& layout)
    {
        // The count comes from the reply itself, so a list of unexpected length is still skipped
        // whole and the lists after it stay aligned.
        std::uint32_t n = count();
        // Flags and floats also take four bytes in XDR, so 'u' covers them too: "suusuus" skips a
        // string, two flags, a string, two numbers and a string.
        for (std::uint32_t i = 0; i < n; ++i)
            for (char field : layout)
                field == 's' ? (void)text() : (void)number();
        return n;
    }
    bool atEnd() const { return xdr.empty(); }

    Xdr xdr;
};

// The layouts of the fifteen lists: s a string, u a 4-byte item.
const char* const layouts[15] = {"sssss", "sssss", "ssss",  "ssss", "ssss", "ssss",    "sss",    "ssuus",
                                 "ssus",  "ss",    "ussuu", "sss",  "ssus", "suusuus", "ssuuuus"};

// Walks the whole reply by the layouts and returns the fifteen counts by list index. The end check
// catches a layout that no longer matches what the store writes, since surplus bytes would remain.
std::vector<std::uint32_t> counts(ApiCallHandler::ResponseBody& body)
{
    Reply reply(body);
    std::vector<std::uint32_t> result;
    for (const char* layout : layouts)
        result.push_back(reply.skipList(layout));
    EXPECT_TRUE(reply.atEnd());
    return result;
}

// Takes a reply as the page would, which uses up the pending events: a second call right after the
// first reports only the conditions.
std::vector<std::uint32_t> poll(ActivityStore& store)
{
    ApiCallHandler::ResponseBody body;
    store.writeXdr(body);
    return counts(body);
}

using Counts = std::vector<std::uint32_t>;

TEST(ActivityStore, AnEmptyStoreAnswersFifteenZeroCounts)
{
    ActivityStore store;
    ApiCallHandler::ResponseBody body;
    store.writeXdr(body);
    // Fifteen counts of four bytes each, written even when the lists are empty.
    EXPECT_EQ(body.size(), 60u);
    EXPECT_EQ(std::vector<unsigned char>(body), std::vector<unsigned char>(60, 0));
}

// Adds entries to all fifteen lists, some of them twice, and reads the reply field by field.
// Repeats are treated differently per list: a base station keeps the latest descriptor, a node's
// activity keeps the first, equal streams merge, and connection events are all kept.
TEST(ActivityStore, EventsAreReportedOnceAndConditionsWhileTheyLast)
{
    ActivityStore store;
    store.addBaseStationEvent("base-1", {"first", "l", "d", "local"});
    store.addBaseStationEvent("base-1", {"second", "l", "d", "local"});
    store.addWirelessSensorEvent("node-1", {"t", "l", "d", "local"});
    store.addInertialSensorEvent("inertial-1", {"t", "l", "d", "local"});
    store.addDisplacementSensorEvent("disp-1", {"t", "l", "d", "local"});
    store.addRTKNodeEvent("rtk-1", {"t", "l", "d", "local"});
    store.addChannelEvent({"ch1", "node-1", "label", "description"});
    store.addChannelEvent({"ch2", "node-1", "label", "description"});
    store.addStreamEvent({"node-1", "ch1", 0});
    store.addStreamEvent({"node-1", "ch1", 0});
    // These two differ only in the fourth field, 1 and 2, which does not count towards identity,
    // so a single entry is expected in the reply.
    store.addNodeEvent({"node-1", "base-1", 5, 1, "local"});
    store.addNodeEvent({"node-1", "base-1", 5, 2, "local"});
    // The base station is the first argument here, but the reply puts the node first. The second
    // report, with 20, must not replace the 14.
    store.addActiveSensorEvent("base-1", "node-1", 14, "local");
    store.addActiveSensorEvent("base-1", "node-1", 20, "local");
    store.addActiveChannelEvent("node-1", "ch1");
    store.addConnectionEvent({1, "base-1", "local", true, 14});
    store.addConnectionEvent({1, "base-1", "local", false, 0});
    store.addPartitionEvent({"node-1", "ch1", 2});
    // The three setters from here on record conditions rather than events: they survive a reply
    // and go away when set again with false.
    store.setLowBattery("node-1", "base-1", "local", true);
    store.setRecordingBinaryInfo("inertial-1", "local", true, false, 1234, 100, "/tmp/rec.bin");
    store.setStreamingRTKCorrectionsInfo("inertial-1", "local", true, true, false, 1.5f, "Streaming");
    EXPECT_TRUE(store.isSensorActive("base-1", "node-1"));
    EXPECT_FALSE(store.isSensorActive("node-1", "base-1"));

    ApiCallHandler::ResponseBody body;
    store.writeXdr(body);
    // Counts of lists that are read by hand are asserted fatally, because reading entries that are
    // not there would misalign the rest. Lists passed to skipList follow their own count, so a
    // plain expectation is enough.
    Reply reply(body);
    // One base station, with the second descriptor.
    ASSERT_EQ(reply.count(), 1u);
    EXPECT_EQ(reply.text(), "base-1");
    EXPECT_EQ(reply.text(), "second");
    // Bare reads like these step over fields that are not checked, here the label "l" and the
    // description "d".
    reply.text(), reply.text();
    EXPECT_EQ(reply.text(), "local");
    // Lists 1 to 4 hold the wireless, inertial, displacement and RTK announcements, one of each;
    // only their counts are checked.
    EXPECT_EQ(reply.skipList("sssss"), 1u);
    EXPECT_EQ(reply.skipList("ssss"), 1u);
    EXPECT_EQ(reply.skipList("ssss"), 1u);
    EXPECT_EQ(reply.skipList("ssss"), 1u);
    // Channels: sensor name first, then the channel's name, in the order added.
    ASSERT_EQ(reply.count(), 2u);
    EXPECT_EQ(reply.text(), "node-1");
    EXPECT_EQ(reply.text(), "ch1");
    EXPECT_EQ(reply.text(), "label");
    EXPECT_EQ(reply.text(), "description");
    reply.text();
    EXPECT_EQ(reply.text(), "ch2");
    reply.text(), reply.text();
    ASSERT_EQ(reply.count(), 1u);
    reply.text(), reply.text();
    // The stream was added with kind 0 and is reported by name. The partition event below, of kind
    // 2, reads "matrix" in the same way.
    EXPECT_EQ(reply.text(), "timeseries");
    // The same discovery twice (same node, base station and frequency) is one.
    EXPECT_EQ(reply.skipList("ssuus"), 1u);
    // The first activity report of a node keeps its frequency.
    ASSERT_EQ(reply.count(), 1u);
    EXPECT_EQ(reply.text(), "node-1");
    EXPECT_EQ(reply.text(), "base-1");
    EXPECT_EQ(reply.number(), 14u);
    EXPECT_EQ(reply.text(), "local");
    EXPECT_EQ(reply.skipList("ss"), 1u);
    // Connection events in order, each once.
    ASSERT_EQ(reply.count(), 2u);
    EXPECT_EQ(reply.number(), 1u);
    EXPECT_EQ(reply.text(), "base-1");
    EXPECT_EQ(reply.text(), "local");
    EXPECT_TRUE(reply.flag());
    EXPECT_EQ(reply.number(), 14u);
    reply.number(), reply.text(), reply.text();
    EXPECT_FALSE(reply.flag());
    reply.number();
    ASSERT_EQ(reply.count(), 1u);
    reply.text(), reply.text();
    EXPECT_EQ(reply.text(), "matrix");
    ASSERT_EQ(reply.count(), 1u);
    EXPECT_EQ(reply.text(), "node-1");
    EXPECT_EQ(reply.text(), "base-1");
    EXPECT_EQ(reply.number(), 1u);
    EXPECT_EQ(reply.text(), "local");
    ASSERT_EQ(reply.count(), 1u);
    EXPECT_EQ(reply.text(), "inertial-1");
    EXPECT_TRUE(reply.flag());
    EXPECT_FALSE(reply.flag());
    // The setter takes the path last, but the reply has it between the flags and the two numbers,
    // and moves "local" to the end.
    EXPECT_EQ(reply.text(), "/tmp/rec.bin");
    EXPECT_EQ(reply.number(), 1234u);
    EXPECT_EQ(reply.number(), 100u);
    EXPECT_EQ(reply.text(), "local");
    ASSERT_EQ(reply.count(), 1u);
    EXPECT_EQ(reply.text(), "inertial-1");
    EXPECT_EQ(reply.text(), "local");
    EXPECT_TRUE(reply.flag());
    EXPECT_TRUE(reply.flag());
    EXPECT_FALSE(reply.flag());
    EXPECT_FLOAT_EQ(reply.real(), 1.5f);
    EXPECT_EQ(reply.text(), "Streaming");
    EXPECT_TRUE(reply.atEnd());

    // Events are gone; conditions stay until their owners end them.
    EXPECT_EQ(poll(store), (Counts{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}));
    // Passing false takes the entry out of the reply altogether; it is not reported as an entry
    // with a false state.
    store.setLowBattery("node-1", "base-1", "local", false);
    store.setRecordingBinaryInfo("inertial-1", "local", false, false, 0, 0, "");
    store.setStreamingRTKCorrectionsInfo("inertial-1", "local", false, false, false, -1, "");
    // The parentheses matter: Counts(15, 0) is fifteen zeros, whereas braces would make a list of
    // the two values 15 and 0.
    EXPECT_EQ(poll(store), Counts(15, 0));
    // A stream reported again only when added again.
    store.addStreamEvent({"node-1", "ch1", 0});
    EXPECT_EQ(poll(store)[6], 1u);
}

// An entry with a negative number or an unknown stream kind must cost only itself: its neighbours
// are still written, the counts match what was written, and the bad entry is not kept for a later
// reply.
TEST(ActivityStore, UnwritableEntriesAreDroppedAndHugeRecordingsFitTheSizeField)
{
    ActivityStore store;
    store.addBaseStationEvent("base-1", {"t", "l", "d", "local"});
    store.addConnectionEvent({2, "node-1", "local", true, 0});
    store.addConnectionEvent({2, "node-1", "local", false, -4});
    store.addStreamEvent({"node-1", "ch1", 9});
    store.addStreamEvent({"node-1", "ch2", 1});
    store.addNodeEvent({"node-2", "base-1", -1, 0, "local"});
    ApiCallHandler::ResponseBody body;
    // Four bytes already in the body show that writeXdr appends and does not overwrite.
    body.writeRaw32(std::uint32_t{7});
    store.writeXdr(body);
    // Appended to what the reply held; the bad stream, connection event and discovery are left out.
    // The base station 48 bytes, the connection event 36, the stream 36.
    EXPECT_EQ(body.size(), 4u + 60u + 48 + 36 + 36);
    ApiCallHandler::ResponseBody reply(body);
    // Drops the four leading bytes, since counts expects the first list at the start.
    reply.erase(reply.begin(), reply.begin() + 4);
    EXPECT_EQ(counts(reply), (Counts{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}));
    // They do not come back.
    EXPECT_EQ(poll(store), Counts(15, 0));

    // Beyond 32 bits the size reads as the largest the page's field holds, poll after poll.
    store.setRecordingBinaryInfo("inertial-1", "local", true, false, std::uint64_t{5} << 32, 9, "/tmp/big.bin");
    for (int pollNumber = 0; pollNumber < 2; ++pollNumber)
    {
        ApiCallHandler::ResponseBody reply;
        store.writeXdr(reply);
        Reply read(reply);
        // Skips lists 0 to 12, which leaves the reader at the recordings, list 13.
        for (int list = 0; list < 13; ++list)
            read.skipList(layouts[list]);
        ASSERT_EQ(read.count(), 1u);
        read.text(), read.flag(), read.flag(), read.text();
        // The size set above is 5 times 2^32, whose low 32 bits are all zero. Plain truncation
        // would read 0 here, so the largest value proves that the size is capped.
        EXPECT_EQ(read.number(), 0xFFFFFFFFu);
    }
}

// Two producers add 2000 entries each to three lists while a poller drains them. Node names differ
// per thread and channel names per step, so nothing merges and each list must total 4000 however
// the polls fall.
TEST(ActivityStore, EventsAddedWhileAReplyIsWrittenAreNotLost)
{
    ActivityStore store;
    constexpr int perThread = 2000;
    std::atomic<bool> done{false};
    std::vector<std::thread> producers;
    for (int t = 0; t < 2; ++t)
        producers.emplace_back(
            [&store, t]
            {
                for (int i = 0; i < perThread; ++i)
                {
                    store.addConnectionEvent({2, "node-" + std::to_string(t), "local", i % 2 == 0, i});
                    store.addChannelEvent({"ch" + std::to_string(i), "node-" + std::to_string(t), "", ""});
                    store.addStreamEvent({"node-" + std::to_string(t), "ch" + std::to_string(i), 0});
                }
            });
    // Plain integers suffice: only the poller changes them while it runs, and they are read after
    // it has been joined.
    std::uint64_t connections = 0, channels = 0, streams = 0;
    std::thread poller(
        [&]
        {
            while (!done)
            {
                Counts c = poll(store);
                connections += c[10];
                channels += c[5];
                streams += c[6];
            }
        });
    for (auto& producer : producers)
        producer.join();
    // Set once both producers have been joined, so the poller keeps competing with them until
    // their last event.
    done = true;
    poller.join();
    // Collects what was added after the poller's last reply; without it the totals could fall
    // short.
    Counts rest = poll(store);
    EXPECT_EQ(connections + rest[10], 2u * perThread);
    EXPECT_EQ(channels + rest[5], 2u * perThread);
    EXPECT_EQ(streams + rest[6], 2u * perThread);
}

// The page adds a reply's sensors, then its channels, then its streams, and drops a channel of a sensor or a stream
// of a channel it does not know. A sensor, its channel, the channel's stream and its first data are created in that
// order while replies are written: no reply may carry one without what it belongs to, in it or in an earlier reply.
TEST(ActivityStore, NoReplyCarriesAChannelStreamOrFirstDataBeforeWhatItBelongsTo)
{
    ActivityStore store;
    constexpr int sensors = 3000;
    std::atomic<bool> done{false};
    std::thread producer(
        [&store, &done]
        {
            for (int i = 0; i < sensors; ++i)
            {
                const std::string sensor = "imu-" + std::to_string(i);
                store.addInertialSensorEvent(sensor, {"inertial", sensor, "", ""});
                store.addChannelEvent({"ch1", sensor, "", ""});
                store.addStreamEvent({sensor, "ch1", 0});
                store.addPartitionEvent({sensor, "ch1", 0});
            }
            // Set after the last event, so the reading loop can end only when everything has been
            // added.
            done = true;
        });
    // These sets grow over all replies, because a parent may have arrived in an earlier one.
    std::set<std::string> knownSensors, knownChannels, knownStreams;
    std::vector<std::string> faults;
    auto readReply = [&]
    {
        ApiCallHandler::ResponseBody body;
        store.writeXdr(body);
        Reply reply(body);
        for (int list = 0; list < 15; ++list)
        {
            // Only inertial sensors (2), channels (5), streams (6) and first data (11) matter
            // here. As they are read in that order, a parent in the same reply is already known
            // when its dependant comes up.
            if (list != 2 && list != 5 && list != 6 && list != 11)
            {
                reply.skipList(layouts[list]);
                continue;
            }
            for (std::uint32_t n = reply.count(), i = 0; i < n; ++i)
            {
                if (list == 2)
                {
                    knownSensors.insert(reply.text());
                    reply.text(), reply.text(), reply.text();
                    continue;
                }
                const std::string sensor = reply.text();
                const std::string channel = sensor + "/" + reply.text();
                // The third string is the label for a channel and the kind for a stream or first
                // data; a channel has a fourth, the description.
                reply.text();
                if (list == 5)
                    reply.text();
                // A channel needs its sensor; a stream needs its channel and first data its
                // stream, both looked up by a key such as "imu-7/ch1".
                std::set<std::string>& parents = list == 5 ? knownSensors : list == 6 ? knownChannels : knownStreams;
                if (!parents.count(list == 5 ? sensor : channel))
                    faults.push_back(std::string(list == 5 ? "channel " : list == 6 ? "stream " : "first data ") +
                                     channel);
                (list == 5 ? knownChannels : knownStreams).insert(channel);
            }
        }
    };
    while (!done)
        readReply();
    producer.join();
    // The loop may have seen done without polling after the final events, so one more reply picks
    // up the rest.
    readReply();
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(faults.empty()) << faults.size() << " before what they belong to, the first " << faults.front();
    EXPECT_EQ(knownStreams.size(), static_cast<std::size_t>(sensors));
}

// Covers three events and all three kinds of condition. Only the last list, the RTK correction
// states, still has its entry after clear; low battery and recordings are dropped with the events.
TEST(ActivityStore, ClearForgetsAllButTheRtkCorrectionStates)
{
    ActivityStore store;
    store.addBaseStationEvent("base-1", {});
    store.addChannelEvent({});
    store.addConnectionEvent({});
    store.setLowBattery("n", "b", "local", true);
    store.setRecordingBinaryInfo("d", "local", true, false, 1, 1, "f");
    store.setStreamingRTKCorrectionsInfo("d", "local", true, false, false, -1, "s");
    store.clear();
    EXPECT_EQ(poll(store), (Counts{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

// Two sensors get identical entries in five lists and one is forgotten. Counts of 1 in lists 2, 5,
// 6, 9 and 11 show that one sensor's entries went and the other's stayed.
TEST(ActivityStore, ARemovedSensorTakesItsAnnouncementAndItsChannelStreamAndDataEventsAlong)
{
    ActivityStore store;
    for (const std::string sensor : {"gone", "kept"})
    {
        store.addInertialSensorEvent(sensor, {});
        store.addChannelEvent({"ch1", sensor, "", ""});
        store.addStreamEvent({sensor, "ch1", 0});
        store.addActiveChannelEvent(sensor, "ch1");
        store.addPartitionEvent({sensor, "ch1", 0});
    }
    store.forgetSensor("gone");
    EXPECT_EQ(poll(store), (Counts{0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0}));
}

} // namespace
