// The inertial backend's command names and channel-field tables, row by row against files written from
// the device description (tests/fixtures/gyx-command-names.txt and gyx-channel-fields.txt).
#include "Backend/inertial/GyxLookupTables.h"
#include "Backend/inertial/GyxTableData.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Returns the fixture's rows in file order, without blank lines and lines that begin with "#", so
// callers may compare row i with entry i of a table. A file that cannot be opened records a
// failure but does not stop the test: the result is then empty, and the callers' size assertions
// end it.
std::vector<std::string> fixtureLines(const std::string& name)
{
    std::ifstream file(testsupport::sourcePath("tests/fixtures/") + name);
    EXPECT_TRUE(file) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

// One parsed line of gyx-channel-fields.txt. The line also spells out the qualifier and the unit
// as words; fieldRows reads those two columns and drops them, keeping the numbers that follow
// each.
struct FieldRow
{
    uint16_t field;
    std::string name;
    uint32_t qualifier;
    int unit;
    char kind;
};

std::vector<FieldRow> fieldRows()
{
    std::vector<FieldRow> rows;
    for (const std::string& line : fixtureLines("gyx-channel-fields.txt"))
    {
        std::istringstream in(line);
        std::string field, name, qualifierName, unitName;
        // Value-initialised, so columns after one that fails to parse stay zero instead of holding
        // indeterminate values.
        FieldRow row{};
        in >> field >> name >> qualifierName >> row.qualifier >> unitName >> row.unit >> row.kind;
        row.field = static_cast<uint16_t>(std::stoul(field, nullptr, 16));
        row.name = name;
        rows.push_back(row);
    }
    return rows;
}

// Maps the fixture's kind letter to the number channelFieldTypeTable returns. A letter without its
// own case gives 0xFFFF, which is also the table's answer for a key it does not hold.
uint16_t streamTypeOf(char kind)
{
    switch (kind)
    {
    case 'T':
        return 0;
    case 'M':
        return 2;
    case 'N':
        return 3;
    default:
        return 0xFFFF;
    }
}

} // namespace

TEST(GyxCommandNames, EveryRowOfTheDescriptionNamesItsCommand)
{
    const std::vector<std::string> lines = fixtureLines("gyx-command-names.txt");
    // The count is asserted before the loop: with a missing or shortened fixture the loop would
    // run over fewer rows and still pass.
    ASSERT_EQ(lines.size(), 136u);
    ASSERT_EQ(std::size(Quennix::gyxdata::commandNames), lines.size());
    std::set<std::string> distinct;
    for (const std::string& line : lines)
    {
        // The id fills the first six characters and one separator follows, so the name starts at
        // column 7 and may itself contain spaces.
        const auto id = static_cast<uint16_t>(std::stoul(line.substr(0, 6), nullptr, 16));
        const std::string name = line.substr(7);
        EXPECT_EQ(Quennix::gyxCommandName(id), name) << line;
        distinct.insert(name);
    }
    // One less than the rows, because two ids share a name: 0x0C50 and 0x0C54 both read "Low-Pass
    // Filter Settings".
    EXPECT_EQ(distinct.size(), 135u);
}

