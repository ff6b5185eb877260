// One packet of the wireless protocol in any of its three framings, as the parser reads it and the
// reply patterns inspect it. WirelessFraming.h has the byte layouts.
#pragma once

#include "vexa/core/ByteStream.h"

#include <cstdint>

namespace vexa
{

// The four delivery-stop flags; canonical byte: flag0 0x08, flag1 0x04, flag2 0x02, flag3 0x01.
// Replies to the computer carry flag0; base-station commands carry flag3 alone.
struct DeliveryStopFlags
{
    bool flag0 = false;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;

    // The upper four bits are ignored.
    static DeliveryStopFlags fromByte(uint8_t byte);
    uint8_t toByte() const;
    // The flags as a bit field: flag0 in bit 0 .. flag3 in bit 3 (the form WirelessFlags.h works on).
    uint8_t bitField() const;
    bool operator==(const DeliveryStopFlags& other) const = default;
};

class WirelessPacket
{
public:
    enum AsppVersion : int32_t
    {
        aspp_v1 = 0, // start byte 0xAA, 16-bit node address, 8-bit length, additive checksum
        aspp_v2 = 1, // start byte 0xAB, 32-bit node address, 16-bit length, Fletcher checksum
        aspp_v3 = 2, // start byte 0xAC, as aspp_v2 with a CRC-32
    };

    enum PacketType : int32_t
    {
        packetType_none = -1,
        packetType_nodeCommand = 0x00,
        packetType_nodeErrorReply = 0x02,
        packetType_LDC = 0x04,
        packetType_nodeDiscovery = 0x07,
        packetType_syncSamplingCarrier = 0x09,
        packetType_syncSampling = 0x0A,
        packetType_bufferedLDC = 0x0D,
        packetType_asyncDigital = 0x0E,
        packetType_asyncDigitalAnalog = 0x0F,
        packetType_beaconEcho = 0x10,
        packetType_diagnostic = 0x11,
        packetType_LDC_v2 = 0x14,
        packetType_LDC_math = 0x15,
        packetType_nodeDiscovery_v2 = 0x16,
        packetType_nodeDiscovery_v3 = 0x17,
        packetType_nodeDiscovery_v4 = 0x18,
        packetType_syncSampling_v2 = 0x1A,
        packetType_syncSampling_math = 0x1B,
        packetType_nodeDiscovery_v5 = 0x1C,
        packetType_bufferedLDC_v2 = 0x1D,
        packetType_nodeResult = 0x20,
        packetType_nodeSuccessReply = 0x22,
        packetType_baseCommand = 0x30,
        packetType_baseSuccessReply = 0x31,
        packetType_baseErrorReply = 0x32,
        packetType_rfSweep = 0x33,
        packetType_baseNodeReply = 0x34,
        packetType_Nimbo = 0xA0,
        packetType_QeltBearing_cal = 0xA1,
        packetType_QeltBearing_raw = 0xA2,
        packetType_rawAngleStrain = 0xA3,
        packetType_roller = 0xA4,
    };

    static constexpr int16_t unknownRssi = 999;
    // The node address of the base station itself.
    static constexpr uint32_t baseStationAddress = 0x1234;

    WirelessPacket() = default;
    virtual ~WirelessPacket() = default;

    WirelessPacket(const WirelessPacket&) = default;
    WirelessPacket(WirelessPacket&&) = default;
    WirelessPacket& operator=(const WirelessPacket&) = default;
    WirelessPacket& operator=(WirelessPacket&&) = default;

    // Data packets go to the packet collector.
    static bool isDataPacket(int32_t type);
    // The five node-discovery forms.
    static bool isDiscoveryPacket(int32_t type);
    // Replies that carry no check of their own: the waiting command's pattern checks them.
    static bool isReplyPacket(int32_t type);

    AsppVersion asppVersion() const { return m_asppVersion; }
    void asppVersion(AsppVersion version) { m_asppVersion = version; }
    const DeliveryStopFlags& deliveryStopFlags() const { return m_deliveryStopFlags; }
    void deliveryStopFlags(const DeliveryStopFlags& flags) { m_deliveryStopFlags = flags; }
    PacketType type() const { return m_type; }
    void type(PacketType type) { m_type = type; }
    uint32_t nodeAddress() const { return m_nodeAddress; }
    void nodeAddress(uint32_t address) { m_nodeAddress = address; }
    // dBm; unknownRssi when not known.
    int16_t nodeRssi() const { return m_nodeRssi; }
    void nodeRssi(int16_t rssi) { m_nodeRssi = rssi; }
    int16_t baseRssi() const { return m_baseRssi; }
    void baseRssi(int16_t rssi) { m_baseRssi = rssi; }
    // Radio channel (11..26) of the base station that received the packet; 0 while not read.
    int32_t frequency() const { return m_frequency; }
    void frequency(int32_t frequency) { m_frequency = frequency; }
    const ByteStream& payload() const { return m_payload; }
    void payload(const ByteStream& payload) { m_payload = payload; }
    void payload(ByteStream&& payload) { m_payload = std::move(payload); }
    // For readers that refill one packet record frame after frame without reallocating.
    ByteStream& payloadBytes() { return m_payload; }

    // First and second framings: the received type as the rest of the library sees it (a discovery
    // sent as a node command, synchronised data in its carrier, structural-health data in LDC).
    void normalizeType();

private:
    AsppVersion m_asppVersion = aspp_v1;
    DeliveryStopFlags m_deliveryStopFlags;
    PacketType m_type = packetType_none;
    uint32_t m_nodeAddress = 0;
    int16_t m_nodeRssi = unknownRssi;
    int16_t m_baseRssi = unknownRssi;
    int32_t m_frequency = 0;
    ByteStream m_payload;
};

} // namespace vexa
