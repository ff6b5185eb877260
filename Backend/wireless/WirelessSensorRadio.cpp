// The node's radio (channel, protocol, region with a legal transmit power) and raw EEPROM routes.
#include "Backend/FatalError.h"
#include "Backend/Utils.h"
#include "Backend/Xdr.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/EepromWords.h"
#include "Backend/wireless/RadioRetune.h"
#include "Backend/wireless/WirelessSensor.h"
#include "Backend/storage/StorageFaults.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeatures.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

namespace Quennix
{

namespace
{

using vexa::WirelessTypes::CommProtocol;
using vexa::WirelessTypes::TransmitPower;

// The node's EEPROM cache and group reads are off while a raw access runs, and on again afterwards.
class RawEepromAccess
{
public:
    // Raw access has to reach the node itself: a cached word could be older than the one in its
    // EEPROM, and a write has to be followed by reads that see it.
    explicit RawEepromAccess(vexa::WirelessNode& node) : node_(node)
    {
        node_.useEepromCache(false);
        node_.useGroupRead(false);
    }
    // Runs on each way out of the scope, a throwing read or write included. Both settings go to
    // true whatever they were before, so two of these must not be nested on one node: the inner
    // one would end the raw access of the outer.
    ~RawEepromAccess()
    {
        node_.useEepromCache(true);
        node_.useGroupRead(true);
    }
    // With a copy, the first of the two to be destroyed would turn the cache on while the other is
    // still at work.
    RawEepromAccess(const RawEepromAccess&) = delete;
    RawEepromAccess& operator=(const RawEepromAccess&) = delete;

private:
    // Only a reference, so the node must outlive this object; declare the node first, as
    // api_eeprom does.
    vexa::WirelessNode& node_;
};

// Asks the node, not the database. The flag holds a two-way choice: set means the plus protocol,
// clear the plain one.
CommProtocol protocolOf(vexa::WirelessNode& node)
{
    return node.eepromHelper().readAltCommProtocolFlag() ? vexa::WirelessTypes::commProtocol_zyntPlus
                                                         : vexa::WirelessTypes::commProtocol_zynt;
}

// The radio channels a node and a base station tune to.
constexpr std::uint32_t firstChannel = 11;
constexpr std::uint32_t lastChannel = 26;

} // namespace

// Works out the power only and writes nothing. api_commProtocol passes the node's own region with
// the new protocol, api_region the new region with the node's own protocol; both compare the
// result with the current power and write only a difference.
TransmitPower WirelessSensor::clampedPower(const vexa::NodeFeatures& features, vexa::WirelessTypes::RegionCode region,
                                           CommProtocol protocol, TransmitPower current)
{
    // The region's own list: another region's would keep a power the new one forbids.
    return nearestAllowedValue(features.transmitPowersForRegion(region, protocol),
                               features.maxTransmitPower(region, protocol), features.minTransmitPower(region, protocol),
                               current);
}

// GET reads the channel from the bound node. POST moves the node: the base station tunes to the
// channel the node is on, binds it there, tells it the new channel and tunes back. The body
// therefore carries two numbers, the node's present channel and then the wanted one.
void WirelessSensor::api_frequency(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const HttpMethod method = getHttpMethod(request.GetMethod());
    if (method == HttpMethod::Get)
    {
        vexa::WirelessNode node = boundNode(request);
        requireNoBody(request);
        reply.writeUint(static_cast<std::uint32_t>(node.frequency()));
        return;
    }
    if (method != HttpMethod::Post)
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());

    // No other binding moves a node meanwhile.
    std::lock_guard mapLock(DeviceRepo::instance().baseStationsLock());
    const std::shared_ptr<BaseStation> baseStation = requestedBaseStation(request);
    std::optional<vexa::BaseStation> device = baseStation->vexaBaseStation();
    if (!device)
        throw ApiCallHandler::Error_NotConnected(baseStation->name());
    // The body is read and checked to its end before the radio is touched, so a malformed request
    // leaves the base station on its channel.
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::uint32_t nodeFrequency = in.readUint();
    const std::uint32_t newFrequency = in.readUint();
    in.readEnd();
    // The node is reached on a radio channel there is; the new one is brought into the channels by the
    // library, and the answer names the channel really written.
    if (nodeFrequency < firstChannel || nodeFrequency > lastChannel)
        throw ApiCallHandler::Error_MissingInputParameter("<node frequency> " + std::to_string(nodeFrequency) +
                                                          " out of range");
    // A request for 30 is answered with 26 and one for 3 with 11. Only the answer uses this value;
    // changeFrequency gets the number as it was sent.
    const std::uint32_t written = std::clamp(newFrequency, firstChannel, lastChannel);

