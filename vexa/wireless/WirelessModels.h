// Wireless node and base-station models: the numbers live in vexa/core/ModelNumbers.h; here the
// conversion from the 16-bit codes that older devices store instead of a model number.
#pragma once

#include "vexa/core/ModelNumbers.h"

#include <cstdint>

namespace vexa::WirelessModels
{

// A code that no table lists is kept, widened to 32 bits.
NodeModel nodeFromLegacyModel(uint16_t legacyModel);
BaseModel baseFromLegacyModel(uint16_t legacyModel);

} // namespace vexa::WirelessModels
