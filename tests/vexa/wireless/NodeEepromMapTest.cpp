// The node EEPROM map: its records in table order after the base station's, their types, the constants
// document's keys, and the records derived by the step rule against the table's own (the base station's
// analog ports too).
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStationEepromMap.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace vexa;

namespace
{

// Turns an id into a table index by subtracting the first record's id: with a first id of 69,
// byId(109) reads index 40. That holds because ids run without gaps, which the first test checks.
// An id outside the table makes at() throw instead of returning a wrong record.
const EepromLocation& byId(uint16_t id)
{
    const std::vector<EepromLocation>& all = NodeEepromMap::all();
    return all.at(id - all.front().id());
}

// Compares id, location and value type, but not name or description, so tests that care about the
// text check it separately. The checks are non-fatal, so one call can report several mismatches.
void expectSameRecord(const EepromLocation& derived, const EepromLocation& table)
{
    EXPECT_EQ(derived.id(), table.id());
    EXPECT_EQ(derived.location(), table.location());
    EXPECT_EQ(derived.valueType(), table.valueType());
}

TEST(NodeEepromMapTest, RecordsInTableOrderAfterTheBaseStations)
{
    const std::vector<EepromLocation>& all = NodeEepromMap::all();
    // A fatal check, since front() and back() below need a table that is not empty.
    ASSERT_EQ(all.size(), 271u);
    std::map<ValueType, int> types;
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        // Ids start at 69 and rise by one, so index 270 has id 339.
        EXPECT_EQ(all[i].id(), 69 + i);
        EXPECT_EQ(all[i].location() % 2, 0) << all[i].description();
        ++types[all[i].valueType()];
    }
    // The four counts add up to 271. Comparing whole maps also fails if a record has a fifth type.
    EXPECT_EQ(types, (std::map<ValueType, int>{
                         {valueType_float, 74}, {valueType_uint16, 194}, {valueType_uint32, 2}, {valueType_int16, 1}}));
    EXPECT_EQ(BaseStationEepromMap::all().back().id() + 1, all.front().id());

    EXPECT_EQ(all.front().description(), "Datalog Page Index (EEPROM 0)");
    EXPECT_EQ(all.back().description(), "Factory Channel Offset (EEPROM 1216)");
    EXPECT_EQ(all.back().id(), 339);
    // Two records of one word.
    EXPECT_EQ(byId(109).location(), 130);
    // Ids 109 and 110 share location 130, so a location alone does not pick out one record here;
    // the id does.
    EXPECT_EQ(byId(110).location(), 130);
    EXPECT_EQ(byId(110).name(), "Filter");
    EXPECT_EQ(NodeEepromMap::TRANSMIT_POWER.valueType(), valueType_int16);
    EXPECT_EQ(NodeEepromMap::SERIAL_ID.valueType(), valueType_uint32);
    EXPECT_EQ(NodeEepromMap::BOOTLOADER_FLASH_ADDRESS.valueType(), valueType_uint32);
    // The two names order their words differently. The text is compared exactly, so making them
    // uniform in the table breaks this check.
    EXPECT_EQ(NodeEepromMap::FACTORY_CH_ACTION_ID_1.name(), "Channel Factory Action ID");
    EXPECT_EQ(NodeEepromMap::FACTORY_CH_ACTION_ID_2.name(), "Factory Channel Action ID");
}

TEST(NodeEepromMapTest, TheConstantsDocumentsKeys)
{
    const std::vector<NodeEepromMap::DocumentKey>& keys = NodeEepromMap::documentKeys();
    ASSERT_EQ(keys.size(), 103u);
    std::map<std::string, uint16_t> byName;
    // emplace reports false for a key already present, so a duplicate name fails here and is
    // printed.
    for (const NodeEepromMap::DocumentKey& key : keys)
        EXPECT_TRUE(byName.emplace(key.key, key.location).second) << key.key;
    // A sample of the 103 keys. Some values have a key for each of their words, two apart:
    // SERIAL_ID at 20 and SERIAL_ID2 at 22, or slope 1A at 152 and 1B at 154.
    const std::map<std::string, uint16_t> some{
        {"SERIAL_ID", 20},
        {"SERIAL_ID2", 22},
        {"MODEL_NUMBER", 46},
        {"NODE_ADDRESS", 50},
        {"FIRMWARE_VER2", 110},
        {"CH_ACTION_ID_1", 150},
        {"CH_ACTION_SLOPE_1A", 152},
        {"CH_ACTION_SLOPE_1B", 154},
        {"CH_ACTION_OFFSET_16B", 978},
        {"CYCLE_POWER", 250},
        {"REGION_CODE", 280},
        {"MIN_SOFT_VER_MINOR", 482},
        {"BOOTLOADER_VER", 1030},
        {"BOOTLOADER_FLASH_ADDRESS", 1036},
    };
    for (const auto& [name, location] : some)
        EXPECT_EQ(byName.at(name), location) << name;
    EXPECT_EQ(std::string(keys.front().key), "SERIAL_ID");
    EXPECT_EQ(std::string(keys.back().key), "BOOTLOADER_FLASH_ADDRESS");
}

