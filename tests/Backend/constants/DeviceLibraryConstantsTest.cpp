/*
 * Checks the parts of the constants document that come from the device library: sample rate kinds,
 * configuration options and the EEPROM map of the wireless nodes. Each table is read from the one
 * shared document and holds numbers and names both ways. Chosen entries are pinned by literal
 * numbers, and the EEPROM map is also compared with the library's own table, record by record. The
 * member counts tie the two together, so an added or lost entry shows up even if no check names
 * it.
 */
#include "BuiltConstants.h"

#include "vexa/core/ConfigIssue.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/SampleRate.h"

#include <gtest/gtest.h>

#include <string>

namespace Quennix
{
namespace
{

using testing::builtConstants;
using testing::constantsAt;
using testing::constantsTextAt;

TEST(DeviceLibraryConstants, RateKindsAndSensorDelay)
{
    EXPECT_EQ(constantsTextAt({"VEXA", "SampleRate"}),
              R"({"RateType":{"0":"seconds","1":"hertz","2":"event","3":"decimation","decimation":3,"event":2,)"
              R"("hertz":1,"seconds":0}})");
    EXPECT_EQ(constantsAt({"VEXA", "SampleRate", "RateType"}).at("decimation"), vexa::SampleRate::rateType_decimation);
    EXPECT_EQ(builtConstants().at("VEXA").at("SENSOR_DELAY_ALWAYS_ON"), 4294967295u);
    // Looks at the raw text as well, since the parsed value would not show how the number was
    // written, and the page receives the text.
    EXPECT_NE(buildFrontendConstants().find(R"("SENSOR_DELAY_ALWAYS_ON":4294967295,)"), std::string::npos);
}

// The page never had FATIGUE_MODE; every other option is the library's number.
TEST(DeviceLibraryConstants, ConfigOptionsAreTheLibrarysWithoutFatigueMode)
{
    // ConfigOption is the one member, so nothing else of the library's class is in the document.
    EXPECT_EQ(constantsAt({"VEXA"}).at("ConfigIssue").as_object().size(), 1u);
    const auto& options = constantsAt({"VEXA", "ConfigIssue", "ConfigOption"});
    // The numbers 0 to 57 without 20 are 57, and as many names make 114.
    EXPECT_EQ(options.size(), 114u);
    EXPECT_FALSE(options.contains("20"));
    EXPECT_FALSE(options.contains("FATIGUE_MODE"));
    // Shows that the library still has the option under the number that must be absent from the
    // document. If it were renumbered, the checks for "20" would be testing the wrong entry.
    EXPECT_EQ(vexa::ConfigIssue::FATIGUE_MODE, 20);
    EXPECT_EQ(options.at("FATIGUE"), vexa::ConfigIssue::FATIGUE);
    EXPECT_EQ(options.at("FATIGUE_ANGLE_ID"), vexa::ConfigIssue::FATIGUE_ANGLE_ID);
    EXPECT_EQ(options.at("0"), "SAMPLING_MODE");
    EXPECT_EQ(options.at("57"), "CFC_FILTER_CONFIG");
    for (int option = 0; option <= 57; ++option)
    {
        EXPECT_EQ(options.contains(std::to_string(option)), option != 20) << option;
    }
}

TEST(DeviceLibraryConstants, NodeEepromMapChosenWords)
{
    const auto& map = constantsAt({"VEXA", "NodeEepromMap"});
    EXPECT_EQ(map.size(), 206u);
    EXPECT_EQ(map.at("SERIAL_ID"), 20);
    EXPECT_EQ(map.at("SERIAL_ID2"), 22);
    EXPECT_EQ(map.at("22"), "SERIAL_ID2");
    EXPECT_EQ(map.at("FIRMWARE_VER2"), 110);
    EXPECT_EQ(map.at("1036"), "BOOTLOADER_FLASH_ADDRESS");
    EXPECT_FALSE(map.contains("1034"));
    EXPECT_EQ(map.at("CYCLE_POWER"), 250);

    // Slots 1-8 from 150, 9-16 from 900, ten bytes apart.
    for (int slot = 1; slot <= 16; ++slot)
    {
        // Slot 8 starts at 220 and slot 9 at 900, so the run is not continuous. Slot 16 starts at
        // 970.
        const int base = slot <= 8 ? 150 + 10 * (slot - 1) : 900 + 10 * (slot - 9);
        const auto n = std::to_string(slot);
        EXPECT_EQ(map.at("CH_ACTION_ID_" + n), base) << slot;
        // A slot is five two-byte words: the action id, then slope and offset with an A and a B
        // word each. The last one is at base + 8, just before the next slot.
        EXPECT_EQ(map.at("CH_ACTION_SLOPE_" + n + "A"), base + 2) << slot;
        EXPECT_EQ(map.at("CH_ACTION_SLOPE_" + n + "B"), base + 4) << slot;
        EXPECT_EQ(map.at("CH_ACTION_OFFSET_" + n + "A"), base + 6) << slot;
        EXPECT_EQ(map.at("CH_ACTION_OFFSET_" + n + "B"), base + 8) << slot;
    }
}

// Walks the library's table: each record whose location the document names is
// there under that number, and a two-word record has its second word there too,
// named after the first (the bootloader's flash address is read whole, never
// written back word by word).
TEST(DeviceLibraryConstants, NodeEepromMapFollowsTheLibrarysTable)
{
    const auto& map = constantsAt({"VEXA", "NodeEepromMap"});
    for (const auto& [key, location] : vexa::NodeEepromMap::documentKeys())
    {
        // Asserted, because at() below would throw for a missing key without saying which one it
        // was.
        ASSERT_TRUE(map.contains(key)) << key;
        EXPECT_EQ(map.at(key), location) << key;
        // Checked in both directions, so two keys with the same location would fail: the number
        // can lead back to only one of them.
        EXPECT_EQ(map.at(std::to_string(location)), key) << key;
    }
    std::size_t keyed = 0;
    std::size_t secondWords = 0;
    for (const auto& record : vexa::NodeEepromMap::all())
    {
        const auto first = std::to_string(record.location());
        // The library has records that the document leaves out; they are passed over, and the
        // count at the end makes sure that not too many are.
        if (!map.contains(first))
        {
            continue;
        }
        ++keyed;
        // Only a four-byte value takes up two words, so other sizes have no second location to
        // look for.
        if (vexa::valueTypeSize(record.valueType()) != 4 ||
            record.location() == vexa::NodeEepromMap::BOOTLOADER_FLASH_ADDRESS.location())
        {
            continue;
        }
        // Locations count bytes and a word is two of them: SERIAL_ID at 20 has its second word at
        // 22.
        const auto second = std::to_string(record.location() + 2);
        ASSERT_TRUE(map.contains(second)) << record.description();
        ++secondWords;
        const std::string secondKey(map.at(second).as_string());
        const std::string firstKey(map.at(first).as_string());
        // Two ways of naming the second word: SERIAL_ID is followed by SERIAL_ID2, while
        // CH_ACTION_SLOPE_1A at 152 is followed by CH_ACTION_SLOPE_1B at 154.
        EXPECT_TRUE(secondKey == firstKey + "2" ||
                    (firstKey.ends_with('A') && secondKey == firstKey.substr(0, firstKey.size() - 1) + "B"))
            << firstKey << " then " << secondKey;
    }
    // Keeps the loop from passing by skipping everything. The 70 records and 33 second words are
    // 103 locations, and both directions of those make the 206 members counted in the test above.
    EXPECT_EQ(keyed, 70u);
    EXPECT_EQ(secondWords, 33u);
    EXPECT_FALSE(map.contains(std::to_string(vexa::NodeEepromMap::BOOTLOADER_FLASH_ADDRESS.location() + 2)));
}

} // namespace
} // namespace Quennix
