// GPIO, odometer and event settings against the simulated device: records written and read back in the
// device's layouts, message actions and their rates, trigger status, and the event packets an active
// trigger's message action sends. Also the simulator's built-in-test field and command log.
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/inertial/GyxNodeFeatures.h"

#include "support/Eventually.h"
#include "support/LogRecorder.h"
#include "support/TempFolder.h"
#include "vexa/inertial/GyxNodeOnSimulator.h"
#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

using namespace vexa;
using gyxtest::Link;
using TriggerType = InertialTypes::EventTriggerType;
using ActionType = InertialTypes::EventActionType;

namespace
{

class Events : public ::testing::Test, protected gyxtest::NodeOnSimulator
{
protected:
    InertialNode& start(std::vector<std::string> options = {})
    {
        InertialNode& node = NodeOnSimulator::start(Link::tcp, std::move(options));
        preloadDescriptors();
        return node;
    }

    // The field data (selector first, where the command has one) of the last command of this id sent.
    Bytes lastSent(uint16_t id)
    {
        Bytes found;
        for (const RawBytePacket& packet : node().getDebugData(0))
        {
            const Bytes& bytes = packet.payload.data();
            if (packet.source != FROM_SEND || bytes.size() < 9)
                continue;
            if (static_cast<uint16_t>((bytes[2] << 8) | bytes[5]) == id)
                found.assign(bytes.begin() + 6, bytes.end() - 2);
        }
        return found;
    }

    // A message action as the device stores it: instance, trigger, type 2, class, decimation, fields.
    void storeMessageAction(uint8_t instance, uint8_t trigger, uint8_t dataClass, uint16_t decimation,
                            const std::vector<uint8_t>& descriptors)
    {
        GyxValues values{Value(instance),  Value(trigger),    Value(uint8_t(2)),
                         Value(dataClass), Value(decimation), Value(static_cast<uint8_t>(descriptors.size()))};
        for (uint8_t descriptor : descriptors)
            values.emplace_back(descriptor);
        node().impl()->setGenericValues(GyxTypes::EVENT_ACTION_CONFIGURATION, values);
    }

    // Waits for a data packet of the class whose event source is the trigger.
    std::optional<GyxDataPacket> eventPacket(uint8_t dataClass, uint8_t trigger)
    {
        std::optional<GyxDataPacket> found;
        testsupport::eventually(
            [&]
            {
                for (GyxDataPacket& packet : node().getDataPackets())
                    if (packet.descriptorSet() == dataClass && packet.eventSourceOrNone() == trigger)
                        found = packet;
                return found.has_value();
            });
        return found;
    }
};

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes doubleBytes(double value)
{
    ByteStream stream;
    stream.append_double(value);
    return stream.data();
}

} // namespace

