/*
 * Stores what one wireless node sends and describes, and keeps the node's link to a base station.
 * A sweep enters through addSweep, which notes the activity, adds the signal strengths and hands
 * the points to addDataPoints, where each goes to its named channel. A request goes through
 * boundNode, which links the node to the requested base station and, if asked, refreshes the
 * stored device information from its EEPROM. That link has to exist before updateDatabaseFromVEXA
 * can read. nodeLock_ guards the node object, the repository's dbLock the sensors row, and
 * skippedLock_ the set of channels already warned about.
 */
#include "Backend/wireless/WirelessSensor.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/storage/StorageFaults.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/wireless/BaseStation.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/NodeCommTimes.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeatures.h"

#include <algorithm>

namespace Quennix
{

namespace
{

// A sweep that carries this value has no reading on that side, so addSweep leaves the point out;
// stored, it would look like a real signal strength of 999.
constexpr std::int16_t rssiNotMeasured = 999;
// Given to a node once, when setBaseStation creates it.
constexpr std::uint8_t nodeEepromRetries = 2;
const std::string lowBatteryChannel = "diagnostic_lowBatteryFlag";

// The stream format of a value: doubles keep their precision.
std::uint16_t formatOf(vexa::ValueType type)
{
    return type == vexa::valueType_double ? 2 : 1;
}

// Either pattern means the word holds no value. Without this test firmwareArchitectureVersion
// would report 43690 or 65535 as a version.
bool unsetWord(std::uint16_t word)
{
    return word == 0xAAAA || word == 0xFFFF;
}

} // namespace

// Drops cached values at three levels: the base class, the node's EEPROM cache and each channel. A
// sensor not yet linked to a base station has no node, so the EEPROM step is skipped.
void WirelessSensor::resetDbCache()
{
    Sensor::resetDbCache();
    if (std::optional<vexa::WirelessNode> node = vexaNode())
        node->clearEepromCache();
    for (const std::shared_ptr<Channel>& channel : channelList())
        channel->resetDbCache();
}

void WirelessSensor::pushLiveData()
{
    for (const std::shared_ptr<Channel>& channel : channelList())
        channel->pushLiveData();
}

// Merges two sources, the library's time from this run and the time stored in the sensors row, and
// keeps the later one. With 200 from the library and 150 stored the result is 200; with 300 stored
// it is 300. If neither exists, valid is false and time keeps its default. The device state is
// filled in only when the library knows it.
WirelessSensor::LastCommunication WirelessSensor::lastCommunication()
{
    LastCommunication result;
    const vexa::DeviceState state = vexa::NodeCommTimes::getDeviceState(nodeAddress_);
    if (state != vexa::DeviceState::unknown)
        result.deviceState = static_cast<std::uint32_t>(state);
    std::optional<vexa::Timestamp> libraryTime;
    try
    {
        libraryTime = vexa::NodeCommTimes::getLastCommTime(nodeAddress_);
    }
    catch (const vexa::Error_NoData&)
    {
        // Never heard from in this run.
    }
    std::optional<std::uint64_t> storedNs;
    {
        DeviceRepo& repository = DeviceRepo::instance();
        // Held for the row's read alone; the library was asked before it, and the comparison comes
        // after.
        std::lock_guard lock(repository.dbLock());
        try
        {
            SqliteWrap::Statement query = repository.database().prepare(
                "SELECT lastCommTimeValid, lastCommTime FROM sensors WHERE sensor_id = ?;");
            query.bindInt64(1, id());
            if (query.tryStep().hasRow())
            {
                const SqliteWrap::Row row = query.row();
                // A stored time counts only when its flag is set and the time itself is not null;
                // otherwise storedNs stays empty, as it does when the sensor has no row.
                if (!row.isNull(0) && row.getInt64(0) != 0 && !row.isNull(1))
                    storedNs = static_cast<std::uint64_t>(row.getInt64(1));
            }
            query.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            exitWithError(std::string("Database Failure in WirelessSensor::lastCommunication() : ") + error.what());
        }
    }
    // The library's time must be strictly later to win. On a tie the stored branch runs and gives
    // the same instant.
    if (libraryTime && (!storedNs || libraryTime->nanoseconds(vexa::Timestamp::EPOCH_UNIX) > *storedNs))
        result.time = *libraryTime;
    else if (storedNs)
        result.time = vexa::Timestamp(*storedNs, vexa::Timestamp::EPOCH_UNIX);
    result.valid = libraryTime || storedNs;
    return result;
}

// Writes the merged time back. Because lastCommunication already weighed the stored time, an older
// time from this run does not replace a later stored one. With no time known the row is left as it
// is, rather than marked valid with an empty time.
void WirelessSensor::syncDb(SqliteWrap::Database& database)
{
    const LastCommunication last = lastCommunication();
    if (!last.valid)
        return;
    database.prepare("UPDATE sensors SET lastCommTime = ?, lastCommTimeValid = ? WHERE sensor_id = ?;")
        .bindInt64(1, static_cast<std::int64_t>(last.time.nanoseconds(vexa::Timestamp::EPOCH_UNIX)))
        .bindBool(2, true)
        .bindInt64(3, id())
        .exec();
}

void WirelessSensor::setBaseStation(const vexa::BaseStation& baseStation)
{
    // The collect-data thread and a request may both get here first: one creates, the other moves.
    std::lock_guard lock(nodeLock_);
    if (node_)
    {
        // An existing node is moved rather than rebuilt, so the retry count set at its creation is
        // not set again here.
        node_->setBaseStation(baseStation);
        return;
    }
    node_.emplace(nodeAddress_, baseStation);
    node_->impl().readWriteRetries(nodeEepromRetries);
}

// Returns a copy made under nodeLock_, so a caller can talk to the node without holding the lock
// while another thread moves node_. Empty until setBaseStation has run once, which callers have to
// check.
std::optional<vexa::WirelessNode> WirelessSensor::vexaNode()
{
    std::lock_guard lock(nodeLock_);
    return node_;
}

// Moves the node to `current` only if it is still linked to `returned`. A node that was never
// linked, or that has since moved to another base station, is left alone and the result is false.
// After a move the caches are dropped, so values read over the former link are not reused.
bool WirelessSensor::forgetLinkOf(const vexa::BaseStation& returned, const vexa::BaseStation& current)
{
    std::lock_guard lock(nodeLock_);
    if (!node_ || !(node_->impl().baseStation() == returned))
        return false;
    node_->setBaseStation(current);
    resetDbCache();
    return true;
}

// Gives the latest end time among the stored streams of the channels in this sweep: ends at 5 s
// and 7 s give 7 s in nanoseconds. Channels or streams not found are passed over, and 0 means
// nothing was found. Ask before the sweep is added, or its own points may be counted as the newest
// stored ones.
std::uint64_t WirelessSensor::newestStoredNs(const vexa::DataSweep& sweep)
{
    std::uint64_t newest = 0;
    for (const vexa::WirelessDataPoint& point : sweep.data())
        if (const std::shared_ptr<Channel> channel = findChannel(point.channelName()))
            if (const std::shared_ptr<Stream> stream = channel->findStream(Stream::timeseries))
                newest = std::max(newest, stream->endTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX));
    return newest;
}

