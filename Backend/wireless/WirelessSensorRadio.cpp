// The node's radio (channel, protocol, region with a legal transmit power) and raw EEPROM routes.
#include "Backend/FatalError.h"
#include "Backend/Utils.h"
#include "Backend/Xdr.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeatures.h"

#include <sqlite3.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <thread>

namespace Quennix
{

namespace
{

using Clock = std::chrono::steady_clock;
using vexa::WirelessTypes::CommProtocol;
using vexa::WirelessTypes::TransmitPower;

// How long a retune step keeps retrying, and the pause after each for the radios to settle.
constexpr std::chrono::milliseconds retuneRetryLimit(2000);
constexpr std::chrono::milliseconds tuneBackRetryLimit(3000);
constexpr std::chrono::milliseconds settlePause(100);

// Runs `action` until it succeeds, retrying on communication errors (the node's included) until `limit`
// has passed since the first attempt; then the last error passes on.
template <class Action> void retrying(std::chrono::milliseconds limit, const Action& action)
{
    const Clock::time_point start = Clock::now();
    for (;;)
    {
        try
        {
            action();
            return;
        }
        catch (const vexa::Error_Communication&)
        {
            if (Clock::now() - start >= limit)
                throw;
        }
    }
}

enum EepromFormat : std::uint32_t
{
    uint16Format = 1,
    uint32Format = 2,
    int16Format = 3,
    binary32Format = 4,
};

bool twoWords(std::uint32_t format)
{
    return format == uint32Format || format == binary32Format;
}

// 400-001 for a location no word of the format can have.
std::uint16_t checkedLocation(unsigned long location, std::uint32_t format)
{
    if (location > 0xFFFF || location % 2 != 0 || (twoWords(format) && location > 0xFFFC))
        throw ApiCallHandler::Error_MissingInputParameter("<memory offset> " + std::to_string(location) +
                                                          " out of range for format " + std::to_string(format));
    return static_cast<std::uint16_t>(location);
}

// The node's EEPROM cache and group reads are off while a raw access runs, and on again afterwards.
class RawEepromAccess
{
public:
    explicit RawEepromAccess(vexa::WirelessNode& node) : node_(node)
    {
        node_.useEepromCache(false);
        node_.useGroupRead(false);
    }
    ~RawEepromAccess()
    {
        node_.useEepromCache(true);
        node_.useGroupRead(true);
    }
    RawEepromAccess(const RawEepromAccess&) = delete;
    RawEepromAccess& operator=(const RawEepromAccess&) = delete;

private:
    vexa::WirelessNode& node_;
};

CommProtocol protocolOf(vexa::WirelessNode& node)
{
    return node.eepromHelper().readAltCommProtocolFlag() ? vexa::WirelessTypes::commProtocol_zyntPlus
                                                         : vexa::WirelessTypes::commProtocol_zynt;
}

} // namespace

TransmitPower WirelessSensor::clampedPower(const vexa::NodeFeatures& features, vexa::WirelessTypes::RegionCode region,
                                           CommProtocol protocol, TransmitPower current)
{
    // The region's own list: another region's would keep a power the new one forbids.
    return nearestAllowedValue(features.transmitPowersForRegion(region, protocol),
                               features.maxTransmitPower(region, protocol), features.minTransmitPower(region, protocol),
                               current);
}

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

    // No other binding moves a node meanwhile, and no other retune of this base station runs.
    std::lock_guard mapLock(DeviceRepo::instance().baseStationsLock());
    const std::shared_ptr<BaseStation> baseStation = requestedBaseStation(request);
    std::lock_guard retuneLock(baseStation->radioRetuneLock);
    std::optional<vexa::BaseStation> device = baseStation->vexaBaseStation();
    if (!device)
        throw ApiCallHandler::Error_NotConnected(baseStation->name());
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::uint32_t nodeFrequency = in.readUint();
    const std::uint32_t newFrequency = in.readUint();
    in.readEnd();
    const auto baseFrequency = static_cast<std::uint32_t>(device->frequency());

    // The collect-data thread drops what it hears while the base station is away from its channel.
    ConnectedDevice::BusyScope busy(*baseStation);
    bool tunedAway = false;
    // Whatever ends the change, the base station returns to its own channel.
    struct TuneBack
    {
        vexa::BaseStation& device;
        std::uint32_t frequency;
        bool& pending;
        ~TuneBack()
        {
            if (!pending)
                return;
            try
            {
                retrying(tuneBackRetryLimit, [&]
                         { device.impl().changeFrequency(static_cast<vexa::WirelessTypes::Frequency>(frequency)); });
                std::this_thread::sleep_for(settlePause);
            }
            catch (const std::exception&)
            {
                // The error that ended the change is the one reported.
            }
        }
    } tuneBack{*device, baseFrequency, tunedAway};

    if (baseFrequency != nodeFrequency)
    {
        tunedAway = true;
        retrying(retuneRetryLimit,
                 [&] { device->impl().changeFrequency(static_cast<vexa::WirelessTypes::Frequency>(nodeFrequency)); });
        std::this_thread::sleep_for(settlePause);
    }
    retrying(retuneRetryLimit, [&] { bindBaseStation(request, false); });
    std::this_thread::sleep_for(settlePause);
    vexa::WirelessNode node = *vexaNode();
    retrying(retuneRetryLimit,
             [&] { node.changeFrequency(static_cast<vexa::WirelessTypes::Frequency>(newFrequency)); });
    std::this_thread::sleep_for(settlePause);
    if (tunedAway)
    {
        tunedAway = false;
        retrying(tuneBackRetryLimit,
                 [&] { device->impl().changeFrequency(static_cast<vexa::WirelessTypes::Frequency>(baseFrequency)); });
        std::this_thread::sleep_for(settlePause);
    }
    reply.writeUint(newFrequency);
}

