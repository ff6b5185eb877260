// A received inertial data packet, decoded: its fields, the data points of every field, the time it
// was collected and, when one of its fields carries it, the device's own time.
#pragma once

#include "vexa/core/GyxDataField.h"
#include "vexa/core/Timestamp.h"
#include "vexa/inertial/GyxDataPoint.h"
#include "vexa/inertial/GyxPacket.h"

#include <cstdint>
#include <vector>

namespace vexa
{

class GyxDataPacket
{
public:
    GyxDataPacket();
    // Stamps the collected time with now, then decodes field by field. A field that fails to decode
    // ends the decoding; what was decoded before it stays. Building never throws.
    explicit GyxDataPacket(const GyxPacket& packet);

    uint8_t descriptorSet() const { return m_descriptorSet; }
    const std::vector<GyxDataField>& fields() const { return m_fields; }
    const GyxDataPoints& data() const { return m_points; }

    const Timestamp& collectedTime() const { return m_collectedTime; }
    void setCollectedTime(const Timestamp& time) { m_collectedTime = time; }

    // The device time of the packet's first time field, on the 1970 epoch.
    bool hasUtcTime() const { return m_hasUtcTime; }
    const Timestamp& utcTime() const { return m_utcTime; }
    uint16_t utcTimeFlags() const { return m_utcTimeFlags; }
    bool utcTimeValid() const { return m_utcTimeValid; }
    void setUtcTime(const Timestamp& time);

private:
    void processField(const GyxDataField& field);
    void readDeviceTime(const GyxDataField& field, uint16_t canonicalId);

    uint8_t m_descriptorSet = 0;
    std::vector<GyxDataField> m_fields;
    GyxDataPoints m_points;
    Timestamp m_collectedTime;
    Timestamp m_utcTime;
    bool m_hasUtcTime = false;
    uint16_t m_utcTimeFlags = 0;
    bool m_utcTimeValid = false;
};

} // namespace vexa
