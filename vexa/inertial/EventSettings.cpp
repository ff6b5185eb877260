/*
 * Converts event trigger and event action settings between reply bytes and the value lists of set
 * commands. In both directions the leading instance and type values come first, and the type
 * decides which fields follow, so each fromReply and its writeValues must keep the same field
 * order. Message actions also need a base rate per data class, supplied by the caller as a
 * function, to convert between the device's decimation and a sample rate.
 */
#include "vexa/inertial/EventSettings.h"

#include "vexa/core/DataBuffer.h"
#include "vexa/inertial/GyxFieldIds.h"
#include "vexa/inertial/NmeaMessageFormat.h"

namespace vexa
{

// Reads strictly in sequence, so the position of each field depends on the reads before it. Fields
// of the other trigger types keep their initial values.
EventTriggerConfiguration EventTriggerConfiguration::fromReply(const ByteStream& data)
{
    DataBuffer buffer(data);
    EventTriggerConfiguration trigger;
    trigger.instance = buffer.read_uint8();
    trigger.type = static_cast<InertialTypes::EventTriggerType>(buffer.read_uint8());
    switch (trigger.type)
    {
    case InertialTypes::EventTriggerType::GPIO:
        trigger.gpioPin = buffer.read_uint8();
        trigger.gpioMode = static_cast<InertialTypes::EventTriggerGpioMode>(buffer.read_uint8());
        break;
    case InertialTypes::EventTriggerType::THRESHOLD:
        trigger.dataField = buffer.read_uint16();
        trigger.parameterId = buffer.read_uint8();
        trigger.thresholdMode = static_cast<InertialTypes::EventTriggerThresholdMode>(buffer.read_uint8());
        trigger.lowThreshold = buffer.read_double();
        trigger.highThreshold = buffer.read_double();
        // The qualifier is not part of the reply: it is looked up from the field and parameter
        // just read, so both must be set first. writeValues leaves it out.
        trigger.channelQualifier = GyxFieldIds::qualifiersOf(trigger.dataField, 0, trigger.parameterId).qualifier;
        break;
    case InertialTypes::EventTriggerType::COMBINATION:
        trigger.logicTable = buffer.read_uint16();
        // Reads as many bytes as the trigger has inputs; the reply carries no count for them.
        for (uint8_t& input : trigger.inputs)
            input = buffer.read_uint8();
        break;
    // With any other type, only the instance and type are taken and the remaining bytes are left
    // unread.
    default:
        break;
    }
    return trigger;
}

// Writes only the fields that belong to the current type, so values left over from another type
// are not sent. An unhandled type yields just the instance and type.
GyxValues EventTriggerConfiguration::writeValues() const
{
    GyxValues values{Value(instance), Value(static_cast<uint8_t>(type))};
    switch (type)
    {
    case InertialTypes::EventTriggerType::GPIO:
        values.emplace_back(gpioPin);
        values.emplace_back(static_cast<uint8_t>(gpioMode));
        break;
    case InertialTypes::EventTriggerType::THRESHOLD:
        values.emplace_back(dataField);
        values.emplace_back(parameterId);
        values.emplace_back(static_cast<uint8_t>(thresholdMode));
        values.emplace_back(lowThreshold);
        values.emplace_back(highThreshold);
        break;
    case InertialTypes::EventTriggerType::COMBINATION:
        values.emplace_back(logicTable);
        for (uint8_t input : inputs)
            values.emplace_back(input);
        break;
    default:
        break;
    }
    return values;
}

// The base rate function is called only for a message action with a non-zero decimation; other
// replies never need it.
EventActionConfiguration EventActionConfiguration::fromReply(const ByteStream& data, const BaseRate& baseRate)
{
    DataBuffer buffer(data);
    EventActionConfiguration action;
    action.instance = buffer.read_uint8();
    action.triggerInstance = buffer.read_uint8();
    action.type = static_cast<InertialTypes::EventActionType>(buffer.read_uint8());
    switch (action.type)
    {
    case InertialTypes::EventActionType::GPIO:
        action.gpioPin = buffer.read_uint8();
        action.gpioMode = static_cast<InertialTypes::EventActionGpioMode>(buffer.read_uint8());
        break;
    case InertialTypes::EventActionType::MESSAGE:
    {
        // The data class is sent once, ahead of the one-byte descriptors, and is combined with
        // each of them into a full field id. These locals need the case's own braces, since a jump
        // to default may not cross their initialisation.
        const uint8_t dataClass = buffer.read_uint8();
        const uint16_t decimation = buffer.read_uint16();
        const uint8_t count = buffer.read_uint8();
        std::vector<uint32_t> descriptors;
        for (uint8_t k = 0; k < count; ++k)
            descriptors.push_back(GyxFieldIds::fieldId(dataClass, buffer.read_uint8()));
        action.dataConfig.setDescriptors(dataClass, descriptors);
        // Decimation 0 stands for sending on the event itself and not at a periodic rate, so it
        // must not go through the base rate conversion.
        action.dataConfig.rate = decimation == 0
                                     ? SampleRate(SampleRate::rateType_event, 0)
                                     : SampleRate::fromBaseRateAndDecimation(baseRate(dataClass), decimation);
        break;
    }
    default:
        break;
    }
    return action;
}

// The inverse of fromReply for the handled types, given a function that yields the same base
// rates.
GyxValues EventActionConfiguration::writeValues(const BaseRate& baseRate) const
{
    GyxValues values{Value(instance), Value(triggerInstance), Value(static_cast<uint8_t>(type))};
    switch (type)
    {
    case InertialTypes::EventActionType::GPIO:
        values.emplace_back(gpioPin);
        values.emplace_back(static_cast<uint8_t>(gpioMode));
        break;
    case InertialTypes::EventActionType::MESSAGE:
    {
        // An event rate goes back to decimation 0 without asking for a base rate, mirroring the
        // reading side.
        const uint16_t decimation = dataConfig.rate.rateType() == SampleRate::rateType_event
                                        ? uint16_t{0}
                                        : decimationFor(baseRate(dataConfig.dataClass), dataConfig.rate);
        const std::vector<uint32_t> descriptors = dataConfig.descriptors();
        values.emplace_back(dataConfig.dataClass);
        values.emplace_back(decimation);
        // The count must precede the descriptors, because fromReply uses it to know how many bytes
        // to read.
        values.emplace_back(static_cast<uint8_t>(descriptors.size()));
        // Only the low byte is sent, as the class has already been written: field 0x8204 in class
        // 0x82 goes out as 0x04.
        for (uint32_t descriptor : descriptors)
            values.emplace_back(static_cast<uint8_t>(descriptor & 0xFF));
        break;
    }
    default:
        break;
    }
    return values;
}

} // namespace vexa