    RadioRetune retune(*baseStation, *device);
    // This must come before the binding: until the base station is on the node's channel, the node
    // does not hear it.
    retune.tuneTo(nodeFrequency);
    retrying(retuneRetryLimit, [&] { bindBaseStation(request, false); });
    std::this_thread::sleep_for(settlePause);
    // Taken after the binding above, which is what gives vexaNode() a node to return.
    vexa::WirelessNode node = *vexaNode();
    retrying(retuneRetryLimit,
             [&] { node.changeFrequency(static_cast<vexa::WirelessTypes::Frequency>(newFrequency)); });
    std::this_thread::sleep_for(settlePause);
    // Only now, with the node told of its new channel, may the base station leave the old one;
    // sooner, the command could not have reached the node.
    retune.tuneBack();
    reply.writeUint(written);
}

// GET answers 1 or 0 from the node's protocol flag. POST changes the protocol and, where the new
// one calls for it, the transmit power with it.
void WirelessSensor::api_commProtocol(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const HttpMethod method = getHttpMethod(request.GetMethod());
    if (method == HttpMethod::Get)
    {
        vexa::WirelessNode node = boundNode(request);
        requireNoBody(request);
        reply.writeUint(node.eepromHelper().readAltCommProtocolFlag() ? 1u : 0u);
        return;
    }
    // Checked before the node is reached.
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::uint32_t requested = in.readUint();
    in.readEnd();
    requireCommunicationProtocol(requested);
    vexa::WirelessNode node = boundNode(request);
    const auto protocol = static_cast<CommProtocol>(requested);
    vexa::NodeEepromHelper& helper = node.eepromHelper();
    const std::shared_ptr<const vexa::NodeFeatures> features = node.features();
    // Only what differs is set: the protocol's word is written even when it holds the value, and every write
    // is followed by the radio restart that applies it. A protocol the model lacks is left to the
    // verification to report.
    vexa::WirelessNodeConfig config;
    if (protocol != protocolOf(node))
        config.commProtocol(protocol);
    if (features->supportsCommProtocol(protocol))
    {
        // The power the node has may be one the new protocol does not allow in its region.
        const TransmitPower current = helper.readTransmitPower();
        // The region is the one stored in the node, as this request changes the protocol alone.
        const TransmitPower power = clampedPower(*features, helper.readRegionCode(), protocol, current);
        if (power != current)
            config.transmitPower(power);
    }
    // Protocol and power go in one config, so the new protocol is not applied by itself with a
    // power it forbids. When the node already has the protocol and an allowed power, neither is
    // set in it.
    applyConfig(node, config);
    reply.writeUint(requested);
}

// Changes the stored protocol only; the node is not contacted. It serves to bring the database in
// line with a node whose protocol is known by other means.
void WirelessSensor::api_commProtocolCache(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::uint32_t protocol = in.readUint();
    in.readEnd();
    requireCommunicationProtocol(protocol);
    DeviceRepo& repository = DeviceRepo::instance();
    // Held over the update and the count of changed rows: the count belongs to the connection, and
    // another statement in between would replace it.
    std::lock_guard lock(repository.dbLock());
    int changed = 0;
    try
    {
        repository.database()
            .prepare("UPDATE sensors SET communicationProtocol = ? WHERE sensor_id = ?;")
            .bindInt64(1, protocol)
            .bindInt64(2, id())
            .exec();
        // SQLite counts a matched row even when it already held the same value, so 0 means that no
        // row has this id.
        changed = sqlite3_changes(repository.database().handle());
    }
    catch (const SqliteWrap::Error& error)
    {
        // Must stand before exitWithError, which gets only the errors this call lets through.
        StorageFaults::refuseIfStoringStops(error, "the radio protocol of " + name() + " was not stored");
        exitWithError(std::string("Database Failure in WirelessSensor::api_commProtocolCache : ") + error.what());
    }
    if (changed == 0)
        throw ApiCallHandler::Error_NotConnected();
    reply.writeBool(true);
}

