#include "Backend/wireless/BaseStation.h"

#include "Backend/Console.h"
#include "Backend/PagePush.h"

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

} // namespace

void BaseStation::pushRfSweepResults()
{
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
            rfSweepsDropped_ = false;
        }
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