// ---- intake ----------------------------------------------------------------------------------------------

bool WirelessSensor::acceptsNewChannelType(vexa::ValueType type)
{
    // The first test is a range, so it depends on the order of the library's enumerators from
    // float to bool. It decides only whether a new channel may be created; addDataPoints does not
    // ask it for a channel that exists.
    return (type >= vexa::valueType_float && type <= vexa::valueType_bool) || type == vexa::valueType_StructuralHealth;
}

// Creates the channel when it is missing, with no check of the value type; addDataPoints makes
// that check itself before it creates one.
std::shared_ptr<Channel> WirelessSensor::channelFor(const std::string& name)
{
    if (std::shared_ptr<Channel> channel = findChannel(name))
        return channel;
    return ensureChannel(name);
}

// Uses the sweep's own time and rate, so the signal strength lines up with the data that came with
// it. The value is passed as already calibrated, since no equation applies to it.
void WirelessSensor::addRssiPoint(const std::string& channelName, std::int16_t rssi, const vexa::DataSweep& sweep,
                                  const SampleRate& rate)
{
    const vexa::DataPoint point(vexa::valueType_int16, std::any(rssi));
    channelFor(channelName)->addDataPoint(sweep.timestamp(), rate, point, 1, true);
}

void WirelessSensor::addSweep(const vexa::DataSweep& sweep, const std::string& baseStationName, std::uint32_t frequency,
                              const std::string& parentDeviceSerial)
{
    // Comes before any reading is looked at, so a sweep with no signal strengths and no points
    // still counts as activity of the node.
    DeviceRepo::instance().activityStore().addActiveSensorEvent(
        baseStationName, name(), static_cast<std::int32_t>(frequency), parentDeviceSerial);
    const SampleRate rate(sweep.sampleRate(), SampleRate::standard);
    // The base station's reading goes to a channel named after that station, for example rssi_12
    // for one named 12, so readings taken by two stations stay apart. The node's own reading goes
    // to rssi_node whichever station heard it.
    if (sweep.baseRssi() != rssiNotMeasured)
        addRssiPoint("rssi_" + baseStationName, sweep.baseRssi(), sweep, rate);
    if (sweep.nodeRssi() != rssiNotMeasured)
        addRssiPoint("rssi_node", sweep.nodeRssi(), sweep, rate);
    addDataPoints(sweep.data(), sweep.timestamp(), rate, sweep.calApplied(), baseStationName, parentDeviceSerial);
}

