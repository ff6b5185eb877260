// The records of the device's event system (triggers 0x0C2E, actions 0x0C2F) and their wire forms. A
// trigger or action reply's layout depends on its own type byte, so the node reads them as raw bytes
// and decodes them here; a trigger is written back in the same layout.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/inertial/GyxLayout.h"
#include "vexa/inertial/GyxSettingsValues.h"
#include "vexa/inertial/InertialTypes.h"

#include <array>
#include <cstdint>
#include <functional>

namespace vexa
{

struct EventTriggerConfiguration
{
    uint8_t instance = 0;
    InertialTypes::EventTriggerType type = InertialTypes::EventTriggerType::NONE;

    // GPIO triggers.
    uint8_t gpioPin = 0;
    InertialTypes::EventTriggerGpioMode gpioMode = InertialTypes::EventTriggerGpioMode::DISABLED;

    // Threshold triggers: which value of which data field, and the band it is watched against.
    InertialTypes::EventTriggerThresholdMode thresholdMode = InertialTypes::EventTriggerThresholdMode::WINDOW_TYPE;
    double lowThreshold = 0.0;
    double highThreshold = 0.0;
    uint32_t channelQualifier = 0; // GyxTypes::ChannelQualifier, from the field and the parameter id
    uint8_t parameterId = 0;
    uint16_t dataField = 0;

    // Combination triggers: the logic table over four input triggers (0: unused).
    uint16_t logicTable = 0;
    std::array<uint8_t, 4> inputs{};

    // The reply data of a read. A reply that ends early throws the buffer's std::out_of_range.
    static EventTriggerConfiguration fromReply(const ByteStream& data);
    // The values of a write: the read's layout.
    GyxValues writeValues() const;
};

struct EventActionConfiguration
{
    EventActionConfiguration() { dataConfig.rate = SampleRate(SampleRate::rateType_hertz, 1); }

    uint8_t instance = 0;
    uint8_t triggerInstance = 0;
    InertialTypes::EventActionType type = InertialTypes::EventActionType::NONE;

    // GPIO actions.
    uint8_t gpioPin = 0;
    InertialTypes::EventActionGpioMode gpioMode = InertialTypes::EventActionGpioMode::DISABLED;

    // Message actions: what is sent while the trigger is active, and how often.
    EventActionDataConfig dataConfig;

    // The base rate of a data class, for a message action's rate.
    using BaseRate = std::function<uint16_t(uint8_t dataClass)>;
    // The reply data of a read. A decimation of 0 gives the rate {event, 0}; descriptors beyond twelve
    // are dropped. A reply that ends early throws the buffer's std::out_of_range.
    static EventActionConfiguration fromReply(const ByteStream& data, const BaseRate& baseRate);
    // The values of a write, in the read's layout: a message action's rate becomes a decimation of its
    // class's base rate (an event rate 0), its fields their descriptor bytes. A rate without a 16-bit
    // decimation throws vexa::Error before anything is sent.
    GyxValues writeValues(const BaseRate& baseRate) const;
};

} // namespace vexa