TEST_F(Events, TriggerConfigurationsWrittenAndReadInTheDeviceLayout)
{
    InertialNode& node = start();

    EventTriggerConfiguration gpio;
    gpio.instance = 1;
    gpio.type = TriggerType::GPIO;
    gpio.gpioPin = 3;
    gpio.gpioMode = InertialTypes::EventTriggerGpioMode::WHILE_LOW;

    EventTriggerConfiguration threshold;
    threshold.instance = 2;
    threshold.type = TriggerType::THRESHOLD;
    threshold.dataField = 0x8004;
    threshold.parameterId = 2; // the second value of the scaled accelerometer vector: Y
    threshold.thresholdMode = InertialTypes::EventTriggerThresholdMode::INTERVAL_TYPE;
    threshold.lowThreshold = -1.5;
    threshold.highThreshold = 2.25;

    EventTriggerConfiguration combination;
    combination.instance = 3;
    combination.type = TriggerType::COMBINATION;
    combination.logicTable = 0xABCD;
    combination.inputs = {1, 2, 0, 4};

    EventTriggerConfiguration none;
    none.instance = 4;
    none.gpioPin = 9; // not sent for a trigger of no type

    const struct
    {
        const char* name;
        EventTriggerConfiguration config;
        Bytes wire;
    } cases[] = {
        {"gpio", gpio, {1, 1, 1, 3, 2}},
        {"threshold", threshold, concat({{1, 2, 2, 0x80, 0x04, 2, 2}, doubleBytes(-1.5), doubleBytes(2.25)})},
        {"combination", combination, {1, 3, 3, 0xAB, 0xCD, 1, 2, 0, 4}},
        {"none", none, {1, 4, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        node.setEventTriggerConfig(c.config);
        EXPECT_EQ(lastSent(GyxTypes::EVENT_TRIGGER_CONFIGURATION), c.wire);

        const EventTriggerConfiguration read = node.getEventTriggerConfig(c.config.instance);
        EXPECT_EQ(read.instance, c.config.instance);
        EXPECT_EQ(read.type, c.config.type);
        switch (c.config.type)
        {
        case TriggerType::GPIO:
            EXPECT_EQ(read.gpioPin, 3);
            EXPECT_EQ(read.gpioMode, InertialTypes::EventTriggerGpioMode::WHILE_LOW);
            break;
        case TriggerType::THRESHOLD:
            EXPECT_EQ(read.dataField, 0x8004);
            EXPECT_EQ(read.parameterId, 2);
            EXPECT_EQ(read.channelQualifier, GyxTypes::Y); // looked up, not sent
            EXPECT_EQ(read.thresholdMode, InertialTypes::EventTriggerThresholdMode::INTERVAL_TYPE);
            EXPECT_EQ(read.lowThreshold, -1.5);
            EXPECT_EQ(read.highThreshold, 2.25);
            break;
        case TriggerType::COMBINATION:
            EXPECT_EQ(read.logicTable, 0xABCD);
            EXPECT_EQ(read.inputs, (std::array<uint8_t, 4>{1, 2, 0, 4}));
            break;
        default:
            EXPECT_EQ(read.gpioPin, 0);
            break;
        }
    }
    // A threshold on a field the qualifier table does not know keeps qualifier 0.
    threshold.dataField = 0x80FE;
    node.setEventTriggerConfig(threshold);
    EXPECT_EQ(node.getEventTriggerConfig(2).channelQualifier, 0u);
}

TEST_F(Events, MessageActionsTakeTheirRateFromTheBaseRateAndKeepTwelveFields)
{
    // Class 0x82 reports base rate 100, class 0x81 base rate 0.
    InertialNode& node = start({"--base-rate", "0x82:100", "--base-rate", "0x81:0"});
    const struct
    {
        const char* name;
        uint8_t dataClass;
        uint16_t decimation;
        std::size_t descriptors;
        SampleRate rate;
        std::size_t kept;
    } cases[] = {
        {"fourteen fields", 0x80, 10, 14, SampleRate(SampleRate::rateType_hertz, 100), 12},
        {"decimation 0", 0x80, 0, 2, SampleRate(SampleRate::rateType_event, 0), 2},
        {"base 100, decimation 4", 0x82, 4, 1, SampleRate(SampleRate::rateType_hertz, 25), 1},
        {"base 0", 0x81, 4, 1, SampleRate(SampleRate::rateType_decimation, 4), 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> descriptors;
        for (std::size_t k = 0; k < c.descriptors; ++k)
            descriptors.push_back(static_cast<uint8_t>(k + 1));
        storeMessageAction(5, 2, c.dataClass, c.decimation, descriptors);

        const EventActionConfiguration action = node.getEventActionConfig(5);
        EXPECT_EQ(action.instance, 5);
        EXPECT_EQ(action.triggerInstance, 2);
        EXPECT_EQ(action.type, ActionType::MESSAGE);
        EXPECT_EQ(action.dataConfig.dataClass, c.dataClass);
        EXPECT_EQ(action.dataConfig.rate, c.rate);
        const std::vector<uint32_t> kept = action.dataConfig.descriptors();
        ASSERT_EQ(kept.size(), c.kept);
        EXPECT_EQ(kept.front(), static_cast<uint32_t>(c.dataClass << 8 | 1));
        EXPECT_EQ(kept.back(), static_cast<uint32_t>(c.dataClass << 8 | c.kept));
    }

    // A GPIO action, and an action never written (the device's factory value: no type).
    node.impl()->setGenericValues(
        GyxTypes::EVENT_ACTION_CONFIGURATION,
        {Value(uint8_t(1)), Value(uint8_t(3)), Value(uint8_t(1)), Value(uint8_t(2)), Value(uint8_t(6))});
    const EventActionConfiguration gpio = node.getEventActionConfig(1);
    EXPECT_EQ(gpio.type, ActionType::GPIO);
    EXPECT_EQ(gpio.gpioPin, 2);
    EXPECT_EQ(gpio.gpioMode, InertialTypes::EventActionGpioMode::ONESHOT_LOW);
    const EventActionConfiguration unset = node.getEventActionConfig(6);
    EXPECT_EQ(unset.type, ActionType::NONE);
    EXPECT_EQ(unset.dataConfig.rate, SampleRate(SampleRate::rateType_hertz, 1));
}

TEST_F(Events, ACutShortActionReplyThrowsTheBufferError)
{
    InertialNode& node = start();
    // A message action whose descriptor count promises more than follows is stored as sent; the reply
    // then ends inside the descriptor list.
    node.impl()->setGenericValues(GyxTypes::EVENT_ACTION_CONFIGURATION,
                                  {Value(uint8_t(2)), Value(uint8_t(1)), Value(uint8_t(2)), Value(uint8_t(0x80)),
                                   Value(uint16_t(1)), Value(uint8_t(3)), Value(uint8_t(4))});
    EXPECT_EQ(gyxtest::errorOf([&] { node.getEventActionConfig(2); }), "No data to read in buffer (read_uint8)");
}

TEST_F(Events, ControlTriggerStatusAndEventPackets)
{
    InertialNode& node = start({"--event-active", "5"});
    EXPECT_EQ(node.getEventControl(3), 0);

    EventTriggerConfiguration trigger;
    trigger.type = TriggerType::GPIO;
    trigger.gpioPin = 1;
    trigger.gpioMode = InertialTypes::EventTriggerGpioMode::WHILE_HIGH;
    for (uint8_t instance : {3, 5})
    {
        trigger.instance = instance;
        node.setEventTriggerConfig(trigger);
    }
    node.setEventControl(3, static_cast<uint8_t>(InertialTypes::EventMode::TEST)); // active while testing
    node.setEventControl(5, static_cast<uint8_t>(InertialTypes::EventMode::ENABLED));
    EXPECT_EQ(lastSent(GyxTypes::EVENT_CONTROL), (Bytes{1, 5, 1})); // write selector, instance, mode
    EXPECT_EQ(node.getEventControl(3), 2);

    // The instances asked for, in order; none asked: every trigger, numbered from 1.
    const std::vector<EventTriggerStatus> asked = node.getEventTriggerStatus({3, 5});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].instance, 3);
    EXPECT_EQ(asked[1].instance, 5);
    EXPECT_EQ(asked[0].type, 1);
    EXPECT_TRUE(asked[0].active());
    EXPECT_TRUE(asked[1].active()); // enabled, and the simulator's option makes its condition hold
    const std::vector<EventTriggerStatus> all = node.getEventTriggerStatus({});
    ASSERT_EQ(all.size(), 6u);
    for (std::size_t k = 0; k < all.size(); ++k)
        EXPECT_EQ(all[k].instance, k + 1);
    EXPECT_FALSE(all[0].active());
    EXPECT_EQ(lastSent(GyxTypes::EVENT_TRIGGER_STATUS), (Bytes{0})); // count 0; the command has no selector

    // Message actions send their fields with the trigger as the event source.
    storeMessageAction(1, 3, 0x80, 100, {0x04, 0x05});
    storeMessageAction(2, 5, 0x82, 50, {0x05});
    const std::optional<GyxDataPacket> three = eventPacket(0x80, 3);
    ASSERT_TRUE(three);
    std::vector<uint16_t> fields;
    for (const GyxDataField& field : three->fields())
        fields.push_back(field.fieldId());
    EXPECT_EQ(fields, (std::vector<uint16_t>{0x8004, 0x8005, 0x80D0}));
    EXPECT_TRUE(eventPacket(0x82, 5));

    // Disabled, the trigger sends nothing more.
    node.setEventControl(3, static_cast<uint8_t>(InertialTypes::EventMode::DISABLED));
    node.getDataPackets();
    EXPECT_FALSE(node.getEventTriggerStatus({3})[0].active());
}

TEST_F(Events, TriggerStatusEntriesBeyondTheAskedListAreLeftOut)
{
    InertialNode& node = start({"--extra-status-entries", "2"});
    testsupport::LogRecorder log;
    const std::vector<EventTriggerStatus> statuses = node.getEventTriggerStatus({3, 5});
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].instance, 3);
    EXPECT_EQ(statuses[1].instance, 5);
    const std::vector<std::string> lines = log.texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("4 entries for 2 triggers"), std::string::npos) << lines[0];
    // Asking for every trigger takes every entry.
    EXPECT_EQ(node.getEventTriggerStatus({}).size(), 6u);
}

