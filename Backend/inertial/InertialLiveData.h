// An inertial sensor's live data: which fields the device streams at which rates (also per event
// trigger), whether it streams at all, the fields the page's screens want polled, the poll thread, the
// data packets turned into channel points, and the packet JSON, raw bytes and channel data pushed to
// the page. The inertial sensor owns one and forwards its collection hooks, its collect cycle and its
// page push here.
//
// Rate maps: the field-rate map, the active entries, the class streaming flags and the event-rate cache
// are one immutable snapshot. A rebuild (route threads, collection start) makes the new maps aside and
// publishes them whole; the collect-data thread takes one snapshot per batch of packets, so it never
// reads a map being rebuilt and never sees half of a rebuild.
//
// Threads: the sensor's collect-data thread runs readDataOnce (and so onDataPackets); the repository's
// page-update thread runs pushToPage; route threads change the poll requests, the data mode and rebuild
// the rate maps; "Quennix: <name>, poll data" polls the requested fields the device does not stream.
//
// Poll thread: none --onCollectionStart--> running --onCollectionStop (interrupt, join)--> none. It
// sleeps until the next poll is due, in slices of at most 100 ms, so a stop never waits long.
//
// Lock order: the watchdog lock and the queue lock each before the poll lock; the rebuild lock before
// the poll lock and the watchdog lock; the snapshot lock and the channel-cache lock are leaves.
#pragma once

#include "Backend/PagePush.h"
#include "vexa/core/Timestamp.h"
#include "vexa/inertial/GyxDataPacket.h"
#include "vexa/inertial/InertialTypes.h"
#include "vexa/wireless/SampleRate.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexa
{
class InertialNode;
}

namespace Quennix
{

class Channel;
class GyxNode;

class InertialLiveData
{
public:
    using FieldRates = std::unordered_map<std::uint16_t, vexa::SampleRate>;
    // Descriptor set -> field ids, without repeats.
    using FieldsBySet = std::map<std::uint8_t, std::vector<std::uint16_t>>;

    // What the collect-data thread reads to pick each point's rate; never changed once published. A class
    // whose stream was off when they were read stores nothing until they are read again (the rate of its
    // format then may no longer be the rate the device streams at): its first packet makes the
    // collect-data thread read them again, and a class still reported off is logged once and not stored.
    struct RateMaps
    {
        FieldRates fieldRates;                                 // the first class that names a field wins
        vexa::GyxChannels activeEntries;                       // message-format order, all classes
        std::map<std::uint8_t, bool> classStreaming;           // data class -> continuous stream on
        std::map<std::uint8_t, FieldRates> eventRates;         // trigger instance -> its message actions' fields
        std::map<std::uint8_t, std::string> unreadableFormats; // data class -> why its message format was not read
    };

    // The page's continuous poll requests and the sets derived from them. Guarded by the poll lock.
    struct PollRequests
    {
        static constexpr double pollIntervalMs = 900.0;

        // Rebuilds the active fields from the field-rate map, leaving out the fields of classes whose
        // flag is false, then the sets.
        void collectEnabledFields(const FieldRates& fieldRates, const std::map<std::uint8_t, bool>& classFlags);
        void rebuildSets();
        // A non-empty list replaces (or adds) the owner's request; an empty one removes it.
        void setRequest(const std::string& owner, const std::vector<std::uint16_t>& fields);
        void removeRequest(const std::string& owner);
        bool isPolledOnly(std::uint16_t field) const;
        // True (and the last poll becomes now) when something is polled-only and an interval has passed.
        bool pollDue();

        std::map<std::string, std::vector<std::uint16_t>> requests;
        FieldsBySet requested;
        FieldsBySet polledOnly;
        std::chrono::steady_clock::time_point lastPoll = std::chrono::steady_clock::now();
        std::vector<std::uint16_t> activeFields;
    };

    // What the collect-data thread stored and could not store, since construction.
    struct DropCounts
    {
        std::uint64_t undecodable = 0; // points whose decoding failed (a short built-in-test field)
        // Points of a field no rate map names, or of a class the device still reports off when asked again.
        std::uint64_t withoutRate = 0;
        std::uint64_t stored = 0;
        std::uint64_t discarded = 0; // packets the discard mode dropped
    };

    explicit InertialLiveData(GyxNode& sensor);
    ~InertialLiveData();

    InertialLiveData(const InertialLiveData&) = delete;
    InertialLiveData& operator=(const InertialLiveData&) = delete;

    // --- Active channels and event rates ---
    std::shared_ptr<const RateMaps> rateMaps() const;
    // Reads every supported class's message format and stream state; when the streamed fields changed,
    // moves requested fields between streamed and polled and arms the streaming watchdog.
    void refreshActiveChannels();
    // Reads the enabled triggers and their message actions into the event-rate cache. A device without
    // the event commands leaves the cache as it is.
    void loadEventConfig();
    // The classes now count as streaming (their stream was switched on), and the streamed fields follow.
    void markStreaming(const std::vector<std::uint8_t>& classes);
    // The disconnect: every map empty.
    void clearRateMaps();

