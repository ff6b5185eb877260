// The base-station executors of vexa::BaseStation_Impl: each builds one command, registers its reply
// pattern, runs it through runBaseCommand and turns the outcome into a result or an error.
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/commands/BaseStation_Beacon.h"
#include "vexa/wireless/commands/BaseStation_Ping.h"
#include "vexa/wireless/commands/BaseStation_ReadEeprom.h"
#include "vexa/wireless/commands/BaseStation_Reset.h"
#include "vexa/wireless/commands/BaseStation_RfSweepStart.h"
#include "vexa/wireless/commands/BaseStation_WriteEeprom.h"

#include <array>
#include <string>

namespace vexa
{

namespace
{

// The base station answers a beacon command only at the second it starts the beacon.
constexpr uint64_t beaconMinimumTimeout = 1100;

// One row of the error table. The message is put together as before, then the EEPROM location,
// then after, so the spaces around the number belong to these strings.
struct EepromErrorText
{
    // Compared with the error code that a v2 read or write response reports.
    uint8_t code;
    const char* before;
    const char* after;
};

// Code 2 at location 90 reads "The value is out of bounds for EEPROM 90."
constexpr std::array<EepromErrorText, 3> eepromErrors{{
    {1, "EEPROM ", " is not supported."},
    {2, "The value is out of bounds for EEPROM ", "."},
    {3, "EEPROM ", " is read only."},
}};

} // namespace

// Returns normally when the code is not in the table. Callers rely on that and follow the call
// with their own return false, so a failure without a known code is reported as a plain false.
void BaseStation_Impl::throwEepromError(uint8_t code, uint16_t location)
{
    for (const EepromErrorText& error : eepromErrors)
        if (error.code == code)
            throw Error_NotSupported(error.before + std::to_string(location) + error.after);
}

// A failed ping is an ordinary answer here: it comes back as false, not as an exception.
bool BaseStation_Impl::execBaseStationPing()
{
    BaseStation_Ping::Response response(m_responseCollector);
    // The pattern has to be active before the command runs, or a quick reply could arrive with
    // nothing registered to match it. The other executors keep the same order.
    response.activate();
    return runBaseCommand(BaseStation_Ping::buildCommand(), response, 0);
}

bool BaseStation_Impl::execBaseStationPing_v2(WirelessPacket::AsppVersion version)
{
    BaseStation_Ping_v2::Response response(m_responseCollector);
    response.activate();
    return runBaseCommand(BaseStation_Ping_v2::buildCommand(version), response, 0);
}

// There is no result to return, so failure can only be reported by throwing.
void BaseStation_Impl::execBaseStationCyclePower_v2()
{
    // The reset type goes to both the reply pattern and the command, and the two must agree. The
    // radio reset below differs only in this constant.
    BaseStation_Reset_v2::Response response(m_responseCollector, BaseStation_Reset_v2::resetType_cyclePower);
    response.activate();
    if (!runBaseCommand(BaseStation_Reset_v2::buildCommand(BaseStation_Reset_v2::resetType_cyclePower), response, 0))
        throw Error_Communication("Failed to reset the BaseStation");
}

void BaseStation_Impl::execBaseStationResetRadio_v2()
{
    BaseStation_Reset_v2::Response response(m_responseCollector, BaseStation_Reset_v2::resetType_resetRadio);
    response.activate();
    if (!runBaseCommand(BaseStation_Reset_v2::buildCommand(BaseStation_Reset_v2::resetType_resetRadio), response, 0))
        throw Error_Communication("Failed to reset the BaseStation");
}

// Leaves value untouched on failure, so the caller must test the return value before using it.
// This form has no error code to look at, so false is all the caller learns.
bool BaseStation_Impl::execBaseStationReadEeprom(uint16_t location, uint16_t& value)
{
    BaseStation_ReadEeprom::Response response(m_responseCollector);
    response.activate();
    if (!runBaseCommand(BaseStation_ReadEeprom::buildCommand(location), response, 0))
        return false;
    // Read only after the command has succeeded, as the response has no value to give before that.
    value = response.result();
    return true;
}

// Has three outcomes: true with value set, an Error_NotSupported for a code in the table, or false
// with value untouched.
bool BaseStation_Impl::execBaseStationReadEeprom_v2(WirelessPacket::AsppVersion version, uint16_t location,
                                                    uint16_t& value)
{
    BaseStation_ReadEeprom_v2::Response response(m_responseCollector, location);
    response.activate();
    if (!runBaseCommand(BaseStation_ReadEeprom_v2::buildCommand(version, location), response, 0))
    {
        // Has to come before the return, otherwise a refusal by the station would look the same as
        // no answer.
        throwEepromError(response.errorCode(), location);
        return false;
    }
    value = response.result();
    return true;
}

// The value is also given to the reply pattern, while the location goes only into the command.
bool BaseStation_Impl::execBaseStationWriteEeprom(uint16_t location, uint16_t value)
{
    BaseStation_WriteEeprom::Response response(m_responseCollector, value);
    response.activate();
    return runBaseCommand(BaseStation_WriteEeprom::buildCommand(location, value), response, 0);
}

bool BaseStation_Impl::execBaseStationWriteEeprom_v2(WirelessPacket::AsppVersion version, uint16_t location,
                                                     uint16_t value)
{
    // The pattern takes value, then location, but buildCommand takes location, then value. Both
    // are uint16_t, so a swapped pair would still compile.
    BaseStation_WriteEeprom_v2::Response response(m_responseCollector, value, location);
    response.activate();
    if (!runBaseCommand(BaseStation_WriteEeprom_v2::buildCommand(version, location, value), response, 0))
    {
        throwEepromError(response.errorCode(), location);
        return false;
    }
    return true;
}

// Returns the start time held by the response, not the requested utcSeconds.
Timestamp BaseStation_Impl::execBaseStationSetBeacon(uint32_t utcSeconds)
{
    BaseStation_SetBeacon::Response response(m_responseCollector, utcSeconds);
    response.activate();
    // The longer minimum replaces the 0 used by the other commands, because this reply is held
    // back until the beacon starts.
    if (!runBaseCommand(BaseStation_SetBeacon::buildCommand(utcSeconds), response, beaconMinimumTimeout))
        throw Error_Communication("The Enable Beacon command has failed");
    return response.beaconStartTime();
}

Timestamp BaseStation_Impl::execBaseStationSetBeacon_v2(WirelessPacket::AsppVersion version, uint32_t utcSeconds)
{
    BaseStation_SetBeacon_v2::Response response(m_responseCollector, utcSeconds);
    response.activate();
    if (!runBaseCommand(BaseStation_SetBeacon_v2::buildCommand(version, utcSeconds), response, beaconMinimumTimeout))
        throw Error_Communication("The Enable Beacon command has failed");
    return response.beaconStartTime();
}

// Only asks for the state, so unlike the two beacon starts it runs without a raised minimum
// timeout.
BeaconStatus BaseStation_Impl::execBaseStationBeaconStatus(WirelessPacket::AsppVersion version)
{
    BaseStation_BeaconStatus::Response response(m_responseCollector);
    response.activate();
    if (!runBaseCommand(BaseStation_BeaconStatus::buildCommand(version), response, 0))
        throw Error_Communication("The Beacon Status command has failed");
    return response.beaconStatus();
}

void BaseStation_Impl::execBaseStationRfSweepStart(WirelessPacket::AsppVersion version, uint32_t beginFreq,
                                                   uint32_t endFreq, uint32_t interval, uint16_t options)
{
    // The pattern gets the same four settings as the command. The first three are all uint32_t, so
    // the compiler will not notice if their order is mixed up.
    BaseStation_RfSweepStart::Response response(m_responseCollector, beginFreq, endFreq, interval, options);
    response.activate();
    if (!runBaseCommand(BaseStation_RfSweepStart::buildCommand(version, beginFreq, endFreq, interval, options),
                        response, 0))
        throw Error_Communication("Failed to start RF Sweep Mode.");
}

} // namespace vexa
