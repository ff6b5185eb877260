// Base of the inertial and RTK devices: what they add to a GyxDevice is the bootloader state the
// repository learns from the probe that found the device.
#pragma once

#include "Backend/inertial/GyxDevice.h"

#include <atomic>

namespace Quennix
{

class GyxNode : public GyxDevice
{
public:
    using GyxDevice::GyxDevice;

    // Whether the device answered as a bootloader when it was probed.
    bool inBootloader() const { return inBootloader_; }
    void setInBootloader(bool inBootloader) { inBootloader_ = inBootloader; }
    // Set while the bootloader state must be probed again before it is trusted.
    bool bootloaderCheckPending() const { return bootloaderCheckPending_; }
    void setBootloaderCheckPending(bool pending) { bootloaderCheckPending_ = pending; }

private:
    std::atomic<bool> inBootloader_{false};
    std::atomic<bool> bootloaderCheckPending_{true};
};

} // namespace Quennix
