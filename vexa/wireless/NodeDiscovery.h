// A wireless node's announcement of itself (five forms, packet types 0x07, 0x16, 0x17, 0x18 and 0x1C):
// which node it is, how it is set up, how well the base station heard it, and the node EEPROM words the
// announcement reveals (location -> value).
#pragma once

#include "vexa/core/Timestamp.h"
#include "vexa/core/Version.h"
#include "vexa/wireless/WirelessPacket.h"

#include <cstdint>
#include <map>

namespace vexa
{

class NodeDiscovery
{
public:
    // Decodes by packet type; a packet of another type, or a fifth form whose layout version is not 5,
    // leaves the defaults. Reads past the payload (std::out_of_range) unless the packet passed its check.
    explicit NodeDiscovery(const WirelessPacket& packet);

    // The parser's check for a discovery packet: exact payload size, a radio channel of 11..26 at its
    // place, the delivery-stop flags of the form and the form's own type.
    static bool integrityCheck(const WirelessPacket& packet);

    const std::map<uint16_t, uint16_t>& eepromValues() const { return m_eepromValues; }
    uint32_t nodeAddress() const { return m_nodeAddress; }
    uint32_t frequency() const { return m_frequency; }
    uint16_t networkId() const { return m_networkId; }
    // Model number x 10000 + model option.
    uint32_t model() const { return m_model; }
    uint32_t serialNumber() const { return m_serialNumber; }
    const Version& firmwareVersion() const { return m_firmwareVersion; }
    // 999 when the form does not send it.
    uint32_t defaultMode() const { return m_defaultMode; }
    uint32_t commProtocol() const { return m_commProtocol; }
    const Version& zyntProtocolVersion() const { return m_zyntProtocolVersion; }
    const Version& zyntPlusProtocolVersion() const { return m_zyntPlusProtocolVersion; }
    uint32_t extendedInfo() const { return m_extendedInfo; }
    int16_t baseRssi() const { return m_baseRssi; }
    const Timestamp& timestamp() const { return m_timestamp; }

private:
    void decodeFirstForm(const ByteStream& payload);
    void decodeThirdForm(const ByteStream& payload);
    // Frequency, network id, model and serial number from the frequency byte at `at` on.
    void decodeNodeIdentity(const ByteStream& payload, uint32_t at);
    // The second, fourth and fifth forms (the fifth has its frequency byte at 2 and adds the protocol
    // versions before the default mode).
    void decodeSettings(const ByteStream& payload, uint32_t at);

    std::map<uint16_t, uint16_t> m_eepromValues;
    uint32_t m_nodeAddress;
    uint32_t m_frequency = 0;
    uint16_t m_networkId = 0;
    uint32_t m_model = 0;
    uint32_t m_serialNumber = 0;
    Version m_firmwareVersion;
    uint32_t m_defaultMode = 999;
    uint32_t m_commProtocol = 0;
    Version m_zyntProtocolVersion;
    Version m_zyntPlusProtocolVersion;
    uint32_t m_extendedInfo = 0;
    int16_t m_baseRssi;
    Timestamp m_timestamp;
};

} // namespace vexa
