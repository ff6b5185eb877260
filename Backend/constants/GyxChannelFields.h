// The data fields of the inertial protocol as the constants document lists them:
// each field id (data class in the high byte, field descriptor in the low byte)
// with its name and its display label.
#pragma once

#include "Backend/constants/ConstantsDocument.h"

namespace Quennix
{

struct GyxChannelFieldLists
{
    EnumerationList names;
    EnumerationList labels;
};

// 320 ids: the shared fields of every class, the GNSS fields repeated for each
// receiver class, and the other fields of the sensor, GNSS, filter and system
// classes.
GyxChannelFieldLists gyxChannelFieldLists();

} // namespace Quennix
