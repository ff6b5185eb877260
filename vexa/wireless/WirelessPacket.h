// One packet of the wireless protocol in any of its three framings, as the parser reads it
// and the reply patterns inspect it.
#pragma once

#include "vexa/core/ByteStream.h"

#include <cstdint>

namespace vexa
{

// The four delivery-stop flags; canonical byte: flag0 0x08, flag1 0x04, flag2 0x02, flag3 0x01.
struct DeliveryStopFlags
{
    bool flag0 = false;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;

    static DeliveryStopFlags fromByte(uint8_t byte);
    uint8_t toByte() const;
    bool operator==(const DeliveryStopFlags& other) const = default;
};

class WirelessPacket
{
public:
    enum AsppVersion : int32_t
    {
        aspp_v1 = 0, // start byte 0xAA, 16-bit node address
        aspp_v2 = 1, // start byte 0xAB, 32-bit node address
        aspp_v3 = 2, // start byte 0xAC, as aspp_v2 with a CRC-32
    };

    enum PacketType : int32_t
    {
        packetType_none = -1,
        packetType_baseNodeReply = 0x34,
    };

    WirelessPacket() = default;
    virtual ~WirelessPacket() = default;

    AsppVersion asppVersion() const { return m_asppVersion; }
    void asppVersion(AsppVersion version) { m_asppVersion = version; }
    const DeliveryStopFlags& deliveryStopFlags() const { return m_deliveryStopFlags; }
    void deliveryStopFlags(const DeliveryStopFlags& flags) { m_deliveryStopFlags = flags; }
    PacketType type() const { return m_type; }
    void type(PacketType type) { m_type = type; }
    uint32_t nodeAddress() const { return m_nodeAddress; }
    void nodeAddress(uint32_t address) { m_nodeAddress = address; }
    int16_t nodeRssi() const { return m_nodeRssi; }
    void nodeRssi(int16_t rssi) { m_nodeRssi = rssi; }
    int16_t baseRssi() const { return m_baseRssi; }
    void baseRssi(int16_t rssi) { m_baseRssi = rssi; }
    int32_t frequency() const { return m_frequency; }
    void frequency(int32_t frequency) { m_frequency = frequency; }
    const ByteStream& payload() const { return m_payload; }
    void payload(const ByteStream& payload) { m_payload = payload; }

private:
    AsppVersion m_asppVersion = aspp_v1;
    DeliveryStopFlags m_deliveryStopFlags;
    PacketType m_type = packetType_none;
    uint32_t m_nodeAddress = 0;
    int16_t m_nodeRssi = 999; // 999: unknown
    int16_t m_baseRssi = 999;
    int32_t m_frequency = 0;
    ByteStream m_payload;
};

} // namespace vexa