TEST(GyxCommandNames, UnknownIdsReadAsHexadecimal)
{
    // An id without a name comes back as "0x" and four lowercase digits padded with zeros: 1 gives
    // "0x0001" and 0x0C65 gives "0x0c65".
    const struct
    {
        uint16_t id;
        const char* name;
    } cases[] = {
        {0x0C50, "Low-Pass Filter Settings"},
        {0x0C54, "Low-Pass Filter Settings"},
        {0x7F11, "Hardware Control"},
        {0x0001, "0x0001"},
        {0x0C65, "0x0c65"},
        {0x1101, "0x1101"},
        {0xFFFF, "0xffff"},
        {0x0000, "0x0000"},
        {0x0D10, "Vehicle Dynamics Mode"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Quennix::gyxCommandName(c.id), c.name) << c.id;
}

TEST(GyxChannelFieldTables, EveryRowOfTheDescriptionGivesItsUnitAndStreamType)
{
    const std::vector<FieldRow> rows = fieldRows();
    ASSERT_EQ(rows.size(), 337u); // the description's rows (its text counts the same keys)
    ASSERT_EQ(std::size(Quennix::gyxdata::channelFields), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const FieldRow& row = rows[i];
        SCOPED_TRACE(testing::Message() << std::hex << row.field << " qualifier " << std::dec << row.qualifier);
        EXPECT_EQ(Quennix::channelFieldUnitTable(row.field, row.qualifier), row.unit);
        EXPECT_EQ(Quennix::channelFieldTypeTable(row.field, row.qualifier), streamTypeOf(row.kind));
        // The data file is in the description's order, with its names.
        const Quennix::gyxdata::ChannelFieldRow& data = Quennix::gyxdata::channelFields[i];
        // The two lookups above would pass with the table in another order; these comparisons by
        // index also pin each row's position.
        EXPECT_EQ(data.field, row.field);
        EXPECT_EQ(data.qualifier, row.qualifier);
        // A row without a name holds a null pointer in the table and "-" in the fixture. The test
        // for null comes first because a std::string must not be built from a null pointer.
        EXPECT_EQ(data.name == nullptr ? std::string("-") : std::string(data.name), row.name);
    }
}

TEST(GyxChannelFieldTables, SharedAndGnssFieldsAreFoundUnderEverySet)
{
    for (const FieldRow& row : fieldRows())
    {
        // The high byte of a field is its set and the low byte its descriptor within the set.
        const uint8_t descriptor = row.field & 0xFF;
        std::vector<uint16_t> aliases;
        // Descriptors from 0xD0 up are looked up under several sets, whichever set their row
        // names. Below that, only rows of set 0x81 have aliases: 0x8103 must also be found as
        // 0x9403. Other rows leave the list empty and check nothing here.
        if (descriptor >= 0xD0)
            for (uint8_t set : {0x81, 0x82, 0x91, 0x95, 0xA0})
                aliases.push_back(static_cast<uint16_t>((set << 8) | descriptor));
        else if ((row.field >> 8) == 0x81)
            for (uint8_t set : {0x91, 0x92, 0x93, 0x94, 0x95})
                aliases.push_back(static_cast<uint16_t>((set << 8) | descriptor));
        for (uint16_t alias : aliases)
        {
            EXPECT_EQ(Quennix::channelFieldUnitTable(alias, row.qualifier), row.unit) << std::hex << alias;
            EXPECT_EQ(Quennix::channelFieldTypeTable(alias, row.qualifier), streamTypeOf(row.kind))
                << std::hex << alias;
        }
    }
}

TEST(GyxChannelFieldTables, KeysOutsideTheTableGiveTheDefaults)
{
    // The key is the field together with its qualifier: 0x8004 is found with X and missing with
    // MATRIX. A miss gives unit 0 and type 0xFFFF, but type 0xFFFF alone does not prove a miss,
    // since 0x800E with TICK has it beside unit 88.
    const struct
    {
        uint16_t field;
        uint32_t qualifier;
        int unit;
        uint16_t type;
    } cases[] = {
        {0x8004, vexa::GyxTypes::X, 4, 0},              // accel_g, time series
        {0x8004, vexa::GyxTypes::MATRIX, 0, 0xFFFF},    // not in the table
        {0x8009, vexa::GyxTypes::MATRIX, 0, 2},         // matrix stream
        {0x810C, vexa::GyxTypes::ID, 88, 3},            // not stored
        {0x800E, vexa::GyxTypes::TICK, 88, 0xFFFF},     // an explicit "by value type" entry
        {0x82D1, vexa::GyxTypes::TICK, 37, 0},          // shared field of set 0x82
        {0x9403, vexa::GyxTypes::LATITUDE, 26, 0},      // GNSS receiver set
        {0x9004, vexa::GyxTypes::TIMESTAMP, 0, 0xFFFF}, // a displacement field
        {0xA001, 254, 0, 0xFFFF},                       // a built-in-test part without a row
        {0x0000, 0, 0, 0xFFFF},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Quennix::channelFieldUnitTable(c.field, c.qualifier), c.unit) << std::hex << c.field;
        EXPECT_EQ(Quennix::channelFieldTypeTable(c.field, c.qualifier), c.type) << std::hex << c.field;
    }
}
