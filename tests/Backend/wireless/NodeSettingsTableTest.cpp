// The table of a node's configuration settings: every number it lets through fits the word the node stores
// it in, the body decoder refuses the first value past each setting's range instead of cutting it, and the
// page's copy of the settings (tests/fixtures/wireless-node/settings.txt, read by tests/web) is the table's.
#include "Backend/wireless/NodeSettings.h"
#include "support/BuildPaths.h"
#include "Backend/wireless/WirelessSensor.h"
#include "Backend/support/RouteTesting.h"
#include "vexa/wireless/EepromLocation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// Shared by both branches of ThePagesCopyIsTheTables, so the file that one run writes is the file
// a later run compares.
const std::string settingsFile = testsupport::sourcePath("tests/fixtures/wireless-node/settings.txt");

// One entry of the setting with the given id and mask, its item a single word.
std::string decodeError(std::uint16_t id, std::uint32_t item, std::uint16_t mask = 1)
{
    Xdr written;
    // The body is a count of one entry, then id and mask packed into one word, then the item. Id 3
    // with mask 1 goes out as 0x00030001.
    written.writeUint(1);
    written.writeUint((std::uint32_t{id} << 16) | mask);
    written.writeUint(item);
    Xdr body(std::vector<Xdr::Bytes>{Xdr::Bytes(written)});
    // Gives "no error" when the decoder takes the body, otherwise a text that starts with the
    // error code, such as "400-001 ".
    return bridgeErrorOf([&body] { decodeWirelessNodeConfig(body); });
}

// A setting's id is its position in the table counted from 1, so reordering the table changes the
// ids.
std::uint16_t idOf(const std::string& name)
{
    const std::span<const NodeSetting> settings = nodeSettings();
    for (std::size_t index = 0; index < settings.size(); ++index)
        if (name == settings[index].name)
            return static_cast<std::uint16_t>(index + 1);
    // ADD_FAILURE does not end the test, so the caller goes on with 0, an id that no table
    // position gives.
    ADD_FAILURE() << name;
    return 0;
}

// These words are written into settings.txt, so changing one makes the stored copy differ until it
// is written again.
const char* itemName(SettingItem item)
{
    switch (item)
    {
    case SettingItem::unsigned32:
        return "uint";
    case SettingItem::signed32:
        return "int";
    case SettingItem::boolean:
        return "bool";
    case SettingItem::float32:
        return "float";
    case SettingItem::record:
        return "record";
    }
    // Reached only by a value outside the cases above. Without a default case, a compiler can warn
    // when a new enumerator is not handled.
    return "?";
}

} // namespace

TEST(NodeSettingsTable, EveryNumberFitsTheWordThatHoldsIt)
{
    std::size_t worded = 0;
    for (const NodeSetting& setting : nodeSettings())
    {
        SCOPED_TRACE(setting.name);
        if (setting.item == SettingItem::unsigned32 || setting.item == SettingItem::signed32)
        {
            EXPECT_LE(setting.low, setting.high);
            EXPECT_GE(setting.low, setting.item == SettingItem::signed32 ? INT32_MIN : 0);
            EXPECT_LE(setting.high, setting.item == SettingItem::signed32 ? INT32_MAX : UINT32_MAX);
        }
        if (setting.item == SettingItem::record)
            EXPECT_NE(setting.writeRecord, nullptr);
        else
            EXPECT_NE(setting.get, nullptr);
        // A setting without a single word of its own has no word type to check against.
        if (setting.word == nullptr)
            continue;
        ++worded;
        // ASSERT ends the test here, because a scale of 0 would divide by zero below.
        ASSERT_GE(setting.scale, 1u);
        switch (setting.word->valueType())
        {
        case vexa::valueType_uint16:
            EXPECT_TRUE(setting.item == SettingItem::unsigned32 || setting.item == SettingItem::boolean);
            EXPECT_GE(setting.low, 0);
            // The limit applies to the scaled value: with a scale of 100, a high of 6,553,500
            // gives 65535, which just fits, while 6,553,600 gives 65536 and fails.
            EXPECT_LE(setting.high / setting.scale, 0xFFFF);
            break;
        case vexa::valueType_int16:
            EXPECT_EQ(setting.item, SettingItem::signed32);
            EXPECT_GE(setting.low, INT16_MIN);
            EXPECT_LE(setting.high, INT16_MAX);
            break;
        case vexa::valueType_float:
            EXPECT_EQ(setting.item, SettingItem::float32);
            break;
        default:
            // A word type without a case above fails here, so it cannot pass unchecked.
            ADD_FAILURE() << "a word of another type";
        }
    }
    // Keeps the test from passing on a table whose settings have no words.
    EXPECT_GT(worded, 20u);
}

