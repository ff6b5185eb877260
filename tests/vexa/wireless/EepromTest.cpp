// The EEPROM word layouts of typed values and the cache operations, over an in-memory device, and the
// base-station location table.
#include "vexa/wireless/Eeprom.h"
#include "vexa/wireless/BaseStationEepromMap.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>

using namespace vexa;

namespace
{

// Words kept in a map; every device access counted.
class MemoryEeprom : public Eeprom
{
public:
    // The cache starts enabled, which CacheOperations relies on: it reads location 40 twice before
    // touching setUseCache and expects a single device read.
    MemoryEeprom() : Eeprom(true, 0) {}

    // This stands in for the device access and is the one place that raises reads. A location that
    // was never written reads as 0xFFFF; asking count() first keeps operator[] from adding a zero
    // word to the map.
    bool updateCacheFromDevice(uint16_t location) override
    {
        ++reads;
        updateCache(location, words.count(location) ? words[location] : 0xFFFF);
        return true;
    }
    // With the cache on, a cached word is returned without a device access. Otherwise the word is
    // fetched into the cache and picked up from there, because updateCacheFromDevice returns just
    // a success flag and not the word.
    uint16_t readEeprom(uint16_t location) override
    {
        uint16_t value = 0;
        if (useCache() && readCache(location, value))
            return value;
        updateCacheFromDevice(location);
        readCache(location, value);
        return value;
    }
    // Map and cache change together, so a later cached read agrees with the device. A test that
    // assigns to words directly bypasses this and has to clear the cache itself.
    void writeEeprom(uint16_t location, uint16_t value) override
    {
        words[location] = value;
        updateCache(location, value);
    }

    std::map<uint16_t, uint16_t> words;
    int reads = 0;
};

TEST(EepromTest, TwoWordValuesAndSignedWords)
{
    MemoryEeprom eeprom;
    // 65538 is 0x00010002, so the high word 1 goes to location 20 and the low word 2 to 22.
    // Locations count bytes, hence the step of two per word.
    eeprom.writeUint32(20, 65538);
    EXPECT_EQ(eeprom.words[20], 1);
    EXPECT_EQ(eeprom.words[22], 2);
    EXPECT_EQ(eeprom.readUint32(20), 65538u);

    // The float's least significant byte is the high byte of the first word.
    const float value = std::bit_cast<float>(0x11223344u);
    // The bytes 44 33 22 11 fill the two words in that order. This differs from writeUint32, which
    // puts the high word first, so the two layouts can't be swapped for one another.
    eeprom.writeFloat(132, value);
    EXPECT_EQ(eeprom.words[132], 0x4433);
    EXPECT_EQ(eeprom.words[134], 0x2211);
    EXPECT_EQ(std::bit_cast<uint32_t>(eeprom.readFloat(132)), 0x11223344u);

    // These are 1.0, two NaNs, the smallest denormal and negative zero. The comparison is on bits
    // because a NaN is unequal to itself and -0.0 equals 0.0, so comparing floats would prove
    // nothing.
    for (const uint32_t bits : {0x3F800000u, 0x7FC00001u, 0xFFFFFFFFu, 0x00000001u, 0x80000000u})
    {
        eeprom.writeFloat(228, std::bit_cast<float>(bits));
        EXPECT_EQ(std::bit_cast<uint32_t>(eeprom.readFloat(228)), bits) << std::hex << bits;
    }

    // 0xFFFB is 65536 - 5, the two's complement of -5. The word is planted behind the cache, so
    // the cache is dropped before the read.
    eeprom.words[94] = 0xFFFB;
    eeprom.clearCache();
    EXPECT_EQ(eeprom.readInt16(94), -5);
    eeprom.writeInt16(94, -2);
    EXPECT_EQ(eeprom.words[94], 0xFFFE);
}

TEST(EepromTest, ValuesByTheLocationsType)
{
    MemoryEeprom eeprom;
    eeprom.writeValue(BaseStationEepromMap::SERIAL_ID, Value(uint32_t(0x00012345)));
    eeprom.writeValue(BaseStationEepromMap::ANALOG_TIMEOUT_VOLTAGE, Value(1.5f));
    eeprom.writeValue(BaseStationEepromMap::TX_POWER_LEVEL, Value(int16_t(-5)));
    eeprom.writeValue(BaseStationEepromMap::FREQUENCY, Value(uint16_t(15)));

    // No type is passed when reading: the location's own type decides how many words are read and
    // how the returned Value is stored.
    const Value serial = eeprom.readValue(BaseStationEepromMap::SERIAL_ID);
    EXPECT_EQ(serial.storedAs(), valueType_uint32);
    EXPECT_EQ(serial.as_uint32(), 0x00012345u);
    const Value voltage = eeprom.readValue(BaseStationEepromMap::ANALOG_TIMEOUT_VOLTAGE);
    EXPECT_EQ(voltage.storedAs(), valueType_float);
    EXPECT_EQ(voltage.as_float(), 1.5f);
    const Value power = eeprom.readValue(BaseStationEepromMap::TX_POWER_LEVEL);
    EXPECT_EQ(power.storedAs(), valueType_int16);
    EXPECT_EQ(power.as_int16(), -5);
    EXPECT_EQ(eeprom.words[94], 0xFFFB);
    EXPECT_EQ(eeprom.readValue(BaseStationEepromMap::FREQUENCY).as_uint16(), 15);
}

TEST(EepromTest, CacheOperations)
{
    MemoryEeprom eeprom;
    uint16_t value = 0;
    EXPECT_FALSE(eeprom.readCache(12, value));
    eeprom.importCache({{12, 7}, {14, 8}});
    EXPECT_TRUE(eeprom.readCache(12, value));
    EXPECT_EQ(value, 7);
    eeprom.updateCache(12, 9);
    EXPECT_TRUE(eeprom.readCache(12, value));
    EXPECT_EQ(value, 9);
    // Dropping one location must leave its neighbour 14 cached, while clearCache below drops that
    // one as well.
    eeprom.clearCacheLocation(12);
    EXPECT_FALSE(eeprom.readCache(12, value));
    EXPECT_TRUE(eeprom.readCache(14, value));
    eeprom.clearCache();
    EXPECT_FALSE(eeprom.readCache(14, value));

    // Served from the cache once known.
    eeprom.readEeprom(40);
    eeprom.readEeprom(40);
    EXPECT_EQ(eeprom.reads, 1);
    // Location 40 is still cached at this point, yet with the cache switched off the third read
    // has to reach the device and raise the count to 2.
    eeprom.setUseCache(false);
    eeprom.readEeprom(40);
    EXPECT_EQ(eeprom.reads, 2);
}

TEST(BaseStationEepromMapTest, SixtyNineRecordsInTableOrder)
{
    const auto& all = BaseStationEepromMap::all();
    ASSERT_EQ(all.size(), 69u);
    std::map<ValueType, int> types;
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        // An id doubles as the index into the table, which lets all[47] below stand for the record
        // with id 47.
        EXPECT_EQ(all[i].id(), i);
        // A word takes two bytes, so an odd location would straddle two words.
        EXPECT_EQ(all[i].location() % 2, 0) << all[i].name();
        ++types[all[i].valueType()];
    }
    // The four counts add up to 69, so no record has a type outside these four.
    EXPECT_EQ(types, (std::map<ValueType, int>{
                         {valueType_float, 19}, {valueType_uint16, 48}, {valueType_uint32, 1}, {valueType_int16, 1}}));