TEST(NodeEepromMapTest, DerivedRecordsEqualTheTables)
{
    // Event triggers 1-8 from trigger 1's records.
    for (uint8_t trigger = 1; trigger <= 8; ++trigger)
    {
        SCOPED_TRACE(int(trigger));
        // Each trigger takes four ids, beginning with source, operation and first value. Trigger 3
        // starts at 173 + 8 = 181, trigger 8 at 201.
        const uint16_t sourceId = static_cast<uint16_t>(173 + 4 * (trigger - 1));
        expectSameRecord(NodeEepromMap::eventTriggerLocation(NodeEepromMap::EVENT_SOURCE_1, trigger), byId(sourceId));
        expectSameRecord(NodeEepromMap::eventTriggerLocation(NodeEepromMap::EVENT_OPERATION_1, trigger),
                         byId(sourceId + 1));
        expectSameRecord(NodeEepromMap::eventTriggerLocation(NodeEepromMap::EVENT_VALUE_1A, trigger),
                         byId(sourceId + 2));
    }
    expectSameRecord(NodeEepromMap::eventTriggerLocation(NodeEepromMap::EVENT_SOURCE_1, 3),
                     NodeEepromMap::EVENT_SOURCE_3);
    // A literal location, so the check does not rest on the table alone.
    EXPECT_EQ(NodeEepromMap::EVENT_SOURCE_3.location(), 352);

    // Each Channel Slope's offset, of the user and factory calibrations.
    int slopes = 0;
    for (const EepromLocation& record : NodeEepromMap::all())
    {
        // The exact names select the slopes, and other records are passed over.
        if (record.name() != "Channel Slope" && record.name() != "Factory Channel Slope")
            continue;
        ++slopes;
        const EepromLocation offset = NodeEepromMap::channelOffsetLocation(record);
        expectSameRecord(offset, byId(record.id() + 1));
        // The slope is a float of two words, so its offset begins four addresses later.
        EXPECT_EQ(offset.location(), record.location() + 4);
    }
    // Without this count, a renamed record would drop out of the loop unnoticed.
    EXPECT_EQ(slopes, 24);
    EXPECT_EQ(NodeEepromMap::channelOffsetLocation(NodeEepromMap::CH_ACTION_SLOPE_9).description(),
              "Channel Offset (EEPROM 906)");

    // The base station's analog output ports from port 1's records, each named for its own word.
    const std::vector<EepromLocation>& base = BaseStationEepromMap::all();
    for (uint8_t port = 1; port <= 8; ++port)
    {
        SCOPED_TRACE(int(port));
        // Port 1's records start at index 16 and each port takes four: address, channel, maximum,
        // minimum. Port 8 starts at 16 + 28 = 44, so its minimum is at index 47.
        const std::size_t first = 16 + 4 * (port - 1);
        expectSameRecord(BaseStationEepromMap::analogNodeAddressLocation(port), base[first]);
        expectSameRecord(BaseStationEepromMap::analogNodeChannelLocation(port), base[first + 1]);
        expectSameRecord(BaseStationEepromMap::analogFloatMaxLocation(port), base[first + 2]);
        expectSameRecord(BaseStationEepromMap::analogFloatMinLocation(port), base[first + 3]);
        // The description carries the location, so a derived record that kept port 1's text would
        // fail here.
        EXPECT_EQ(BaseStationEepromMap::analogFloatMinLocation(port).description(), base[first + 3].description());
    }
    EXPECT_EQ(BaseStationEepromMap::analogFloatMinLocation(8).id(), 47);
    EXPECT_EQ(BaseStationEepromMap::analogFloatMinLocation(8).location(), 220);
    EXPECT_THROW(BaseStationEepromMap::analogNodeAddressLocation(0), Error_NotSupported);
    EXPECT_THROW(BaseStationEepromMap::analogNodeAddressLocation(9), Error_NotSupported);

    // Buttons: button 1's short-press node lies apart, at 256.
    struct Button
    {
        uint8_t button;
        uint8_t press;
        uint16_t function;
        uint16_t node;
    };
    // Press 7 is expected to give button 2's second pair, 262 and 264, and not an exception.
    for (const Button& b :
         {Button{1, 1, 232, 234}, Button{1, 0, 236, 256}, Button{2, 1, 258, 260}, Button{2, 7, 262, 264}})
    {
        EXPECT_EQ(BaseStationEepromMap::buttonFunctionLocation(b.button, b.press).location(), b.function);
        EXPECT_EQ(BaseStationEepromMap::buttonNodeLocation(b.button, b.press).location(), b.node);
    }
    EXPECT_THROW(BaseStationEepromMap::buttonFunctionLocation(3, 1), Error_NotSupported);
    EXPECT_THROW(BaseStationEepromMap::buttonNodeLocation(0, 1), Error);
}

} // namespace
