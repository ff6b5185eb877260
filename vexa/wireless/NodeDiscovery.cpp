/*
 * Turns a node's discovery announcement into its identity, settings and a set of EEPROM values
 * keyed by location. integrityCheck matches a packet against a table of accepted forms, while the
 * constructor picks a decoder by packet type and fills the members. The decoders are layered: the
 * longer forms share the settings decoder, which itself starts with the identity decoder that the
 * third form also uses. The constructor does not repeat the length and channel tests, so a packet
 * needs to pass integrityCheck before it is decoded.
 */
#include "vexa/wireless/NodeDiscovery.h"

#include "vexa/wireless/WirelessModels.h"

#include <array>

namespace vexa
{

namespace
{

// Node EEPROM locations that an announcement reveals.
namespace location
{
constexpr uint16_t serialIdHigh = 20;
constexpr uint16_t serialIdLow = 22;
constexpr uint16_t defaultMode = 18;
constexpr uint16_t modelNumber = 46;
constexpr uint16_t modelOption = 48;
constexpr uint16_t frequency = 90;
constexpr uint16_t firmwareVersion = 108;
constexpr uint16_t firmwareVersion2 = 110;
constexpr uint16_t legacyModelNumber = 112;
constexpr uint16_t zyntProtocolVersion = 124;
constexpr uint16_t zyntPlusProtocolVersion = 126;
constexpr uint16_t commProtocol = 1024;
} // namespace location

constexpr uint8_t lowestChannel = 11;
constexpr uint8_t highestChannel = 26;
constexpr uint8_t decodedLayoutVersion = 5;

// What a packet of one type must look like to be accepted: exact payload size, offset of the
// channel byte and exact stop flags.
struct DiscoveryForm
{
    WirelessPacket::PacketType type;
    uint32_t payloadSize;
    uint32_t frequencyAt;
    DeliveryStopFlags flags;
};

constexpr DeliveryStopFlags allFlags{true, true, true, true};
constexpr DeliveryStopFlags flag0Alone{true, false, false, false};

// The fifth form has its channel at offset 2 because a layout version byte and a protocol byte
// come first.
constexpr std::array<DiscoveryForm, 5> forms{{
    {WirelessPacket::packetType_nodeDiscovery, 3, 0, allFlags},
    {WirelessPacket::packetType_nodeDiscovery_v2, 21, 0, flag0Alone},
    {WirelessPacket::packetType_nodeDiscovery_v3, 15, 0, flag0Alone},
    {WirelessPacket::packetType_nodeDiscovery_v4, 17, 0, flag0Alone},
    {WirelessPacket::packetType_nodeDiscovery_v5, 27, 2, flag0Alone},
}};

// A word of major (high byte) and minor (low byte).
Version versionOfWord(uint16_t word)
{
    // For example, 0x0203 gives major 2, minor 3.
    return Version(word >> 8, word & 0xFF, 0);
}

} // namespace

NodeDiscovery::NodeDiscovery(const WirelessPacket& packet)
    : m_nodeAddress(packet.nodeAddress()), m_baseRssi(packet.baseRssi())
{
    const ByteStream& payload = packet.payload();
    switch (packet.type())
    {
    case WirelessPacket::packetType_nodeDiscovery:
        decodeFirstForm(payload);
        break;
    case WirelessPacket::packetType_nodeDiscovery_v3:
        decodeThirdForm(payload);
        break;
    case WirelessPacket::packetType_nodeDiscovery_v2:
        decodeSettings(payload, 0);
        // The 15 bytes of identity and firmware and the 2 of default mode end at offset 17, so
        // these last 4 bytes complete the 21-byte payload.
        m_extendedInfo = payload.read_uint32(17);
        break;
    case WirelessPacket::packetType_nodeDiscovery_v4:
        decodeSettings(payload, 0);
        break;
    case WirelessPacket::packetType_nodeDiscovery_v5:
        // Another layout version stops here, before any payload field is stored, leaving just the
        // address and base RSSI taken from the packet. integrityCheck does not look at this byte,
        // so such a packet can still pass it.
        if (payload.read_uint8(0) != decodedLayoutVersion)
            break;
        m_commProtocol = payload.read_uint8(1);
        decodeSettings(payload, 2);
        m_eepromValues[location::commProtocol] = static_cast<uint16_t>(m_commProtocol);
        break;
    default:
        break;
    }
}

bool NodeDiscovery::integrityCheck(const WirelessPacket& packet)
{
    for (const DiscoveryForm& form : forms)
    {
        if (form.type != packet.type())
            continue;
        const ByteStream& payload = packet.payload();
        if (payload.size() != form.payloadSize)
            return false;
        // The exact size test above keeps this index inside the payload. Both channel limits are
        // inclusive.
        const uint8_t channel = payload[form.frequencyAt];
        if (channel < lowestChannel || channel > highestChannel)
            return false;
        return packet.deliveryStopFlags() == form.flags;
    }
    // A type with no row in the table is refused.
    return false;
}

void NodeDiscovery::decodeFirstForm(const ByteStream& payload)
{
    m_frequency = payload.read_uint8(0);
    const uint16_t legacyModel = payload.read_uint16(1);
    // The model comes from a lookup, while the EEPROM value below keeps the raw legacy number.
    m_model = WirelessModels::nodeFromLegacyModel(legacyModel);
    m_eepromValues[location::frequency] = static_cast<uint16_t>(m_frequency);
    m_eepromValues[location::legacyModelNumber] = legacyModel;
}

void NodeDiscovery::decodeNodeIdentity(const ByteStream& payload, uint32_t at)
{
    m_frequency = payload.read_uint8(at);
    m_networkId = payload.read_uint16(at + 1);
    const uint16_t modelNumber = payload.read_uint16(at + 3);
    const uint16_t modelOption = payload.read_uint16(at + 5);
    // Number and option join as decimal digits: 6305 and 1000 give 63051000. The largest 16-bit
    // inputs still fit in 32 bits.
    m_model = modelNumber * 10000u + modelOption;
    m_serialNumber = payload.read_uint32(at + 7);

    m_eepromValues[location::frequency] = static_cast<uint16_t>(m_frequency);
    m_eepromValues[location::modelNumber] = modelNumber;
    m_eepromValues[location::modelOption] = modelOption;
    // The serial is split into two words, high half first: 0x00012345 is stored as 0x0001 and
    // 0x2345.
    m_eepromValues[location::serialIdHigh] = static_cast<uint16_t>(m_serialNumber >> 16);
    m_eepromValues[location::serialIdLow] = static_cast<uint16_t>(m_serialNumber);
}

void NodeDiscovery::decodeThirdForm(const ByteStream& payload)
{
    decodeNodeIdentity(payload, 0);
    const uint16_t firmware = payload.read_uint16(11);
    m_firmwareVersion = versionOfWord(firmware);
    m_eepromValues[location::firmwareVersion] = firmware;
}

// Decodes the block shared by forms two, four and five. The offset also selects the layout: a
// nonzero one means the two protocol version words are present.
void NodeDiscovery::decodeSettings(const ByteStream& payload, uint32_t at)
{
    decodeNodeIdentity(payload, at);
    const uint16_t firmware1 = payload.read_uint16(at + 11);
    const uint16_t firmware2 = payload.read_uint16(at + 13);
    // The minor number spans the low byte of the first word and all of the second.
    m_firmwareVersion = Version(firmware1 >> 8, static_cast<int32_t>(((firmware1 & 0xFFu) << 16) | firmware2), 0);

    uint32_t defaultModeAt = at + 15;
    if (at > 0)
    {
        const uint16_t zynt = payload.read_uint16(at + 15);
        const uint16_t zyntPlus = payload.read_uint16(at + 17);
        m_zyntProtocolVersion = versionOfWord(zynt);
        m_zyntPlusProtocolVersion = versionOfWord(zyntPlus);
        m_eepromValues[location::zyntProtocolVersion] = zynt;
        m_eepromValues[location::zyntPlusProtocolVersion] = zyntPlus;
        // The two protocol words push the default mode back by 4 bytes, so with a start of 2 it is
        // read at 21 rather than 17.
        defaultModeAt = at + 19;
    }
    const uint16_t defaultMode = payload.read_uint16(defaultModeAt);
    m_defaultMode = defaultMode;

    m_eepromValues[location::firmwareVersion] = firmware1;
    m_eepromValues[location::firmwareVersion2] = firmware2;
    m_eepromValues[location::defaultMode] = defaultMode;
}

} // namespace vexa