TEST_F(Events, ADeviceWithoutEventSupportIsNotAsked)
{
    InertialNode& node = start({"--without", "0x0C2A"});
    EXPECT_EQ(node.features().supportedEventTriggerInfo().maxInstances, 0);
    EXPECT_EQ(node.features().supportedEventActionInfo().maxInstances, 0);
    EXPECT_EQ(count(GyxTypes::EVENT_SUPPORT), 0);
}

TEST_F(Events, GpioAndOdometerSettings)
{
    InertialNode& node = start();
    GpioConfiguration pin;
    pin.pin = 2;
    pin.feature = static_cast<uint8_t>(InertialTypes::GpioFeature::UART_FEATURE);
    pin.behavior = static_cast<uint8_t>(InertialTypes::UartBehavior::UART_PORT2_RX);
    pin.pinMode = Bitfield(0x104); // only the low byte goes to the device
    node.setGpioConfig(pin);
    EXPECT_EQ(lastSent(GyxTypes::GPIO_CONFIGURATION), (Bytes{1, 2, 5, 0x22, 0x04}));
    const GpioConfiguration read = node.getGpioConfig(2);
    EXPECT_EQ(read.pin, 2);
    EXPECT_EQ(read.feature, 5);
    EXPECT_EQ(read.behavior, 0x22); // a UART pin reads back as set, port included
    EXPECT_EQ(read.pinMode.value, 4u);
    EXPECT_EQ(node.getGpioConfig(4).feature, 0); // the factory value of a pin never written

    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float scaling, uncertainty, readScaling, readUncertainty;
    } cases[] = {
        {2.5f, 0.25f, 2.5f, 0.25f},
        {infinity, infinity, 0.0f, 0.01f},
        {nan, nan, nan, nan},
    };
    for (const auto& c : cases)
    {
        OdometerConfiguration odometer;
        odometer.mode = 2;
        odometer.scaling = c.scaling;
        odometer.uncertainty = c.uncertainty;
        node.setOdometerConfig(odometer);
        const OdometerConfiguration back = node.getOdometerConfig();
        EXPECT_EQ(back.mode, 2);
        if (std::isnan(c.readScaling))
        {
            EXPECT_TRUE(std::isnan(back.scaling));
            EXPECT_TRUE(std::isnan(back.uncertainty));
            continue;
        }
        EXPECT_EQ(back.scaling, c.readScaling);
        EXPECT_EQ(back.uncertainty, c.readUncertainty);
    }
}

