// The node's GPIO, odometer and event operations, on the generic command forms.
#include "vexa/core/Log.h"
#include "vexa/inertial/GyxNodeFeatures.h"
#include "vexa/inertial/GyxNode_Impl.h"

namespace vexa
{

GpioConfiguration GyxNode_Impl::getGpioConfig(uint8_t pin)
{
    // The pin goes out as the selector of the read, and the reply is handed whole to
    // GpioConfiguration, which does the unpacking.
    return GpioConfiguration(getGenericValuesFor(GyxTypes::GPIO_CONFIGURATION, {Value(pin)}));
}

void GyxNode_Impl::setGpioConfig(const GpioConfiguration& config)
{
    // The values must stay in the order pin, feature, behavior, pin mode. The pin mode is a
    // bitfield wider in type than its slot, so only its low byte is sent.
    setGenericValues(GyxTypes::GPIO_CONFIGURATION, {Value(config.pin), Value(config.feature), Value(config.behavior),
                                                    Value(static_cast<uint8_t>(config.pinMode.value & 0xFF))});
}

OdometerConfiguration GyxNode_Impl::getOdometerConfig()
{
    const GyxValues values = getGenericValues(GyxTypes::ODOMETER_SETTINGS);
    // The three values are read by position, in the order setOdometerConfig writes them: mode,
    // scaling, uncertainty.
    OdometerConfiguration config;
    config.mode = values.at(0).as_uint8();
    config.setScaling(values.at(1).as_float());
    config.setUncertainty(values.at(2).as_float());
    return config;
}

void GyxNode_Impl::setOdometerConfig(const OdometerConfiguration& config)
{
    setGenericValues(GyxTypes::ODOMETER_SETTINGS,
                     {Value(config.mode), Value(config.scaling), Value(config.uncertainty)});
}

uint8_t GyxNode_Impl::getEventControl(uint8_t instance)
{
    // Value 1 is the mode; the instance comes before it, as in the pair setEventControl sends.
    return getGenericValuesFor(GyxTypes::EVENT_CONTROL, {Value(instance)}).at(1).as_uint8();
}

void GyxNode_Impl::setEventControl(uint8_t instance, uint8_t mode)
{
    setGenericValues(GyxTypes::EVENT_CONTROL, {Value(instance), Value(mode)});
}

std::vector<EventTriggerStatus> GyxNode_Impl::getEventTriggerStatus(const std::vector<uint8_t>& instances)
{
    // The request is a count followed by that many instance numbers. The count is a single byte,
    // so a list may hold at most 255 instances. An empty list sends just the count 0.
    GyxValues request{Value(static_cast<uint8_t>(instances.size()))};
    for (uint8_t instance : instances)
        request.emplace_back(instance);
    const GyxValues values = getGenericValuesFor(GyxTypes::EVENT_TRIGGER_STATUS, request);
    const uint8_t count = values.at(0).as_uint8();
    std::vector<EventTriggerStatus> statuses;
    for (uint8_t k = 0; k < count; ++k)
    {
        if (!instances.empty() && k >= instances.size())
        {
            // No instance of ours to name them by.
            log::warning("The event trigger status reply holds " + std::to_string(count) + " entries for " +
                         std::to_string(instances.size()) + " triggers asked; the extra entries are ignored.");
            break;
        }
        EventTriggerStatus status;
        // After the count at index 0 the reply holds pairs of type and status. Entry 0 sits at 1
        // and 2, entry 2 at 5 and 6.
        status.type = values.at(1 + 2 * k).as_uint8();
        status.status = Bitfield(values.at(2 + 2 * k).as_uint8());
        // The reply carries no instance numbers, so they come from the order of the request. When
        // none were named, entries are numbered from 1, so k = 0 becomes instance 1.
        status.instance = instances.empty() ? static_cast<uint8_t>(k + 1) : instances[k];
        statuses.push_back(status);
    }
    return statuses;
}

EventTriggerConfiguration GyxNode_Impl::getEventTriggerConfig(uint8_t instance)
{
    return EventTriggerConfiguration::fromReply(
        getGenericBytesFor(GyxTypes::EVENT_TRIGGER_CONFIGURATION, {Value(instance)}));
}

void GyxNode_Impl::setEventTriggerConfig(const EventTriggerConfiguration& config)
{
    setGenericValues(GyxTypes::EVENT_TRIGGER_CONFIGURATION, config.writeValues());
}

EventActionConfiguration GyxNode_Impl::getEventActionConfig(uint8_t instance)
{
    const ByteStream reply = getGenericBytesFor(GyxTypes::EVENT_ACTION_CONFIGURATION, {Value(instance)});
    // The parser gets a callback for the base data rate of a data class, because that rate depends
    // on the connected node. The callback captures this and is meant for use during the call;
    // setEventActionConfig passes the same lookup for the way back.
    return EventActionConfiguration::fromReply(reply, [this](uint8_t dataClass)
                                               { return features().baseDataRate(dataClass); });
}

void GyxNode_Impl::setEventActionConfig(const EventActionConfiguration& config)
{
    setGenericValues(GyxTypes::EVENT_ACTION_CONFIGURATION,
                     config.writeValues([this](uint8_t dataClass) { return features().baseDataRate(dataClass); }));
}

} // namespace vexa
