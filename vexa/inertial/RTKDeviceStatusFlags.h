// The 32-bit status word of an RTK correction device (0x0F01), in two layouts: bits 30-31 give the
// layout, 0 the first generation (RTKDeviceStatusFlags_v1), anything else the second
// (RTKDeviceStatusFlags). The masks are InertialTypes::RtkStatusFlags and RtkStatusFlags_v1.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/inertial/Bitfield.h"

#include <cstdint>

namespace vexa
{

class RTKDeviceStatusFlags : public Bitfield
{
public:
    explicit RTKDeviceStatusFlags(uint32_t word) : Bitfield(word) {}
    // From a reply's data: the uint32 at byte 0 (too few bytes throw std::out_of_range).
    explicit RTKDeviceStatusFlags(const ByteStream& replyData) : Bitfield(replyData.read_uint32(0)) {}

    // 0 for the first-generation layout.
    uint8_t version() const;
    uint8_t modemState() const;     // InertialTypes::RtkModemState
    uint8_t connectionType() const; // InertialTypes::RtkConnectionType
    // The field holds the magnitude; the signal strength is its negation (85 reads -85).
    int8_t rssi() const;
    uint8_t signalQuality() const; // 0-10
    uint8_t towerChangeIndicator() const;
    uint8_t nmeaTimeout() const;
    uint8_t serverTimeout() const;
    uint8_t rtcmTimeout() const;
    uint8_t deviceOutOfRange() const;
    uint8_t correctionsUnavailable() const;

protected:
    uint8_t field(uint32_t mask) const { return static_cast<uint8_t>(get(mask & 0xFFFFFFFFu)); }
};

class RTKDeviceStatusFlags_v1 : public RTKDeviceStatusFlags
{
public:
    using RTKDeviceStatusFlags::RTKDeviceStatusFlags;

    uint8_t platformState() const;        // InertialTypes::RtkPlatformState_v1
    uint8_t controllerStatusCode() const; // InertialTypes::RtkControllerStatusCode_v1
    uint8_t platformStatusCode() const;   // InertialTypes::RtkPlatformStatusCode_v1
};

} // namespace vexa
