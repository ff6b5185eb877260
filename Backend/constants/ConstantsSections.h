// The sections of the constants document, one writer each; the builder calls
// them in the order of its table.
#pragma once

#include "Backend/constants/ConstantsDocument.h"

namespace Quennix
{

// VEXA.LibVersion, VEXA.DeviceState, VEXA.Connection.Type and their labels.
void writeLibraryConstants(ConstantsDocument& document);

// The empty objects VEXA.WirelessTypes, VEXA.WirelessModels, VEXA.GyxModels,
// VEXA.DisplacementModels and VEXA_LABELS.WirelessTypes, which later sections fill.
void writeWirelessContainers(ConstantsDocument& document);

// Microcontrollers, radio protocol, channels, transmit powers, retransmission,
// regions, power-up modes and base-station button actions.
void writeWirelessDeviceEnumerations(ConstantsDocument& document);

// Collection methods, data modes and formats, sampling modes, sample rates,
// storage limit, event triggers and fatigue modes.
void writeWirelessSamplingEnumerations(ConstantsDocument& document);

// Channel types, channel-group settings, settling times, filters, voltages and
// sensor output modes.
void writeWirelessChannelEnumerations(ConstantsDocument& document);

// Calibration equations and units, temperature transducers, and the results of
// automatic calibration and balancing.
void writeWirelessCalibrationEnumerations(ConstantsDocument& document);

// VEXA.WirelessTypes.InputRange and its number-to-label object.
void writeWirelessInputRanges(ConstantsDocument& document);

// Derived-channel categories and velocity unit, and the labels of the battery
// and external-power diagnostic values; the last of the wireless enumerations.
void writeWirelessDerivedEnumerations(ConstantsDocument& document);

// VEXA.WirelessModels.NodeModel and .BaseModel.
void writeWirelessModelTables(ConstantsDocument& document);

// VEXA.GyxModels (NodeModel, ModelNumber, CustomModelBase) and
// VEXA.DisplacementModels.NodeModel; resets the library's run-time custom-model
// table right before it writes CustomModelBase.
void writeInertialModelTables(ConstantsDocument& document);

// VEXA.GyxTypes and VEXA_LABELS.GyxTypes: data classes, data fields, qualifiers,
// function selectors, command sets, commands and additional identifiers.
void writeGyxProtocolTypes(ConstantsDocument& document);

// The empty objects VEXA.InertialTypes and VEXA_LABELS.InertialTypes, then the
// estimation filter's settings, states and status words.
void writeInertialFilterEnumerations(ConstantsDocument& document);

// Fix types, receiver and antenna states, constellations and signals, SBAS, the
// filter's GNSS aiding status and NMEA output.
void writeInertialGnssEnumerations(ConstantsDocument& document);

// The RTK corrections status and both layouts of an RTK device's status word.
void writeInertialRtkEnumerations(ConstantsDocument& document);

// PPS, GPIO features and behaviours, pin modes, ports, events and raw bytes.
void writeInertialPortEnumerations(ConstantsDocument& document);

// Continuous built-in test, overrange status and sensor ranges with their units.
void writeInertialHealthEnumerations(ConstantsDocument& document);

// VEXA.SampleRate.RateType, VEXA.ConfigIssue.ConfigOption and
// VEXA.SENSOR_DELAY_ALWAYS_ON.
void writeSampleRateAndConfigConstants(ConstantsDocument& document);

// VEXA.NodeEepromMap, from the library's node EEPROM table.
void writeNodeEepromMap(ConstantsDocument& document);

// QN and QN.ApiErrorCode.
void writeApiErrorCodes(ConstantsDocument& document);

// QN.StatefulStatus, the configuration keys and the small API enumerations.
void writeApiEnumerations(ConstantsDocument& document);

// QN.CommunicationMode, QN.HardwareId and QN.InertialCommunicationMode; the last
// entries of the document.
void writeInertialCommunicationModes(ConstantsDocument& document);

} // namespace Quennix
