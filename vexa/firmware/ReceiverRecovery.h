// Whether the GNSS receivers inside an inertial device need their firmware recovered, as the device's
// continuous built-in test reports it.
#pragma once

#include <cstdint>

namespace vexa
{
class GyxFacade;

// Bit 0: receiver 1 needs recovery; bit 1: receiver 2. Asks the device ("Continuous Built-In Test");
// a device that does not answer, refuses or sends no test bytes gives 0. Never throws.
uint8_t receiversNeedRecovery(GyxFacade& node);

} // namespace vexa
