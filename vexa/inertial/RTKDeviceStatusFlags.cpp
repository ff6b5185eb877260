/*
 * Unpacks the fields of an RTK status word by passing one mask per accessor to field(), which
 * narrows what Bitfield::get returns to eight bits. The accessors of RTKDeviceStatusFlags use the
 * masks of the second layout, those added by RTKDeviceStatusFlags_v1 the masks of the first. None
 * of them checks which layout the word has, so a caller reads version() first and picks the class
 * from it.
 */
#include "vexa/inertial/RTKDeviceStatusFlags.h"

#include "vexa/inertial/InertialTypes.h"

namespace vexa
{

namespace
{

using Flags = InertialTypes::RtkStatusFlags;
using FlagsV1 = InertialTypes::RtkStatusFlags_v1;

} // namespace

uint8_t RTKDeviceStatusFlags::version() const
{
    return field(InertialTypes::rtkStatusVersionMask);
}

uint8_t RTKDeviceStatusFlags::modemState() const
{
    return field(inertialValue(Flags::MODEM_STATE));
}

uint8_t RTKDeviceStatusFlags::connectionType() const
{
    return field(inertialValue(Flags::CONNECTION_TYPE));
}

int8_t RTKDeviceStatusFlags::rssi() const
{
    // The byte is widened to int before the minus sign and narrowed afterwards; int8_t reaches
    // down to -128, so magnitudes from 0 to 128 keep their size.
    return static_cast<int8_t>(-static_cast<int>(field(inertialValue(Flags::RSSI))));
}

uint8_t RTKDeviceStatusFlags::signalQuality() const
{
    return field(inertialValue(Flags::SIGNAL_QUALITY));
}

uint8_t RTKDeviceStatusFlags::towerChangeIndicator() const
{
    return field(inertialValue(Flags::TOWER_CHANGE_INDICATOR));
}

uint8_t RTKDeviceStatusFlags::nmeaTimeout() const
{
    return field(inertialValue(Flags::NMEA_TIMEOUT));
}

uint8_t RTKDeviceStatusFlags::serverTimeout() const
{
    return field(inertialValue(Flags::SERVER_TIMEOUT));
}

uint8_t RTKDeviceStatusFlags::rtcmTimeout() const
{
    return field(inertialValue(Flags::RTCM_TIMEOUT));
}

uint8_t RTKDeviceStatusFlags::deviceOutOfRange() const
{
    return field(inertialValue(Flags::DEVICE_OUT_OF_RANGE));
}

uint8_t RTKDeviceStatusFlags::correctionsUnavailable() const
{
    return field(inertialValue(Flags::CORRECTIONS_UNAVAILABLE));
}

uint8_t RTKDeviceStatusFlags_v1::platformState() const
{
    return field(inertialValue(FlagsV1::PLATFORM_STATE));
}

uint8_t RTKDeviceStatusFlags_v1::controllerStatusCode() const
{
    return field(inertialValue(FlagsV1::CONTROLLER_STATUS_CODE));
}

uint8_t RTKDeviceStatusFlags_v1::platformStatusCode() const
{
    return field(inertialValue(FlagsV1::PLATFORM_STATUS_CODE));
}

} // namespace vexa
