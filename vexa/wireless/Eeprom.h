// A device's EEPROM as the library sees it: 16-bit words addressed by even byte locations, with a cache
// of the words known, a retry count for device access and the typed readers and writers that lay
// floats, 32-bit and signed values over one or two words. Subclasses reach the device.
//
// Word layouts (word n is the 16-bit value at location n):
//   uint16, int16   word n
//   uint32          word n = high half, word n+2 = low half
//   float           bytes b0 (least significant) .. b3: word n = b0 b1, word n+2 = b2 b3
//
// The recursive mutex guards the cache; device subclasses hold it over a whole device read.
#pragma once

#include "vexa/core/Value.h"
#include "vexa/wireless/EepromLocation.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace vexa
{

class Eeprom
{
public:
    Eeprom(bool useCache, uint8_t numRetries);
    virtual ~Eeprom() = default;

    Eeprom(const Eeprom&) = delete;
    Eeprom& operator=(const Eeprom&) = delete;

    // Fetches the word from the device into the cache; false when the device did not give it.
    virtual bool updateCacheFromDevice(uint16_t location) = 0;
    virtual uint16_t readEeprom(uint16_t location) = 0;
    virtual void writeEeprom(uint16_t location, uint16_t value) = 0;

    virtual float readFloat(uint16_t location);
    virtual uint32_t readUint32(uint16_t location);
    virtual int16_t readInt16(uint16_t location);
    virtual void writeFloat(uint16_t location, float value);
    virtual void writeUint32(uint16_t location, uint32_t value);
    virtual void writeInt16(uint16_t location, int16_t value);

    // By the location's value type; a type without a layout of its own reads and writes one word.
    Value readValue(const EepromLocation& location);
    void writeValue(const EepromLocation& location, const Value& value);

    bool readCache(uint16_t location, uint16_t& value);
    void updateCache(uint16_t location, uint16_t value);
    void clearCacheLocation(uint16_t location);
    void clearCache();
    // Every pair into the cache, under one hold of the mutex.
    void importCache(const std::map<uint16_t, uint16_t>& words);

    // When off, every read goes to the device and no write is skipped.
    bool useCache() const { return m_useCache; }
    void setUseCache(bool useCache) { m_useCache = useCache; }
    // Further attempts after a failed device read or write.
    uint8_t numRetries() const { return m_numRetries; }
    void setNumRetries(uint8_t numRetries) { m_numRetries = numRetries; }
    // Set by every write the device acknowledged, until cleared.
    bool changed() const { return m_changed; }
    void clearChanged() { m_changed = false; }

protected:
    void setChanged() { m_changed = true; }

    std::recursive_mutex m_mutex;

private:
    std::map<uint16_t, uint16_t> m_cache;
    std::atomic<bool> m_useCache;
    std::atomic<uint8_t> m_numRetries;
    std::atomic<bool> m_changed{false};
};

} // namespace vexa
