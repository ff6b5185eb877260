// What the device probe learns of the inertial-protocol device behind an open connection: whether a
// device it accepts answered, whether that device sits in its bootloader, whether its GNSS receivers
// need recovery, and the model and name under which the repository keeps it. The probe itself is
// DeviceRepo::probeDevice.
#pragma once

#include "vexa/inertial/GyxModel.h"

#include <string>

namespace Quennix
{

struct DeviceProbeResult
{
    DeviceProbeResult();
    // Nothing known yet except the bootloader state.
    explicit DeviceProbeResult(bool inBootloader);

    bool found = false;
    bool inBootloader = false;
    bool gnssReceiversNeedRecovery = false;
    // "inertial-" and the serial, sanitised; empty while unknown.
    std::string deviceName;
    // The unknown model ("0000-0000") while unknown.
    vexa::GyxModel model;
};

} // namespace Quennix
