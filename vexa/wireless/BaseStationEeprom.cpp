/*
 * Moves single words between the cache and the base station, repeating a failed exchange before
 * giving up. Reads fill the cache and are then answered from it, while writes drop the cached word
 * first and restore it on success. Both public paths check the location's range before they touch
 * the cache or the device.
 */
#include "vexa/wireless/BaseStationEeprom.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStationFeatures.h"
#include "vexa/wireless/BaseStation_Impl.h"

#include <algorithm>
#include <array>
#include <string>

namespace vexa
{

namespace
{

constexpr uint16_t firstExtendedLocation = 1024;
// Changes on the device by itself (the bootloader's version): never served from the cache.
constexpr uint16_t uncachedLocation = 1030;
// Written even when the cache already holds the value: writing them has an effect of its own.
constexpr std::array<uint16_t, 4> alwaysWritten{90, 250, 1024, 1030};

} // namespace

BaseStationEeprom::BaseStationEeprom(BaseStation_Impl& baseStation)
    : Eeprom(true, defaultRetries), m_baseStation(baseStation)
{
}

void BaseStationEeprom::checkExtendedRange(uint16_t location)
{
    // The order of the two tests matters. Features are decided from the firmware version, which is
    // itself read through here from low locations, so asking for features on every location would
    // loop back into this read.
    if (location >= firstExtendedLocation && !m_baseStation.features()->supportsExtendedEeprom())
        throw Error_NotSupported("EEPROM " + std::to_string(location) + " is not supported.");
}

bool BaseStationEeprom::updateCacheFromDevice(uint16_t location)
{
    // readEeprom already holds both mutexes when it calls this, which works because they are
    // recursive.
    std::lock_guard<std::recursive_mutex> protocolLock(m_baseStation.protocolMutex());
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Retries come on top of the first attempt: the default of 2 gives three attempts, and 0 still
    // gives one. Only a false result is repeated; an exception leaves at once.
    const unsigned attempts = numRetries() + 1u;
    for (unsigned attempt = 0; attempt < attempts; ++attempt)
    {
        uint16_t value = 0;
        if (m_baseStation.read(location, value))
        {
            updateCache(location, value);
            return true;
        }
    }
    return false;
}

uint16_t BaseStationEeprom::readEeprom(uint16_t location)
{
    checkExtendedRange(location);

    uint16_t value = 0;
    // A hit returns before the protocol mutex is taken, so it need not wait for a running device
    // exchange.
    if (useCache() && location != uncachedLocation && readCache(location, value))
        return value;

    std::lock_guard<std::recursive_mutex> protocolLock(m_baseStation.protocolMutex());
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The fresh word is fetched back out of the cache, even when useCache() is off. Both locks
    // stay held between the two steps so that no other device access comes in between.
    if (!updateCacheFromDevice(location) || !readCache(location, value))
        throw Error_Communication("Failed to read EEPROM " + std::to_string(location) + " from the BaseStation.");
    return value;
}

void BaseStationEeprom::writeEeprom(uint16_t location, uint16_t value)
{
    checkExtendedRange(location);

    uint16_t cached = 0;
    const bool alwaysWrite = std::find(alwaysWritten.begin(), alwaysWritten.end(), location) != alwaysWritten.end();
    // Writing 5 over a cached 5 sends nothing and does not mark the EEPROM as changed. With the
    // cache off, every write is sent.
    if (useCache() && !alwaysWrite && readCache(location, cached) && cached == value)
        return;

    std::lock_guard<std::recursive_mutex> protocolLock(m_baseStation.protocolMutex());
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Unknown until the base station acknowledges: a failed or half-done write must not leave the old word.
    clearCacheLocation(location);
    const unsigned attempts = numRetries() + 1u;
    for (unsigned attempt = 0; attempt < attempts; ++attempt)
    {
        if (m_baseStation.write(location, value))
        {
            setChanged();
            updateCache(location, value);
            return;
        }
    }
    // The location stays out of the cache after the last failure, so the next read asks the device
    // what it really holds.
    throw Error_Communication("Failed to write EEPROM " + std::to_string(location) + " to the BaseStation.");
}

} // namespace vexa
