#include "vexa/wireless/NodeEeprom.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NodeEepromOwner.h"
#include "vexa/wireless/WirelessProtocol.h"
#include "vexa/wireless/commands/PageDownload.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace vexa
{

namespace
{

constexpr uint16_t firstExtendedLocation = 1024;
// Words the node changes by itself (datalog position and sessions, the bootloader enable flag its bootloader
// clears once it took an image, reset counter, bootloader version and its neighbour): never served from the
// cache.
constexpr std::array<uint16_t, 7> uncachedLocations{0, 2, 4, 232, 246, 1030, 1040};
// Written even when the cache already holds the value: writing them has an effect of its own, or the node may
// have changed the word since.
constexpr std::array<uint16_t, 6> alwaysWritten{90, 232, 250, 684, 1024, 1030};
// The two pages that hold the EEPROM image: page 0 up to 262, page 1 from 264 to 526.
constexpr uint16_t lastPagedLocation = 2 * PageDownload::pageSize - 2;

template <std::size_t N> bool contains(const std::array<uint16_t, N>& locations, uint16_t location)
{
    return std::find(locations.begin(), locations.end(), location) != locations.end();
}

} // namespace

NodeEeprom::NodeEeprom(NodeEepromOwner& owner, const BaseStation& baseStation, const NodeEepromSettings& settings)
    : Eeprom(settings.useEepromCache, settings.numRetries), m_owner(owner), m_baseStation(baseStation),
      m_useGroupRead(settings.useGroupRead)
{
}

void NodeEeprom::applySettings(const NodeEepromSettings& settings)
{
    m_useGroupRead = settings.useGroupRead;
    setNumRetries(settings.numRetries);
    setUseCache(settings.useEepromCache);
}

void NodeEeprom::setBaseStation(const BaseStation& baseStation)
{
    std::lock_guard<std::mutex> lock(m_baseStationMutex);
    m_baseStation = baseStation;
}

BaseStation NodeEeprom::baseStation() const
{
    std::lock_guard<std::mutex> lock(m_baseStationMutex);
    return m_baseStation;
}

void NodeEeprom::checkExtendedRange(uint16_t location)
{
    if (location >= firstExtendedLocation && !m_owner.supportsExtendedEeprom())
        throw Error_NotSupported("EEPROM " + std::to_string(location) + " is not supported.");
}

WirelessProtocol NodeEeprom::currentProtocol(BaseStation& baseStation)
{
    return m_owner.protocol(baseStation.communicationProtocol());
}

bool NodeEeprom::updateCacheFromDevice(uint16_t location)
{
    BaseStation base = baseStation();
    const WirelessProtocol protocol = currentProtocol(base);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return readFromDevice(location, protocol, base);
}

bool NodeEeprom::groupRead(uint16_t location, const WirelessProtocol& protocol, BaseStation& baseStation)
{
    const uint32_t node = m_owner.nodeAddress();
    if (protocol.nodeBatchEepromRead)
    {
        std::map<uint16_t, uint16_t> words;
        if (!baseStation.impl().readNodeEepromBatch(protocol, node, location, words))
            return false;
        updateCacheFromBatch(words);
        // A batch that left the word out (an empty one, say) has not read it.
        return words.contains(location);
    }
    if (location > lastPagedLocation || !protocol.nodePageDownload)
        return false;
    const uint16_t page = location < PageDownload::pageSize ? 0 : 1;
    ByteStream bytes;
    if (!baseStation.impl().downloadNodePage(protocol, node, page, bytes))
        return false;
    updateCacheFromPage(bytes, page);
    uint16_t value = 0;
    return readCache(location, value);
}

bool NodeEeprom::readFromDevice(uint16_t location, const WirelessProtocol& protocol, BaseStation& baseStation)
{
    unsigned attempts = 0;
    if (useCache() && m_useGroupRead)
    {
        // A group read that fails, or that cannot cover the word, counts as one attempt.
        if (groupRead(location, protocol, baseStation))
            return true;
        ++attempts;
    }
    const uint32_t node = m_owner.nodeAddress();
    for (; attempts <= numRetries(); ++attempts)
    {
        uint16_t value = 0;
        if (baseStation.impl().readNodeEeprom(protocol, node, location, value))
        {
            updateCache(location, value);
            return true;
        }
    }
    return false;
}

uint16_t NodeEeprom::readEeprom(uint16_t location)
{
    checkExtendedRange(location);

    uint16_t value = 0;
    if (useCache() && !contains(uncachedLocations, location) && readCache(location, value))
        return value;

    // The node's table first: fetching it may take the node's mutex, which comes before this EEPROM's.
    BaseStation base = baseStation();
    const WirelessProtocol protocol = currentProtocol(base);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!readFromDevice(location, protocol, base) || !readCache(location, value))
        throw Error_NodeCommunication(m_owner.nodeAddress(), "Failed to read EEPROM " + std::to_string(location) +
                                                                 " from Node " + std::to_string(m_owner.nodeAddress()));
    return value;
}

void NodeEeprom::writeEeprom(uint16_t location, uint16_t value)
{
    checkExtendedRange(location);

    uint16_t cached = 0;
    if (useCache() && !contains(alwaysWritten, location) && readCache(location, cached) && cached == value)
        return;

    BaseStation base = baseStation();
    const WirelessProtocol protocol = currentProtocol(base);
    const uint32_t node = m_owner.nodeAddress();
    // Unknown until the node acknowledges: a failed or half-done write must not leave the old word.
    clearCacheLocation(location);
    const unsigned attempts = numRetries() + 1u;
    for (unsigned attempt = 0; attempt < attempts; ++attempt)
    {
        bool written = false;
        try
        {
            written = base.impl().writeNodeEeprom(protocol, node, location, value);
        }
        catch (...)
        {
            clearCacheLocation(location);
            throw;
        }
        if (written)
        {
            setChanged();
            updateCache(location, value);
            return;
        }
    }
    clearCacheLocation(location);
    throw Error_NodeCommunication(node, "Failed to write EEPROM " + std::to_string(location) + " to Node " +
                                            std::to_string(node));
}

void NodeEeprom::updateCacheFromPage(const ByteStream& bytes, uint16_t page)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (uint32_t i = 0; i < bytes.size(); i += 2)
        updateCache(static_cast<uint16_t>(page * PageDownload::pageSize + i), bytes.read_uint16(i));
}

void NodeEeprom::updateCacheFromBatch(std::map<uint16_t, uint16_t> words)
{
    importCache(words);
}

} // namespace vexa