void WirelessSensor::api_commProtocol(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    const HttpMethod method = getHttpMethod(request.GetMethod());
    if (method == HttpMethod::Get)
    {
        requireNoBody(request);
        reply.writeUint(node.eepromHelper().readAltCommProtocolFlag() ? 1u : 0u);
        return;
    }
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::uint32_t requested = in.readUint();
    in.readEnd();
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
        const TransmitPower power = clampedPower(*features, helper.readRegionCode(), protocol, current);
        if (power != current)
            config.transmitPower(power);
    }
    applyConfig(node, config);
    reply.writeUint(requested);
}

void WirelessSensor::api_commProtocolCache(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::uint32_t protocol = in.readUint();
    in.readEnd();
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(repository.dbLock());
    int changed = 0;
    try
    {
        repository.database()
            .prepare("UPDATE sensors SET communicationProtocol = ? WHERE sensor_id = ?;")
            .bindInt64(1, protocol)
            .bindInt64(2, id())
            .exec();
        changed = sqlite3_changes(repository.database().handle());
    }
    catch (const SqliteWrap::Error& error)
    {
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
    if (requested > 0xFFFF)
        throw ApiCallHandler::Error_MissingInputParameter("<region code> " + std::to_string(requested) +
                                                          " out of range");
    const auto region = static_cast<vexa::WirelessTypes::RegionCode>(requested);
    vexa::NodeEepromHelper& helper = node.eepromHelper();
    const std::shared_ptr<const vexa::NodeFeatures> features = node.features();
    const TransmitPower current = helper.readTransmitPower();
    const CommProtocol protocol = protocolOf(node);
    const TransmitPower power = clampedPower(*features, region, protocol, current);
    node.writeEeprom(vexa::NodeEepromMap::REGION_CODE.location(), static_cast<std::uint16_t>(requested));
    // The stored identity names the old region: it is read again at the next binding.
    resetDbCache();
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
        const std::uint16_t location =
            checkedLocation(getQueryParam<unsigned long>(params, "location", "<memory offset>"), format);
        reply.writeUint(std::uint32_t{location});
        if (format < uint16Format || format > binary32Format)
            return;
        RawEepromAccess raw(node);
        const std::uint16_t first = node.readEeprom(location);
        reply.writeUint(format);
        switch (format)
        {
        case uint16Format:
            reply.writeUint(std::uint32_t{first});
            break;
        case int16Format:
            reply.writeRaw32(static_cast<std::int32_t>(static_cast<std::int16_t>(first)));
            break;
        case uint32Format:
            reply.writeUint(std::uint32_t{first} << 16 | node.readEeprom(static_cast<std::uint16_t>(location + 2)));
            break;
        case binary32Format:
        {
            // The first word holds the two lower bytes, each word its lower byte second.
            const std::uint16_t second = node.readEeprom(static_cast<std::uint16_t>(location + 2));
            const std::uint32_t bits = static_cast<std::uint32_t>(first >> 8) | (first & 0xFFu) << 8 |
                                       static_cast<std::uint32_t>(second >> 8) << 16 | (second & 0xFFu) << 24;
            reply.writeRaw32(std::bit_cast<float>(bits));
            break;
        }
        default:
            break;
        }
        return;
    }

    Xdr in = readableBody(request, HttpMethod::Post);
    const std::uint32_t requestedLocation = in.readUint();
    const std::uint32_t format = in.readUint();
    if (format < uint16Format || format > binary32Format)
        throw ApiCallHandler::Error_MissingInputParameter("<data format> " + std::to_string(format) + " unknown");
    const std::uint16_t location = checkedLocation(requestedLocation, format);
    std::uint16_t words[2] = {0, 0};
    if (format == binary32Format)
    {
        const auto bits = std::bit_cast<std::uint32_t>(in.readFloat());
        words[0] = static_cast<std::uint16_t>((bits & 0xFFu) << 8 | (bits >> 8 & 0xFFu));
        words[1] = static_cast<std::uint16_t>((bits >> 16 & 0xFFu) << 8 | (bits >> 24 & 0xFFu));
    }
    else
    {
        const std::uint32_t value = in.readUint();
        if (format == uint32Format)
        {
            words[0] = static_cast<std::uint16_t>(value >> 16);
            words[1] = static_cast<std::uint16_t>(value & 0xFFFF);
        }
        else
        {
            // A signed word may come sign-extended.
            const bool fits = value <= 0xFFFF || (format == int16Format && value >= 0xFFFF8000u);
            if (!fits)
                throw ApiCallHandler::Error_MissingInputParameter("<value> " + std::to_string(value) +
                                                                  " does not fit one word");
            words[0] = static_cast<std::uint16_t>(value);
        }
    }
    in.readEnd();
    RawEepromAccess raw(node);
    node.writeEeprom(location, words[0]);
    if (twoWords(format))
        node.writeEeprom(static_cast<std::uint16_t>(location + 2), words[1]);
}

} // namespace Quennix