void WirelessSensor::addDataPoints(const std::vector<vexa::WirelessDataPoint>& points, const vexa::Timestamp& time,
                                   const SampleRate& rate, bool calApplied, const std::string& baseStationName,
                                   const std::string& parentDeviceSerial)
{
    for (const vexa::WirelessDataPoint& point : points)
    {
        const std::string& channelName = point.channelName();
        // The flag updates the activity store and then carries on below, so it is also stored as
        // an ordinary data point.
        if (channelName == lowBatteryChannel)
            DeviceRepo::instance().activityStore().setLowBattery(name(), baseStationName, parentDeviceSerial,
                                                                 point.as_uint8() != 0);
        std::shared_ptr<Channel> channel = findChannel(channelName);
        if (!channel)
        {
            if (!acceptsNewChannelType(point.storedAs()))
            {
                std::lock_guard lock(skippedLock_);
                // insert reports true only for a name not yet in the set, so a channel is warned
                // about once and not with every sweep. The point is skipped each time.
                if (skippedChannels_.insert(channelName).second)
                    consoleWarn("Points of channel " + channelName + " of node " + name() +
                                " are not stored: no channel takes values of type " +
                                std::to_string(static_cast<int>(point.storedAs())) + ".");
                continue;
            }
            channel = ensureChannel(channelName);
        }
        channel->addDataPoint(time, rate, point, formatOf(point.storedAs()), calApplied);
    }
}

// Adds units, not points: each channel of the sweep that has a calibration gets one starting at
// the sweep's time.
void WirelessSensor::addDatalogSweep(const vexa::DatalogSweep& sweep,
                                     const vexa::DatalogDownloader::Calibrations& calibrations)
{
    // The unit type tells whether the equation is still to be applied. For slope 2 and offset 1, a
    // calibrated sweep is entered as identity and a raw one as linear; both entries carry the 2
    // and the 1.
    const Unit::Type type = sweep.calibrated ? Unit::identity : Unit::linear;
    const std::uint64_t nanoseconds = sweep.timestamp.nanoseconds(vexa::Timestamp::EPOCH_UNIX);
    for (const vexa::WirelessDataPoint& point : sweep.data)
    {
        // A derived value is in its unit already: its source channel's calibration is not its own.
        if (point.channelProperties().count(vexa::channelPropertyId_derivedAlgorithm))
            continue;
        const auto found = calibrations.find(point.channelNumber());
        // A channel without a calibration in this session gets no unit, and the remaining points
        // are still handled.
        if (found == calibrations.end())
            continue;
        const vexa::DatalogCalibration& calibration = found->second;
        // Called before or after the session's points are stored: the unit goes in either way.
        const std::shared_ptr<Channel> channel = channelFor(point.channelName());
        std::shared_ptr<Stream> stream = channel->ensurePlainStream(Stream::timeseries);
        auto* timeseries = dynamic_cast<TimeseriesStream*>(stream.get());
        if (!timeseries)
            continue;
        timeseries->addUnit(nanoseconds, calibration.unit, calibration.unit, calibration.slope, calibration.offset,
                            type, true);
    }
}

// ---- binding and device information ---------------------------------------------------------------------

std::shared_ptr<BaseStation> WirelessSensor::requestedBaseStation(const client::Request& request)
{
    // The parameter is required, and a base station that is not connected is refused here, before
    // anything tries to reach the node through it.
    const QueryParams params = parseQueryParams(request);
    requireQueryParam(params, "baseStation", "<base id>", 1, 1);
    const std::shared_ptr<BaseStation> baseStation =
        DeviceRepo::instance().findBaseStation(getQueryParam<std::string>(params, "baseStation", "<base id>"));
    if (!baseStation->isConnected())
        throw ApiCallHandler::Error_NotConnected(baseStation->name());
    return baseStation;
}

