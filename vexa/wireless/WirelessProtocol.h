// The operations one protocol version of a base station or node understands, as a table of 29 slots.
// Each slot is a function taking the base station that carries the command first; an empty slot is
// an operation the version does not have (callers check before they call). A base station keeps one
// table per radio protocol, a node likewise, and the builders below make the table of each version.
//
// Tables are values: copies hold the same bound functions, and a built table never changes.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/Timestamp.h"
#include "vexa/core/Version.h"
#include "vexa/wireless/WirelessChannel.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace vexa
{

class AutoBalanceResult;
class AutoCalCmdDetails;
class AutoCalResult;
class BaseStation;
class BaseStation_Impl;
class BeaconStatus;
class ChannelMask;
struct DatalogSessionInfoResult;
class PingResponse;
class SetToIdleStatus;
class WirelessDataPoint;

struct WirelessProtocol
{
    using Base = BaseStation_Impl;

    // Commands to the base station itself.
    std::function<bool(Base&)> basePing;
    std::function<void(Base&)> baseCyclePower;
    std::function<void(Base&)> baseResetRadio;
    std::function<bool(Base&, uint16_t location, uint16_t& value)> baseReadEeprom;
    std::function<bool(Base&, uint16_t location, uint16_t value)> baseWriteEeprom;
    // 0xFFFFFFFF stops the beacon.
    std::function<Timestamp(Base&, uint32_t utcSeconds)> baseEnableBeacon;
    std::function<BeaconStatus(Base&)> baseBeaconStatus;
    std::function<void(Base&, uint32_t beginFreq, uint32_t endFreq, uint32_t interval, uint16_t options)>
        baseStartRfSweep;

    // Commands to a node through the base station.
    std::function<PingResponse(Base&, uint32_t nodeAddress)> nodePing;
    std::function<bool(Base&, uint32_t nodeAddress)> nodeSleep;
    std::function<bool(Base&, uint32_t nodeAddress, uint16_t location, uint16_t& value)> nodeReadEeprom;
    std::function<bool(Base&, uint32_t nodeAddress, uint16_t location, uint16_t value)> nodeWriteEeprom;
    std::function<bool(Base&, uint32_t nodeAddress, uint16_t page, ByteStream& data)> nodePageDownload;
    std::function<bool(Base&, uint32_t nodeAddress, uint8_t channel, float targetPercent, AutoBalanceResult& result)>
        nodeAutoBalance;
    std::function<bool(Base&, uint32_t nodeAddress, AutoCalResult& result)> nodeAutoCalNimbo;
    std::function<bool(Base&, uint32_t nodeAddress, AutoCalResult& result)> nodeAutoCalNimbo201;
    std::function<bool(Base&, uint32_t nodeAddress, const AutoCalCmdDetails& details, AutoCalResult& result)>
        nodeAutoShuntCal;
    std::function<bool(Base&, uint32_t nodeAddress, std::vector<WirelessDataPoint>& result)> nodeDiagnosticInfo;
    std::function<bool(Base&, uint32_t nodeAddress)> nodeErase;
    std::function<bool(Base&, uint32_t nodeAddress)> nodeStartSyncSampling;
    std::function<bool(Base&, uint32_t nodeAddress, DatalogSessionInfoResult& result)> nodeDatalogSessionInfo;
    std::function<bool(Base&, uint32_t nodeAddress, uint32_t flashAddress, ByteStream& data, uint16_t& byteCount)>
        nodeGetLoggedData;
    std::function<bool(Base&, uint32_t nodeAddress)> nodeStartNonSyncSampling;
    // The broadcast address sets every node to idle.
    std::function<SetToIdleStatus(Base&, uint32_t nodeAddress, const BaseStation& baseStation)> setToIdle;
    std::function<void(Base&, uint32_t nodeAddress)> nodeCyclePower;
    std::function<void(Base&, uint32_t nodeAddress)> nodeResetRadio;
    std::function<bool(Base&, uint32_t nodeAddress, uint16_t startLocation, std::map<uint16_t, uint16_t>& words)>
        nodeBatchEepromRead;
    std::function<bool(Base&, uint32_t nodeAddress, WirelessTypes::CommProtocol protocol)> nodeTestCommProtocol;
    std::function<bool(Base&, uint32_t nodeAddress, const ChannelMask& channels,
                       std::map<WirelessChannel::ChannelId, float>& values)>
        nodePoll;

    // The version of the builder that made the table (0.0.0 for the base table).
    Version version;

    // The table of the newest builder whose version is not above the given protocol version.
    static WirelessProtocol chooseProtocol(const Version& asppVersion);

    static WirelessProtocol buildBaseProtocol();
    static WirelessProtocol buildProtocolRevision1();
    static WirelessProtocol buildProtocolRevision2();
    static WirelessProtocol buildProtocolRevision3();
    static WirelessProtocol buildProtocolRevision4();
    static WirelessProtocol buildProtocolRevision5();
    static WirelessProtocol buildProtocolRevision6();
    static WirelessProtocol buildProtocolRevision7();
    static WirelessProtocol buildProtocolRevision8();
    static WirelessProtocol buildProtocolRevision9();
    static WirelessProtocol buildProtocolAspp3();
    static WirelessProtocol buildProtocolAspp3Revision1();

    // The protocol version of a device too old to report one, from its firmware version.
    static Version asppVersionFromBaseFirmware(const Version& firmware);
    static Version asppVersionFromNodeFirmware(const Version& firmware);
};

} // namespace vexa
