// A wireless node's EEPROM, reached through its parent base station, with the cache of Eeprom. When it may,
// one group read fills the cache instead of one word at a time: a batch read where the node's table has one
// (third framing), else the download of the 264-byte page holding the word (locations up to 526).
//
// Rules beyond the cache:
//   - locations from 1024 on exist only where the owner says so (node firmware 10.0.0 and later), checked
//     before any radio traffic;
//   - 0, 2, 4, 232, 246, 1030 and 1040 change on the node by themselves and are always read from it;
//     90, 232, 250, 684, 1024 and 1030 are always written;
//   - a device read holds this EEPROM's mutex over the whole read (group read and retries), so readers of
//     one node run one after the other; the node's table is fetched before the mutex is taken;
//   - a write forgets the word before it is sent and stores it only once the node has acknowledged it, so a
//     failed write never leaves a word the node may not hold; writes do not hold the mutex over the radio.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/BaseStation.h"
#include "vexa/wireless/Eeprom.h"
#include "vexa/wireless/NodeEepromSettings.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace vexa
{

class NodeEepromOwner;
struct WirelessProtocol;

class NodeEeprom : public Eeprom
{
public:
    NodeEeprom(NodeEepromOwner& owner, const BaseStation& baseStation, const NodeEepromSettings& settings);

    bool updateCacheFromDevice(uint16_t location) override;
    // vexa::Error_NodeCommunication "Failed to read EEPROM n from Node a" when every attempt failed.
    uint16_t readEeprom(uint16_t location) override;
    // vexa::Error_NodeCommunication "Failed to write EEPROM n to Node a" when every attempt failed.
    void writeEeprom(uint16_t location, uint16_t value) override;

    // Stores page `page`'s words (big-endian) at page x 264 on; an odd byte count stores the whole words and
    // then throws std::out_of_range.
    virtual void updateCacheFromPage(const ByteStream& bytes, uint16_t page);
    virtual void updateCacheFromBatch(std::map<uint16_t, uint16_t> words);

    void applySettings(const NodeEepromSettings& settings);
    bool useGroupRead() const { return m_useGroupRead; }
    // The node moved to another base station.
    void setBaseStation(const BaseStation& baseStation);
    BaseStation baseStation() const;

private:
    // The node's table for the base station's current radio protocol.
    WirelessProtocol currentProtocol(BaseStation& baseStation);
    // Under the mutex.
    bool readFromDevice(uint16_t location, const WirelessProtocol& protocol, BaseStation& baseStation);
    bool groupRead(uint16_t location, const WirelessProtocol& protocol, BaseStation& baseStation);
    void checkExtendedRange(uint16_t location);

    NodeEepromOwner& m_owner;
    mutable std::mutex m_baseStationMutex; // guards m_baseStation only
    BaseStation m_baseStation;
    std::atomic<bool> m_useGroupRead;
};

} // namespace vexa
