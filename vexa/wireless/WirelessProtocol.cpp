/*
 * Picks and builds the command table for a protocol version. Two firmware lookups supply a version
 * where only the firmware is known; chooseProtocol then walks the revision list and runs the
 * builder of the first row reached. The 1.x builders form a chain, each starting from the table of
 * the one before and overwriting or filling slots, while the 3.x builders start from an empty
 * table. Small set functions bind a framing into the slots, so both generations share them. Lookup
 * rows must run from newest to oldest, because both searches stop at the first match.
 */
#include "vexa/wireless/WirelessProtocol.h"

#include "vexa/wireless/AutoCalResult.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/WirelessDataPoint.h"

#include <array>
#include <utility>

namespace vexa
{

namespace
{

using Aspp = WirelessPacket::AsppVersion;
using Builder = WirelessProtocol (*)();

// Newest first: the chooser takes the first whose version the device's reaches.
struct Revision
{
    // The builder writes the same number into its table separately, so a change here needs one
    // there too.
    Version version;
    Builder build;
};

// Built on the first call, not at program start, so a caller running during static initialisation
// still finds it ready.
const std::array<Revision, 11>& revisions()
{
    // With 1.1.0 at the top, every device from 1.1.0 up would stop there and lose the commands of
    // later revisions. The row count is part of the type: a new row needs the 11 raised here and
    // in the return type.
    static const std::array<Revision, 11> table{{
        {Version(3, 1, 0), &WirelessProtocol::buildProtocolAspp3Revision1},
        {Version(3, 0, 0), &WirelessProtocol::buildProtocolAspp3},
        {Version(1, 9, 0), &WirelessProtocol::buildProtocolRevision9},
        {Version(1, 8, 0), &WirelessProtocol::buildProtocolRevision8},
        {Version(1, 7, 0), &WirelessProtocol::buildProtocolRevision7},
        {Version(1, 6, 0), &WirelessProtocol::buildProtocolRevision6},
        {Version(1, 5, 0), &WirelessProtocol::buildProtocolRevision5},
        {Version(1, 4, 0), &WirelessProtocol::buildProtocolRevision4},
        {Version(1, 3, 0), &WirelessProtocol::buildProtocolRevision3},
        {Version(1, 2, 0), &WirelessProtocol::buildProtocolRevision2},
        {Version(1, 1, 0), &WirelessProtocol::buildProtocolRevision1},
    }};
    return table;
}

struct FirmwareToAspp
{
    // Lowest firmware that counts as protocol version aspp.
    Version firmware;
    Version aspp;
};

// Lies below 1.1.0, the lowest row of revisions(), so a device given this version ends up with the
// base table.
const Version noReportedVersion(1, 0, 0);

const std::array<FirmwareToAspp, 2>& baseFirmwareTable()
{
    // Firmware 4.20000.0 misses the first row, reaches 4.0.0 and gives 1.1.0; anything below 4.0.0
    // matches no row.
    static const std::array<FirmwareToAspp, 2> table{{
        {Version(4, 30448, 0), Version(1, 3, 0)},
        {Version(4, 0, 0), Version(1, 1, 0)},
    }};
    return table;
}

const std::array<FirmwareToAspp, 4>& nodeFirmwareTable()
{
    // Firmware 10.32000.0 is below 10.33392.0 but reaches 10.31758.0, so it gives 1.4.0. A 9.x
    // firmware falls through to 8.21.0 and gives 1.1.0, while 8.20.0 matches no row.
    static const std::array<FirmwareToAspp, 4> table{{
        {Version(10, 33392, 0), Version(1, 5, 0)},
        {Version(10, 31758, 0), Version(1, 4, 0)},
        {Version(10, 0, 0), Version(1, 2, 0)},
        {Version(8, 21, 0), Version(1, 1, 0)},
    }};
    return table;
}

// N is deduced, so one scan serves both firmware tables despite their different lengths. Finding
// no row is an ordinary result, not an error.
template <std::size_t N> Version firstReached(const std::array<FirmwareToAspp, N>& table, const Version& firmware)
{
    for (const FirmwareToAspp& row : table)
        if (firmware >= row.firmware)
            return row.aspp;
    return noReportedVersion;
}

// The framed base-station commands of the 1.x and 3.x tables, in the given framing.
void setFramedBaseCommands(WirelessProtocol& table, Aspp aspp)
{
    // The framing is captured by value: the lambda lives on in the table and its copies after this
    // call, where a reference to the parameter would dangle.
    table.basePing = [aspp](BaseStation_Impl& base) { return base.execBaseStationPing_v2(aspp); };
    table.baseReadEeprom = [aspp](BaseStation_Impl& base, uint16_t location, uint16_t& value)
    { return base.execBaseStationReadEeprom_v2(aspp, location, value); };
    table.baseWriteEeprom = [aspp](BaseStation_Impl& base, uint16_t location, uint16_t value)
    { return base.execBaseStationWriteEeprom_v2(aspp, location, value); };
    table.baseEnableBeacon = [aspp](BaseStation_Impl& base, uint32_t utcSeconds)
    { return base.execBaseStationSetBeacon_v2(aspp, utcSeconds); };
    // Empty in the base table, so 1.1.0 is the first version with this slot; the four above
    // replace commands already there.
    table.baseBeaconStatus = [aspp](BaseStation_Impl& base) { return base.execBaseStationBeaconStatus(aspp); };
}

// The framed node EEPROM access of the 1.x and 3.x tables.
void setFramedNodeEeprom(WirelessProtocol& table, Aspp aspp)
{
    table.nodeReadEeprom = [aspp](BaseStation_Impl& base, uint32_t node, uint16_t location, uint16_t& value)
    { return base.execReadEeprom_v2(aspp, node, location, value); };
    table.nodeWriteEeprom = [aspp](BaseStation_Impl& base, uint32_t node, uint16_t location, uint16_t value)
    { return base.execWriteEeprom_v2(aspp, node, location, value); };
}

// The base table uses this too, with the first framing, so no 1.x revision sets the ping slot
// again.
void setNodePing(WirelessProtocol& table, Aspp aspp)
{
    table.nodePing = [aspp](BaseStation_Impl& base, uint32_t node) { return base.execLongPing(aspp, node); };
}

void setFramedSleep(WirelessProtocol& table, Aspp aspp)
{
    table.nodeSleep = [aspp](BaseStation_Impl& base, uint32_t node) { return base.execSleep_v2(aspp, node); };
}

void setTestCommProtocol(WirelessProtocol& table, Aspp aspp)
{
    table.nodeTestCommProtocol = [aspp](BaseStation_Impl& base, uint32_t node, WirelessTypes::CommProtocol protocol)
    { return base.execTestNodeCommProtocol(aspp, node, protocol); };
}

void setRfSweep(WirelessProtocol& table, Aspp aspp)
{
    // The slot returns void, so unlike ping or EEPROM access it gives the caller no result to
    // test.
    table.baseStartRfSweep =
        [aspp](BaseStation_Impl& base, uint32_t beginFreq, uint32_t endFreq, uint32_t interval, uint16_t options)
    { base.execBaseStationRfSweepStart(aspp, beginFreq, endFreq, interval, options); };
}

// Framed auto-balance and the three auto-calibrations.
void setCalibration(WirelessProtocol& table, Aspp aspp)
{
    // Replaces the base table's execAutoBalance; the three slots after it are empty below 1.2.0.
    table.nodeAutoBalance =
        [aspp](BaseStation_Impl& base, uint32_t node, uint8_t channel, float target, AutoBalanceResult& result)
    { return base.execAutoBalance_v2(aspp, node, channel, target, result); };
    table.nodeAutoCalNimbo = [aspp](BaseStation_Impl& base, uint32_t node, AutoCalResult& result)
    { return base.execAutoCalNimbo(aspp, node, result); };
    table.nodeAutoCalNimbo201 = [aspp](BaseStation_Impl& base, uint32_t node, AutoCalResult& result)
    { return base.execAutoCalNimbo201(aspp, node, result); };
    table.nodeAutoShuntCal =
        [aspp](BaseStation_Impl& base, uint32_t node, const AutoCalCmdDetails& details, AutoCalResult& result)
    { return base.execAutoShuntCal(aspp, node, details, result); };
}

void setDiagnosticInfo(WirelessProtocol& table, Aspp aspp)
{
    table.nodeDiagnosticInfo = [aspp](BaseStation_Impl& base, uint32_t node, std::vector<WirelessDataPoint>& points)
    { return base.execGetDiagnosticInfo(aspp, node, points); };
}

// Applied by 1.9.0 and 3.1.0 but not by 3.0.0, so a higher version does not by itself mean that
// polling is there.
void setPoll(WirelessProtocol& table, Aspp aspp)
{
    table.nodePoll = [aspp](BaseStation_Impl& base, uint32_t node, const ChannelMask& channels,
                            std::map<WirelessChannel::ChannelId, float>& values)
    { return base.execPoll(aspp, node, channels, values); };
}

void setFramedErase(WirelessProtocol& table, Aspp aspp)
{
    table.nodeErase = [aspp](BaseStation_Impl& base, uint32_t node) { return base.execErase_v2(aspp, node); };
}

void setSyncStart(WirelessProtocol& table, Aspp aspp)
{
    table.nodeStartSyncSampling = [aspp](BaseStation_Impl& base, uint32_t node)
    { return base.execStartSyncSampling(aspp, node); };
}

void setDatalogReads(WirelessProtocol& table, Aspp aspp)
{
    // Both slots are set together, so a table has either both datalog reads or neither.
    table.nodeDatalogSessionInfo = [aspp](BaseStation_Impl& base, uint32_t node, DatalogSessionInfoResult& result)
    { return base.execGetDatalogSessionInfo(aspp, node, result); };
    table.nodeGetLoggedData =
        [aspp](BaseStation_Impl& base, uint32_t node, uint32_t address, ByteStream& data, uint16_t& count)
    { return base.execGetLoggedData(aspp, node, address, data, count); };
}

void setFramedNonSyncStart(WirelessProtocol& table, Aspp aspp)
{
    table.nodeStartNonSyncSampling = [aspp](BaseStation_Impl& base, uint32_t node)
    { return base.execStartNonSyncSampling_v2(aspp, node); };
}

void setFramedSetToIdle(WirelessProtocol& table, Aspp aspp)
{
    table.setToIdle = [aspp](BaseStation_Impl& base, uint32_t node, const BaseStation& baseStation)
    { return base.execSetToIdle_v2(aspp, node, baseStation); };
}

// Each revision of the first protocol generation is the previous one with some slots filled or replaced.
WirelessProtocol revisionOf(Builder previous, int minor)
{
    // Runs the whole chain below: for 1.9.0 the calls go down to buildBaseProtocol, and each step
    // on the way back lays its slots over the result. The last assignment to a slot wins.
    WirelessProtocol table = previous();
    // Without this the table would keep the number of the builder before it.
    table.version = Version(1, minor, 0);
    return table;
}

} // namespace

WirelessProtocol WirelessProtocol::chooseProtocol(const Version& asppVersion)
{
    for (const Revision& revision : revisions())
        if (asppVersion >= revision.version)
            return revision.build();
    // Reached by versions below 1.1.0, including the 1.0.0 that firstReached returns when no row
    // matches.
    return buildBaseProtocol();
}

// End of the 1.x chain. Slots not assigned here stay empty, and calling an empty std::function
// throws std::bad_function_call.
WirelessProtocol WirelessProtocol::buildBaseProtocol()
{
    WirelessProtocol table;
    table.version = Version(0, 0, 0);
    table.basePing = [](BaseStation_Impl& base) { return base.execBaseStationPing(); };
    table.baseReadEeprom = [](BaseStation_Impl& base, uint16_t location, uint16_t& value)
    { return base.execBaseStationReadEeprom(location, value); };
    table.baseWriteEeprom = [](BaseStation_Impl& base, uint16_t location, uint16_t value)
    { return base.execBaseStationWriteEeprom(location, value); };
    table.baseEnableBeacon = [](BaseStation_Impl& base, uint32_t utcSeconds)
    { return base.execBaseStationSetBeacon(utcSeconds); };

    // Ping and sync start are given a framing even here; the other calls in this table take no
    // such argument.
    setNodePing(table, WirelessPacket::aspp_v1);
    table.nodeSleep = [](BaseStation_Impl& base, uint32_t node) { return base.execSleep(node); };
    table.nodeReadEeprom = [](BaseStation_Impl& base, uint32_t node, uint16_t location, uint16_t& value)
    { return base.execReadEeprom(node, location, value); };
    table.nodeWriteEeprom = [](BaseStation_Impl& base, uint32_t node, uint16_t location, uint16_t value)
    { return base.execWriteEeprom(node, location, value); };
    // No later builder assigns this slot, so the 1.x tables inherit it and the 3.x tables lack it.
    table.nodePageDownload = [](BaseStation_Impl& base, uint32_t node, uint16_t page, ByteStream& data)
    { return base.execPageDownload(node, page, data); };
    table.nodeAutoBalance =
        [](BaseStation_Impl& base, uint32_t node, uint8_t channel, float target, AutoBalanceResult& result)
    { return base.execAutoBalance(node, channel, target, result); };
    table.nodeErase = [](BaseStation_Impl& base, uint32_t node) { return base.execErase(node); };
    setSyncStart(table, WirelessPacket::aspp_v1);
    table.nodeStartNonSyncSampling = [](BaseStation_Impl& base, uint32_t node)
    { return base.execStartNonSyncSampling(node); };
    table.setToIdle = [](BaseStation_Impl& base, uint32_t node, const BaseStation& baseStation)
    { return base.execSetToIdle(node, baseStation); };
    return table;
}

WirelessProtocol WirelessProtocol::buildProtocolRevision1()
{
    WirelessProtocol table = revisionOf(&buildBaseProtocol, 1);
    setFramedBaseCommands(table, WirelessPacket::aspp_v1);
    setFramedNodeEeprom(table, WirelessPacket::aspp_v1);
    return table;
}

WirelessProtocol WirelessProtocol::buildProtocolRevision2()
{
    WirelessProtocol table = revisionOf(&buildProtocolRevision1, 2);
    setCalibration(table, WirelessPacket::aspp_v1);
    return table;
}

WirelessProtocol WirelessProtocol::buildProtocolRevision3()
{
    WirelessProtocol table = revisionOf(&buildProtocolRevision2, 3);
    setRfSweep(table, WirelessPacket::aspp_v1);
    return table;
}

WirelessProtocol WirelessProtocol::buildProtocolRevision4()
{
    WirelessProtocol table = revisionOf(&buildProtocolRevision3, 4);
    // Erase replaces the base table's call; the datalog reads are new and stand beside the
    // inherited page download.
    setFramedErase(table, WirelessPacket::aspp_v1);
    setDatalogReads(table, WirelessPacket::aspp_v1);
    return table;
}

WirelessProtocol WirelessProtocol::buildProtocolRevision5()
{
    WirelessProtocol table = revisionOf(&buildProtocolRevision4, 5);
    // Diagnostic info is new, while the non-sync start replaces the base table's call.
    setDiagnosticInfo(table, WirelessPacket::aspp_v1);
    setFramedNonSyncStart(table, WirelessPacket::aspp_v1);
    return table;
}

WirelessProtocol WirelessProtocol::buildProtocolRevision6()
{
    WirelessProtocol table = revisionOf(&buildProtocolRevision5, 6);
    // Tables up to 1.5.0 still use the base table's execSetToIdle.
    setFramedSetToIdle(table, WirelessPacket::aspp_v1);
    return table;
}

WirelessProtocol WirelessProtocol::buildProtocolRevision7()
{
    WirelessProtocol table = revisionOf(&buildProtocolRevision6, 7);
    setTestCommProtocol(table, WirelessPacket::aspp_v1);
    return table;
}

WirelessProtocol WirelessProtocol::buildProtocolRevision8()
{
    WirelessProtocol table = revisionOf(&buildProtocolRevision7, 8);
    setFramedSleep(table, WirelessPacket::aspp_v1);
    return table;
}

WirelessProtocol WirelessProtocol::buildProtocolRevision9()
{
    WirelessProtocol table = revisionOf(&buildProtocolRevision8, 9);
    // Completes the first generation with 24 of the 29 slots. Still empty are the power cycle and
    // radio reset of both base station and node, and the batch EEPROM read.
    setPoll(table, WirelessPacket::aspp_v1);
    return table;
}

// Starts from an empty table instead of revisionOf, so no slot bound to the first framing can be
// carried over. In return, a slot added to a 1.x revision does not appear here unless it is set
// here as well.
WirelessProtocol WirelessProtocol::buildProtocolAspp3()
{
    WirelessProtocol table;
    table.version = Version(3, 0, 0);
    setFramedBaseCommands(table, WirelessPacket::aspp_v3);
    setRfSweep(table, WirelessPacket::aspp_v3);
    // This and the radio reset, like the node resets and batch read below, take no framing
    // argument and are in no 1.x table.
    table.baseCyclePower = [](BaseStation_Impl& base) { base.execBaseStationCyclePower_v2(); };
    table.baseResetRadio = [](BaseStation_Impl& base) { base.execBaseStationResetRadio_v2(); };

    // Nodes of the third framing: no page download, but batch reads and resets of their own.
    setNodePing(table, WirelessPacket::aspp_v3);
    setFramedSleep(table, WirelessPacket::aspp_v3);
    setFramedNodeEeprom(table, WirelessPacket::aspp_v3);
    setTestCommProtocol(table, WirelessPacket::aspp_v3);
    setCalibration(table, WirelessPacket::aspp_v3);
    setDiagnosticInfo(table, WirelessPacket::aspp_v3);
    setFramedErase(table, WirelessPacket::aspp_v3);
    setSyncStart(table, WirelessPacket::aspp_v3);
    setDatalogReads(table, WirelessPacket::aspp_v3);
    setFramedNonSyncStart(table, WirelessPacket::aspp_v3);
    setFramedSetToIdle(table, WirelessPacket::aspp_v3);
    table.nodeCyclePower = [](BaseStation_Impl& base, uint32_t node) { base.execNodeCyclePower_v2(node); };
    table.nodeResetRadio = [](BaseStation_Impl& base, uint32_t node) { base.execNodeResetRadio_v2(node); };
    table.nodeBatchEepromRead =
        [](BaseStation_Impl& base, uint32_t node, uint16_t start, std::map<uint16_t, uint16_t>& words)
    { return base.execBatchEepromRead(node, start, words); };
    return table;
}

WirelessProtocol WirelessProtocol::buildProtocolAspp3Revision1()
{
    // Adding the poll brings the table to 28 slots; only the page download stays empty.
    WirelessProtocol table = buildProtocolAspp3();
    table.version = Version(3, 1, 0);
    setPoll(table, WirelessPacket::aspp_v3);
    return table;
}

// The answer is meant for chooseProtocol: 4.30448.0 gives 1.3.0 and so buildProtocolRevision3, the
// highest table this lookup can lead to.
Version WirelessProtocol::asppVersionFromBaseFirmware(const Version& firmware)
{
    return firstReached(baseFirmwareTable(), firmware);
}

// The highest answer is 1.5.0, so a node judged by firmware alone gets none of the changes from
// 1.6.0 on, such as the framed sleep or the poll.
Version WirelessProtocol::asppVersionFromNodeFirmware(const Version& firmware)
{
    return firstReached(nodeFirmwareTable(), firmware);
}

} // namespace vexa
