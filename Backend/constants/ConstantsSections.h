// The sections of the constants document, one writer each; the builder calls
// them in the order of its table.
#pragma once

#include "Backend/constants/ConstantsDocument.h"

namespace Quennix
{

// VEXA.LibVersion, VEXA.DeviceState, VEXA.Connection.Type and their labels.
void writeLibraryConstants(ConstantsDocument& document);

// QN and QN.ApiErrorCode.
void writeApiErrorCodes(ConstantsDocument& document);

// QN.StatefulStatus, the configuration keys and the small API enumerations.
void writeApiEnumerations(ConstantsDocument& document);

} // namespace Quennix
