// The protocol-version tables: which builder the chooser picks for a reported version, which
// base-station operations each table has, and the versions implied by old firmware.
#include "vexa/wireless/WirelessProtocol.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace vexa;

namespace
{

// Records which base-station operations a table offers, one flag each, so that a whole table is
// compared in one step.
struct BaseSlots
{
    // The expected values below and baseSlotsOf fill these by position, so a new or moved flag has
    // to change in all of them together.
    bool ping, cyclePower, resetRadio, readEeprom, writeEeprom, enableBeacon, beaconStatus, rfSweep;
    bool operator==(const BaseSlots&) const = default;
};

BaseSlots baseSlotsOf(const WirelessProtocol& table)
{
    // A slot converts to true when it holds an operation and to false when it is empty. No
    // operation is run.
    return {bool(table.basePing),         bool(table.baseCyclePower),  bool(table.baseResetRadio),
            bool(table.baseReadEeprom),   bool(table.baseWriteEeprom), bool(table.baseEnableBeacon),
            bool(table.baseBeaconStatus), bool(table.baseStartRfSweep)};
}

// The node slots of the link commands and the EEPROM cache.
struct NodeSlots
{
    // Filled by position as well, in the order used by nodeSlotsOf and the expected sets.
    bool ping, sleep, readEeprom, writeEeprom, pageDownload, cyclePower, resetRadio, batchRead, testProtocol;
    bool operator==(const NodeSlots&) const = default;
};

NodeSlots nodeSlotsOf(const WirelessProtocol& table)
{
    // Must list the slots in the order of the fields: all of them are bool, so a swap would
    // compile and compare the wrong ones.
    return {bool(table.nodePing),        bool(table.nodeSleep),           bool(table.nodeReadEeprom),
            bool(table.nodeWriteEeprom), bool(table.nodePageDownload),    bool(table.nodeCyclePower),
            bool(table.nodeResetRadio),  bool(table.nodeBatchEepromRead), bool(table.nodeTestCommProtocol)};
}

// Names the version in a failure message, as the rows of a table have no names of their own.
std::string str(const Version& version)
{
    return version.str();
}

TEST(WirelessProtocolTest, ChooserTakesTheNewestBuilderNotAboveTheVersion)
{
    // A version as a device reports it, and the version of the table that must be picked for it.
    struct Case
    {
        Version reported;
        Version chosen;
    };
    // Versions compare by number, not as text: 1.10.0 lies above 1.9.0 and so still gets the 1.9.0
    // table. 2.0.0 has no builder and falls back to 1.9.0 too, and 10.0.0 gets the newest, 3.1.0.
    // Anything below 1.1.0, even a negative major number, ends at the base table, 0.0.0.
    const Case cases[] = {
        {Version(0, 0, 0), Version(0, 0, 0)},  {Version(1, 0, 0), Version(0, 0, 0)},
        {Version(1, 0, 9), Version(0, 0, 0)},  {Version(1, 1, 0), Version(1, 1, 0)},
        {Version(1, 1, 5), Version(1, 1, 0)},  {Version(1, 2, 0), Version(1, 2, 0)},
        {Version(1, 3, 0), Version(1, 3, 0)},  {Version(1, 4, 0), Version(1, 4, 0)},
        {Version(1, 5, 0), Version(1, 5, 0)},  {Version(1, 6, 0), Version(1, 6, 0)},
        {Version(1, 7, 0), Version(1, 7, 0)},  {Version(1, 8, 0), Version(1, 8, 0)},
        {Version(1, 9, 0), Version(1, 9, 0)},  {Version(1, 10, 0), Version(1, 9, 0)},
        {Version(2, 0, 0), Version(1, 9, 0)},  {Version(3, 0, 0), Version(3, 0, 0)},
        {Version(3, 0, 9), Version(3, 0, 0)},  {Version(3, 1, 0), Version(3, 1, 0)},
        {Version(3, 2, 0), Version(3, 1, 0)},  {Version(10, 0, 0), Version(3, 1, 0)},
        {Version(-1, 5, 0), Version(0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WirelessProtocol::chooseProtocol(c.reported).version, c.chosen) << str(c.reported);
}

TEST(WirelessProtocolTest, BaseStationOperationsPerVersion)
{
    // The sets grow step by step: legacy has ping, EEPROM read and write and the beacon switch;
    // framed adds the beacon status; withSweep adds the RF sweep; third adds power cycling and
    // radio reset.
    const BaseSlots legacy{true, false, false, true, true, true, false, false};
    const BaseSlots framed{true, false, false, true, true, true, true, false};
    const BaseSlots withSweep{true, false, false, true, true, true, true, true};
    const BaseSlots third{true, true, true, true, true, true, true, true};
    struct Case
    {
        WirelessProtocol table;
        BaseSlots slots;
    };
    // The steps lie at revision 1 (beacon status), revision 3 (RF sweep) and the third framing.
    // Every builder is listed, so an operation that slips into a neighbouring revision is caught.
    const Case cases[] = {
        {WirelessProtocol::buildBaseProtocol(), legacy},
        {WirelessProtocol::buildProtocolRevision1(), framed},
        {WirelessProtocol::buildProtocolRevision2(), framed},
        {WirelessProtocol::buildProtocolRevision3(), withSweep},
        {WirelessProtocol::buildProtocolRevision4(), withSweep},
        {WirelessProtocol::buildProtocolRevision5(), withSweep},
        {WirelessProtocol::buildProtocolRevision6(), withSweep},
        {WirelessProtocol::buildProtocolRevision7(), withSweep},
        {WirelessProtocol::buildProtocolRevision8(), withSweep},
        {WirelessProtocol::buildProtocolRevision9(), withSweep},
        {WirelessProtocol::buildProtocolAspp3(), third},
        {WirelessProtocol::buildProtocolAspp3Revision1(), third},
    };
    for (const Case& c : cases)
        EXPECT_EQ(baseSlotsOf(c.table), c.slots) << str(c.table.version);

    // A table made without a builder offers nothing; BaseSlots{} has every flag false.
    const WirelessProtocol empty;
    EXPECT_EQ(baseSlotsOf(empty), (BaseSlots{}));
    // A copy holds the same operations.
    const WirelessProtocol copy = cases[10].table;
    // The copy was taken from index 10, the buildProtocolAspp3 row, hence version 3.0.0. A row
    // inserted above it would shift the index.
    EXPECT_EQ(baseSlotsOf(copy), third);
    EXPECT_EQ(copy.version, Version(3, 0, 0));
}

TEST(WirelessProtocolTest, NodeLinkOperationsPerVersion)
{
    // Every first-generation table pages the EEPROM image in; the third framing reads batches instead and
    // resets nodes by command.
    const NodeSlots first{true, true, true, true, true, false, false, false, false};
    // Differs from first in the last flag alone, the protocol test, which appears with revision 7.
    const NodeSlots withTest{true, true, true, true, true, false, false, false, true};
    const NodeSlots third{true, true, true, true, false, true, true, true, true};
    struct Case
    {
        WirelessProtocol table;
        NodeSlots slots;
    };
    // Revisions 6 and 7 stand next to each other to fix the point where the protocol test comes
    // in. Revisions 2 to 5 are not checked here.
    const Case cases[] = {
        {WirelessProtocol::buildBaseProtocol(), first},
        {WirelessProtocol::buildProtocolRevision1(), first},
        {WirelessProtocol::buildProtocolRevision6(), first},
        {WirelessProtocol::buildProtocolRevision7(), withTest},
        {WirelessProtocol::buildProtocolRevision8(), withTest},
        {WirelessProtocol::buildProtocolRevision9(), withTest},
        {WirelessProtocol::buildProtocolAspp3(), third},
        {WirelessProtocol::buildProtocolAspp3Revision1(), third},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nodeSlotsOf(c.table), c.slots) << str(c.table.version);
    EXPECT_EQ(nodeSlotsOf(WirelessProtocol()), (NodeSlots{}));
}

// The node slots of the calibration and query commands.
struct CalibrationSlots
{
    // Filled by position, in the order of calibrationSlotsOf.
    bool autoBalance, autoCalNimbo, autoCalNimbo201, autoShuntCal, diagnosticInfo, poll;
    bool operator==(const CalibrationSlots&) const = default;
};

CalibrationSlots calibrationSlotsOf(const WirelessProtocol& table)
{
    // Reads only whether each slot is set, in the order of the fields above.
    return {bool(table.nodeAutoBalance),  bool(table.nodeAutoCalNimbo),   bool(table.nodeAutoCalNimbo201),
            bool(table.nodeAutoShuntCal), bool(table.nodeDiagnosticInfo), bool(table.nodePoll)};
}

TEST(WirelessProtocolTest, CalibrationAndQueryOperationsPerVersion)
{
    // Each set adds to the one before: balancing alone, then the two Nimbo calibrations and the
    // shunt calibration, then the diagnostic info, then polling.
    const CalibrationSlots legacyBalance{true, false, false, false, false, false};
    const CalibrationSlots calibrations{true, true, true, true, false, false};
    const CalibrationSlots withDiagnostics{true, true, true, true, true, false};
    const CalibrationSlots everything{true, true, true, true, true, true};
    struct Case
    {
        WirelessProtocol table;
        CalibrationSlots slots;
    };
    // The calibrations come with revision 2, the diagnostic info by revision 5 and polling by
    // revision 9. Rows 4 and 5, and 1 and 2, pin the first two steps from both sides.
    const Case cases[] = {
        {WirelessProtocol::buildBaseProtocol(), legacyBalance},
        {WirelessProtocol::buildProtocolRevision1(), legacyBalance},
        {WirelessProtocol::buildProtocolRevision2(), calibrations},
        {WirelessProtocol::buildProtocolRevision4(), calibrations},
        {WirelessProtocol::buildProtocolRevision5(), withDiagnostics},
        {WirelessProtocol::buildProtocolRevision8(), withDiagnostics},
        {WirelessProtocol::buildProtocolRevision9(), everything},
        // The third framing polls only from its first revision on.
        {WirelessProtocol::buildProtocolAspp3(), withDiagnostics},
        {WirelessProtocol::buildProtocolAspp3Revision1(), everything},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calibrationSlotsOf(c.table), c.slots) << str(c.table.version);
}

TEST(WirelessProtocolTest, VersionsImpliedByFirmwareThatReportsNone)
{
    // The same firmware number is put through both mappings, since base stations and nodes change
    // version at different firmware.
    struct Case
    {
        Version firmware;
        Version base;
        Version node;
    };
    // The rows sit on both sides of each threshold. For base stations these are 4.0, which gives
    // 1.1.0, and 4.30448, which gives 1.3.0. For nodes they are 8.21 (1.1.0), 10.0 (1.2.0),
    // 10.31758 (1.4.0) and 10.33392 (1.5.0). A high last number doesn't lift a version over a
    // threshold: 4.30447.9 still counts as below 4.30448.
    const Case cases[] = {
        {Version(0, 0, 0), Version(1, 0, 0), Version(1, 0, 0)},
        {Version(3, 99, 0), Version(1, 0, 0), Version(1, 0, 0)},
        {Version(4, 0, 0), Version(1, 1, 0), Version(1, 0, 0)},
        {Version(4, 30447, 9), Version(1, 1, 0), Version(1, 0, 0)},
        {Version(4, 30448, 0), Version(1, 3, 0), Version(1, 0, 0)},
        {Version(5, 0, 0), Version(1, 3, 0), Version(1, 0, 0)},
        {Version(8, 20, 9), Version(1, 3, 0), Version(1, 0, 0)},
        {Version(8, 21, 0), Version(1, 3, 0), Version(1, 1, 0)},
        {Version(9, 99, 0), Version(1, 3, 0), Version(1, 1, 0)},
        {Version(10, 0, 0), Version(1, 3, 0), Version(1, 2, 0)},
        {Version(10, 31757, 0), Version(1, 3, 0), Version(1, 2, 0)},
        {Version(10, 31758, 0), Version(1, 3, 0), Version(1, 4, 0)},
        {Version(10, 33391, 0), Version(1, 3, 0), Version(1, 4, 0)},
        {Version(10, 33392, 0), Version(1, 3, 0), Version(1, 5, 0)},
        {Version(11, 0, 0), Version(1, 3, 0), Version(1, 5, 0)},
    };
    for (const Case& c : cases)
    {
        // The firmware is printed on failure, because several rows expect the same result.
        EXPECT_EQ(WirelessProtocol::asppVersionFromBaseFirmware(c.firmware), c.base) << str(c.firmware);
        EXPECT_EQ(WirelessProtocol::asppVersionFromNodeFirmware(c.firmware), c.node) << str(c.firmware);
    }

    // Firmware just below the RF sweep's gets a table without it.
    const WirelessProtocol table =
        WirelessProtocol::chooseProtocol(WirelessProtocol::asppVersionFromBaseFirmware(Version(4, 30447, 0)));
    // Runs both steps together: firmware 4.30447.0 implies 1.1.0, and the chooser has a table for
    // exactly that version.
    EXPECT_EQ(table.version, Version(1, 1, 0));
    EXPECT_FALSE(table.baseStartRfSweep);
}

} // namespace
