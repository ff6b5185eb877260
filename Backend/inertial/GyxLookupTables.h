// Look-ups over the inertial backend's fixed tables (GyxTableData.h): the display name of a GYX command,
// and the unit and stream kind of a new inertial channel. None of them fails: an unknown key gives the
// default. The channel-field maps are built once, on first use, and only read afterwards, from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace Quennix
{

// The command's display name, or "0x" and the id in four (or more) lower-case hexadecimal digits.
std::string gyxCommandName(uint16_t commandId);

// Keyed by the field's canonical id (shared fields under set 0x80, GNSS fields under 0x81) and the
// point's qualifier. The unit code of the device library's unit enumeration, 0 (none) when absent.
int channelFieldUnitTable(uint16_t channelField, uint32_t qualifier);
// 0 time series, 2 matrix, 3 not stored; 0xFFFF (also when absent): decide by the point's value type.
uint16_t channelFieldTypeTable(uint16_t channelField, uint32_t qualifier);

} // namespace Quennix
