// Startup settings (save, load, factory defaults), the settings export as ready-made command packets,
// and its replay on a device.
#include "vexa/inertial/GyxNode_Impl.h"

#include "vexa/core/Error.h"
#include "vexa/core/Log.h"
#include "vexa/inertial/BaseCommands.h"
#include "vexa/inertial/DataStreamCommands.h"
#include "vexa/inertial/FilterCommands.h"
#include "vexa/inertial/FilterSettingsCommands.h"
#include "vexa/inertial/GnssSettingsCommands.h"
#include "vexa/inertial/GyxNodeFeatures.h"
#include "vexa/inertial/GyxNodeInfo.h"
#include "vexa/inertial/SensorSettingsCommands.h"
#include "vexa/inertial/SystemCommands.h"
#include "vexa/inertial/ValueCommands.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vexa
{

namespace
{

using Types = GyxTypes;

// The data classes whose per-class settings the export and the save walk, in this order.
constexpr std::array<uint8_t, 10> settingDataClasses{0x80, 0x81, 0x82, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0xA0};

// Settings the export reads through their own operation rather than the generic read.
constexpr uint16_t typedExports[]{
    // An id listed here needs a case in typedPackets, because the default there returns no packets
    // and the export would then leave the setting out without a failure record. Listing an id also
    // makes it acceptable to replayRefusal, whatever selectors GyxCommand reports for it.
    Types::SENSOR_MESSAGE_FORMAT,
    Types::GNSS_MESSAGE_FORMAT,
    Types::EF_MESSAGE_FORMAT,
    Types::CONTINUOUS_DATA_STREAM,
    Types::GNSS_CONSTELLATION_SETTINGS,
    Types::GNSS_SBAS_SETTINGS,
    Types::GNSS_ASSIST_FIX_CONTROL,
    Types::GPS_DYNAMICS_MODE,
    Types::SENSOR_SIG_COND_SETTINGS,
    Types::ACCEL_BIAS,
    Types::GYRO_BIAS,
    Types::MAG_HARD_IRON_OFFSET,
    Types::MAG_SOFT_IRON_MATRIX,
    Types::CONING_SCULLING,
    Types::UART_BAUD_RATE,
    Types::LOWPASS_FILTER_SETTINGS,
    Types::COMPLEMENTARY_FILTER_SETTINGS,
    Types::DATA_STREAM_FORMAT,
    Types::POWER_STATES,
    Types::EF_VEHIC_DYNAMICS_MODE,
    Types::EF_SENS_VEHIC_FRAME_ROTATION_EULER,
    Types::EF_SENS_VEHIC_FRAME_OFFSET,
    Types::EF_ANTENNA_OFFSET,
    Types::EF_BIAS_EST_CTRL,
    Types::EF_GNSS_SRC_CTRL,
    Types::EF_HEADING_UPDATE_CTRL,
    Types::EF_AUTO_INIT_CTRL,
    Types::EF_ALTITUDE_AID_CTRL,
    Types::EF_PITCH_ROLL_AID_CTRL,
    Types::EF_ACCEL_WHT_NSE_STD_DEV,
    Types::EF_GYRO_WHT_NSE_STD_DEV,
    Types::EF_ACCEL_BIAS_MODEL_PARAMS,
    Types::EF_GYRO_BIAS_MODEL_PARAMS,
    Types::EF_GRAVITY_NOISE_STD_DEV,
    Types::EF_GRAVITY_NOISE_MINIMUM,
    Types::EF_HARD_IRON_OFFSET_PROCESS_NOISE,
    Types::EF_MAG_NOISE_STD_DEV,
    Types::EF_ZERO_VEL_UPDATE_CTRL,
    Types::EF_ZERO_ANG_RATE_UPDATE_CTRL,
    Types::EF_SET_REF_POSITION,
    Types::EF_PRESS_ALT_NOISE_STD_DEV,
    Types::EF_SOFT_IRON_OFFSET_PROCESS_NOISE,
    Types::EF_ENABLE_DISABLE_MEASUREMENTS,
    Types::EF_DECLINATION_SRC,
    Types::EF_INCLINATION_SRC,
    Types::EF_FIELD_MAGNITUDE_SRC,
    Types::EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE,
    Types::EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE,
    Types::EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE,
    Types::EF_INITIALIZATION_CONFIG,
    Types::COMMUNICATION_MODE,
};

bool typedExport(uint16_t commandId)
{
    return std::find(std::begin(typedExports), std::end(typedExports), commandId) != std::end(typedExports);
}

// Whether an export can hold the command: a typed setting, or one read and written generically.
bool exportable(uint16_t commandId)
{
    // The generic route needs both selectors: the export reads the current value with one and
    // builds the write packet with the other. A command that can only be read or only be written
    // does not qualify unless it is a typed setting.
    return typedExport(commandId) || (GyxCommand::acceptsSelector(commandId, Types::USE_NEW_SETTINGS) &&
                                      GyxCommand::acceptsSelector(commandId, Types::READ_BACK_CURRENT_SETTINGS));
}

std::string hexId(uint16_t commandId)
{
    // Six characters and the terminator make seven bytes, so eight are enough for a 16-bit id:
    // 0x0C08 is printed as "0x0C08", with its leading zero kept by the padding.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", commandId);
    return text;
}

ByteStream packetOf(const GyxCommand& command)
{
    ByteStream bytes;
    command.serialize(bytes);
    return bytes;
}

} // namespace

// ---- Startup settings ------------------------------------------------------------------------------

void GyxNode_Impl::saveAsStartup()
{
    // A device that knows the save command stores everything in one exchange, so the per-command
    // walk below is only the fallback for the others.
    if (supportsCommand(Types::SAVE_STARTUP_SETTINGS))
    {
        DeviceStartupSettings::Response response({});
        // The named constant is a lower bound: a longer timeout set on the node still applies,
        // while a shorter one is raised so that it does not end the wait for the save early.
        doCommand(response, DeviceStartupSettings::buildSaveCommand(), false,
                  std::max<uint64_t>(m_timeoutMs, saveStartupTimeoutMs));
        return;
    }
    for (uint32_t descriptor : features().supportedCommands())
    {
        // Descriptors arrive as 32-bit values but command ids have 16 bits: the descriptor set in
        // the high byte and the field descriptor in the low byte, as replayRefusal takes them
        // apart.
        const auto commandId = static_cast<uint16_t>(descriptor);
        // Commands that do not take the save selector are passed over. The rest are saved with no
        // parameters, so this path does not go through the instance lists of commandParameterSets.
        if (GyxCommand::acceptsSelector(commandId, Types::SAVE_CURRENT_SETTINGS))
            saveGenericAsStartup(commandId, {});
    }
}

void GyxNode_Impl::saveAsStartup(const std::vector<uint16_t>& commandIds)
{
    // Passing true asks for the saving form of the parameters, in which a newer device gets a
    // single command for many of the settings that have instances. A legacy device gets one save
    // command per instance.
    for (const auto& [commandId, parameters] : commandParameterSets(commandIds, true))
        saveGenericAsStartup(commandId, parameters);
}

void GyxNode_Impl::loadStartupSettings()
{
    DeviceStartupSettings::Response response({});
    // Loading has its own minimum wait, which loadFactoryDefaultSettings shares; as with saving,
    // it extends a short node timeout and leaves a longer one alone.
    doCommand(response, DeviceStartupSettings::buildLoadCommand(), false,
              std::max<uint64_t>(m_timeoutMs, loadStartupTimeoutMs));
}

void GyxNode_Impl::loadFactoryDefaultSettings()
{
    DeviceStartupSettings::Response response({});
    doCommand(response, DeviceStartupSettings::buildDefaultCommand(), false,
              std::max<uint64_t>(m_timeoutMs, loadStartupTimeoutMs));
}

std::vector<GyxNode_Impl::CommandParameterSet> GyxNode_Impl::commandParameterSets(uint16_t commandId)
{
    // The single-id form is for reading, so it passes false and lists every instance separately
    // even on newer devices. The export needs this, since each instance becomes its own write
    // packet.
    return commandParameterSets(std::vector<uint16_t>{commandId}, false);
}

// Returns one pair of id and leading parameters for each command to be sent, in the order of
// commandIds. A setting whose instance list is empty on this device adds no pair, so the callers
// send nothing for it; an id given twice is expanded twice.
std::vector<GyxNode_Impl::CommandParameterSet>
GyxNode_Impl::commandParameterSets(const std::vector<uint16_t>& commandIds, bool forSaving)
{
    GyxNodeFeatures& device = features();
    const bool legacy = device.legacyDataStreamControl();
    // Newer devices save every instance of a setting with one command.
    const bool allAtOnce = forSaving && !legacy;
    std::vector<CommandParameterSet> sets;
    // These helpers fix the width of each parameter. The width matters because a Value is
    // serialized by its type, so a selector built with byte where the command takes a word would
    // shift what follows it.
    auto add = [&](uint16_t id, GyxValues values) { sets.emplace_back(id, std::move(values)); };
    auto byte = [](unsigned value) { return Value(static_cast<uint8_t>(value)); };
    auto word = [](unsigned value) { return Value(static_cast<uint16_t>(value)); };
    auto instances = [&](uint16_t id, unsigned count)
    {
        // Instances are numbered from 1, since 0 is the selector for all of them in the saving
        // form. A count of 3 gives 1, 2 and 3; a count of 0 gives nothing.
        for (unsigned i = 1; i <= count; ++i)
            add(id, {byte(i)});
    };

    for (uint16_t id : commandIds)
    {
        switch (id)
        {
        case Types::COMM_PORT_SPEED:
            // Only a serial port has a speed; a USB port has none to read or save.
            for (const GyxNodeFeatures::CommPort& port : device.supportedCommPorts())
                if (port.type != InertialTypes::CommPortType::USB)
                    add(id, {byte(static_cast<unsigned>(port.type) * 16 + port.id)});
            break;
        case Types::MESSAGE_FORMAT:
            // Message formats are walked class by class even when saving on a newer device.
            // Classes that the device does not support are left out, so it is not asked about
            // them.
            for (uint8_t dataClass : settingDataClasses)
                if (device.supportsDescriptorSet(dataClass))
                    add(id, {byte(dataClass)});
            break;
        case Types::CONTINUOUS_DATA_STREAM:
            if (allAtOnce)
            {
                add(id, {byte(0)});
                // This leaves the switch, not just the condition; without it the per-class entries
                // below would be added after the one that already covers all streams.
                break;
            }
            for (uint8_t dataClass : settingDataClasses)
                if (device.supportsDescriptorSet(dataClass))
                    add(id, {byte(legacy ? ContinuousDataStream::deviceSelector(dataClass) : dataClass)});
            break;
        case Types::EVENT_CONTROL:
        case Types::EVENT_TRIGGER_CONFIGURATION:
            if (allAtOnce)
                add(id, {byte(0)});
            else
                instances(id, device.supportedEventTriggerInfo().maxInstances);
            break;
        case Types::EVENT_ACTION_CONFIGURATION:
            if (allAtOnce)
                add(id, {byte(0)});
            else
                instances(id, device.supportedEventActionInfo().maxInstances);
            break;
        case Types::GPIO_CONFIGURATION:
            if (allAtOnce)
                add(id, {byte(0)});
            else
                for (const auto& pin : device.supportedGpioConfigurations())
                    add(id, {byte(pin.first)});
            break;
        case Types::LOWPASS_FILTER_SETTINGS:
            if (allAtOnce)
                add(id, {byte(0)});
            else
                for (uint32_t field : device.supportedLowPassFilterFields())
                    if (((field >> 8) & 0xFF) == Types::CLASS_AHRS_IMU)
                        add(id, {byte(field & 0xFF)});
            break;
        case Types::SENSOR_RANGE:
            if (allAtOnce)
                add(id, {byte(0)});
            else
                for (const auto& type : device.supportedSensorRanges())
                    add(id, {byte(type.first)});
            break;
        case Types::LOWPASS_ANTIALIASING_FILTER:
            if (allAtOnce)
                add(id, {word(0)});
            else
                for (uint32_t field : device.supportedLowPassFilterFields())
                    add(id, {word(field)});
            break;
        case Types::DATA_STREAM_FORMAT:
        case Types::POWER_STATES:
            // Both settings have two fixed instances and no single selector, so saving also takes
            // two commands. typedPackets reads the same two parameters.
            add(id, {byte(1)});
            add(id, {byte(2)});
            break;
        case Types::EF_AIDING_MEASUREMENT_ENABLE:
            if (allAtOnce)
                add(id, {word(0xFFFF)});
            else
                for (InertialTypes::AidingMeasurementSource source : device.supportedAidingMeasurementSources())
                    add(id, {word(static_cast<unsigned>(source))});
            break;
        case Types::EF_MULTI_ANTENNA_OFFSET:
            // One entry per receiver the device reports, keyed by the receiver's id rather than by
            // its position in the list. Saving uses the same list.
            for (const GnssReceiverInfo& receiver : device.gnssReceiverInfo())
                add(id, {byte(receiver.id())});
            break;
        case Types::EF_LEVER_ARM_OFFSET_REF:
        case Types::EF_SPEED_MEASUREMENT_OFFSET:
            add(id, {byte(1)});
            break;
        case Types::AIDING_FRAME_CONFIG:
            if (allAtOnce)
                add(id, {byte(0)});
            else
                for (unsigned frame = 1; frame <= device.aidingFrameCount(); ++frame)
                    add(id, {byte(frame), byte(static_cast<unsigned>(InertialTypes::RotationFormat::QUATERNION))});
            break;
        default:
            // A setting without instances still needs one entry with no parameters; otherwise it
            // would be neither saved nor exported.
            add(id, {});
        }
    }
    return sets;
}

GyxValues GyxNode_Impl::reservedSetParameters(uint16_t commandId)
{
    // These zeros fill the trailing fields that a write carries beyond the values read back. Their
    // number and widths are part of the packet layout: the RTK entry adds three bytes, the signal
    // entry four bytes as one value. Other commands add nothing.
    switch (commandId)
    {
    case Types::SENSOR_SIG_COND_SETTINGS:
        return {Value(uint16_t(0))};
    case Types::LOWPASS_FILTER_SETTINGS:
        return {Value(uint8_t(0))};
    case Types::GNSS_SIGNAL_CONFIG:
        return {Value(uint32_t(0))};
    case Types::GNSS_RTK_CONFIG:
        return {Value(uint8_t(0)), Value(uint8_t(0)), Value(uint8_t(0))};
    default:
        return {};
    }
}

// ---- Settings export -------------------------------------------------------------------------------

void GyxNode_Impl::buildSettingCommandBytes(uint16_t commandId, std::vector<SettingCommandBytes>& out)
{
    // A command lacking either selector leaves out untouched, so callers may pass ids without
    // checking them first.
    if (!GyxCommand::acceptsSelector(commandId, Types::USE_NEW_SETTINGS) ||
        !GyxCommand::acceptsSelector(commandId, Types::READ_BACK_CURRENT_SETTINGS))
        return;
    SettingCommandBytes setting;
    setting.commandId = commandId;
    const GyxValues reserved = reservedSetParameters(commandId);
    for (const auto& [id, parameters] : commandParameterSets(commandId))
    {
        GyxValues values;
        // The try block covers a single instance, so one refused read marks the setting as partly
        // failed and the loop goes on. With three instances and a refusal of the second, the
        // record holds two packets and readFailed. Other exception types leave the function.
        try
        {
            // The reply starts with the parameters that chose the instance, as the write does.
            values = getGenericValuesFor(id, parameters);
        }
        catch (const Error_GyxCmdFailed&)
        {
            setting.readFailed = true;
            continue;
        }
        // The order is fixed: first the instance parameters and settings from the reply, then the
        // reserved fields, as the values are serialized in sequence.
        values.insert(values.end(), reserved.begin(), reserved.end());
        setting.commands.push_back(packetOf(GyxCommand(id, Types::USE_NEW_SETTINGS, values)));
    }
    if (setting.holdsSomething())
        out.push_back(std::move(setting));
}

namespace
{

// The export of a setting that a node operation reads: its write packets, or none to leave it out.
std::vector<ByteStream> typedPackets(GyxNode_Impl& node, uint16_t id)
{
    // Failed reads are not caught here. For a setting with several packets, one refusal therefore
    // discards those already built, and getConfigCommandBytes records the whole setting as failed.
    // The generic path keeps the packets of the instances that could be read.
    switch (id)
    {
    case Types::SENSOR_MESSAGE_FORMAT:
        // A message format takes two reads: the channels and the class's base rate. The set
        // command needs both, and both must be asked for the same class.
        return {SensorMessageFormat::buildSetCommand(node.getMessageFormat(Types::CLASS_AHRS_IMU),
                                                     node.getDataRateBase(Types::CLASS_AHRS_IMU))};
    case Types::GNSS_MESSAGE_FORMAT:
        return {GnssMessageFormat::buildSetCommand(node.getMessageFormat(Types::CLASS_GNSS),
                                                   node.getDataRateBase(Types::CLASS_GNSS))};
    case Types::EF_MESSAGE_FORMAT:
        return {EstFilterMessageFormat::buildSetCommand(node.getMessageFormat(Types::CLASS_ESTFILTER),
                                                        node.getDataRateBase(Types::CLASS_ESTFILTER))};
    case Types::CONTINUOUS_DATA_STREAM:
    {
        std::vector<ByteStream> packets;
        // getConfigCommandBytes takes this case only for legacy devices; on newer ones the setting
        // goes through buildSettingCommandBytes.
        for (uint8_t dataClass : settingDataClasses)
            if (node.features().supportsDescriptorSet(dataClass))
                packets.push_back(
                    ContinuousDataStream::buildSetCommand(node.getContinuousDataStream(dataClass), dataClass));
        return packets;
    }
    case Types::GNSS_CONSTELLATION_SETTINGS:
        return {packetOf(GNSS_ConstellationSettings(node.getGnssConstellationSettings()))};
    case Types::GNSS_SBAS_SETTINGS:
        return {packetOf(SBASSettings(node.getSbasSettings()))};
    case Types::GNSS_ASSIST_FIX_CONTROL:
        return {GNSS_AssistedFixControl::buildSetCommand(node.getGnssAssistedFixControl())};
    case Types::GPS_DYNAMICS_MODE:
        return {packetOf(Uint8Command(id, node.getUint8Setting(id)))};
    case Types::SENSOR_SIG_COND_SETTINGS:
        return {packetOf(SignalConditioningSettings(node.getSignalConditioningSettings()))};
    case Types::ACCEL_BIAS:
        return {packetOf(AccelBias(node.getAccelBias()))};
    case Types::GYRO_BIAS:
        return {packetOf(GyroBias(node.getGyroBias()))};
    case Types::MAG_HARD_IRON_OFFSET:
        return {packetOf(MagnetometerHardIronOffset(node.getMagnetometerHardIronOffset()))};
    case Types::MAG_SOFT_IRON_MATRIX:
        return {packetOf(MagnetometerSoftIronMatrix(node.getMagnetometerSoftIronMatrix()))};
    case Types::CONING_SCULLING:
        return {packetOf(ConingAndScullingEnable(node.getConingAndScullingEnable()))};
    case Types::UART_BAUD_RATE:
        return {packetOf(UARTBaudRate(UARTBaudRate::getResponseResult(node.runCommand(UARTBaudRate()))))};
    case Types::LOWPASS_FILTER_SETTINGS:
    {
        std::vector<ByteStream> packets;
        for (uint32_t field : node.features().supportedLowPassFilterFields())
        {
            // Each field has its own filter, so the read names the field and uses the read-back
            // selector. All fields are walked, not only those of one class as in
            // commandParameterSets.
            const GenericGyxCmdResponse reply = node.runCommand(
                AdvancedLowPassFilterSettings(Types::READ_BACK_CURRENT_SETTINGS, static_cast<uint16_t>(field)));
            LowPassFilterData filter = AdvancedLowPassFilterSettings::getResponseResult(reply);
            // The descriptor is set from the field that was asked for, before the packet is built,
            // so the write addresses exactly the filter that was read whatever the parsed reply
            // holds there.
            filter.dataDescriptor = static_cast<uint16_t>(field);
            packets.push_back(packetOf(AdvancedLowPassFilterSettings(filter)));
        }
        return packets;
    }
    case Types::COMPLEMENTARY_FILTER_SETTINGS:
        return {packetOf(ComplementaryFilterSettings(node.getComplementaryFilterSettings()))};
    case Types::DATA_STREAM_FORMAT:
    case Types::POWER_STATES:
        // One packet per parameter; each read's reply starts with its parameter, as the write does.
        return {packetOf(Uint8Command(id, node.getUint8SettingFor(id, {1}))),
                packetOf(Uint8Command(id, node.getUint8SettingFor(id, {2})))};
    case Types::EF_VEHIC_DYNAMICS_MODE:
        return {packetOf(VehicleDynamicsMode(node.getVehicleDynamicsMode()))};
    case Types::EF_SENS_VEHIC_FRAME_ROTATION_EULER:
        return {SensorToVehicFrameTrans::buildSetCommand(node.getSensorToVehicleRotationEuler())};
    case Types::EF_SENS_VEHIC_FRAME_OFFSET:
        return {SensorToVehicFrameOffset::buildSetCommand(node.getSensorToVehicleOffset())};
    case Types::EF_ANTENNA_OFFSET:
        return {AntennaOffset::buildSetCommand(node.getAntennaOffset())};
    case Types::EF_BIAS_EST_CTRL:
        return {packetOf(EstimationControlFlags(node.getEstimationControlFlags().asFlags()))};
    case Types::EF_GNSS_SRC_CTRL:
        return {packetOf(GNSS_SourceControl(node.getGnssSourceControl()))};
    case Types::EF_HEADING_UPDATE_CTRL:
        return {packetOf(HeadingUpdateControl(node.getHeadingUpdateControl()))};
    case Types::EF_AUTO_INIT_CTRL:
        return {AutoInitializeControl::buildSetCommand(node.getAutoInitialization())};
    case Types::EF_ALTITUDE_AID_CTRL:
        return {AltitudeAidControl::buildSetCommand(node.getAltitudeAidingControl())};
    case Types::EF_PITCH_ROLL_AID_CTRL:
        return {PitchRollAidControl::buildSetCommand(node.getPitchRollAidingControl())};
    // These settings share one vector layout and differ only by id, which must therefore go into
    // both the read and the write command.
    case Types::EF_ACCEL_WHT_NSE_STD_DEV:
    case Types::EF_GYRO_WHT_NSE_STD_DEV:
    case Types::EF_ACCEL_BIAS_MODEL_PARAMS:
    case Types::EF_GYRO_BIAS_MODEL_PARAMS:
    case Types::EF_GRAVITY_NOISE_STD_DEV:
    case Types::EF_GRAVITY_NOISE_MINIMUM:
    case Types::EF_HARD_IRON_OFFSET_PROCESS_NOISE:
    case Types::EF_MAG_NOISE_STD_DEV:
        return {packetOf(GeometricVectorCommand(id, node.getGeometricVector(id)))};
    case Types::EF_ZERO_VEL_UPDATE_CTRL:
        return {VelocityZUPTControl::buildSetCommand(node.getVelocityZuptControl())};
    case Types::EF_ZERO_ANG_RATE_UPDATE_CTRL:
        return {AngularRateZUPTControl::buildSetCommand(node.getAngularRateZuptControl())};
    case Types::EF_SET_REF_POSITION:
        return {packetOf(SetReferencePosition(node.getFixedReferencePosition()))};
    case Types::EF_PRESS_ALT_NOISE_STD_DEV:
        return {packetOf(FloatCommand(id, node.getFloatSetting(id)))};
    case Types::EF_SOFT_IRON_OFFSET_PROCESS_NOISE:
        return {packetOf(Matrix3x3Command(id, node.getMatrix3x3Setting(id)))};
    case Types::EF_ENABLE_DISABLE_MEASUREMENTS:
        return {packetOf(Uint16Command(id, node.getUint16Setting(id)))};
    case Types::EF_DECLINATION_SRC:
        return {packetOf(DeclinationSource::makeSetCommand(node.getDeclinationSource()))};
    case Types::EF_INCLINATION_SRC:
        return {packetOf(InclinationSource::makeSetCommand(node.getInclinationSource()))};
    case Types::EF_FIELD_MAGNITUDE_SRC:
        return {packetOf(MagneticFieldMagnitudeSource::makeSetCommand(node.getMagneticFieldMagnitudeSource()))};
    case Types::EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE:
    case Types::EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE:
    case Types::EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE:
        return {packetOf(AdaptiveMeasurement(id, node.getAdaptiveMeasurement(id)))};
    case Types::EF_INITIALIZATION_CONFIG:
        return {packetOf(FilterInitializationConfig(node.getFilterInitializationConfig()))};
    case Types::COMMUNICATION_MODE:
        return {CommunicationMode::buildSetCommand(node.getCommunicationMode())};
    default:
        // An empty list tells getConfigCommandBytes to leave the setting out, with the low-pass
        // setting as the one exception there.
        return {};
    }
}

} // namespace

// Returns the empty string for a packet that may be sent, otherwise a phrase that completes the
// warning in sendCommandBytes. The checks go from the frame inwards, and later ones rely on
// earlier ones: the size test comes first because the others index into the bytes.
std::string GyxNode_Impl::replayRefusal(uint16_t commandId, const ByteStream& packet)
{
    constexpr std::size_t header = 4; // sync, sync, descriptor set, payload length
    constexpr std::size_t checksum = 2;
    const Bytes& bytes = packet.data();
    const std::size_t size = bytes.size();
    // The minimum is 4 + 2 + 2 = 8 bytes: the header, a field's length and descriptor, and the
    // checksum. This makes indices 0 to 7 valid for all the checks below.
    if (size < header + 2 + checksum)
        return "a packet too short for a command";
    if (bytes[0] != 0x75 || bytes[1] != 0x65)
        return "a packet without the sync bytes";
    // The length byte counts only the payload, so a packet of 10 bytes must hold 10 - 4 - 2 = 4
    // there.
    if (bytes[3] != size - header - checksum)
        return "a packet whose length byte does not match its size";
    // The checksum covers everything before its own two bytes and is stored high byte first: 0x1A
    // followed by 0x2B is compared as 0x1A2B.
    if (ByteStream::fletcherOf(bytes.data(), size - checksum) != ((bytes[size - 2] << 8) | bytes[size - 1]))
        return "a packet with a wrong checksum";
    // A field's length includes its length and descriptor bytes, so a lone field is as long as the
    // payload. With a payload of 8 and a first field of 4, a second command would follow that the
    // checks below do not look at.
    if (bytes[4] != bytes[3])
        return "a packet with more than one field";
    // The id is split over the frame: for 0x0C08 the descriptor set at index 2 must be 0x0C and
    // the field descriptor at index 5 must be 0x08.
    if (bytes[2] != (commandId >> 8) || bytes[5] != (commandId & 0xFF))
        return "a packet of another command";
    // A write needs at least length, descriptor and selector, hence 3. Testing the length first
    // matters: in a field of 2, index 6 would already be the checksum and not a selector.
    if (bytes[4] < 3 || bytes[6] != Types::USE_NEW_SETTINGS)
        return "a packet that does not write a setting";
    // The id itself must be a setting as well. Data fields and GPIO_STATE are turned away here
    // just as getConfigCommandBytes skips them, so a stored list is held to the same limits as a
    // fresh export.
    if (!exportable(commandId) || GyxNodeFeatures::isDataField(commandId) || commandId == Types::GPIO_STATE)
        return "a command that is not a setting";
    return {};
}

std::vector<SettingCommandBytes> GyxNode_Impl::getConfigCommandBytes()
{
    std::vector<uint16_t> descriptors = nodeInfo()->descriptors();
    // Sorting makes the order of the records follow the ids and not the order in which the device
    // reports them; the replay keeps this order except for the baud rates.
    std::sort(descriptors.begin(), descriptors.end());
    const bool legacyStreams = features().legacyDataStreamControl();
    const bool antiAliasing = supportsCommand(Types::LOWPASS_ANTIALIASING_FILTER);

    std::vector<SettingCommandBytes> settings;
    for (uint16_t id : descriptors)
    {
        if (GyxNodeFeatures::isDataField(id) || id == Types::GPIO_STATE)
            continue;
        try
        {
            if (id == Types::LOWPASS_FILTER_SETTINGS && antiAliasing)
                continue; // the anti-aliasing filter holds the same settings
            // This test must come before typedExport, which is also true for this id. Newer
            // devices then get the generic read with the plain data class, while legacy ones fall
            // through to the typed case.
            if (id == Types::CONTINUOUS_DATA_STREAM && !legacyStreams)
                buildSettingCommandBytes(id, settings);
            else if (typedExport(id))
            {
                SettingCommandBytes setting;
                setting.commandId = id;
                setting.commands = typedPackets(*this, id);
                // The low-pass record stands even without a field, so a replay knows the setting.
                if (!setting.commands.empty() || id == Types::LOWPASS_FILTER_SETTINGS)
                    settings.push_back(std::move(setting));
            }
            else
                buildSettingCommandBytes(id, settings);
        }
        catch (const Error_GyxCmdFailed&)
        {
            // The failure is kept as a record without packets, so the caller can tell a setting
            // that could not be read from one the device lacks. Both export paths append only
            // after their reads, so no partial record of this setting is in the list yet.
            SettingCommandBytes failed;
            failed.commandId = id;
            failed.readFailed = true;
            settings.push_back(std::move(failed));
        }
    }
    return settings;
}

void GyxNode_Impl::sendCommandBytes(std::vector<SettingCommandBytes>& settings)
{
    auto send = [this](SettingCommandBytes& setting)
    {
        // All packets of a setting are checked before the first is sent, so a bad third packet
        // also holds back the first two and the device does not end up with half a setting.
        for (const ByteStream& packet : setting.commands)
            if (const std::string refusal = replayRefusal(setting.commandId, packet); !refusal.empty())
            {
                log::warning("Stored setting " + hexId(setting.commandId) + " holds " + refusal +
                             "; nothing of it was sent.");
                // The outcome is reported through the caller's record. The return leaves only the
                // lambda, so the settings that follow are still sent.
                setting.sendFailed = true;
                return;
            }
        sendCommandBytesOne(setting);
    };

    // The baud rates last, so that every other setting still reaches the device at the old rate.
    SettingCommandBytes* portSpeed = nullptr;
    // The pointers refer to elements of the caller's vector, so the vector must not grow or shrink
    // before they are used below.
    SettingCommandBytes* uartBaudRate = nullptr;
    for (SettingCommandBytes& setting : settings)
    {
        if (setting.commandId == Types::COMM_PORT_SPEED)
            portSpeed = &setting;
        else if (setting.commandId == Types::UART_BAUD_RATE)
            uartBaudRate = &setting;
        else
            send(setting);
    }
    // A pointer stays null when the list has no such setting. For records in the order
    // UART_BAUD_RATE, A, COMM_PORT_SPEED, B the sending order is A, B, COMM_PORT_SPEED,
    // UART_BAUD_RATE.
    if (portSpeed)
        send(*portSpeed);
    if (uartBaudRate)
        send(*uartBaudRate);
}

} // namespace vexa
