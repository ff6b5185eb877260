/*
 * Converts the delivery-stop flags between their wire byte and a bit field, and sorts packet types
 * into data, discovery and reply groups. The three group tests share no type value, so a type
 * matches at most one. normalizeType can move a packet from the reply group to discovery, so it
 * has to run before the type is tested.
 */
#include "vexa/wireless/WirelessPacket.h"

namespace vexa
{

DeliveryStopFlags DeliveryStopFlags::fromByte(uint8_t byte)
{
    return {(byte & 0x08) != 0, (byte & 0x04) != 0, (byte & 0x02) != 0, (byte & 0x01) != 0};
}

uint8_t DeliveryStopFlags::toByte() const
{
    // Bits dropped by fromByte do not come back: 0x18 is read as flag0 alone and written as 0x08.
    return static_cast<uint8_t>((flag0 ? 0x08 : 0) | (flag1 ? 0x04 : 0) | (flag2 ? 0x02 : 0) | (flag3 ? 0x01 : 0));
}

uint8_t DeliveryStopFlags::bitField() const
{
    // Mirror image of toByte: flag0 alone gives 0x01 here but 0x08 there, so the two results are
    // not interchangeable.
    return static_cast<uint8_t>((flag0 ? 0x01 : 0) | (flag1 ? 0x02 : 0) | (flag2 ? 0x04 : 0) | (flag3 ? 0x08 : 0));
}

bool WirelessPacket::isDataPacket(int32_t type)
{
    switch (type)
    {
    case packetType_LDC:
    case packetType_syncSamplingCarrier:
    case packetType_syncSampling:
    case packetType_bufferedLDC:
    case packetType_asyncDigital:
    case packetType_asyncDigitalAnalog:
    case packetType_beaconEcho:
    case packetType_diagnostic:
    case packetType_LDC_v2:
    case packetType_LDC_math:
    case packetType_syncSampling_v2:
    case packetType_syncSampling_math:
    case packetType_bufferedLDC_v2:
    case packetType_rfSweep:
    case packetType_Nimbo:
    case packetType_QeltBearing_cal:
    case packetType_QeltBearing_raw:
    case packetType_rawAngleStrain:
    case packetType_roller:
        return true;
    default:
        return false;
    }
}

bool WirelessPacket::isDiscoveryPacket(int32_t type)
{
    return type == packetType_nodeDiscovery || type == packetType_nodeDiscovery_v2 ||
           type == packetType_nodeDiscovery_v3 || type == packetType_nodeDiscovery_v4 ||
           type == packetType_nodeDiscovery_v5;
}

bool WirelessPacket::isReplyPacket(int32_t type)
{
    return type == packetType_nodeCommand || type == packetType_nodeErrorReply || type == packetType_nodeResult ||
           type == packetType_nodeSuccessReply || type == packetType_baseCommand ||
           type == packetType_baseSuccessReply || type == packetType_baseErrorReply || type == packetType_baseNodeReply;
}

void WirelessPacket::normalizeType()
{
    // At most one rewrite happens per call, and the payload keeps its marker byte. A node command
    // needs all four flags and exactly three payload bytes to become a discovery; with four bytes
    // it stays a command. The empty checks must precede the reads of m_payload[0].
    const DeliveryStopFlags allFlags{true, true, true, true};
    if (m_type == packetType_nodeCommand && m_deliveryStopFlags == allFlags && m_payload.size() == 3)
        m_type = packetType_nodeDiscovery;
    else if (m_type == packetType_syncSamplingCarrier && !m_payload.empty() && m_payload[0] == 0x02)
        m_type = packetType_syncSampling;
    else if (m_type == packetType_LDC && !m_payload.empty() && m_payload[0] == 0xA0)
        m_type = packetType_Nimbo;
}

} // namespace vexa