void WirelessSensor::api_testCommProtocol(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::uint32_t protocol = in.readUint();
    in.readEnd();
    requireCommunicationProtocol(protocol);
    // The answer is the outcome of the test; neither the node's protocol setting nor the stored
    // one is written here.
    reply.writeBool(node.impl().testCommunicationProtocol(static_cast<CommProtocol>(protocol)));
}

void WirelessSensor::api_region(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    const HttpMethod method = getHttpMethod(request.GetMethod());
    if (method == HttpMethod::Get)
    {
        requireNoBody(request);
        reply.writeUint(static_cast<std::uint32_t>(node.eepromHelper().readRegionCode()));
        return;
    }
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::uint32_t requested = in.readUint();
    in.readEnd();
    // The region code is one 16-bit EEPROM word. Without this check 65536 would be cut to 0 by the
    // cast below and written as a different region.
    if (requested > 0xFFFF)
        throw ApiCallHandler::Error_MissingInputParameter("<region code> " + std::to_string(requested) +
                                                          " out of range");
    const auto region = static_cast<vexa::WirelessTypes::RegionCode>(requested);
    vexa::NodeEepromHelper& helper = node.eepromHelper();
    const std::shared_ptr<const vexa::NodeFeatures> features = node.features();
    // Power and protocol are read, and the new power worked out, before anything is written: if
    // one of these reads throws, the node keeps its old region.
    const TransmitPower current = helper.readTransmitPower();
    const CommProtocol protocol = protocolOf(node);
    const TransmitPower power = clampedPower(*features, region, protocol, current);
    node.writeEeprom(vexa::NodeEepromMap::REGION_CODE.location(), static_cast<std::uint16_t>(requested));
    // The stored identity names the old region: it is read again at the next binding.
    resetDbCache();
    // Skipped when the new region allows the present power, which spares the node a write.
    if (power != current)
        helper.writeTransmitPower(power);
}

void WirelessSensor::api_eeprom(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    try
    {
        bindBaseStation(request, true);
    }
    catch (const vexa::Error_NotSupported&)
    {
        // A model the library does not know: its words can still be read and written one by one.
    }
    std::optional<vexa::WirelessNode> bound = vexaNode();
    if (!bound)
        throw ApiCallHandler::Error_NotConnected(name());
    vexa::WirelessNode& node = *bound;
    const HttpMethod method = getHttpMethod(request.GetMethod());
    if (method == HttpMethod::Get)
    {
        requireNoBody(request);
        const QueryParams params = parseQueryParams(request);
        requireQueryParam(params, "format", "<data format>", 1, 1);
        requireQueryParam(params, "location", "<memory offset>", 1, 1);
        const auto format = static_cast<std::uint32_t>(getQueryParam<unsigned long>(params, "format", "<data format>"));
        // The check takes the format too, since a two-word value also occupies the word after its
        // location.
        const std::uint16_t location =
            checkedEepromLocation(getQueryParam<unsigned long>(params, "location", "<memory offset>"), format);
        // The location always leads the reply. For a format that is not known the reply ends here,
        // without a value and without an access to the node.
        reply.writeUint(std::uint32_t{location});
        if (!knownEepromFormat(format))
            return;
        RawEepromAccess raw(node);
        writeEepromValue(reply, format, location, [&](std::uint16_t at) { return node.readEeprom(at); });
        return;
    }

    Xdr in = readableBody(request, HttpMethod::Post);
    const std::uint32_t requestedLocation = in.readUint();
    const std::uint32_t format = in.readUint();
    // Stricter than GET: without a known format there is no telling how the value that follows in
    // the body is to be read.
    if (!knownEepromFormat(format))
        throw ApiCallHandler::Error_MissingInputParameter("<data format> " + std::to_string(format) + " unknown");
    const std::uint16_t location = checkedEepromLocation(requestedLocation, format);
    const WordPair words = readEepromValue(in, format);
    in.readEnd();
    // Made only once the whole body has been accepted, so a refused request does not touch the
    // node's cache settings.
    RawEepromAccess raw(node);
    node.writeEeprom(location, words.first);
    // Locations count bytes and a word has two, so a two-word value at 100 goes to 100 and 102.
    // The writes are separate: if the second fails, the first word stays written.
    if (twoWords(format))
        node.writeEeprom(static_cast<std::uint16_t>(location + 2), words.second);
}

} // namespace Quennix
