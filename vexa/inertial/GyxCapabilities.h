// What a GYX device reports about its resources: the ranges its sensors offer (0x0C53), its GNSS
// receivers (0x0E01) and its event triggers and actions (0x0C2A). Plain values.
#pragma once

#include "vexa/core/Version.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexa
{

// One range a sensor type offers, with the device's id for it.
struct SensorRange
{
    uint8_t sensorType = 0; // InertialTypes::SensorRangeType
    float range = 0.0f;     // in the sensor's unit
    uint8_t id = 0;

    bool operator==(const SensorRange&) const = default;
};

// Sensor type -> its ranges; a type the device does not report is absent.
using SupportedSensorRanges = std::map<uint8_t, std::vector<SensorRange>>;

// One GNSS receiver. Module name, firmware text and firmware version come from the description
// ("module, firmware words"); what the description lacks is "Not Found" (0.0.0 for the version).
class GnssReceiverInfo
{
public:
    static constexpr const char* notFound = "Not Found";

    GnssReceiverInfo(uint8_t id, uint8_t targetDataClass, std::string description);

    uint8_t id() const { return m_id; }
    // The descriptor set that carries the receiver's data.
    uint8_t targetDataClass() const { return m_targetDataClass; }
    const std::string& description() const { return m_description; }
    const std::string& moduleName() const { return m_moduleName; }
    const std::string& firmware() const { return m_firmware; }
    const Version& firmwareVersion() const { return m_firmwareVersion; }

private:
    uint8_t m_id;
    uint8_t m_targetDataClass;
    std::string m_description;
    std::string m_moduleName = notFound;
    std::string m_firmware = notFound;
    Version m_firmwareVersion;
};

using GnssReceivers = std::vector<GnssReceiverInfo>;

// The event triggers or actions a device offers.
struct EventSupportInfo
{
    enum Query : uint8_t
    {
        TRIGGERS = 1,
        ACTIONS = 2
    };

    Query query = TRIGGERS;
    uint8_t maxInstances = 0;
    // {type, how many instances of it at most}
    std::vector<std::pair<uint8_t, uint8_t>> entries;

    bool operator==(const EventSupportInfo&) const = default;
};

} // namespace vexa