TEST_F(Events, TheBuiltInTestFieldAndTheCommandLog)
{
    testsupport::TempFolder folder;
    const std::string log = (folder.path / "commands.log").string();
    InertialNode& node = start({"--built-in-test", "0x0102030405060708", "--log", log});
    node.pollData(0xA0, {0xA001, 0xA002});
    const std::vector<GyxDataPacket> packets = packetsOf(0xA0);
    ASSERT_EQ(packets.size(), 1u);
    const std::vector<GyxDataField> fields = packets[0].fields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].fieldId(), 0xA001);
    bool seen = false;
    for (const GyxDataPointRef point : packets[0].points())
        if (point.field() == 0xA001)
        {
            EXPECT_EQ(point.as_bytes(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8})); // a short field, as the option gives it
            seen = true;
        }
    EXPECT_TRUE(seen);

    ASSERT_TRUE(node.ping());
    // Every command the node sent is in the log, a ping last: milliseconds, then the bytes in hex.
    std::string last;
    testsupport::eventually(
        [&]
        {
            std::ifstream file(log);
            for (std::string line; std::getline(file, line);)
                last = line;
            return last.find(" 75 65 01 02 02 01 E0 C6") != std::string::npos;
        });
    EXPECT_NE(last.find(" 75 65 01 02 02 01 E0 C6"), std::string::npos) << last;
    EXPECT_GE(std::stol(last), 0);
}