TEST(NodeSettingsTable, TheDecoderRefusesTheFirstValuePastEachRange)
{
    std::size_t checked = 0;
    const std::span<const NodeSetting> settings = nodeSettings();
    for (std::size_t index = 0; index < settings.size(); ++index)
    {
        const NodeSetting& setting = settings[index];
        const auto id = static_cast<std::uint16_t>(index + 1);
        SCOPED_TRACE(setting.name);
        // decodeError sends a single word as the item, so records are left out.
        if (!setting.writable() || setting.item == SettingItem::record)
            continue;
        if (setting.item == SettingItem::boolean || setting.item == SettingItem::float32)
        {
            // A float travels as its bit pattern: 1.0f is sent as 0x3F800000.
            const std::uint32_t one = setting.item == SettingItem::boolean ? 1u : std::bit_cast<std::uint32_t>(1.0f);
            EXPECT_EQ(decodeError(id, one), "no error");
            continue;
        }
        ++checked;
        EXPECT_EQ(decodeError(id, static_cast<std::uint32_t>(setting.high)), "no error");
        // The cast keeps the two's complement bits, so a low of -5 is sent as 0xFFFFFFFB.
        EXPECT_EQ(decodeError(id, static_cast<std::uint32_t>(setting.low)), "no error");
        const bool signedItem = setting.item == SettingItem::signed32;
        // At the item type's own maximum there is no next value to send: UINT32_MAX + 1 would be
        // cut to 0 in the 32-bit item.
        if (setting.high < (signedItem ? INT32_MAX : UINT32_MAX))
        {
            const std::string error = decodeError(id, static_cast<std::uint32_t>(setting.high + 1));
            EXPECT_EQ(error.substr(0, 8), "400-001 ") << error;
            // The message has to name the refused value in full, not what is left of it after
            // cutting.
            EXPECT_NE(error.find(std::to_string(setting.high + 1) + " out of range"), std::string::npos) << error;
        }
        // INT32_MIN is left out because one less would wrap to INT32_MAX in the 32-bit item.
        if (signedItem && setting.low > INT32_MIN)
        {
            EXPECT_EQ(decodeError(id, static_cast<std::uint32_t>(setting.low - 1)).substr(0, 8), "400-001 ");
        }
    }
    EXPECT_GT(checked, 30u);

    // Values the node would have stored cut: refused; the edges of what it stores: taken.
    const struct
    {
        const char* name;
        // The 32 bits as sent. Cut to 16 bits, 0x10000 + 112 would pass as 112, and 0x8000 read as
        // a signed word would be -32768.
        std::uint32_t item;
        bool taken;
    } cases[] = {
        {"unit", 256, false},                // the low byte of a shared word: 0
        {"unit", 255, true},
        {"numSweeps", 6'553'600, false},     // 65536 hundreds
        {"numSweeps", 6'553'500, true},
        {"inputRange", 0x10000, false},
        {"sampleRate", 0x10000 + 112, false},
        {"checkRadioInterval", 257, false},  // 1 s
        {"transmitPower", static_cast<std::uint32_t>(-5), true},
        {"transmitPower", 0x8000, false},
        {"derivedMeanMask", 0x10000, false},
        {"timeBetweenBursts", UINT32_MAX, true},
    };
    for (const auto& c : cases)
    {
        const std::string error = decodeError(idOf(c.name), c.item);
        EXPECT_EQ(error == "no error", c.taken) << c.name << " " << c.item << ": " << error;
    }
}

TEST(NodeSettingsTable, ThePagesCopyIsTheTables)
{
    std::ostringstream rows;
    for (const NodeSetting& setting : nodeSettings())
        rows << setting.name << " " << itemName(setting.item) << " " << (setting.writable() ? "rw" : "r") << "\n";
    // Only the exact value "1" rewrites the file. The null test comes first, since a std::string
    // must not be built from a null pointer.
    if (const char* write = std::getenv("QUENNIX_WRITE_FIXTURES"); write != nullptr && std::string(write) == "1")
    {
        std::ofstream out(settingsFile);
        out << rows.str();
        ASSERT_TRUE(out.good());
        // A writing run compares nothing; the check needs another run without the variable.
        return;
    }
    std::ifstream file(settingsFile);
    ASSERT_TRUE(file) << settingsFile;
    std::stringstream golden;
    golden << file.rdbuf();
    // The whole text is compared, so the order of the rows counts as well as their content.
    EXPECT_EQ(golden.str(), rows.str()) << "run with QUENNIX_WRITE_FIXTURES=1 to write " << settingsFile;
}
