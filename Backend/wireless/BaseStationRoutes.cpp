// The base station's information and settings routes: what it is and whether it answers, its radio
// channel, protocol, transmit power and region, command time-out, power, beacon, stored texts and raw
// EEPROM words. Each runs the prologue first, then talks to the device library's base station.
#include "Backend/FatalError.h"
#include "Backend/RequestParams.h"
#include "Backend/Utils.h"
#include "Backend/Xdr.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/EepromWords.h"
#include "Backend/storage/StorageFaults.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStationConfig.h"
#include "vexa/wireless/BaseStationEepromHelper.h"
#include "vexa/wireless/BaseStationEepromMap.h"
#include "vexa/wireless/BaseStationFeatures.h"
#include "vexa/wireless/BaseStation_Impl.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace Quennix
{

namespace
{

using vexa::BaseStationEepromMap;
using vexa::WirelessTypes::CommProtocol;
using vexa::WirelessTypes::RegionCode;
using vexa::WirelessTypes::TransmitPower;

// The command time-outs the timeout route takes, in milliseconds.
constexpr std::uint32_t minTimeoutMs = 1;
constexpr std::uint32_t maxTimeoutMs = 60000;

// Words never written read as one of these.
bool unsetWord(std::uint16_t word)
{
    // Both patterns count as unset, so a word that really holds 0xAAAA or 0xFFFF cannot be told
    // from an empty one.
    return word == 0xAAAA || word == 0xFFFF;
}

// Writes the number of values and then each value as a 32-bit unsigned number. The count passes
// through eight bits, so a list has to stay below 256 entries for the reader to stay in step.
void writeList(Xdr& reply, const auto& values)
{
    reply.writeUint(static_cast<std::uint32_t>(static_cast<std::uint8_t>(values.size())));
    for (const auto value : values)
        reply.writeUint(static_cast<std::uint32_t>(value));
}

} // namespace

// Gives the routes a device handle they can use without a check of their own: with no base station
// present it throws Error_NotConnected, which ends the route before it writes an answer.
vexa::BaseStation BaseStation::connectedDevice()
{
    std::optional<vexa::BaseStation> device = vexaBaseStation();
    if (!device)
        throw ApiCallHandler::Error_NotConnected(name());
    return *device;
}

// Answers model, firmware major and minor, serial, microcontroller and architecture in that fixed
// order. The fields carry no names, so a reader must take them in the same order.
void BaseStation::api_vexaInfo(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    prologue(request, {HttpMethod::Get});
    const QueryParams params = parseQueryParams(request);
    if (requireQueryParam(params, "resetCache", "<true|false>", 0, 1) == 1)
    {
        const std::string reset = getQueryParam<std::string>(params, "resetCache", "<true|false>");
        // Only the exact lower-case words pass. "True" or "1" is refused instead of quietly
        // counting as false.
        if (reset != "true" && reset != "false")
            throw ApiCallHandler::Error_MissingInputParameter("resetCache = <true|false> cound not be parsed");
        // The caches go before readVexaInfo() runs, so the words it reads in this same request do
        // not come from the old cache.
        if (reset == "true")
            connectedDevice().clearCaches();
    }
    vexa::BaseStation device = connectedDevice();
    const VexaInfo info = readVexaInfo(device);
    reply.writeUint(info.model);
    reply.writeUint(info.firmware.majorPart());
    reply.writeUint(info.firmware.minorPart());
    reply.writeString(info.serial);
    reply.writeUint(std::uint32_t{info.microcontroller});
    reply.writeUint(info.architecture);
}

// Reads the identity from the device and remembers model and microcontroller for later callers. An
// error from any read except the microcontroller's leaves the method before the remembered values
// are touched.
BaseStation::VexaInfo BaseStation::readVexaInfo(vexa::BaseStation& device)
{
    vexa::BaseStationEepromHelper& helper = device.impl().eepromHelper();
    VexaInfo info;
    info.model = helper.readModel();
    info.firmware = helper.readFirmwareVersion();
    info.serial = device.serial();
    // Only Error_NotSupported is swallowed. A communication error still ends the whole read, so a
    // lost link is not mistaken for a missing word.
    try
    {
        info.microcontroller = helper.read(BaseStationEepromMap::MICROCONTROLLER).as_uint16();
    }
    catch (const vexa::Error_NotSupported&)
    {
        // An older base station without the word.
    }
    // Read as a raw word, so the unset patterns have to be sorted out here: 0xFFFF is answered as
    // 0, while 0x0003 is answered as 3.
    const std::uint16_t architecture = device.readEeprom(BaseStationEepromMap::FW_ARCH_VER.location());
    info.architecture = unsetWord(architecture) ? 0u : std::uint32_t{architecture};
    // Taken only after the last device read, so other users of the remembered identity never wait
    // for the link.
    std::lock_guard lock(identityLock_);
    knownModel_ = info.model;
    // Zero means the microcontroller is not known, and it must not overwrite a value learned
    // earlier.
    if (info.microcontroller != 0)
        knownMicrocontroller_ = info.microcontroller;
    return info;
}

// Asks the device first and falls back to the remembered model only when communication fails. The
// fallback covers a device that does not answer, not one that is absent: connectedDevice() stands
// outside the try, so its Error_NotConnected goes to the caller.
std::uint32_t BaseStation::model()
{
    vexa::BaseStation device = connectedDevice();
    try
    {
        const std::uint32_t read = device.impl().eepromHelper().readModel();
        std::lock_guard lock(identityLock_);
        knownModel_ = read;
        return read;
    }
    catch (const vexa::Error_Communication&)
    {
        std::lock_guard lock(identityLock_);
        // With nothing remembered, the communication error itself goes on to the caller; no model
        // number is made up.
        if (!knownModel_)
            throw;
        return *knownModel_;
    }
}

// The answer has a variable length: a button or port count follows its flag only when the flag is
// true. A reader has to look at each flag before deciding what the next number is.
void BaseStation::api_features(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    prologue(request, {HttpMethod::Get});
    const std::shared_ptr<const vexa::BaseStationFeatures> features = connectedDevice().features();
    reply.writeBool(features->supportsButtons());
    if (features->supportsButtons())
        reply.writeUint(std::uint32_t{features->buttonCount()});
    reply.writeBool(features->supportsAnalogPairing());
    if (features->supportsAnalogPairing())
        reply.writeUint(std::uint32_t{features->analogPortCount()});
    // The two power lists carry no protocol label. Their order, zynt and then zyntPlus, is all
    // that tells them apart.
    writeList(reply, features->transmitPowers(vexa::WirelessTypes::commProtocol_zynt));
    writeList(reply, features->transmitPowers(vexa::WirelessTypes::commProtocol_zyntPlus));
    writeList(reply, features->commProtocols());
    reply.writeBool(features->supportsBeaconStatus());
    reply.writeBool(features->supportsRfSweepMode());
    reply.writeBool(features->supportsCustomRfSweepMode());
}

// Errors of the device library become a false answer, so the page gets a plain yes or no.
// Exceptions of other types still leave the route as errors.
void BaseStation::api_ping(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    prologue(request, {HttpMethod::Get});
    bool answered = false;
    try
    {
        answered = connectedDevice().ping();
    }
    catch (const vexa::Error&)
    {
        // Not answered, whatever the reason.
    }
    reply.writeBool(answered);
}

void BaseStation::api_testLatency(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    prologue(request, {HttpMethod::Get});
    vexa::BaseStation device = connectedDevice();
    // The patient wait is this call's own: other requests keep the base station's time-out meanwhile.
    const LatencyResult latency = measureLatency(device);
    reply.writeBool(latency.pingSuccess);
    // The number is written in either case to keep the answer's shape fixed. After a false flag
    // the 0 means no measurement, not an instant reply.
    reply.writeUint(latency.pingSuccess ? latency.latencyMs : 0u);
}

// Uses the kept time and does not ask for the connected device itself. The time is written even
// when it is not valid, so the flag has to be read first.
void BaseStation::api_lastCommunication(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    prologue(request, {HttpMethod::Get});
    const LastCommunication last = lastCommunicationTime();
    reply.writeBool(last.valid);
    reply.writeRaw64(last.time.nanoseconds(last.time.epoch()));
    reply.writeUint(last.deviceState);
}

// A GET answers the time-out in force; a POST sets it first and then gives the same answer.
void BaseStation::api_timeout(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const HttpMethod method = prologue(request, {HttpMethod::Get, HttpMethod::Post});
    vexa::BaseStation device = connectedDevice();
    if (method == HttpMethod::Post)
    {
        Xdr in(request);
        const std::uint32_t timeout = in.readUint();
        // The body is read to its end before the value is used, so a request of the wrong length
        // changes nothing.
        in.readEnd();
        // 0 would fail every later command; beyond a minute a lost base station would hold its requests.
        if (timeout < minTimeoutMs || timeout > maxTimeoutMs)
            throw ApiCallHandler::Error_MissingInputParameter("<timeout> " + std::to_string(timeout) +
                                                              " out of range " + std::to_string(minTimeoutMs) +
                                                              ".." + std::to_string(maxTimeoutMs));
        // The device takes the value before it is stored. If this call throws, the stored time-out
        // stays as it was.
        device.timeout(timeout);
        storeTimeout(timeout);
    }
    // Read back from the device and not echoed from the request, so both methods report what the
    // device now holds.
    reply.writeUint64(device.baseCommandsTimeout());
}

void BaseStation::api_frequency(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const HttpMethod method = prologue(request, {HttpMethod::Get, HttpMethod::Post});
    vexa::BaseStation device = connectedDevice();
    if (method == HttpMethod::Post)
    {
        Xdr in(request);
        const std::uint32_t channel = in.readUint();
        in.readEnd();
        // Both ends are allowed: 11 and 26 pass, 10 and 27 are refused. The check has to come
        // before the cast to the enumeration below.
        if (channel < vexa::WirelessTypes::freq_11 || channel > vexa::WirelessTypes::freq_26)
            throw ApiCallHandler::Error_MissingInputParameter("<frequency> " + std::to_string(channel) +
                                                              " out of range 11..26");
        // A temporary retune running now would return the radio to the old channel afterwards.
        std::lock_guard retuneLock(radioRetuneLock);
        // The retune lock is held until the end of this block, so the change cannot fall inside a
        // temporary retune that takes the same lock.
        device.impl().changeFrequency(static_cast<vexa::WirelessTypes::Frequency>(channel));
    }
    // Asked from the device after the lock is released, for GET and POST alike.
    reply.writeUint(static_cast<std::uint32_t>(device.frequency()));
}

// A GET answers protocol and power. A POST changes the protocol and fits the transmit power to it,
// because the allowed powers depend on protocol and region together.
void BaseStation::api_commProtocol(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const HttpMethod method = prologue(request, {HttpMethod::Get, HttpMethod::Post});
    vexa::BaseStation device = connectedDevice();
    vexa::BaseStationEepromHelper& helper = device.impl().eepromHelper();
    if (method == HttpMethod::Get)
    {
        reply.writeUint(static_cast<std::uint32_t>(device.impl().communicationProtocol()));
        // A power word never written reads as no power the page knows; the protocol still has to reach the
        // screens that need it, so this answer is not refused for it (the power setting's own read is).
        reply.writeUint(static_cast<std::uint32_t>(helper.readTransmitPower()));
        return;
    }
    Xdr in(request);
    const std::uint32_t requestedProtocol = in.readUint();
    const bool powerGiven = in.readBool();
    // The power field is part of the body even when the flag before it is false. It must still be
    // read, or readEnd() would find it left over; its value is then ignored.
    const auto requestedPower = static_cast<TransmitPower>(in.readUint());
    in.readEnd();
    // Checked while still a plain number, before the cast, so that the code below works only with
    // a protocol that passed.
    requireCommunicationProtocol(requestedProtocol);
    const auto protocol = static_cast<CommProtocol>(requestedProtocol);

    const RegionCode region = helper.readRegionCode();
    const TransmitPower previous = helper.readTransmitPower();
    const std::shared_ptr<const vexa::BaseStationFeatures> features = device.features();
    // The wish is the requested power or, without one, the power in force. It is fitted to the
    // list and limits of the new protocol in the stored region, so a power that only the old
    // protocol allowed is not carried over.
    const TransmitPower power =
        nearestAllowedValue(features->transmitPowers(protocol), features->maxTransmitPower(region, protocol),
                            features->minTransmitPower(region, protocol), powerGiven ? requestedPower : previous);
    // Protocol and power go in one configuration, so the new protocol is not applied separately
    // from the power chosen for it.
    vexa::BaseStationConfig config;
    config.commProtocol(protocol);
    config.transmitPower(power);
    try
    {
        device.applyConfig(config);
    }
    catch (const vexa::Error_Communication&)
    {
        // One more attempt after a communication error. The same configuration is sent, so it does
        // no harm if the first one had arrived after all. A second failure goes to the caller, and
        // other errors are not retried.
        device.applyConfig(config);
    }
    reply.writeUint(static_cast<std::uint32_t>(protocol));
    // Compares with the power before the change, not with the requested one: moving from 10 to a
    // requested 16 answers true even though the wish was met exactly.
    reply.writeBool(power != previous);
    reply.writeUint(static_cast<std::uint32_t>(previous));
    reply.writeUint(static_cast<std::uint32_t>(power));
}

// A GET answers the region code. A POST writes the region and, where needed, a power that fits it;
// it answers with no fields, so success shows only in the absence of an error.
void BaseStation::api_region(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const HttpMethod method = prologue(request, {HttpMethod::Get, HttpMethod::Post});
    vexa::BaseStation device = connectedDevice();
    vexa::BaseStationEepromHelper& helper = device.impl().eepromHelper();
    if (method == HttpMethod::Get)
    {
        reply.writeUint(static_cast<std::uint32_t>(helper.readRegionCode()));
        return;
    }
    Xdr in(request);
    const std::uint32_t requested = in.readUint();
    in.readEnd();
    // The number is unsigned, so only the upper end needs a check; region_taiwan is the highest
    // code accepted.
    if (requested > vexa::WirelessTypes::region_taiwan)
        throw ApiCallHandler::Error_MissingInputParameter("<region code> " + std::to_string(requested) +
                                                          " out of range");
    const auto region = static_cast<RegionCode>(requested);
    // Region, power and protocol are read before the first write: the old region is needed for the
    // way back, and the old power decides the order of the writes.
    const RegionCode previousRegion = helper.readRegionCode();
    const TransmitPower previous = helper.readTransmitPower();
    const CommProtocol protocol = device.impl().communicationProtocol();
    const std::shared_ptr<const vexa::BaseStationFeatures> features = device.features();
    // The new region's own list: the stored region's would keep a power the new one forbids.
    const TransmitPower power = nearestAllowedValue(features->transmitPowersForRegion(region, protocol),
                                                    features->maxTransmitPower(region, protocol),
                                                    features->minTransmitPower(region, protocol), previous);
    const auto writeRegion = [&](RegionCode code)
    { helper.write(BaseStationEepromMap::REGION_CODE, vexa::Value(static_cast<std::uint16_t>(code))); };
    // Never a power above what the region in force allows: a lower one goes first, a higher one after.
    try
    {
        // Going from 20 to 10 writes the power and then the region; going from 10 to 16 writes the
        // region and then the power. When the power stays the same, only the region is written.
        if (power < previous)
            helper.writeTransmitPower(power);
        writeRegion(region);
        if (power > previous)
            helper.writeTransmitPower(power);
    }
    catch (const vexa::Error&)
    {
        try
        {
            // Only the region is put back. A power lowered before the failure stays at its lower
            // value.
            writeRegion(previousRegion);
        }
        catch (const vexa::Error&)
        {
            // The first error is the one reported.
        }
        // Needed on failure too: some words may have been written before the error, and cached
        // values could no longer match the device.
        device.clearCaches();
        // The inner handler has ended by now, so this rethrows the error of the first attempt even
        // when putting the region back failed as well.
        throw;
    }
    // Features and cached words follow the new region.
    device.clearCaches();
}

void BaseStation::api_cyclePower(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    prologue(request, {HttpMethod::Post});
    connectedDevice().cyclePower(true);
}

// The HTTP method is the command: GET reads the state, POST turns the beacon on and DELETE turns
// it off.
void BaseStation::api_beacon(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const HttpMethod method = prologue(request, {HttpMethod::Get, HttpMethod::Post, HttpMethod::Delete});
    vexa::BaseStation device = connectedDevice();
    if (method == HttpMethod::Get)
    {
        const vexa::BeaconStatus status = device.beaconStatus();
        reply.writeBool(status.enabled());
        reply.writeRaw64(status.timestamp().nanoseconds(status.timestamp().epoch()));
        return;
    }
    if (method == HttpMethod::Post)
        device.enableBeacon();
    else
        device.disableBeacon();
    // Reached only when the call above did not throw. It states what was asked for, true after
    // POST and false after DELETE, without reading the state back.
    reply.writeBool(method == HttpMethod::Post);
}

// Reads or stores the three descriptive texts of the base station's database row. It never asks
// for the device, so the body itself needs no connection.
void BaseStation::sensorInfo(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const HttpMethod method = prologue(request, {HttpMethod::Get, HttpMethod::Post});
    DeviceRepo& repository = DeviceRepo::instance();
    if (method == HttpMethod::Get)
    {
        // Held while the statement is open and its row is read, so another user of the same lock
        // cannot change the texts between two columns.
        std::lock_guard lock(repository.dbLock());
        try
        {
            SqliteWrap::Statement query = repository.database().prepare(
                "SELECT typeStr, labelStr, descriptionStr FROM wirelessBaseStations WHERE wirelessBaseStation_id = ?;");
            query.bindInt64(1, id());
            const SqliteWrap::Row row = query.step();
            // A fixed leading number ahead of the texts. The POST body has a number in the same
            // place, so both directions share one layout.
            reply.writeUint(1u);
            for (int column = 0; column < 3; ++column)
                reply.writeString(row.getStringOrEmpty(column));
            query.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            // A database error is not turned into an ordinary route error here; it goes to
            // exitWithError().
            exitWithError(std::string("Database Failure in BaseStation::sensorInfo(GET) : ") + error.what());
        }
        return;
    }
    Xdr in(request);
    // The leading number is read and dropped. Without this step the first string would be read
    // from the wrong position.
    in.readUint();
    const std::string type = in.readString();
    const std::string label = in.readString();
    const std::string description = in.readString();
    in.readEnd();
    // Taken only after the whole body has been read, so a malformed request fails without ever
    // holding the database lock.
    std::lock_guard lock(repository.dbLock());
    try
    {
        // Placeholders count from 1 and follow the order in the statement, the id last. The texts
        // are bound, not pasted into the SQL, so a quote in a label stays plain text.
        repository.database()
            .prepare("UPDATE wirelessBaseStations SET typeStr = ?, labelStr = ?, descriptionStr = ? WHERE "
                     "wirelessBaseStation_id = ?;")
            .bindText(1, type)
            .bindText(2, label)
            .bindText(3, description)
            .bindInt64(4, id())
            .exec();
    }
    catch (const SqliteWrap::Error& error)
    {
        // This must come before exitWithError(), so that a storage fault it refuses is reported as
        // a refusal of this request.
        StorageFaults::refuseIfStoringStops(error, "the information of " + name() + " was not stored");
        exitWithError(std::string("Database Failure in BaseStation::sensorInfo(POST) : ") + error.what());
    }
}

// Keeps the EEPROM cache off while at least one raw access runs. The count lives in the base
// station because requests can overlap: the first user (0 to 1) switches the cache off, a second
// (1 to 2) changes nothing, and only the last to leave (1 to 0) switches it on again. With no
// count, the first to finish would bring the cache back under the other.
class BaseStation::RawEepromAccess
{
public:
    // Keeps references only, so the base station and the device handle must outlive this object.
    // In the route the handle is declared earlier and is therefore destroyed later.
    RawEepromAccess(BaseStation& owner, vexa::BaseStation& device) : owner_(owner), device_(device)
    {
        std::lock_guard lock(owner_.rawEepromLock_);
        // The switch is made under the lock, so count and cache state change together and a second
        // request cannot start reading before the cache is off.
        if (owner_.rawEepromUsers_++ == 0)
            device_.useEepromCache(false);
    }
    // Runs on every way out of the route's scope, also when a read or write throws, so a failed
    // access gives its count back.
    ~RawEepromAccess()
    {
        std::lock_guard lock(owner_.rawEepromLock_);
        if (--owner_.rawEepromUsers_ == 0)
            device_.useEepromCache(true);
    }
    // A copy would lower the count a second time for a single increment and switch the cache on
    // too early.
    RawEepromAccess(const RawEepromAccess&) = delete;
    RawEepromAccess& operator=(const RawEepromAccess&) = delete;

private:
    BaseStation& owner_;
    vexa::BaseStation& device_;
};

// Reads or writes one value of one or two words, with the cache off, so that a read shows the
// device's own memory. Format and location are checked before the device's EEPROM is touched.
void BaseStation::api_eeprom(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const HttpMethod method = prologue(request, {HttpMethod::Get, HttpMethod::Post});
    vexa::BaseStation device = connectedDevice();
    const auto checkedFormat = [](std::uint32_t format)
    {
        if (!knownEepromFormat(format))
            throw ApiCallHandler::Error_MissingInputParameter("<data format> " + std::to_string(format) + " unknown");
        // Hands the format back so that the check can wrap the expression that reads it.
        return format;
    };
    if (method == HttpMethod::Get)
    {
        const QueryParams params = parseQueryParams(request);
        requireQueryParam(params, "format", "<data format>", 1, 1);
        requireQueryParam(params, "location", "<memory offset>", 1, 1);
        const std::uint32_t format =
            checkedFormat(static_cast<std::uint32_t>(getQueryParam<unsigned long>(params, "format", "<data format>")));
        // The format has to be known first, because the location is checked against it.
        const std::uint16_t location =
            checkedEepromLocation(getQueryParam<unsigned long>(params, "location", "<memory offset>"), format);
        // Created only after the parameters have passed, so a refused request never switches the
        // cache.
        RawEepromAccess raw(*this, device);
        reply.writeUint(std::uint32_t{location});
        // The formatter fetches its words through this callback. It runs while the raw access
        // above is alive, so each read goes past the cache.
        writeEepromValue(reply, format, location, [&](std::uint16_t at) { return device.readEeprom(at); });
        return;
    }
    Xdr in(request);
    const std::uint32_t requestedLocation = in.readUint();
    const std::uint32_t format = checkedFormat(in.readUint());
    const std::uint16_t location = checkedEepromLocation(requestedLocation, format);
    // The value is decoded by its format and the body read to its end before the first write, so a
    // broken request leaves the EEPROM unchanged.
    const WordPair words = readEepromValue(in, format);
    in.readEnd();
    RawEepromAccess raw(*this, device);
    device.writeEeprom(location, words.first);
    // Locations count bytes and a word has two, so a two-word value at 100 fills 100 and 102. The
    // sum is an int and is cast back to the 16-bit location.
    if (twoWords(format))
        device.writeEeprom(static_cast<std::uint16_t>(location + 2), words.second);
}

} // namespace Quennix
