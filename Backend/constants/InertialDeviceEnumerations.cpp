// The members of VEXA.InertialTypes and VEXA_LABELS.InertialTypes that describe
// an inertial device itself: the RTK status word and its fields, pins, events
// and ports, raw bytes, and the device's health (built-in test, overrange,
// sensor ranges).
#include "Backend/constants/ConstantsSections.h"

#include "vexa/inertial/InertialTypes.h"
#include "vexa/inertial/RawBytePacket.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Quennix
{
namespace
{

using T = vexa::InertialTypes;

// Single bits of one byte, so several rows can hold at once: 0x45 is 0x40 + 0x04 + 0x01, which is
// GPS MSM in use, GPS received and antenna location received. A combined value has no row of its
// own and must be tested bit by bit.
constexpr EnumerationRow rtkCorrectionsStatus[] = {
    {0x01, "ANTENNA_POS_RECEIVED", "Antenna Location Received"},
    {0x02, "ANTENNA_DESC_RECEIVED", "Antenna Description Received"},
    {0x04, "GPS_RECEIVED", "GPS Received"},
    {0x08, "GLONASS_RECEIVED", "GLONASS Received"},
    {0x10, "GALILEO_RECEIVED", "Galileo Received"},
    {0x20, "BEIDOU_RECEIVED", "BeiDou Received"},
    {0x40, "USING_GPS_MSM", "Using GPS MSM"},
    {0x80, "USING_GLONASS_MSM", "Using GLONASS MSM"},
};

// The labels are what the page titles the fields with, not the names.
constexpr EnumerationRow rtkStatusFlagsV1[] = {
    {T::RtkStatusFlags_v1::CONTROLLER_STATE, "CONTROLLER_STATE", "Mode"},
    {T::RtkStatusFlags_v1::PLATFORM_STATE, "PLATFORM_STATE", "Device State"},
    {T::RtkStatusFlags_v1::CONTROLLER_STATUS_CODE, "CONTROLLER_STATUS_CODE", "Controller Status"},
    {T::RtkStatusFlags_v1::PLATFORM_STATUS_CODE, "PLATFORM_STATUS_CODE", "Connection Status"},
    {T::RtkStatusFlags_v1::RESET_REASON, "RESET_REASON", "Reset Reason"},
    {T::RtkStatusFlags_v1::SIGNAL_QUALITY, "SIGNAL_QUALITY", "Signal Quality"},
};

// Values for the CONTROLLER_STATE field of the v1 status word, whose title on the page is "Mode".
constexpr EnumerationRow rtkControllerStatesV1[] = {
    {T::RtkControllerState_v1::IDLE, "IDLE", "Idle"},
    {T::RtkControllerState_v1::ACTIVE, "ACTIVE", "Active"},
};

// Values for the v1 PLATFORM_STATE field. A label can't be worked out from its name: MODEM_READY
// reads "Modem On", MODEM_POWERING_DOWN reads "Modem Powering Off" and PLATFORM_ERROR reads
// "Unknown Error", so both texts are typed in full.
constexpr EnumerationRow rtkPlatformStatesV1[] = {
    {T::RtkPlatformState_v1::MODEM_OFF, "MODEM_OFF", "Modem Off"},
    {T::RtkPlatformState_v1::MODEM_POWERING_ON, "MODEM_POWERING_ON", "Modem Powering On"},
    {T::RtkPlatformState_v1::MODEM_CONFIGURE, "MODEM_CONFIGURE", "Configuring Modem"},
    {T::RtkPlatformState_v1::MODEM_POWERING_DOWN, "MODEM_POWERING_DOWN", "Modem Powering Off"},
    {T::RtkPlatformState_v1::MODEM_READY, "MODEM_READY", "Modem On"},
    {T::RtkPlatformState_v1::MODEM_CONNECTING, "MODEM_CONNECTING", "Modem Connecting"},
    {T::RtkPlatformState_v1::MODEM_DISCONNECTING, "MODEM_DISCONNECTING", "Modem Disconnecting"},
    {T::RtkPlatformState_v1::MODEM_CONNECTED, "MODEM_CONNECTED", "Modem Connected"},
    {T::RtkPlatformState_v1::SERVICE_CONNECTING, "SERVICE_CONNECTING", "RTK Service Connecting"},
    {T::RtkPlatformState_v1::SERVICE_CONNECTION_FAILED, "SERVICE_CONNECTION_FAILED", "RTK Service Connection Failed"},
    {T::RtkPlatformState_v1::SERVICE_CONNECTION_CANCELED, "SERVICE_CONNECTION_CANCELED",
     "RTK Service Connection Canceled"},
    {T::RtkPlatformState_v1::SERVICE_DISCONNECTING, "SERVICE_DISCONNECTING", "RTK Service Disconnecting"},
    {T::RtkPlatformState_v1::SERVICE_CONNECTED, "SERVICE_CONNECTED", "RTK Service Connected"},
    {T::RtkPlatformState_v1::PLATFORM_ERROR, "PLATFORM_ERROR", "Unknown Error"},
    {T::RtkPlatformState_v1::RESET_MODEM, "RESET_MODEM", "Reset Modem"},
};

// Kept apart from the platform status codes below because both tables label their good state "OK".
// In one two-way object that label could lead back to just one of the two values.
constexpr EnumerationRow rtkControllerStatusCodesV1[] = {
    {T::RtkControllerStatusCode_v1::CONTROLLER_OK, "CONTROLLER_OK", "OK"},
    {T::RtkControllerStatusCode_v1::WAITING_NMEA, "WAITING_NMEA", "Awaiting NMEA"},
    {T::RtkControllerStatusCode_v1::RTK_TIMEOUT, "RTK_TIMEOUT", "RTK Timed-out"},
    {T::RtkControllerStatusCode_v1::RTK_UNAVAILABLE, "RTK_UNAVAILABLE", "Out of Range"},
    {T::RtkControllerStatusCode_v1::CONFIG_INVALID, "CONFIG_INVALID", "Invalid Configuration"},
};

// The page titles this field "Connection Status", and the texts follow that: the dropped
// connections are told apart as RTK service and cell, and MODEM_ERROR covers the modem itself.
constexpr EnumerationRow rtkPlatformStatusCodesV1[] = {
    {T::RtkPlatformStatusCode_v1::PLATFORM_OK, "PLATFORM_OK", "OK"},
    {T::RtkPlatformStatusCode_v1::RTK_CONNECTION_DROPPED, "RTK_CONNECTION_DROPPED", "RTK Service Dropped"},
    {T::RtkPlatformStatusCode_v1::CELL_CONNECTION_DROPPED, "CELL_CONNECTION_DROPPED", "Cell Connection Dropped"},
    {T::RtkPlatformStatusCode_v1::MODEM_ERROR, "MODEM_ERROR", "Modem Error"},
};

// The last of the v1 value tables with a field to itself. Signal quality, the remaining v1 field,
// takes its texts from rtkSignalQualities, which the newer layout uses too.
constexpr EnumerationRow rtkResetReasonsV1[] = {
    {T::RtkResetReasons_v1::POWER_ON, "POWER_ON", "Power-On"},
    {T::RtkResetReasons_v1::UNKNOWN, "UNKNOWN", "Unknown"},
    {T::RtkResetReasons_v1::SOFT_RESET, "SOFT_RESET", "Soft Reset"},
    {T::RtkResetReasons_v1::HARDWARE_ERROR_RESET, "HARDWARE_ERROR_RESET", "Hardware Error Reset"},
};

// Fields of the status word without the _v1 suffix, a different set from rtkStatusFlagsV1.
// MODEM_STATE, CONNECTION_TYPE and SIGNAL_QUALITY have value tables below; the other fields, such
// as RSSI and the timeouts, have none here, so their raw value has no text.
constexpr EnumerationRow rtkStatusFlags[] = {
    {T::RtkStatusFlags::MODEM_STATE, "MODEM_STATE", "Modem State"},
    {T::RtkStatusFlags::CONNECTION_TYPE, "CONNECTION_TYPE", "Connection Type"},
    {T::RtkStatusFlags::RSSI, "RSSI", "RSSI"},
    {T::RtkStatusFlags::SIGNAL_QUALITY, "SIGNAL_QUALITY", "Signal Quality"},
    {T::RtkStatusFlags::TOWER_CHANGE_INDICATOR, "TOWER_CHANGE_INDICATOR", "Tower Changes"},
    {T::RtkStatusFlags::NMEA_TIMEOUT, "NMEA_TIMEOUT", "NMEA Timeout"},
    {T::RtkStatusFlags::SERVER_TIMEOUT, "SERVER_TIMEOUT", "Server Timeout"},
    {T::RtkStatusFlags::RTCM_TIMEOUT, "RTCM_TIMEOUT", "RTCM Timeout"},
    {T::RtkStatusFlags::DEVICE_OUT_OF_RANGE, "DEVICE_OUT_OF_RANGE", "Out of Range"},
    {T::RtkStatusFlags::CORRECTIONS_UNAVAILABLE, "CORRECTIONS_UNAVAILABLE", "Corrections Unavailable"},
};

// NETWORK_CONNECTED is labelled just "Connected", while the two later connected states add "+
// Idle" or "+ Streaming". The three labels must stay distinct for a label to lead back to the
// right state.
constexpr EnumerationRow rtkModemStates[] = {
    {T::RtkModemState::OFF, "OFF", "Off"},
    {T::RtkModemState::NO_NETWORK, "NO_NETWORK", "No Network"},
    {T::RtkModemState::NETWORK_CONNECTED, "NETWORK_CONNECTED", "Connected"},
    {T::RtkModemState::CONFIGURING_DATA_CONTEXT, "CONFIGURING_DATA_CONTEXT", "Configuring Data Context"},
    {T::RtkModemState::ACTIVATING_DATA_CONTEXT, "ACTIVATING_DATA_CONTEXT", "Activating Data Context"},
    {T::RtkModemState::CONFIGURING_SOCKET, "CONFIGURING_SOCKET", "Configuring Socket"},
    {T::RtkModemState::WAITING_ON_SERVER_HANDSHAKE, "WAITING_ON_SERVER_HANDSHAKE", "Waiting on Server Handshake"},
    {T::RtkModemState::CONNECTED_AND_IDLE, "CONNECTED_AND_IDLE", "Connected + Idle"},
    {T::RtkModemState::CONNECTED_AND_STREAMING, "CONNECTED_AND_STREAMING", "Connected + Streaming"},
};

// The names carry the CONNECTION_ prefix because a C++ identifier can't start with a digit; the
// labels drop it and show "2G" to "5G".
constexpr EnumerationRow rtkConnectionTypes[] = {
    {T::RtkConnectionType::NO_CONNECTION, "NO_CONNECTION", "No Connection"},
    {T::RtkConnectionType::CONNECTION_2G, "CONNECTION_2G", "2G"},
    {T::RtkConnectionType::CONNECTION_3G, "CONNECTION_3G", "3G"},
    {T::RtkConnectionType::CONNECTION_4G, "CONNECTION_4G", "4G"},
    {T::RtkConnectionType::CONNECTION_5G, "CONNECTION_5G", "5G"},
};

// Both layouts' signal-quality field; a shared label reads back as its highest value.
constexpr EnumerationRow rtkSignalQualities[] = {
    {0, nullptr, "Unavailable"}, {1, nullptr, "Weak"},   {2, nullptr, "Weak"},    {3, nullptr, "Good"},
    {4, nullptr, "Good"},        {5, nullptr, "Strong"}, {6, nullptr, "Strong"},  {7, nullptr, "Strong"},
    {8, nullptr, "Strong"},      {9, nullptr, "Strong"}, {10, nullptr, "Strong"},
};

// GPIO as a source and PPS_FEATURE as a pin's feature are listed separately: this table names
// where the pulse comes from, while ppsBehaviors names the direction of a pin that carries it.
constexpr EnumerationRow ppsSources[] = {
    {T::PpsSource::DISABLED, "DISABLED", "Disabled"},       {T::PpsSource::RECEIVER_1, "RECEIVER_1", "Receiver 1"},
    {T::PpsSource::RECEIVER_2, "RECEIVER_2", "Receiver 2"}, {T::PpsSource::GPIO, "GPIO", "GPIO"},
    {T::PpsSource::GENERATED, "GENERATED", "Generated"},
};

using Feature = T::GpioFeature;

// The name strings, apart from UNUSED_FEATURE, are typed again as keys in behaviorsByFeature, and
// nothing ties the two together at compile time. Rename a feature in both places, or a lookup of
// its behaviours by name will miss. Labels can change freely: ENCODER_FEATURE already reads
// "Odometer".
constexpr EnumerationRow gpioFeatures[] = {
    {Feature::UNUSED_FEATURE, "UNUSED_FEATURE", "Unused"},
    {Feature::GPIO_FEATURE, "GPIO_FEATURE", "GPIO"},
    {Feature::PPS_FEATURE, "PPS_FEATURE", "PPS"},
    {Feature::ENCODER_FEATURE, "ENCODER_FEATURE", "Odometer"},
    {Feature::EVENT_TIMESTAMP_FEATURE, "EVENT_TIMESTAMP_FEATURE", "Event Timestamp"},
    {Feature::UART_FEATURE, "UART_FEATURE", "NMEA (UART)"},
};

// Behaviours are listed per feature and not in one table. "Input" is a label both here and in
// ppsBehaviors, so one shared two-way object couldn't lead back from it to both values.
constexpr EnumerationRow gpioBehaviors[] = {
    {T::GpioBehavior::GPIO_INPUT, "GPIO_INPUT", "Input"},
    {T::GpioBehavior::GPIO_OUTPUT_LOW, "GPIO_OUTPUT_LOW", "Output Low"},
    {T::GpioBehavior::GPIO_OUTPUT_HIGH, "GPIO_OUTPUT_HIGH", "Output High"},
};

// A PPS pin has one output behaviour, where a plain GPIO pin has two, low and high, so the two
// tables can't stand in for each other.
constexpr EnumerationRow ppsBehaviors[] = {
    {T::PpsBehavior::PPS_INPUT, "PPS_INPUT", "Input"},
    {T::PpsBehavior::PPS_OUTPUT, "PPS_OUTPUT", "Output"},
};

// The names say encoder although the feature these belong to is shown as "Odometer"; the labels
// here keep the encoder wording.
constexpr EnumerationRow encoderBehaviors[] = {
    {T::EncoderBehavior::ENCODER_A, "ENCODER_A", "Encoder A"},
    {T::EncoderBehavior::ENCODER_B, "ENCODER_B", "Encoder B"},
};

// Which edge of the input gives the timestamp. These belong to the pin's own feature and are
// separate from the event triggers' GPIO modes further down, which have an "Edge" entry of their
// own.
constexpr EnumerationRow eventTimestampBehaviors[] = {
    {T::EventTimestampBehavior::TIMESTAMP_RISING, "TIMESTAMP_RISING", "Rising Edge"},
    {T::EventTimestampBehavior::TIMESTAMP_FALLING, "TIMESTAMP_FALLING", "Falling Edge"},
    {T::EventTimestampBehavior::TIMESTAMP_EITHER, "TIMESTAMP_EITHER", "Either Edge"},
};

// Port and direction are folded into one value, so a pin's behaviour alone tells both:
// UART_PORT3_RX is the receiving pin of port 3. Ports 2 and 3 are the ones listed.
constexpr EnumerationRow uartBehaviors[] = {
    {T::UartBehavior::UART_PORT2_TX, "UART_PORT2_TX", "UART Transmit Port 2"},
    {T::UartBehavior::UART_PORT2_RX, "UART_PORT2_RX", "UART Receive Port 2"},
    {T::UartBehavior::UART_PORT3_TX, "UART_PORT3_TX", "UART Transmit Port 3"},
    {T::UartBehavior::UART_PORT3_RX, "UART_PORT3_RX", "UART Receive Port 3"},
};

// Keyed by the feature's name; an unused pin has no behaviour.
struct FeatureBehaviors
{
    // Becomes the last step of the path under "Behavior", so it must be spelled exactly as the
    // name in gpioFeatures.
    const char* feature;
    // A view, not a copy. It stays valid because the tables it points at are constants at
    // namespace scope and live as long as the program; a span lets tables of two, three and four
    // rows share this one type.
    std::span<const EnumerationRow> behaviors;
};

// writeInertialPortEnumerations walks this list, so a new feature needs a row here as well as in
// gpioFeatures; without it the feature is offered but has no behaviours. UNUSED_FEATURE is left
// out on purpose of the lookup: it has no table to point to.
constexpr FeatureBehaviors behaviorsByFeature[] = {
    {"GPIO_FEATURE", gpioBehaviors},       {"PPS_FEATURE", ppsBehaviors},
    {"ENCODER_FEATURE", encoderBehaviors}, {"EVENT_TIMESTAMP_FEATURE", eventTimestampBehaviors},
    {"UART_FEATURE", uartBehaviors},
};

constexpr EnumerationRow pinModes[] = {
    {T::PinModes::OPEN_DRAIN, "OPEN_DRAIN", "Open Drain"},
    {T::PinModes::PULLDOWN, "PULLDOWN", "Pulldown"},
    {T::PinModes::PULLUP, "PULLUP", "Pullup"},
};

constexpr EnumerationRow commPortTypes[] = {
    {T::CommPortType::SPECIAL, "SPECIAL", "Special"},
    {T::CommPortType::UART, "UART", "UART"},
    {T::CommPortType::USB, "USB", "USB"},
};

// The rows stop after the name, unlike the other tables in this part of the code, which all give a
// label. There is no separate display text for these modes.
constexpr EnumerationRow eventModes[] = {
    {T::EventMode::DISABLED, "DISABLED"},
    {T::EventMode::ENABLED, "ENABLED"},
    {T::EventMode::TEST, "TEST"},
    {T::EventMode::TEST_PULSE, "TEST_PULSE"},
};

// A threshold trigger is labelled "Data", a combination "Combo".
constexpr EnumerationRow eventTriggerTypes[] = {
    {T::EventTriggerType::NONE, "NONE", "Unused"},
    {T::EventTriggerType::GPIO, "GPIO", "GPIO"},
    {T::EventTriggerType::THRESHOLD, "THRESHOLD", "Data"},
    {T::EventTriggerType::COMBINATION, "COMBINATION", "Combo"},
};

// Labels drop the "while": WHILE_HIGH shows as "High". EDGE shows as "Edge" here, but the action
// mode of the same name shows as "Toggle".
constexpr EnumerationRow eventTriggerGpioModes[] = {
    {T::EventTriggerGpioMode::DISABLED, "DISABLED", "Disabled"},
    {T::EventTriggerGpioMode::WHILE_HIGH, "WHILE_HIGH", "High"},
    {T::EventTriggerGpioMode::WHILE_LOW, "WHILE_LOW", "Low"},
    {T::EventTriggerGpioMode::EDGE, "EDGE", "Edge"},
};

// "Threshold" is the label of WINDOW_TYPE, one mode of a threshold trigger. The trigger type
// THRESHOLD itself is labelled "Data", so the word on the page and the name in code refer to
// different levels.
constexpr EnumerationRow eventTriggerThresholdModes[] = {
    {T::EventTriggerThresholdMode::WINDOW_TYPE, "WINDOW_TYPE", "Threshold"},
    {T::EventTriggerThresholdMode::INTERVAL_TYPE, "INTERVAL_TYPE", "Interval"},
};

// MESSAGE shares the label "Data" with the THRESHOLD trigger type. The two don't clash because
// triggers and actions are written to separate objects.
constexpr EnumerationRow eventActionTypes[] = {
    {T::EventActionType::NONE, "NONE", "Unused"},
    {T::EventActionType::GPIO, "GPIO", "GPIO"},
    {T::EventActionType::MESSAGE, "MESSAGE", "Data"},
};

// EDGE is labelled "Toggle" because for an output it describes a change of state, where the
// trigger mode EDGE describes a change being watched for.
constexpr EnumerationRow eventActionGpioModes[] = {
    {T::EventActionGpioMode::DISABLED, "DISABLED", "Disabled"},
    {T::EventActionGpioMode::ACTIVE_HIGH, "ACTIVE_HIGH", "Active High"},
    {T::EventActionGpioMode::ACTIVE_LOW, "ACTIVE_LOW", "Active Low"},
    {T::EventActionGpioMode::ONESHOT_HIGH, "ONESHOT_HIGH", "Oneshot High"},
    {T::EventActionGpioMode::ONESHOT_LOW, "ONESHOT_LOW", "Oneshot Low"},
    {T::EventActionGpioMode::EDGE, "EDGE", "Toggle"},
};

// Pin n is bit n - 1, so the numbers are masks and not pin numbers: pin 3 is 1 << 2 = 0x04, and
// pins 1 and 3 together are 0x05.
constexpr EnumerationRow gpioPinBits[] = {
    {0x01, "PIN_1", "Pin 1"},
    {0x02, "PIN_2", "Pin 2"},
    {0x04, "PIN_3", "Pin 3"},
    {0x08, "PIN_4", "Pin 4"},
};

// The state of a single pin after its bit has been picked out, not the whole bitfield. The name is
// null because these rows exist for their labels alone.
constexpr EnumerationRow gpioPinStates[] = {
    {0, nullptr, "Low"},
    {1, nullptr, "High"},
};

// These values come from the raw-byte packet header in namespace vexa, not from InertialTypes,
// though they are written under InertialTypes with the rest.
constexpr EnumerationRow rawBytePacketTypes[] = {
    {vexa::INVALID_PACKET, "INVALID_PACKET", "Invalid Packet"},
    {vexa::DATA_PACKET, "DATA_PACKET", "Data Packet"},
    {vexa::COMMAND_PACKET, "COMMAND_PACKET", "Command Packet"},
    {vexa::NO_PACKET_FOUND, "NO_PACKET_FOUND", "No Packet Found"},
};

// Tells the direction of the bytes as seen from the host: FROM_READ is labelled "Read" and
// FROM_SEND "Sent".
constexpr EnumerationRow rawBytePacketSources[] = {
    {vexa::FROM_READ, "FROM_READ", "Read"},
    {vexa::FROM_SEND, "FROM_SEND", "Sent"},
};

// Continuous built-in test: a single report byte is listed by 8-bit values, a
// pair of bytes by 16-bit values. Maps without a series are the bits both
// series share.
constexpr EnumerationRow bitSystemGeneral[] = {
    {std::uint8_t{0x01}, "SYSTEM_CLOCK_FAILURE", "System Clock Failure"},
    {std::uint8_t{0x02}, "POWER_FAULT", "Power Fault"},
    {std::uint8_t{0x10}, "FIRMWARE_FAULT", "Firmware Fault"},
    {std::uint8_t{0x20}, "TIMING_OVERLOAD", "Timing Overload"},
    {std::uint8_t{0x40}, "BUFFER_OVERRUN", "Buffer Overrun"},
};

// One byte, so its masks are 8-bit. The calibration errors fill the upper half, one bit per
// sensor: 0x50 is 0x40 + 0x10, mag and accel calibration errors together. Bits 0x08 and 0x80 have
// no row.
constexpr EnumerationRow bitImuGeneral[] = {
    {std::uint8_t{0x01}, "CLOCK_FAULT", "Clock Fault"},
    {std::uint8_t{0x02}, "COMMUNICATION_FAULT", "Communication Fault"},
    {std::uint8_t{0x04}, "TIMING_OVERRUN", "Timing Overrun"},
    {std::uint8_t{0x10}, "CALIBRATION_ERROR_ACCEL", "Accel Calibration Error"},
    {std::uint8_t{0x20}, "CALIBRATION_ERROR_GYRO", "Gyro Calibration Error"},
    {std::uint8_t{0x40}, "CALIBRATION_ERROR_MAG", "Mag Calibration Error"},
};

// Two bytes, four bits to a sensor, from the lowest: mag, pressure, accel, gyro. Within each group
// 1 is a general fault, 2 an overrange and 4 a failed self test, and the fourth bit has no row. So
// 0x2400 is 0x2000 + 0x0400: gyro overrange and accel self-test failure.
constexpr EnumerationRow bitImuSensors[] = {
    {std::uint16_t{0x0001}, "MAG_GENERAL_FAULT", "Mag General Fault"},
    {std::uint16_t{0x0002}, "MAG_OVERRANGE", "Mag Overrange"},
    {std::uint16_t{0x0004}, "MAG_SELF_TEST_FAIL", "Mag Self Test Fail"},
    {std::uint16_t{0x0010}, "PRESSURE_GENERAL_FAULT", "Pressure General Fault"},
    {std::uint16_t{0x0020}, "PRESSURE_OVERRANGE", "Pressure Overrange"},
    {std::uint16_t{0x0040}, "PRESSURE_SELF_TEST_FAIL", "Pressure Self Test Fail"},
    {std::uint16_t{0x0100}, "ACCEL_GENERAL_FAULT", "Accel General Fault"},
    {std::uint16_t{0x0200}, "ACCEL_OVERRANGE", "Accel Overrange"},
    {std::uint16_t{0x0400}, "ACCEL_SELF_TEST_FAIL", "Accel Self Test Fail"},
    {std::uint16_t{0x1000}, "GYRO_GENERAL_FAULT", "Gyro General Fault"},
    {std::uint16_t{0x2000}, "GYRO_OVERRANGE", "Gyro Overrange"},
    {std::uint16_t{0x4000}, "GYRO_SELF_TEST_FAIL", "Gyro Self Test Fail"},
};

// Just the two bits whose meaning both series share. To read a whole filter byte, use this table
// together with the series' own one; their bits don't overlap.
constexpr EnumerationRow bitFilterGeneral[] = {
    {std::uint8_t{0x04}, "TIMING_OVERRUN", "Timing Overrun"},
    {std::uint8_t{0x08}, "TIMING_UNDERRUN", "Timing Underrun"},
};

// All rows lie in the upper byte of the pair: 0x0100 to 0x0800 concern the filter, 0x1000 to
// 0x8000 the IMU. For example, 0x1100 means that both are stuck.
constexpr EnumerationRow pw7BitSystemProcess[] = {
    {std::uint16_t{0x0100}, "FILTER_STUCK", "Filter Stuck"},
    {std::uint16_t{0x0200}, "FILTER_RATE_MISMATCH", "Filter Rate Mismatch"},
    {std::uint16_t{0x0400}, "FILTER_DROPPED_DATA", "Filter Dropped Data"},
    {std::uint16_t{0x0800}, "FILTER_PROCESS_FAULT", "Filter Process Fault"},
    {std::uint16_t{0x1000}, "IMU_STUCK", "IMU Stuck"},
    {std::uint16_t{0x2000}, "IMU_DROPPED_DATA", "IMU Dropped Data"},
    {std::uint16_t{0x4000}, "IMU_RATE_MISMATCH", "IMU Rate Mismatch"},
    {std::uint16_t{0x8000}, "IMU_PROCESS_FAULT", "IMU Process Fault"},
};

// Completes bitFilterGeneral for this series. The same bit 0x01 reads "Clock Fault" in the EY7
// table, which is why it can't move into the shared one.
constexpr EnumerationRow pw7BitFilterGeneral[] = {
    {std::uint8_t{0x01}, "FAULT", "Fault"},
};

// Four bits to a processor: GNSS in 0x000F, IMU in 0x0F00, filter in 0xF000, with the same four
// faults in the same order; 0x00F0 has no rows. The series must be known before decoding: 0x0200
// is an IMU command response fault here but a filter rate mismatch in the PW7 table.
constexpr EnumerationRow ey7BitSystemProcess[] = {
    {std::uint16_t{0x0001}, "GNSS_CONTROL_LINE_FAULT", "GNSS Control Line Fault"},
    {std::uint16_t{0x0002}, "GNSS_COMMAND_RESPONSE_FAULT", "GNSS Command Response Fault"},
    {std::uint16_t{0x0004}, "GNSS_SPI_TRANSFER_FAULT", "GNSS SPI Transfer Fault"},
    {std::uint16_t{0x0008}, "GNSS_DATA_FRAME_FAULT", "GNSS Data Frame Fault"},
    {std::uint16_t{0x0100}, "IMU_CONTROL_LINE_FAULT", "IMU Control Line Fault"},
    {std::uint16_t{0x0200}, "IMU_COMMAND_RESPONSE_FAULT", "IMU Command Response Fault"},
    {std::uint16_t{0x0400}, "IMU_SPI_TRANSFER_FAULT", "IMU SPI Transfer Fault"},
    {std::uint16_t{0x0800}, "IMU_DATA_FRAME_FAULT", "IMU Data Frame Fault"},
    {std::uint16_t{0x1000}, "FILTER_CONTROL_LINE_FAULT", "Filter Control Line Fault"},
    {std::uint16_t{0x2000}, "FILTER_COMMAND_RESPONSE_FAULT", "Filter Command Response Fault"},
    {std::uint16_t{0x4000}, "FILTER_SPI_TRANSFER_FAULT", "Filter SPI Transfer Fault"},
    {std::uint16_t{0x8000}, "FILTER_DATA_FRAME_FAULT", "Filter Data Frame Fault"},
};

// Fills the bits that bitFilterGeneral leaves free. With its 0x04 and 0x08 added, all eight bits
// of the byte have a meaning in this series.
constexpr EnumerationRow ey7BitFilterGeneral[] = {
    {std::uint8_t{0x01}, "CLOCK_FAULT", "Clock Fault"},
    {std::uint8_t{0x02}, "HARDWARE_FAULT", "Hardware Fault"},
    {std::uint8_t{0x10}, "COMMUNICATION_ERROR_IMU_SPI", "Communication Error IMU SPI"},
    {std::uint8_t{0x20}, "COMMUNICATION_ERROR_GNSS_SPI", "Communication Error GNSS SPI"},
    {std::uint8_t{0x40}, "COMMUNICATION_ERROR_COMMS_SPI", "Communication Error COMMS SPI"},
    {std::uint8_t{0x80}, "COMMUNICATION_ERROR_COMMS_UART", "Communication Error COMMS UART"},
};

// The bit positions are this byte's own and don't follow the filter byte: "Communication Error
// COMMS SPI" is 0x08 here and 0x40 there, and "Timing Overrun" is 0x40 here and 0x04 there.
constexpr EnumerationRow ey7BitGnssGeneral[] = {
    {std::uint8_t{0x01}, "CLOCK_FAULT", "Clock Fault"},
    {std::uint8_t{0x02}, "HARDWARE_FAULT", "Hardware Fault"},
    {std::uint8_t{0x04}, "COMMUNICATION_ERROR_COMMS_SERIAL", "Communication Error COMMS Serial"},
    {std::uint8_t{0x08}, "COMMUNICATION_ERROR_COMMS_SPI", "Communication Error COMMS SPI"},
    {std::uint8_t{0x10}, "COMMUNICATION_ERROR_NAV_SPI", "Communication Error NAV SPI"},
    {std::uint8_t{0x20}, "GPS_TIME_FAULT", "GPS Time Fault"},
    {std::uint8_t{0x40}, "TIMING_OVERRUN", "Timing Overrun"},
};

// Receiver 1 takes five bits in a row, 0x0100 to 0x1000. Receiver 2 has the same five faults in
// the same order, but they start at 0x2000 and run over into the other byte: after 0x8000 come
// 0x0001 and 0x0002. So 0x4002 is a receiver 2 fault with a receiver 2 solution fault, and both
// bytes are needed to judge that receiver.
constexpr EnumerationRow ey7BitGnssReceivers[] = {
    {std::uint16_t{0x0001}, "OPEN_ANTENNA_2", "Antenna 2 Open"},
    {std::uint16_t{0x0002}, "SOLUTION_FAULT_RECEIVER_2", "Receiver 2 Solution Fault"},
    {std::uint16_t{0x0004}, "RTCM_COMMUNICATION_FAULT", "RTCM Communication Fault"},
    {std::uint16_t{0x0008}, "RTK_DONGLE_FAULT", "RTK Dongle Fault"},
    {std::uint16_t{0x0100}, "POWER_FAULT_RECEIVER_1", "Receiver 1 Power Fault"},
    {std::uint16_t{0x0200}, "FAULT_RECEIVER_1", "Receiver 1 Fault"},
    {std::uint16_t{0x0400}, "SHORTED_ANTENNA_1", "Antenna 1 Shorted"},
    {std::uint16_t{0x0800}, "OPEN_ANTENNA_1", "Antenna 1 Open"},
    {std::uint16_t{0x1000}, "SOLUTION_FAULT_RECEIVER_1", "Receiver 1 Solution Fault"},
    {std::uint16_t{0x2000}, "POWER_FAULT_RECEIVER_2", "Receiver 2 Power Fault"},
    {std::uint16_t{0x4000}, "FAULT_RECEIVER_2", "Receiver 2 Fault"},
    {std::uint16_t{0x8000}, "SHORTED_ANTENNA_2", "Antenna 2 Shorted"},
};

// Four bits to a sensor, with X, Y and Z as 1, 2 and 4; pressure has no axes and takes one bit.
// 0x0210 is 0x0200 + 0x0010, Mag Y and Gyro X. The sensor order differs from bitImuSensors, where
// 0x0200 is the accel overrange, so the masks can't be swapped.
constexpr EnumerationRow overrangeStatusAxes[] = {
    {std::uint16_t{0x0001}, "ACCEL_X", "Accel X"}, {std::uint16_t{0x0002}, "ACCEL_Y", "Accel Y"},
    {std::uint16_t{0x0004}, "ACCEL_Z", "Accel Z"}, {std::uint16_t{0x0010}, "GYRO_X", "Gyro X"},
    {std::uint16_t{0x0020}, "GYRO_Y", "Gyro Y"},   {std::uint16_t{0x0040}, "GYRO_Z", "Gyro Z"},
    {std::uint16_t{0x0100}, "MAG_X", "Mag X"},     {std::uint16_t{0x0200}, "MAG_Y", "Mag Y"},
    {std::uint16_t{0x0400}, "MAG_Z", "Mag Z"},     {std::uint16_t{0x1000}, "PRESSURE", "Pressure"},
};

using Range = T::SensorRangeType;

// The published names are longer than the enumerators, such as "ACCELEROMETER" for ACCEL, and
// "ALL" stands for ALL_SENSORS. The table is used twice, once for its names and once for its
// labels.
constexpr EnumerationRow sensorRangeTypes[] = {
    {Range::ALL_SENSORS, "ALL", "All"},        {Range::ACCEL, "ACCELEROMETER", "Accelerometer"},
    {Range::GYRO, "GYROSCOPE", "Gyroscope"},   {Range::MAG, "MAGNETOMETER", "Magnetometer"},
    {Range::PRESSURE, "PRESSURE", "Pressure"},
};

// Each sensor type with the calibration unit the page shows its ranges in.
std::vector<std::pair<std::uint32_t, std::uint32_t>> sensorRangeUnits()
{
    using namespace vexa::WirelessTypes;
    // Type first, unit second. ALL_SENSORS goes with unit_none because the sensors below it are
    // measured in different units. A sensor type added to sensorRangeTypes needs a pair here too,
    // or it will have no unit.
    const std::pair<Range, CalCoef_Unit> units[] = {
        {Range::ALL_SENSORS, unit_none},
        {Range::ACCEL, unit_accel_g},
        {Range::GYRO, unit_angVelocity_degreesPerSec},
        {Range::MAG, unit_magneticFlux_gauss},
        {Range::PRESSURE, unit_pressure_millibar},
    };
    // Plain numbers, the form in which the pairs are handed to numberPairObject.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (const auto& [type, unit] : units)
    {
        // Both enumerators are turned into their numeric values here, so the document holds
        // numbers and no trace of the C++ enum types.
        pairs.emplace_back(enumerationValue(type), enumerationValue(unit));
    }
    return pairs;
}

} // namespace

// Writes both layouts of the RTK status, the _v1 one and the later one, side by side; a reader
// picks the set that matches its device. Paths leave out the root, since setEnumeration serves
// both the names in VEXA and the labels in VEXA_LABELS.
void writeInertialRtkEnumerations(ConstantsDocument& document)
{
    document.setEnumeration({"InertialTypes", "RtkCorrectionsStatus"}, rtkCorrectionsStatus);
    document.setEnumeration({"InertialTypes", "RtkStatusFlags_v1"}, rtkStatusFlagsV1);
    document.setEnumeration({"InertialTypes", "RtkControllerState_v1"}, rtkControllerStatesV1);
    document.setEnumeration({"InertialTypes", "RtkPlatformState_v1"}, rtkPlatformStatesV1);
    document.setEnumeration({"InertialTypes", "RtkControllerStatusCode_v1"}, rtkControllerStatusCodesV1);
    document.setEnumeration({"InertialTypes", "RtkPlatformStatusCode_v1"}, rtkPlatformStatusCodesV1);
    document.setEnumeration({"InertialTypes", "RtkResetReasons_v1"}, rtkResetReasonsV1);
    document.setEnumeration({"InertialTypes", "RtkStatusFlags"}, rtkStatusFlags);
    document.setEnumeration({"InertialTypes", "RtkModemState"}, rtkModemStates);
    document.setEnumeration({"InertialTypes", "RtkConnectionType"}, rtkConnectionTypes);
    // One table for both layouts. As labels repeat, going from label to value gives the highest
    // match: "Weak" gives 2, "Good" 4 and "Strong" 10. Use the label for display, not to recover
    // the exact quality.
    document.setEnumeration({"InertialTypes", "RtkSignalQuality"}, rtkSignalQualities);
}

// Covers pins, ports, events and raw bytes. Behaviours sit one level deeper than the other
// enumerations, under their feature's name, so their parent objects are made first.
void writeInertialPortEnumerations(ConstantsDocument& document)
{
    document.setEnumeration({"InertialTypes", "PpsSource"}, ppsSources);
    document.setEnumeration({"InertialTypes", "GpioFeature"}, gpioFeatures);
    // Start from empty parents in both trees, before the loop fills them. Set after the loop,
    // these would put empty objects in place of the behaviours.
    document.set({"VEXA", "InertialTypes", "Behavior"}, boost::json::object());
    document.set({"VEXA_LABELS", "InertialTypes", "Behavior"}, boost::json::object());
    for (const auto& [feature, behaviors] : behaviorsByFeature)
    {
        // Gives paths such as InertialTypes.Behavior.PPS_FEATURE, so a reader goes from a pin's
        // feature value to its name and from there to the behaviours allowed for it.
        document.setEnumeration({"InertialTypes", "Behavior", feature}, behaviors);
    }
    document.setEnumeration({"InertialTypes", "PinModes"}, pinModes);
    document.setEnumeration({"InertialTypes", "CommPortType"}, commPortTypes);
    document.setEnumeration({"InertialTypes", "EventMode"}, eventModes);
    document.setEnumeration({"InertialTypes", "EventTriggerType"}, eventTriggerTypes);
    document.setEnumeration({"InertialTypes", "EventTriggerGpioMode"}, eventTriggerGpioModes);
    document.setEnumeration({"InertialTypes", "EventTriggerThresholdMode"}, eventTriggerThresholdModes);
    document.setEnumeration({"InertialTypes", "EventActionType"}, eventActionTypes);
    document.setEnumeration({"InertialTypes", "EventActionGpioMode"}, eventActionGpioModes);
    document.setEnumeration({"InertialTypes", "GpioPinBitfield"}, gpioPinBits);
    // Goes with GpioPinBitfield above: that one names the pin a bit belongs to, this one gives the
    // text for the bit's state.
    document.setEnumeration({"InertialTypes", "GpioPinStateLabels"}, gpioPinStates);
    document.setEnumeration({"InertialTypes", "RawBytePacketType"}, rawBytePacketTypes);
    document.setEnumeration({"InertialTypes", "RawBytePacketSource"}, rawBytePacketSources);
}

// The built-in test maps come in three sets: bits common to both series, then those with the PW7
// prefix, then those with EY7. A reader combines the common map with the one for its series where
// both exist, as for Filter_General.
void writeInertialHealthEnumerations(ConstantsDocument& document)
{
    document.setEnumeration({"InertialTypes", "ContinuousBIT_System_General"}, bitSystemGeneral);
    document.setEnumeration({"InertialTypes", "ContinuousBIT_IMU_General"}, bitImuGeneral);
    document.setEnumeration({"InertialTypes", "ContinuousBIT_IMU_Sensors"}, bitImuSensors);
    document.setEnumeration({"InertialTypes", "ContinuousBIT_Filter_General"}, bitFilterGeneral);
    document.setEnumeration({"InertialTypes", "PW7ContinuousBIT_System_Process"}, pw7BitSystemProcess);
    document.setEnumeration({"InertialTypes", "PW7ContinuousBIT_Filter_General"}, pw7BitFilterGeneral);
    document.setEnumeration({"InertialTypes", "EY7ContinuousBIT_System_Process"}, ey7BitSystemProcess);
    document.setEnumeration({"InertialTypes", "EY7ContinuousBIT_Filter_General"}, ey7BitFilterGeneral);
    document.setEnumeration({"InertialTypes", "EY7ContinuousBIT_GNSS_General"}, ey7BitGnssGeneral);
    document.setEnumeration({"InertialTypes", "EY7ContinuousBIT_GNSS_Receivers"}, ey7BitGnssReceivers);
    document.setEnumeration({"InertialTypes", "OverrangeStatusAxes"}, overrangeStatusAxes);

    // SensorRanges is written with plain set calls because its two trees differ in shape. Under
    // VEXA it holds two children, Type and Unit, so the empty parent has to come before them.
    document.set({"VEXA", "InertialTypes", "SensorRanges"}, boost::json::object());
    document.set({"VEXA", "InertialTypes", "SensorRanges", "Type"}, twoWayObject(namesOf(sensorRangeTypes)));
    // Joined to Type through the sensor type's number: look up the type, then use the same number
    // here to find the unit for its ranges.
    document.set({"VEXA", "InertialTypes", "SensorRanges", "Unit"}, numberPairObject(sensorRangeUnits(), true));
    // The labels sit directly under SensorRanges, with no Type level as in VEXA, so a path that
    // works in one tree doesn't carry over to the other.
    document.set({"VEXA_LABELS", "InertialTypes", "SensorRanges"}, twoWayObject(labelsOf(sensorRangeTypes)));
}

} // namespace Quennix