// A missing row, a null and a 0 all count as not valid, so a sensor never read from its node asks
// for a refresh. `operation` only names the caller in the message of a database failure.
bool WirelessSensor::storedInfoValid(const char* operation)
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(repository.dbLock());
    try
    {
        SqliteWrap::Statement query = repository.database().prepare("SELECT vexaInfoValid FROM sensors WHERE "
                                                                    "sensor_id = ?;");
        query.bindInt64(1, id());
        bool valid = false;
        if (query.tryStep().hasRow())
            valid = !query.row().isNull(0) && query.row().getInt64(0) != 0;
        query.finalize();
        return valid;
    }
    catch (const SqliteWrap::Error& error)
    {
        exitWithError(std::string("Database Failure in WirelessSensor::") + operation + " : " + error.what());
    }
}

void WirelessSensor::bindBaseStation(const client::Request& request, bool refreshIfStale)
{
    {
        // The lock covers finding the base station and linking the node to it. Its scope closes
        // before the refresh below, so the slower EEPROM reads do not keep others from the base
        // station list.
        std::lock_guard lock(DeviceRepo::instance().baseStationsLock());
        const std::shared_ptr<BaseStation> baseStation = requestedBaseStation(request);
        // Checked again although requestedBaseStation saw a connection, because the device may be
        // absent by the time it is fetched.
        const std::optional<vexa::BaseStation> device = baseStation->vexaBaseStation();
        if (!device)
            throw ApiCallHandler::Error_NotConnected(baseStation->name());
        setBaseStation(*device);
    }
    // The node is read only when the stored information is not valid and the caller allows it;
    // with refreshIfStale false, stale information stays as it is.
    if (!storedInfoValid("bindBaseStation(1)") && refreshIfStale)
        updateDatabaseFromVEXA();
}

// Linking comes first, since it is what gives vexaNode something to return. The caller receives
// its own copy of the node.
vexa::WirelessNode WirelessSensor::boundNode(const client::Request& request, bool refreshIfStale)
{
    bindBaseStation(request, refreshIfStale);
    std::optional<vexa::WirelessNode> node = vexaNode();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(name());
    return *node;
}

// The unit is in the low byte alone: 0x0105 gives 5. A low byte of 0xAA or 0xFF means none was set
// and gives 0, so 0xFFFF and 0x01FF both give 0.
std::int32_t WirelessSensor::unitOfWord(std::uint16_t word)
{
    const auto low = static_cast<std::uint8_t>(word & 0xFF);
    return low == 0xAA || low == 0xFF ? 0 : low;
}

// Returns 0 when the node's word holds no version.
std::uint16_t WirelessSensor::firmwareArchitectureVersion(vexa::WirelessNode& node)
{
    const std::uint16_t word = node.eepromHelper().read(vexa::NodeEepromMap::FW_ARCH_VER).as_uint16();
    return unsetWord(word) ? 0 : word;
}

// Reads the equation and unit of each channel group from the node and spreads them over the
// group's channels: a group covering channels 1 and 2 gives entries ch1 and ch2 with the same
// values. Nothing is stored here, so an error from the node leaves the database untouched.
std::vector<WirelessSensor::PendingUnit> WirelessSensor::readPendingUnits(vexa::WirelessNode& node)
{
    std::vector<PendingUnit> units;
    const std::shared_ptr<const vexa::NodeFeatures> features = node.features();
    for (const vexa::ChannelGroup& group : features->channelGroups())
    {
        const auto& settings = group.settings();
        const bool hasEquation = std::find(settings.begin(), settings.end(),
                                           vexa::WirelessTypes::chSetting_linearEquation) != settings.end();
        const bool hasUnit =
            std::find(settings.begin(), settings.end(), vexa::WirelessTypes::chSetting_unit) != settings.end();
        if (!hasEquation && !hasUnit)
            continue;
        // Slope 1 and offset 0 leave a value unchanged, which is what a group with a unit but no
        // equation needs.
        vexa::LinearEquation equation(1.0f, 0.0f);
        if (hasEquation)
            equation = node.eepromHelper().readLinearEquation(group.channels());
        std::int32_t unit = 0;
        if (hasUnit)
            unit = unitOfWord(
                node.eepromHelper()
                    .read(features->channelGroupSettingEeprom(vexa::WirelessTypes::chSetting_unit, group.channels()))
                    .as_uint16());
        // Channel numbers in a mask start at 1, and so do the names built from them.
        for (std::uint8_t channel = 1; channel <= 16; ++channel)
            if (group.channels().enabled(channel))
                units.push_back({"ch" + std::to_string(channel), equation.slope(), equation.offset(), unit});
    }
    return units;
}