    EXPECT_EQ(all.front().name(), "Serial ID");
    EXPECT_EQ(all.front().location(), 20);
    EXPECT_EQ(all.front().valueType(), valueType_uint32);
    EXPECT_EQ(all.back().description(), "Communication Protocol (EEPROM 1024)");
    EXPECT_EQ(all.back().id(), 68);
    EXPECT_EQ(BaseStationEepromMap::FREQUENCY.description(), "Frequency (EEPROM 90)");
    EXPECT_EQ(BaseStationEepromMap::CYCLE_POWER.location(), 250);
    EXPECT_EQ(BaseStationEepromMap::BUTTON1_SHORT_NODE.location(), 256);
    EXPECT_EQ(BaseStationEepromMap::LED_ACTION.location(), 238);

    // Port n's records follow from ports 1 and 2: port 8's float minimum is the table's own record.
    const EepromLocation& port1 = BaseStationEepromMap::ANALOG_1_FLOAT_MIN;
    // Ports lie at a constant distance in both id and location, measured here between the node
    // address records of ports 1 and 2. Port n is port 1 plus n - 1 steps, so port 8 is seven
    // steps on, at id 47 and location 220. Inserting a record inside one port's block would break
    // this arithmetic for the ports after it.
    const int idStep =
        BaseStationEepromMap::ANALOG_2_NODE_ADDRESS.id() - BaseStationEepromMap::ANALOG_1_NODE_ADDRESS.id();
    const int locationStep =
        BaseStationEepromMap::ANALOG_2_NODE_ADDRESS.location() - BaseStationEepromMap::ANALOG_1_NODE_ADDRESS.location();
    EXPECT_EQ(port1.id() + 7 * idStep, 47);
    EXPECT_EQ(port1.location() + 7 * locationStep, 220);
    EXPECT_EQ(all[47].location(), 220);
    EXPECT_EQ(all[47].name(), "Analog Float Min");
}

} // namespace
