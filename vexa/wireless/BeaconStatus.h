// What a base station reports about its beacon: whether it is sending one, and the beacon's time.
#pragma once

#include "vexa/core/Timestamp.h"

namespace vexa
{

class BeaconStatus
{
public:
    BeaconStatus(bool enabled, const Timestamp& time) : m_enabled(enabled), m_time(time) {}

    bool enabled() const { return m_enabled; }
    // On the 1970 epoch.
    const Timestamp& timestamp() const { return m_time; }

private:
    bool m_enabled;
    Timestamp m_time;
};

} // namespace vexa