    // --- Poll requests ---
    void setRequest(const std::string& owner, const std::vector<std::uint16_t>& fields);
    void removeRequest(const std::string& owner);
    FieldsBySet requestedFields();
    FieldsBySet polledOnlyFields();
    bool isPolledOnly(std::uint16_t field);

    // --- Streaming state ---
    // The device went idle: every requested field is polled.
    void afterIdle();
    // The device resumed: the streamed fields leave polling again.
    void afterResume();
    // 0: the device is idle at once. Otherwise, while the device state is unknown, waits up to `timeoutMs`
    // for the first packet that is not the answer to a poll.
    void armStreamWatchdog(std::uint64_t timeoutMs);
    void checkStreamWatchdog(const std::vector<vexa::GyxDataPacket>& packets);
    bool watchdogArmed();
    // The timeout asked for last (0: the device was set idle at once).
    std::uint64_t watchdogTimeoutMs();

    // --- Collection ---
    void onCollectionStart();
    void onCollectionStop();
    bool pollThreadRunning();

    // 0 store, 1 show only (queue for the page, store nothing), 2 discard the data packets.
    int dataMode() const { return dataMode_; }
    void setDataMode(int mode) { dataMode_ = mode; }

    // One collect cycle's inertial part: drains the node's data packets, checks the watchdog, and stores
    // and queues them by the data mode. The sensor runs its base cycle after it, in every mode.
    void readDataOnce();
    // Turns every point of the packets into a stored point of its channel (created on first sight).
    void onDataPackets(const std::vector<vexa::GyxDataPacket>& packets);
    // Queues them for the page. A page that stalls takes nothing: beyond maxQueuedPackets the oldest go.
    void queuePackets(const std::vector<vexa::GyxDataPacket>& packets);
    static constexpr std::size_t maxQueuedPackets = 16384;
    // Empties the queue into the packet JSON, newest point first; "" when it was empty. Packed, as the page's
    // InertialSensor.jsonHandler reads it: {"packets":[[collectedTime, utcTime, [field, qualifier, valid 1/0,
    // value, then specifier, type and value per identifier]...]...]}.
    std::string packetToJson();
    // The passthrough display, the packet JSON, the raw bytes every third call, then the channels.
    void pushToPage();
    // Pushes the packets just queued as live data (Backend/PagePush.h): at once unless a push is on its way.
    void pushQueuedSoon();

    DropCounts dropCounts() const;
    // Why points the device sends are not stored, one text per cause, as the log tells them; empty while
    // nothing is dropped.
    std::vector<std::string> notStoredReasons() const;
    // Publishes rate maps made elsewhere (a benchmark's, a test's); the device's come from the rebuilds.
    void setRateMaps(std::shared_ptr<const RateMaps> maps);

private:
    std::shared_ptr<vexa::InertialNode> inertialNode() const;
    void publish(std::shared_ptr<const RateMaps> maps);
    void pollDataLoop();
    // The channel of the name, created with its stream on first sight; null when the point is not stored.
    std::shared_ptr<Channel> channelFor(const std::string& name, const vexa::GyxDataPoint& point,
                                        std::vector<vexa::GyxDataPoint>& appended);
    std::vector<vexa::GyxDataPoint> expandBitPoint(const vexa::GyxDataPoint& point);
    // Logs why points are not stored and keeps the text for the page, under `key` (a data class, or 0).
    void tellNotStored(std::uint8_t key, const std::string& text);

    GyxNode& sensor_;

    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const RateMaps> snapshot_;
    std::mutex rebuildMutex_;

    std::recursive_mutex pollLock_;
    PollRequests pollRequests_;

    std::recursive_mutex watchdogLock_;
    bool watchdogArmed_ = false;
    std::uint64_t watchdogTimeoutMs_ = 0;
    std::chrono::steady_clock::time_point watchdogStart_;

    std::recursive_mutex queueLock_;
    std::deque<vexa::GyxDataPacket> packetQueue_;
    bool packetsDropped_ = false; // told once until the page takes packets again
    // The queue's packets as the page's live data.
    std::shared_ptr<LivePushSource> pageSource_;

    std::mutex pollThreadMutex_;
    boost::thread pollThread_;

    std::atomic<int> dataMode_{0};
    std::atomic<std::uint8_t> rawBytePushes_{0}; // the page-update thread's

    // Collect-data thread only: the packets of the current cycle and the channels found so far.
    std::vector<vexa::GyxDataPacket> batch_;
    std::unordered_map<std::string, std::shared_ptr<Channel>> channels_;
    std::unordered_map<const std::string*, std::shared_ptr<Channel>> plainChannels_;
    // Classes that sent data while the device, asked again, still reported their stream off.
    std::set<std::uint8_t> sendingWhileOff_;
    bool undecodedTestTold_ = false;
    // The texts of notStoredReasons: by data class, and the built-in test's under the key 0.
    mutable std::mutex reasonsMutex_;
    std::map<std::uint8_t, std::string> notStoredReasons_;
    std::atomic<std::uint64_t> undecodable_{0};
    std::atomic<std::uint64_t> withoutRate_{0};
    std::atomic<std::uint64_t> stored_{0};
    std::atomic<std::uint64_t> discarded_{0};
};

} // namespace Quennix
