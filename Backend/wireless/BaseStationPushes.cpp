/*
 * Turns what a base station has gathered into console lines and JavaScript calls for the page:
 * data that was not stored, nodes that stopped sampling, RF sweeps and shunt-calibration readings.
 * The two queues are emptied by a swap under their own locks and turned into JSON after the lock
 * is released, so whoever fills them waits for the swap alone. A batch is pushed only while its
 * activity is still the current one; otherwise it is dropped. Each push catches its own standard
 * exceptions and logs them, so a failed sweep push does not hold back the shunt-calibration
 * readings.
 */
#include "Backend/wireless/BaseStation.h"

#include "Backend/Console.h"
#include "Backend/PagePush.h"
#include "vexa/wireless/WirelessNode.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace Quennix
{

namespace
{

std::string rfSweepJson(const std::deque<BaseStation::RfSweepRecord>& records)
{
    boost::json::array list;
    list.reserve(records.size());
    for (const BaseStation::RfSweepRecord& record : records)
    {
        // A JavaScript number holds whole numbers exactly only up to 2^53, about 104 days in
        // nanoseconds, so the time travels as two 32-bit halves. 5000000000 ns becomes msw 1 and
        // lsw 705032704, and the page must join them as msw * 2^32 + lsw.
        const std::uint64_t nanoseconds = record.time.time.nanoseconds(record.time.time.epoch());
        boost::json::array values;
        values.reserve(record.values.size());
        for (const std::int16_t level : record.values)
            values.push_back(static_cast<double>(level));
        list.push_back(
            boost::json::object{{"nerimGraphTimestamp",
                                 boost::json::object{{"msw", nanoseconds >> 32}, {"lsw", nanoseconds & 0xFFFFFFFFu}}},
                                {"beginFreq", static_cast<double>(record.beginFreq)},
                                {"endFreq", static_cast<double>(record.endFreq)},
                                {"interval", static_cast<double>(record.interval)},
                                {"values", std::move(values)}});
    }
    return boost::json::serialize(list);
}

// Whole division drops the rest, so 1999999 ns gives 1. Unlike nanoseconds, present-day times in
// milliseconds fit a JavaScript number exactly.
std::uint64_t milliseconds(std::uint64_t nanoseconds)
{
    return nanoseconds / 1000000;
}

} // namespace

void BaseStation::tellSamplingLosses()
{
    // One reading of the clock serves both takes below, so losses and silent nodes are judged at
    // the same instant.
    const SamplingWatch::Clock::time_point now = SamplingWatch::Clock::now();
    const std::string self = javaScriptString(name()) + ", " + javaScriptString(parentDeviceId());
    try
    {
        const std::vector<SamplingWatch::Loss> losses = samplingWatch_.takeLosses(now);
        if (!losses.empty())
        {
            boost::json::array list;
            for (const SamplingWatch::Loss& loss : losses)
                list.push_back(boost::json::object{{"node", vexa::WirelessNode::nameFromAddress(loss.node)},
                                                   {"seconds", loss.seconds},
                                                   {"from", milliseconds(loss.lastStoredNs)},
                                                   {"to", milliseconds(loss.firstNewNs)}});
            // The reason belongs to the watch, not to a single loss: one flag describes the whole
            // batch, in the console and on the page.
            const bool restarted = samplingWatch_.reason() == SamplingWatch::Reason::programNotRunning;
            consoleWarn("Data of " + std::to_string(losses.size()) + " node(s) of base station " + name() +
                        " were not stored: " + (restarted ? "the program was not running." : "its link was lost."));
            pushJavaScript(deviceMenuCall("dataNotStored(" + self + ", " + (restarted ? "true" : "false") + ", " +
                                          boost::json::serialize(list) + ")"));
        }
        // Filled in by takeSilent() and used only when it returns nodes.
        std::chrono::seconds waited{0};
        const std::vector<std::uint32_t> silent = samplingWatch_.takeSilent(now, waited);
        if (!silent.empty())
        {
            boost::json::array nodes;
            for (const std::uint32_t node : silent)
                nodes.push_back(boost::json::string(vexa::WirelessNode::nameFromAddress(node)));
            consoleWarn(std::to_string(silent.size()) + " node(s) of base station " + name() +
                        " no longer sample since its link came back.");
            pushJavaScript(deviceMenuCall("networkNotSampling(" + self + ", " + boost::json::serialize(nodes) + ", " +
                                          std::to_string(waited.count()) + ")"));
        }
    }
    catch (const std::exception& error)
    {
        // Both halves share this handler: when telling the losses throws, the silent nodes are not
        // taken in this call.
        consoleError("Telling the losses of base station " + name() + " failed: " + error.what());
    }
}

void BaseStation::pushRfSweepResults()
{
    // The page keeps its base stations by name, so the name is written as a JavaScript string
    // before it becomes the key.
    const std::string pageObject = "quennix.deviceHierarchy.local.baseStations[" + javaScriptString(name()) + "]";
    pushQueuedRfSweeps(pageObject);
    pushRawBytes(pageObject);
    pushShuntCalReadings(pageObject);
}

void BaseStation::pushQueuedRfSweeps(const std::string& pageObject)
{
    try
    {
        std::deque<RfSweepRecord> records;
        {
            std::lock_guard lock(rfSweepQueueLock_);
            records.swap(rfSweepQueue_);
            // Reset under the same lock as the swap, so the flag always speaks of the queue that
            // starts empty here.
            rfSweepsDropped_ = false;
        }
        // Checked after the swap: sweeps left from an activity that has ended are thrown away here
        // instead of staying queued for the next one.
        if (!records.empty() && activitySlot().currentType() == Stateful::rfSweep)
            pushJavaScript(pageObject + ".rfSweepJsonHandler(" + rfSweepJson(records) + ");");
    }
    catch (const std::exception& error)
    {
        consoleError("Pushing the RF sweeps of " + name() + " failed: " + error.what());
    }
}

void BaseStation::pushShuntCalReadings(const std::string& pageObject)
{
    try
    {
        std::vector<std::uint16_t> readings;
        {
            std::lock_guard lock(shuntCalResultsLock_);
            readings.swap(shuntCalResults_);
        }
        // As with the sweeps, readings taken after the calibration has ended are discarded, not
        // kept for a later one.
        if (!readings.empty() && activitySlot().currentType() == Stateful::shuntCal)
            pushJavaScript(pageObject + ".shuntCalJsonHandler(" +
                           boost::json::serialize(boost::json::array(readings.begin(), readings.end())) + ");");
    }
    catch (const std::exception& error)
    {
        consoleError("Pushing the shunt-calibration readings of " + name() + " failed: " + error.what());
    }
}

} // namespace Quennix
