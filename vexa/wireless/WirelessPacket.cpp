#include "vexa/wireless/WirelessPacket.h"

namespace vexa
{

DeliveryStopFlags DeliveryStopFlags::fromByte(uint8_t byte)
{
    return {(byte & 0x08) != 0, (byte & 0x04) != 0, (byte & 0x02) != 0, (byte & 0x01) != 0};
}

uint8_t DeliveryStopFlags::toByte() const
{
    return static_cast<uint8_t>((flag0 ? 0x08 : 0) | (flag1 ? 0x04 : 0) | (flag2 ? 0x02 : 0) | (flag3 ? 0x01 : 0));
}

} // namespace vexa
