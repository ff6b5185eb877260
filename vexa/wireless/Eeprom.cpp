/*
 * Lays typed values over 16-bit words and keeps the cache of known words. The typed readers and
 * writers go through the virtual readEeprom and writeEeprom, so a subclass decides how each word
 * reaches the device. The cache methods lock the recursive mutex themselves, which a subclass
 * already holding it can call without blocking; the typed methods take no lock, so a two-word
 * value is two separate accesses.
 */
#include "vexa/wireless/Eeprom.h"

#include <any>
#include <bit>

namespace vexa
{

Eeprom::Eeprom(bool useCache, uint8_t numRetries) : m_useCache(useCache), m_numRetries(numRetries) {}

float Eeprom::readFloat(uint16_t location)
{
    const uint32_t first = readEeprom(location);
    const uint32_t second = readEeprom(static_cast<uint16_t>(location + 2));
    // first = b0 b1, second = b2 b3, b0 the least significant byte of the float.
    const uint32_t bits = (first >> 8) | ((first & 0xFF) << 8) | ((second >> 8) << 16) | ((second & 0xFF) << 24);
    return std::bit_cast<float>(bits);
}

uint32_t Eeprom::readUint32(uint16_t location)
{
    const uint32_t high = readEeprom(location);
    const uint32_t low = readEeprom(static_cast<uint16_t>(location + 2));
    // The words were widened to 32 bits on reading, so the shift keeps the high half: 0x0001 and
    // 0x86A0 give 100000.
    return (high << 16) | low;
}

int16_t Eeprom::readInt16(uint16_t location)
{
    return static_cast<int16_t>(readEeprom(location));
}

void Eeprom::writeFloat(uint16_t location, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const auto byte = [bits](int index) { return static_cast<uint16_t>((bits >> (8 * index)) & 0xFF); };
    // If the second write throws, the first word already holds its new half.
    writeEeprom(location, static_cast<uint16_t>((byte(0) << 8) | byte(1)));
    writeEeprom(static_cast<uint16_t>(location + 2), static_cast<uint16_t>((byte(2) << 8) | byte(3)));
}

void Eeprom::writeUint32(uint16_t location, uint32_t value)
{
    writeEeprom(location, static_cast<uint16_t>(value >> 16));
    writeEeprom(static_cast<uint16_t>(location + 2), static_cast<uint16_t>(value & 0xFFFF));
}

void Eeprom::writeInt16(uint16_t location, int16_t value)
{
    writeEeprom(location, static_cast<uint16_t>(value));
}

Value Eeprom::readValue(const EepromLocation& location)
{
    switch (location.valueType())
    {
    case valueType_float:
        return Value(readFloat(location.location()));
    case valueType_uint16:
        return Value(readEeprom(location.location()));
    case valueType_uint32:
        return Value(readUint32(location.location()));
    case valueType_int16:
        return Value(readInt16(location.location()));
    default:
        // The result has the location's own type tag, while the number inside is the plain
        // uint16_t word.
        return Value(location.valueType(), std::any(readEeprom(location.location())));
    }
}

void Eeprom::writeValue(const EepromLocation& location, const Value& value)
{
    switch (location.valueType())
    {
    case valueType_float:
        writeFloat(location.location(), value.as_float());
        return;
    case valueType_uint32:
        writeUint32(location.location(), value.as_uint32());
        return;
    case valueType_int16:
        writeInt16(location.location(), value.as_int16());
        return;
    default:
        writeEeprom(location.location(), value.as_uint16());
        return;
    }
}

bool Eeprom::readCache(uint16_t location, uint16_t& value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_cache.find(location);
    // On a miss value is left untouched.
    if (found == m_cache.end())
        return false;
    value = found->second;
    return true;
}

void Eeprom::updateCache(uint16_t location, uint16_t value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_cache[location] = value;
}

void Eeprom::clearCacheLocation(uint16_t location)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_cache.erase(location);
}

void Eeprom::clearCache()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_cache.clear();
}

void Eeprom::importCache(const std::map<uint16_t, uint16_t>& words)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Replaces words at the same locations; other cached words stay.
    for (const auto& [location, value] : words)
        m_cache[location] = value;
}

} // namespace vexa