// Channels and streams that do not exist yet are created, so the units can be in place before the
// first data arrive.
void WirelessSensor::storePendingUnits(const std::vector<PendingUnit>& units)
{
    try
    {
        for (const PendingUnit& entry : units)
        {
            const std::shared_ptr<Channel> channel = channelFor(entry.channelName);
            const std::shared_ptr<Stream> stream = channel->ensurePlainStream(Stream::timeseries);
            if (auto* timeseries = dynamic_cast<TimeseriesStream*>(stream.get()))
                TimeseriesStream::updatePendingUnit(*timeseries, entry.unit, entry.unit, entry.slope, entry.offset);
        }
    }
    catch (const SqliteWrap::Error& error)
    {
        // StorageFaults sees the error first; one that it lets through ends the program on the
        // next line.
        StorageFaults::refuseIfStoringStops(error, "the units of " + name() + " were not stored");
        exitWithError(std::string("Database Failure in WirelessSensor::updateDatabaseFromVEXA : ") + error.what());
    }
}

// Works in three steps: read everything from the node, update the sensors row, then store the
// units. Throws when no base station has been linked yet.
void WirelessSensor::updateDatabaseFromVEXA()
{
    std::optional<vexa::WirelessNode> found = vexaNode();
    if (!found)
        throw ApiCallHandler::Error_NotConnected(name());
    vexa::WirelessNode& node = *found;
    // Everything is read before anything is written: a node that stops answering changes nothing.
    const std::vector<PendingUnit> units = readPendingUnits(node);
    vexa::NodeEepromHelper& helper = node.eepromHelper();
    const auto model = static_cast<std::int64_t>(helper.readModel());
    const vexa::Version firmware = helper.readFirmwareVersion();
    const std::string serial = node.serial();
    const auto region = static_cast<std::int64_t>(helper.readRegionCode());
    const std::uint64_t storage = helper.readMaxMemory();
    const std::uint16_t architecture = firmwareArchitectureVersion(node);
    const bool altProtocol = helper.readAltCommProtocolFlag();
    {
        DeviceRepo& repository = DeviceRepo::instance();
        std::lock_guard lock(repository.dbLock());
        try
        {
            SqliteWrap::Transaction transaction = repository.database().transaction();
            // vexaInfoValid is set in the same statement as the values it vouches for, so it
            // cannot be stored without them. Once set, bindBaseStation no longer starts a refresh.
            repository.database()
                .prepare("UPDATE sensors SET vexaInfoValid = ?, modelNumber = ?, firmwareMajor = ?, firmwareMinor = "
                         "?, serialNumber = ?, minQnMajor = ?, minQnMinor = ?, regionCode = ?, dataStorageSize = ?, "
                         "firmwareArchitectureVersion = ?, communicationProtocol = ? WHERE sensor_id = ? ;")
                .bindInt(1, 1)
                .bindInt64(2, model)
                .bindInt64(3, static_cast<std::int64_t>(firmware.majorPart()))
                .bindInt64(4, static_cast<std::int64_t>(firmware.minorPart()))
                .bindText(5, serial)
                .bindInt(6, 1)
                .bindInt(7, 0)
                .bindInt64(8, region)
                .bindInt64(9, static_cast<std::int64_t>(storage))
                .bindInt64(10, architecture)
                .bindInt(11, altProtocol ? 1 : 0)
                .bindInt64(12, id())
                .exec();
            transaction.commit();
        }
        catch (const SqliteWrap::Error& error)
        {
            // A copy of what the device reports, which it reports again: storing has stopped (the page was told),
            // and the device goes on with what it read.
            if (StorageFaults::stopsStoring(error))
                return;
            exitWithError(std::string("Database Failure in WirelessSensor::updateDatabaseFromVEXA : ") + error.what());
        }
    }
    // Reached only after the row is committed and the database lock released; the early return
    // above skips it when storing has stopped.
    storePendingUnits(units);
}

} // namespace Quennix
