/*
 * Turns the packets one inertial device sends into stored channel samples and into JSON for the
 * page, and polls the fields the page asks for that the device does not stream. The device's
 * sample rates and stream flags live in a RateMaps snapshot: writers build a new one under
 * rebuildMutex_ and swap the pointer, while readers keep the one they took. onCollectionStart
 * reads that configuration and starts the poll thread; readDataOnce then fetches a batch, feeds
 * the stream watchdog, stores the points and queues packets that packetToJson drains. Locks nest
 * as rebuildMutex_, then watchdogLock_, then pollLock_, and packetToJson takes pollLock_ inside
 * queueLock_, so code holding pollLock_ must take none of the others.
 */
#include "Backend/inertial/InertialLiveData.h"

#include "Backend/Console.h"
#include "Backend/PagePush.h"
#include "Backend/Utils.h"
#include "Backend/inertial/GyxLookupTables.h"
#include "Backend/inertial/GyxNode.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/storage/StorageFaults.h"
#include "Backend/storage/ValidatedDataPoint.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/ContinuousBIT.h"
#include "vexa/inertial/GyxFieldIds.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/inertial/GyxNodeFeatures.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace Quennix
{

namespace
{

using Clock = std::chrono::steady_clock;

// A packet with this source, or with source 0, is handled as ordinary stream data; other sources
// select an entry of eventRates.
constexpr std::uint8_t noEventSource = 255;
constexpr std::uint16_t eventSourceField = 0x80D0;
constexpr std::uint16_t builtInTestField = 0xA001;
const boost::posix_time::milliseconds pollStartDelay(100);
// Upper limit of one sleep in the poll loop, so a new request or a changed device state is noticed
// within about this time even if the next poll is far off.
constexpr long long pollSliceMs = 100;

// Storage formats of the partitions (Backend/storage/ValueFormat.h).
constexpr std::uint16_t formatFloat = 1;
constexpr std::uint16_t formatDouble = 2;
constexpr std::uint16_t formatFloatValid = 3;
constexpr std::uint16_t formatDoubleValid = 4;
constexpr std::uint16_t formatUint32 = 5;
constexpr std::uint16_t formatUint32Valid = 6;

constexpr std::uint16_t streamTimeseries = 0;
constexpr std::uint16_t streamMatrix = 2;
// The table's answer when it leaves the kind open; channelFor then asks kindOfValueType.
constexpr std::uint16_t streamByValueType = 0xFFFF;
constexpr std::uint16_t streamNone = 3;

// Whether the maps take the class as streaming; a class they do not name counts as streaming.
bool classStreams(const InertialLiveData::RateMaps& maps, std::uint8_t dataClass)
{
    const auto flag = maps.classStreaming.find(dataClass);
    return flag == maps.classStreaming.end() || flag->second;
}

std::string hexByte(std::uint8_t value)
{
    // Two digits with a leading zero, so 10 gives 0x0A; four characters and the terminator fit the
    // buffer.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", unsigned{value});
    return text;
}

void addUnique(std::vector<std::uint16_t>& list, std::uint16_t id)
{
    if (std::find(list.begin(), list.end(), id) == list.end())
        list.push_back(id);
}

// Milliseconds between samples of an enabled entry: a decimation counts as that many seconds, an event
// rate as one second.
std::uint64_t periodMs(const vexa::SampleRate& rate)
{
    // Works on a copy so that samplePeriod sees a plain time rate: a decimation of 10 becomes a
    // period of ten seconds and gives 10000. The result is in whole milliseconds, rounded down.
    vexa::SampleRate timed = rate;
    if (rate.rateType() == vexa::SampleRate::rateType_decimation)
        timed = vexa::SampleRate(vexa::SampleRate::rateType_seconds, rate.samples());
    else if (rate.rateType() == vexa::SampleRate::rateType_event)
        timed = vexa::SampleRate(vexa::SampleRate::rateType_seconds, 1);
    try
    {
        return timed.samplePeriod() / 1'000'000;
    }
    catch (const vexa::Error&)
    {
        return 0; // 0 Hz: no period
    }
}

// The stream kind a value type gets when the channel-field table leaves it open; none for the rest.
std::uint16_t kindOfValueType(vexa::ValueType type)
{
    switch (type)
    {
    case vexa::valueType_Vector:
    case vexa::valueType_Matrix:
        return streamMatrix;
    case vexa::valueType_string:
    case vexa::valueType_Bytes:
    case vexa::valueType_StructuralHealth:
    case vexa::valueType_RfSweep:
    case vexa::valueType_ChannelMask:
    case vexa::valueType_int8:
        return streamNone;
    default:
        // Leans on the order of the enum: unnamed types up to valueType_uint64 become time series,
        // those after it get no stream. A new value type has to be checked against this line.
        return type <= vexa::valueType_uint64 ? streamTimeseries : streamNone;
    }
}

// Picks the format from the stored type, and its Valid variant when the point carries a validity
// flag. Timestamps and 64-bit integers share the double format.
template <typename Point> std::uint16_t storageFormat(const Point& point)
{
    const bool flagged = point.hasValidFlag();
    switch (point.storedAs())
    {
    case vexa::valueType_double:
    case vexa::valueType_Timestamp:
    case vexa::valueType_uint64:
        return flagged ? formatDoubleValid : formatDouble;
    case vexa::valueType_uint32:
        return flagged ? formatUint32Valid : formatUint32;
    case vexa::valueType_Vector:
    case vexa::valueType_Matrix:
    {
        // A matrix is stored by the type of its elements: one of doubles gives format 2, or 4 with
        // a validity flag.
        const vexa::ValueType elements = point.as_Matrix().valueType();
        if (elements == vexa::valueType_double || elements == vexa::valueType_uint64)
            return flagged ? formatDoubleValid : formatDouble;
        return flagged ? formatFloatValid : formatFloat;
    }
    default:
        return flagged ? formatFloatValid : formatFloat;
    }
}

// JSON string text; with `bytes` every byte is the character of its code (U+0000 to U+00FF).
void appendJsonString(std::string& out, const std::string& text, bool bytes)
{
    out += '"';
    for (const char c : text)
    {
        // The cast matters where char is signed: without it a byte such as 0xE9 would be negative,
        // pass the control character test and print as eight hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (byte < 0x20 || byte == 0x7F || (bytes && byte >= 0x80))
        {
            // Backslash, u and four digits plus the terminator take seven of the eight characters.
            // With bytes set, 0xE9 is written as an escape with the digits 00e9; otherwise it is
            // copied as it stands, which keeps UTF-8 text intact.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        }
        else
            out += c;
    }
    out += '"';
}

} // namespace

// --- Poll requests ---

void InertialLiveData::PollRequests::collectEnabledFields(const FieldRates& fieldRates,
                                                          const std::map<std::uint8_t, bool>& classFlags)
{
    activeFields.clear();
    for (const auto& [field, rate] : fieldRates)
    {
        // The upper byte of a field id is its class, so 0x80D0 belongs to class 0x80. Fields of a
        // class that is flagged off are left out and so can become polled-only; a class without a
        // flag counts as on.
        const auto flag = classFlags.find(static_cast<std::uint8_t>(field >> 8));
        if (flag != classFlags.end() && !flag->second)
            continue;
        activeFields.push_back(field);
    }
    rebuildSets();
}

// Derives both sets from requests and activeFields, so it has to run after a change to either.
// requested is the union over all owners, and polledOnly is the part of it the device does not
// stream. If two owners ask for 0x8004, it appears once under 0x80. A set gets an entry only along
// with a field, which lets callers use empty() to ask whether there is anything to do.
void InertialLiveData::PollRequests::rebuildSets()
{
    requested.clear();
    polledOnly.clear();
    for (const auto& [owner, fields] : requests)
        for (std::uint16_t field : fields)
        {
            const auto set = static_cast<std::uint8_t>(field >> 8);
            addUnique(requested[set], field);
            if (std::find(activeFields.begin(), activeFields.end(), field) == activeFields.end())
                addUnique(polledOnly[set], field);
        }
}

// Replaces the owner's whole list rather than adding to it; an empty list withdraws the owner.
void InertialLiveData::PollRequests::setRequest(const std::string& owner, const std::vector<std::uint16_t>& fields)
{
    if (fields.empty())
        requests.erase(owner);
    else
        requests[owner] = fields;
    rebuildSets();
}

void InertialLiveData::PollRequests::removeRequest(const std::string& owner)
{
    requests.erase(owner);
    rebuildSets();
}

bool InertialLiveData::PollRequests::isPolledOnly(std::uint16_t field) const
{
    const auto set = polledOnly.find(static_cast<std::uint8_t>(field >> 8));
    return set != polledOnly.end() && std::find(set->second.begin(), set->second.end(), field) != set->second.end();
}

// A true answer also stamps lastPoll, so the caller must carry out the poll or it is lost until
// the next interval. With nothing to poll the stamp stays as it is, so a first request after a
// quiet time is due at once.
bool InertialLiveData::PollRequests::pollDue()
{
    if (polledOnly.empty())
        return false;
    const Clock::time_point now = Clock::now();
    if (std::chrono::duration<double, std::milli>(now - lastPoll).count() < pollIntervalMs)
        return false;
    lastPoll = now;
    return true;
}

// --- The object ---

InertialLiveData::InertialLiveData(GyxNode& sensor)
    : sensor_(sensor), snapshot_(std::make_shared<RateMaps>()),
      pageSource_(std::make_shared<LivePushSource>(
          [this]
          {
              // The callback uses this object, which is why the destructor closes the source
              // before it does anything else.
              const std::string json = packetToJson();
              // An empty text stays empty, telling the source there is nothing to send; otherwise
              // the page gets an array of the sensor's name and the packed packets.
              return json.empty() ? json : "[" + javaScriptString(sensor_.name()) + "," + json + "]";
          }))
{
}

// The poll thread works on this object's members, so it has to be joined here, before they are
// destroyed.
InertialLiveData::~InertialLiveData()
{
    pageSource_->close();
    onCollectionStop();
}

// Null when the sensor has no node or its node is not an InertialNode, so callers have to test the
// result.
std::shared_ptr<vexa::InertialNode> InertialLiveData::inertialNode() const
{
    return std::dynamic_pointer_cast<vexa::InertialNode>(sensor_.node());
}

// The lock covers just the copy of the pointer. The caller's shared pointer keeps its maps alive
// and unchanged even if newer ones are published meanwhile.
std::shared_ptr<const InertialLiveData::RateMaps> InertialLiveData::rateMaps() const
{
    std::lock_guard lock(snapshotMutex_);
    return snapshot_;
}

// Callers hold rebuildMutex_ from reading the old maps up to here; otherwise two writers could
// start from the same maps and one change would be lost.
void InertialLiveData::publish(std::shared_ptr<const RateMaps> maps)
{
    std::lock_guard lock(snapshotMutex_);
    snapshot_ = std::move(maps);
}

// Reads message formats and stream states from the device and publishes new maps. Poll sets and
// watchdog are renewed only if a field or a class flag differs from the old maps; a changed rate
// alone is just published.
void InertialLiveData::refreshActiveChannels()
{
    std::lock_guard rebuild(rebuildMutex_);
    const std::shared_ptr<vexa::GyxNode> node = sensor_.node();
    if (!node)
        return;
    const std::shared_ptr<const RateMaps> old = rateMaps();
    auto next = std::make_shared<RateMaps>();
    // Carried over so that a class whose format cannot be read this time keeps its earlier flag.
    // The event rates are loadEventConfig's work and must survive this rebuild.
    next->classStreaming = old->classStreaming;
    next->eventRates = old->eventRates;
    std::uint64_t largestPeriodMs = 0;
    bool changed = false;

    for (const std::uint32_t dataClassWord : sensor_.supportedDataClasses())
    {
        const auto dataClass = static_cast<std::uint8_t>(dataClassWord);
        vexa::GyxChannels format;
        bool formatRead = false;
        try
        {
            format = node->getMessageFormat(dataClass);
            formatRead = true;
            next->classStreaming[dataClass] = true;
            next->classStreaming[dataClass] = node->impl()->getContinuousDataStream(dataClass);
        }
        catch (const std::exception& error)
        {
            // An unreadable format gives no entries; an unreadable stream state leaves the class streaming.
            if (!formatRead)
                next->unreadableFormats[dataClass] = error.what();
        }
        // The false is used only for a class whose format could not be read and that the old maps
        // did not know either.
        const bool flag = next->classStreaming.try_emplace(dataClass, false).first->second;
        const auto oldFlag = old->classStreaming.find(dataClass);
        if (!changed && (oldFlag == old->classStreaming.end() || oldFlag->second != flag))
            changed = true;
        for (const vexa::GyxChannel& entry : format)
        {
            // If two classes list the same field, the first one's rate is kept, while
            // activeEntries takes both.
            next->fieldRates.try_emplace(entry.channelField, entry.rate);
            next->activeEntries.push_back(entry);
            if (!changed && !old->fieldRates.count(entry.channelField))
                changed = true;
            // Classes that are switched off do not lengthen the wait. With streaming fields at 100
            // Hz and 1 Hz the periods are 10 and 1000, so the watchdog gets 1000 ms.
            if (flag)
                largestPeriodMs = std::max(largestPeriodMs, periodMs(entry.rate));
        }
    }

    // The loop notices fields that were added but not fields that are gone; the sizes show those.
    const bool sizeDiffers = next->fieldRates.size() != old->fieldRates.size();
    // Has to come before armStreamWatchdog, which may call afterIdle, and that reads the maps back
    // through rateMaps.
    publish(next);
    if (!changed && !sizeDiffers)
        return;
    {
        // The block releases pollLock_ before armStreamWatchdog, since afterIdle takes it again.
        std::lock_guard lock(pollLock_);
        pollRequests_.collectEnabledFields(next->fieldRates, next->classStreaming);
    }
    // The watchdog arms only in the unknown state, so this must come first. The poll loop also
    // holds back its polls until the state is settled.
    node->setDeviceState(vexa::DeviceState::unknown);
    armStreamWatchdog(largestPeriodMs);
}

// Sets the flags without asking the device, then recomputes the poll sets so that fields of these
// classes that have a rate are no longer polled.
void InertialLiveData::markStreaming(const std::vector<std::uint8_t>& classes)
{
    std::lock_guard rebuild(rebuildMutex_);
    // Changes go into a copy because readers use the published maps without a lock.
    auto next = std::make_shared<RateMaps>(*rateMaps());
    for (const std::uint8_t dataClass : classes)
        next->classStreaming[dataClass] = true;
    publish(next);
    std::lock_guard lock(pollLock_);
    pollRequests_.collectEnabledFields(next->fieldRates, next->classStreaming);
}

// Builds a field-to-rate table for each event trigger out of the actions that send messages.
// onDataPackets uses it for packets that carry an event source.
void InertialLiveData::loadEventConfig()
{
    std::lock_guard rebuild(rebuildMutex_);
    const std::shared_ptr<vexa::GyxNode> node = sensor_.node();
    if (!node)
        return;
    vexa::GyxNodeFeatures& features = node->features();
    for (std::uint16_t command : {vexa::GyxTypes::EVENT_CONTROL, vexa::GyxTypes::EVENT_TRIGGER_CONFIGURATION,
                                  vexa::GyxTypes::EVENT_ACTION_CONFIGURATION, vexa::GyxTypes::EVENT_SUPPORT})
        if (!features.supportsCommand(command))
            return;

    const std::shared_ptr<const RateMaps> old = rateMaps();
    auto next = std::make_shared<RateMaps>(*old);
    std::map<std::uint8_t, bool> enabled;
    const std::uint8_t triggers = features.supportedEventTriggerInfo().maxInstances;
    // The counter has eight bits: with 255 instances it wraps from 255 to 0 and would stay within
    // the limit forever, so the test against 0 ends the loop.
    for (std::uint8_t instance = 1; instance <= triggers && instance != 0; ++instance)
    {
        // Creates the entry, or empties the copied one so that rates of removed actions do not
        // linger. A trigger that is off keeps an empty table, and its points then count as having
        // no rate.
        next->eventRates[instance].clear();
        try
        {
            // The trigger's configuration is asked for only if its control value is not 0, which
            // saves a device command for triggers that are off.
            enabled[instance] = node->getEventControl(instance) != 0 && node->getEventTriggerConfig(instance).type !=
                                                                            vexa::InertialTypes::EventTriggerType::NONE;
        }
        catch (const std::exception&)
        {
            enabled[instance] = false;
        }
    }
    const std::uint8_t actions = features.supportedEventActionInfo().maxInstances;
    for (std::uint8_t instance = 1; instance <= actions && instance != 0; ++instance)
    {
        vexa::EventActionConfiguration action;
        try
        {
            action = node->getEventActionConfig(instance);
        }
        catch (const std::exception&)
        {
            continue;
        }
        const auto trigger = enabled.find(action.triggerInstance);
        const auto entry = next->eventRates.find(action.triggerInstance);
        if (action.type != vexa::InertialTypes::EventActionType::MESSAGE || trigger == enabled.end() ||
            !trigger->second || entry == next->eventRates.end())
            continue;
        // If two actions of one trigger name the same field, the rate of the lower action instance
        // stands, because try_emplace does not overwrite.
        for (std::uint32_t descriptor : action.dataConfig.descriptors())
            entry->second.try_emplace(static_cast<std::uint16_t>(descriptor), action.dataConfig.rate);
    }
    publish(next);
}

// With empty maps each class counts as streaming but no field has a rate, so arriving points are
// counted as without rate and not stored. The poll sets are left alone.
void InertialLiveData::clearRateMaps()
{
    std::lock_guard rebuild(rebuildMutex_);
    publish(std::make_shared<RateMaps>());
}

void InertialLiveData::setRequest(const std::string& owner, const std::vector<std::uint16_t>& fields)
{
    std::lock_guard lock(pollLock_);
    pollRequests_.setRequest(owner, fields);
}

void InertialLiveData::removeRequest(const std::string& owner)
{
    std::lock_guard lock(pollLock_);
    pollRequests_.removeRequest(owner);
}

// Returns a copy made under the lock, so the caller can walk it while requests change.
InertialLiveData::FieldsBySet InertialLiveData::requestedFields()
{
    std::lock_guard lock(pollLock_);
    return pollRequests_.requested;
}

InertialLiveData::FieldsBySet InertialLiveData::polledOnlyFields()
{
    std::lock_guard lock(pollLock_);
    return pollRequests_.polledOnly;
}

bool InertialLiveData::isPolledOnly(std::uint16_t field)
{
    std::lock_guard lock(pollLock_);
    return pollRequests_.isPolledOnly(field);
}

// --- Streaming state ---

void InertialLiveData::afterIdle()
{
    const std::shared_ptr<const RateMaps> maps = rateMaps();
    std::lock_guard lock(pollLock_);
    // An idle device streams nothing, so no field is passed as active and each requested field
    // becomes polled-only.
    pollRequests_.collectEnabledFields({}, maps->classStreaming);
}

// The reverse of afterIdle: streamed fields leave the polled-only set again.
void InertialLiveData::afterResume()
{
    const std::shared_ptr<const RateMaps> maps = rateMaps();
    std::lock_guard lock(pollLock_);
    pollRequests_.collectEnabledFields(maps->fieldRates, maps->classStreaming);
}

// Starts the wait for a first streamed packet after the configuration changed. checkStreamWatchdog
// ends it, either on such a packet or by declaring the device idle after timeoutMs.
void InertialLiveData::armStreamWatchdog(std::uint64_t timeoutMs)
{
    const std::shared_ptr<vexa::GyxNode> node = sensor_.node();
    if (!node)
        return;
    if (timeoutMs == 0)
    {
        {
            std::lock_guard lock(watchdogLock_);
            watchdogArmed_ = false; // nothing to wait for
            watchdogTimeoutMs_ = 0;
        }
        node->setDeviceState(vexa::DeviceState::idle);
        afterIdle();
        return;
    }
    // Any other state means the question is already settled, so there is nothing to wait for.
    if (node->deviceState() != vexa::DeviceState::unknown)
        return;
    std::lock_guard lock(watchdogLock_);
    watchdogArmed_ = true;
    watchdogStart_ = Clock::now();
    watchdogTimeoutMs_ = timeoutMs;
}

// Has to be called with empty batches too, as it is the silence that lets the time run out.
void InertialLiveData::checkStreamWatchdog(const std::vector<vexa::GyxDataPacket>& packets)
{
    std::lock_guard lock(watchdogLock_);
    if (!watchdogArmed_)
        return;
    // The answer to a poll (which may have gone out just before the watchdog was armed) is no stream.
    const bool streamed = std::any_of(packets.begin(), packets.end(),
                                      [](const vexa::GyxDataPacket& packet) { return !packet.pollAnswer(); });
    const std::shared_ptr<vexa::GyxNode> node = sensor_.node();
    if (!node || streamed || node->deviceState() != vexa::DeviceState::unknown)
    {
        watchdogArmed_ = false; // the device streams
        return;
    }
    const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - watchdogStart_).count();
    // With a timeout of 1000, a check at 999.5 ms still waits and one at 1000 ms declares the
    // device idle.
    if (elapsedMs < static_cast<double>(watchdogTimeoutMs_))
        return;
    node->setDeviceState(vexa::DeviceState::idle);
    watchdogArmed_ = false;
    // Runs with watchdogLock_ held and takes pollLock_ inside it; taking the two the other way
    // round elsewhere could deadlock.
    afterIdle();
}

bool InertialLiveData::watchdogArmed()
{
    std::lock_guard lock(watchdogLock_);
    return watchdogArmed_;
}

std::uint64_t InertialLiveData::watchdogTimeoutMs()
{
    std::lock_guard lock(watchdogLock_);
    return watchdogTimeoutMs_;
}

// --- Collection and the poll thread ---

void InertialLiveData::onCollectionStart()
{
    // The event rates come second because the refresh carries the old ones over. Both are read
    // before the thread starts, so its first pass works with current poll sets.
    refreshActiveChannels();
    loadEventConfig();
    std::lock_guard lock(pollThreadMutex_);
    // A repeated start keeps the thread that is there.
    if (!pollThread_.joinable())
        pollThread_ = boost::thread([this] { pollDataLoop(); });
}

// Takes the thread out under the lock but joins it outside, so pollThreadRunning does not block
// during the join. A second call finds no thread and returns; a later start can create a new one.
void InertialLiveData::onCollectionStop()
{
    boost::thread thread;
    {
        std::lock_guard lock(pollThreadMutex_);
        thread = std::move(pollThread_);
    }
    if (thread.joinable())
    {
        thread.interrupt();
        thread.join();
    }
}

bool InertialLiveData::pollThreadRunning()
{
    std::lock_guard lock(pollThreadMutex_);
    return pollThread_.joinable();
}

void InertialLiveData::pollDataLoop()
{
    setThreadName("Quennix: " + sensor_.name() + ", poll data");
    try
    {
        // Boost's sleeps are interruption points, so onCollectionStop can end the thread here or
        // in the sleep at the loop's end.
        boost::this_thread::sleep(pollStartDelay);
        for (;;)
        {
            FieldsBySet work;
            long long untilDueMs = pollSliceMs;
            const std::shared_ptr<vexa::GyxNode> node = sensor_.node();
            if (node && node->deviceState() != vexa::DeviceState::unknown)
            {
                std::lock_guard lock(pollLock_);
                // The sets are copied under the lock and polled after it is released, so a slow
                // device does not hold up setRequest.
                if (pollRequests_.pollDue())
                    work = pollRequests_.polledOnly;
                const auto next = pollRequests_.lastPoll +
                                  std::chrono::milliseconds(static_cast<long long>(PollRequests::pollIntervalMs));
                // Rounded up so that the loop does not wake just before the time: 0.4 ms becomes 1
                // instead of 0.
                untilDueMs = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
            }
            // The try sits inside the loop, so a failed set does not keep the others from being
            // polled. work is filled only where node was tested, so node is not null here.
            for (const auto& [set, fields] : work)
                try
                {
                    node->pollData(set, fields);
                }
                catch (const vexa::Error&)
                {
                    // The next attempt comes with the next interval.
                }
            // A poll that is 340 ms off gives a sleep of 100 ms, and one that is overdue gives 1
            // ms, since the remaining time is then zero or negative.
            boost::this_thread::sleep(
                boost::posix_time::milliseconds(std::clamp<long long>(untilDueMs, 1, pollSliceMs)));
        }
    }
    catch (const boost::thread_interrupted&)
    {
        // Stopped by onCollectionStop.
    }
}

// --- Data packets ---

void InertialLiveData::readDataOnce()
{
    const std::shared_ptr<vexa::InertialNode> node = inertialNode();
    if (!node)
        return;
    // Raises a pending connection error to the caller before any data is read.
    node->impl()->connection().throwIfError();
    batch_.clear();
    node->getDataPackets(batch_);
    // Comes before the mode is looked at, so the watchdog also runs in the modes that store
    // nothing.
    checkStreamWatchdog(batch_);
    switch (dataMode_)
    {
    // Mode 1 feeds the page without storing; mode 2 only counts the packets.
    case 1:
        queuePackets(batch_);
        pushQueuedSoon();
        break;
    case 2:
        // The base's cycle still runs.
        discarded_.fetch_add(batch_.size(), std::memory_order_relaxed);
        break;
    default:
    {
        onDataPackets(batch_);
        bool requested = false;
        {
            std::lock_guard lock(pollLock_);
            // When storing, packets are queued for the page only while some owner has requested a
            // field.
            requested = !pollRequests_.requested.empty();
        }
        if (requested)
        {
            queuePackets(batch_);
            pushQueuedSoon();
        }
        break;
    }
    }
}

// Empty for fields other than the built-in test, without a node, or when the decoder yields
// nothing.
std::vector<vexa::GyxDataPoint> InertialLiveData::expandBitPoint(const vexa::GyxDataPoint& point)
{
    if (vexa::GyxFieldIds::canonicalFieldId(point.field()) != builtInTestField)
        return {};
    const std::shared_ptr<vexa::GyxNode> node = sensor_.node();
    if (!node)
        return {};
    return vexa::ContinuousBIT::decodeForModel(point.as_bytes(), node->model().baseModel().baseNumber());
}

// Looks in the cache, then among the sensor's channels, and creates the channel last. Null means
// the point is not stored as such; its decoded parts may still have been added to appended.
std::shared_ptr<Channel> InertialLiveData::channelFor(const std::string& name, const vexa::GyxDataPoint& point,
                                                      std::vector<vexa::GyxDataPoint>& appended)
{
    if (const auto cached = channels_.find(name); cached != channels_.end())
        return cached->second;
    if (std::shared_ptr<Channel> existing = sensor_.findChannel(name))
        return channels_.emplace(name, std::move(existing)).first->second;

    if (vexa::GyxFieldIds::canonicalFieldId(point.field()) == eventSourceField)
        return nullptr;
    std::uint16_t kind = channelFieldTypeTable(point.field(), point.qualifier());
    if (kind == streamByValueType)
    {
        if (point.storedAs() == vexa::valueType_Bytes)
        {
            std::vector<vexa::GyxDataPoint> flags = expandBitPoint(point);
            if (flags.empty() && !undecodedTestTold_ &&
                vexa::GyxFieldIds::canonicalFieldId(point.field()) == builtInTestField)
            {
                undecodedTestTold_ = true;
                tellNotStored(0, "The continuous built-in test of " + sensor_.name() +
                                     " is not stored: no decoding of it is known for the device's model.");
            }
            // The caller's walk over the packet reaches these after the packet's own points and
            // gives them channels of their own.
            appended.insert(appended.end(), flags.begin(), flags.end());
        }
        kind = kindOfValueType(point.storedAs());
    }
    // The null is not cached, so a byte field comes through here with each packet and is decoded
    // afresh each time.
    if (kind != streamTimeseries && kind != streamMatrix)
        return nullptr;

    DeviceRepo& repository = DeviceRepo::instance();
    std::shared_ptr<Channel> channel = repository.newChannel(name, sensor_.weak_from_this());
    try
    {
        sensor_.addChannel(channel);
    }
    catch (const std::runtime_error&)
    {
        // Another thread made it meanwhile: its row is kept, ours is unused.
        if (std::shared_ptr<Channel> other = sensor_.findChannel(name))
            return channels_.emplace(name, std::move(other)).first->second;
        // No channel of that name exists after all, so the failure had another cause and goes on
        // to the caller.
        throw;
    }
    if (kind == streamTimeseries)
        channel->addStream(
            repository.newStream(streamTimeseries, channel, channelFieldUnitTable(point.field(), point.qualifier())));
    else
        channel->addStream(repository.newStream(streamMatrix, channel));
    return channels_.emplace(name, std::move(channel)).first->second;
}

// Finds for each packet the rate table that applies, then for each point its channel, and stores
// the points that have both. Points with a channel but no rate are dropped and counted in
// withoutRate_.
void InertialLiveData::onDataPackets(const std::vector<vexa::GyxDataPacket>& packets)
{
    if (packets.empty())
        return;
    std::shared_ptr<const RateMaps> maps = rateMaps();
    FieldsBySet polledOnly;
    {
        std::lock_guard lock(pollLock_);
        // One copy for the whole batch, so the test for each point needs no lock.
        polledOnly = pollRequests_.polledOnly;
    }
    const auto isPolled = [&polledOnly](std::uint16_t field)
    {
        const auto set = polledOnly.find(static_cast<std::uint8_t>(field >> 8));
        return set != polledOnly.end() && std::find(set->second.begin(), set->second.end(), field) != set->second.end();
    };

    bool stored = false;
    std::vector<vexa::GyxDataPoint> appended;
    for (const vexa::GyxDataPacket& packet : packets)
    {
        const std::uint8_t source = packet.eventSourceOrNone();
        const bool fromEvent = source != noEventSource && source != 0;
        // Points into the object maps holds, so it has to be set anew whenever maps is replaced.
        const FieldRates* rates = &maps->fieldRates;
        if (fromEvent)
        {
            const auto eventRates = maps->eventRates.find(source);
            rates = eventRates == maps->eventRates.end() ? nullptr : &eventRates->second;
        }
        else if (!classStreams(*maps, packet.descriptorSet()) && packet.pollAnswer())
        {
            // The program's own poll of a class that does not stream: its points are for the page only.
            rates = nullptr;
        }
        else if (!classStreams(*maps, packet.descriptorSet()))
        {
            // Its stream was switched on after the maps were read (by another program, a settings load, a
            // power cycle): read them again, once, rather than drop its points without a word.
            const std::uint8_t dataClass = packet.descriptorSet();
            rates = nullptr;
            // The insertion succeeds only for the first such packet of a class, so the device is
            // not asked again with each packet. Later ones just lose their points until the class
            // counts as streaming.
            if (sendingWhileOff_.insert(dataClass).second)
            {
                refreshActiveChannels();
                maps = rateMaps();
                if (classStreams(*maps, dataClass))
                {
                    sendingWhileOff_.erase(dataClass);
                    rates = &maps->fieldRates;
                }
                else if (const auto unread = maps->unreadableFormats.find(dataClass);
                         unread != maps->unreadableFormats.end())
                    tellNotStored(dataClass, sensor_.name() + " sends data of descriptor set " + hexByte(dataClass) +
                                                 " but does not tell its message format (" + unread->second +
                                                 "): its points are not stored, as their sample rate is not known.");
                else
                    tellNotStored(dataClass, sensor_.name() + " sends data of descriptor set " + hexByte(dataClass) +
                                                 " while it reports that stream off: its points are not stored, "
                                                 "as their sample rate is not known.");
            }
        }
        else if (!sendingWhileOff_.empty() && sendingWhileOff_.erase(packet.descriptorSet()) != 0)
        {
            // Reached once when a class noted as off turns out to stream again; the reason shown
            // for it is then out of date.
            std::lock_guard lock(reasonsMutex_);
            notStoredReasons_.erase(packet.descriptorSet());
        }
        const vexa::Timestamp time = packet.collectedTime();
        const std::size_t count = packet.points().size();
        appended.clear();
        // The packet's points, then the points their decoding appends, in one walk.
        for (std::size_t index = 0; index < count + appended.size(); ++index)
        {
            try
            {
                // An appended point is copied, not referenced, because channelFor may grow the
                // vector and move its elements.
                vexa::GyxDataPoint point =
                    index < count ? packet.points()[index].point() : vexa::GyxDataPoint(appended[index - count]);
                const std::string& plainName = point.channelName(true);
                std::shared_ptr<Channel> channel;
                // The prefix keeps event data apart from the stream: a field sent by event source
                // 3 gets a channel starting with event_3_.
                if (fromEvent)
                    channel = channelFor("event_" + std::to_string(source) + "_" + plainName, point, appended);
                else if (const auto known = plainChannels_.find(&plainName); known != plainChannels_.end())
                    channel = known->second; // names are interned: one text object per name
                else if ((channel = channelFor(plainName, point, appended)))
                    plainChannels_.emplace(&plainName, channel);
                // Polled-only fields are for the page; a point of a field without a rate is dropped.
                if (!channel || isPolled(point.field()))
                    continue;
                // With no table the iterator is a mere placeholder; the test below checks rates
                // first, so it is not compared.
                const auto rate = rates == nullptr ? FieldRates::const_iterator() : rates->find(point.field());
                if (rates == nullptr || rate == rates->end())
                {
                    withoutRate_.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                // Format and validity are read before the point's value is moved out below.
                const std::uint16_t format = storageFormat(point);
                const bool flagged = point.hasValidFlag();
                const bool valid = point.valid();
                vexa::DataPoint& sample = point;
                const ValidatedDataPoint value =
                    flagged ? ValidatedDataPoint(std::move(sample), valid) : ValidatedDataPoint(std::move(sample));
                channel->processDataPoint(time, SampleRate(rate->second, SampleRate::standard), value, format, true);
                // Counted after the call, so a point whose storing throws is not included.
                stored_.fetch_add(1, std::memory_order_relaxed);
                stored = true;
            }
            catch (const std::out_of_range&)
            {
                // A value too short to decode (a built-in-test field cut short): the point is dropped.
                ++undecodable_;
            }
            catch (const StorageFaults::StoringStopped&)
            {
                // Its channel could not be stored (the disk is full): the page has been told.
            }
        }
    }
    // One activity entry per batch, however many points it stored.
    if (stored)
        DeviceRepo::instance().activityStore().addActiveSensorEvent("inertial", sensor_.name(), 0,
                                                                    sensor_.parentDeviceId());
}

// The key is the descriptor set, or 0 for the built-in-test notice. A newer text replaces the old
// one under the same key.
void InertialLiveData::tellNotStored(std::uint8_t key, const std::string& text)
{
    consoleWarn(text);
    std::lock_guard lock(reasonsMutex_);
    notStoredReasons_[key] = text;
}

std::vector<std::string> InertialLiveData::notStoredReasons() const
{
    std::lock_guard lock(reasonsMutex_);
    std::vector<std::string> texts;
    for (const auto& [key, text] : notStoredReasons_)
        texts.push_back(text);
    return texts;
}

// The counters are read one after another, so they need not belong to the same instant while data
// arrives.
InertialLiveData::DropCounts InertialLiveData::dropCounts() const
{
    return DropCounts{undecodable_, withoutRate_, stored_, discarded_};
}

// Replaces the maps as a whole but leaves the poll sets and the watchdog as they were.
void InertialLiveData::setRateMaps(std::shared_ptr<const RateMaps> maps)
{
    std::lock_guard rebuild(rebuildMutex_);
    publish(std::move(maps));
}

// --- The page ---

void InertialLiveData::queuePackets(const std::vector<vexa::GyxDataPacket>& packets)
{
    bool firstDrop = false;
    {
        std::lock_guard lock(queueLock_);
        packetQueue_.insert(packetQueue_.end(), packets.begin(), packets.end());
        if (packetQueue_.size() <= maxQueuedPackets)
            return;
        // Drops the oldest packets: with a limit of 100 and 103 queued, the first three go.
        packetQueue_.erase(packetQueue_.begin(),
                           packetQueue_.begin() + static_cast<std::ptrdiff_t>(packetQueue_.size() - maxQueuedPackets));
        // exchange returns the earlier flag, so the warning comes once per stretch of dropping.
        // packetToJson resets the flag when the page takes packets again.
        firstDrop = !std::exchange(packetsDropped_, true);
    }
    if (firstDrop)
        consoleWarn("Live data of " + sensor_.name() + " were dropped: the page did not take them.");
}

// Empties the queue into one JSON text, from the newest packet to the oldest and within each from
// the last point to the first. Packets without a requested point are removed as well.
std::string InertialLiveData::packetToJson()
{
    std::lock_guard queueLock(queueLock_);
    if (packetQueue_.empty())
        return "";
    packetsDropped_ = false;
    FieldsBySet requested;
    {
        std::lock_guard pollLock(pollLock_);
        requested = pollRequests_.requested;
    }
    // Packed as the page's InertialSensor.jsonHandler reads it: times once per packet, no key names.
    std::string json = "{\"packets\":[";
    bool firstPacket = true;
    while (!packetQueue_.empty())
    {
        const vexa::GyxDataPacket packet = std::move(packetQueue_.back());
        packetQueue_.pop_back();
        // Noted before the comma is written, so cutting back to here for a packet without points
        // removes the comma too.
        const std::size_t packetStart = json.size();
        if (!firstPacket)
            json += ',';
        // A packet is an array of its collected time, its UTC time or 0, and then one array per
        // point: field, qualifier, validity, value and any identifiers.
        json += '[' + std::to_string(packet.collectedTimeNs()) + ',' +
                std::to_string(packet.hasUtcTime() ? packet.utcTimeNs() : 0);
        bool anyPoint = false;
        const vexa::GyxDataPoints& points = packet.points();
        // Counts down without going below zero: three points give 2, 1, 0, and an empty packet
        // skips the loop.
        for (std::size_t index = points.size(); index-- > 0;)
        {
            const vexa::GyxDataPointRef point = points[index];
            const std::uint16_t field = point.field();
            // With no requests at all, nothing is filtered and each point of a supported type is
            // sent.
            if (!requested.empty())
            {
                const auto set = requested.find(static_cast<std::uint8_t>(field >> 8));
                if (set == requested.end() ||
                    std::find(set->second.begin(), set->second.end(), field) == set->second.end())
                    continue;
            }
            const vexa::ValueType type = point.storedAs();
            std::string value;
            bool bytes = false;
            // Relies on the enum order as well: types up to valueType_bool go out as text, raw
            // bytes follow below, and the remaining types are skipped.
            if (type <= vexa::valueType_bool || type == vexa::valueType_string || type == vexa::valueType_uint64)
                value = point.as_string();
            else if (type == vexa::valueType_Bytes)
            {
                const vexa::Bytes raw = point.as_bytes();
                value.assign(raw.begin(), raw.end());
                bytes = true;
            }
            else
                continue;

            anyPoint = true;
            json += ",[" + std::to_string(field) + ',' + std::to_string(point.qualifier()) + ',';
            // A point without a validity flag counts as valid.
            json += !point.hasValidFlag() || point.valid() ? '1' : '0';
            json += ',';
            appendJsonString(json, value, bytes);
            // Each identifier adds three numbers: the low 16 bits of its specifier, or -1 if that
            // has no name, then those of its type and value.
            for (const vexa::AdditionalIdentifier& identifier : point.identifiers())
                json += ',' +
                        std::to_string(identifier.hasSpecifierName() ? static_cast<int>(identifier.specifier & 0xFFFF)
                                                                     : -1) +
                        ',' + std::to_string(identifier.type & 0xFFFF) + ',' +
                        std::to_string(identifier.value & 0xFFFF);
            json += ']';
        }
        if (!anyPoint)
        {
            json.resize(packetStart);
            continue;
        }
        json += ']';
        firstPacket = false;
    }
    json += "]}";
    return json;
}

void InertialLiveData::pushQueuedSoon()
{
    // An empty batch added nothing to the queue, so no push is asked for.
    if (!batch_.empty())
        pushLiveDataSoon(pageSource_);
}

void InertialLiveData::pushToPage()
{
    sensor_.pushPassthroughDisplay();
    // Packets go the way of live data, so they keep their order with those pushed as they come.
    pushLiveDataSoon(pageSource_);
    // The counter reads 0, 1, 2 on successive calls and is reset at 2, so the raw bytes go out
    // with every third push. The reset also follows a failed attempt, which then waits three calls
    // like any other.
    const std::uint8_t pushes = rawBytePushes_++;
    if (pushes >= 2)
    {
        try
        {
            const std::string raw = sensor_.rawBytesToJson();
            if (!raw.empty())
                pushJavaScript(sensor_.jsObjectPath() + ".rawBytesHandler(" + raw + ");");
        }
        catch (const std::exception&)
        {
            // Skipped, as above.
        }
        rawBytePushes_ = 0;
    }
    for (const std::shared_ptr<Channel>& channel : sensor_.channelList())
        channel->pushLiveData();
}

} // namespace Quennix
