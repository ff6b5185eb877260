// The node's sensor, estimation-filter, aiding and GNSS settings: one command exchange each, except the
// low-pass lists and the aiding-frame loops.
#include "vexa/inertial/GyxNode_Impl.h"

#include "vexa/core/Error.h"
#include "vexa/inertial/FilterCommands.h"
#include "vexa/inertial/FilterSettingsCommands.h"
#include "vexa/inertial/GnssSettingsCommands.h"
#include "vexa/inertial/GyxNodeFeatures.h"
#include "vexa/inertial/SensorSettingsCommands.h"
#include "vexa/inertial/ValueCommands.h"

#include <algorithm>
#include <cstdio>

namespace vexa
{

namespace
{

using Types = GyxTypes;

// Gives the text that stands for a command in error messages: its table name, or the id as four
// hex digits when the table has no row or no name for it. An unnamed 0x0C41 gives "0x0c41".
std::string nameOf(uint16_t commandId)
{
    if (const GyxCommandRow* row = findGyxCommand(commandId); row != nullptr && row->name != nullptr)
        return row->name;
    // The prefix, four digits and the terminator take seven bytes, and a uint16_t needs no more
    // than four digits.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", commandId);
    return text;
}

[[noreturn]] void throwShortReply(uint16_t commandId)
{
    throw Error_Communication("The " + nameOf(commandId) + " reply holds fewer values than expected.");
}

// Value `index` of a reply; a reply that ends before it is a communication failure, never a read past it.
const Value& valueAt(const GyxValues& values, std::size_t index, uint16_t commandId)
{
    // An index equal to the size already throws: with three values, 2 is the last index that
    // passes.
    if (index >= values.size())
        throwShortReply(commandId);
    return values[index];
}

// Runs a reader of reply bytes; bytes that end too early are a communication failure.
template <typename Read> auto parsed(uint16_t commandId, Read read)
{
    // Only std::out_of_range is translated; other exceptions pass through unchanged. Callers
    // finish the exchange before they come here, so the try block covers nothing but the reading
    // of the reply.
    try
    {
        return read();
    }
    catch (const std::out_of_range&)
    {
        throwShortReply(commandId);
    }
}

// The generic read: the reply's values by the command's layout.
GyxValues readGeneric(GyxNode_Impl& node, uint16_t commandId, const GyxValues& specifier = {})
{
    // One command object builds the read and decodes the reply, so both use the same layout. The
    // specifier picks the item where a command covers several, such as a sensor type or an aiding
    // frame, and is empty otherwise.
    const GyxCommand command(commandId, Types::READ_BACK_CURRENT_SETTINGS, specifier, true);
    const GenericGyxCmdResponse reply = node.runCommand(command);
    return parsed(commandId, [&] { return command.getResponseResult(reply); });
}

// The result is a reference into the list. The getters below pass a temporary list and return by
// value, so the copy is made while the list is still alive; binding the result to a reference
// there would leave it dangling.
template <typename Element> const Element& firstOf(const std::vector<Element>& list, uint16_t commandId)
{
    if (list.empty())
        throwShortReply(commandId);
    return list.front();
}

// Takes x, y and z from values 1 to 3. Value 0 is the id the offset belongs to, in the order
// offsetValues writes. The last member is set to 1 here and does not come from the reply.
PositionOffset offsetFrom(const GyxValues& values, uint16_t commandId)
{
    return PositionOffset{valueAt(values, 1, commandId).as_float(), valueAt(values, 2, commandId).as_float(),
                          valueAt(values, 3, commandId).as_float(), 1};
}

// Puts the id first, then x, y and z, which is the order offsetFrom reads back. The offset's
// remaining member is not sent.
GyxValues offsetValues(uint8_t id, const PositionOffset& offset)
{
    GyxValues values{Value(id)};
    for (float element : {offset.x, offset.y, offset.z})
        values.emplace_back(element);
    return values;
}

// Nine floats from the start of a reply, row by row.
Matrix3x3 matrixFrom(const GyxValues& values, uint16_t commandId)
{
    // Called for its check alone: if value 8, the ninth, is there, the range below stays inside
    // the reply. Values after it are ignored.
    valueAt(values, 8, commandId);
    return Matrix3x3(GyxValues(values.begin(), values.begin() + 9));
}

// Picks the low-pass command for both the read and the write, so the two stay in step. True when
// the device lists LOWPASS_ANTIALIASING_FILTER and also when it lists neither command; false only
// when it has LOWPASS_FILTER_SETTINGS alone.
bool antiAliasingFilter(GyxNode_Impl& node)
{
    return !node.supportsCommand(Types::LOWPASS_FILTER_SETTINGS) ||
           node.supportsCommand(Types::LOWPASS_ANTIALIASING_FILTER);
}

} // namespace

// ---- Sensor settings -------------------------------------------------------------------------------

void GyxNode_Impl::setAccelBias(const GeometricVector& bias)
{
    runCommand(AccelBias(bias));
}

// Built without a setting, the command object asks for the current value; built with one, as in
// the setter, it writes. Other getters follow this shape: run the exchange, then decode the reply
// inside parsed, so that a short reply becomes Error_Communication.
GeometricVector GyxNode_Impl::getAccelBias()
{
    const GenericGyxCmdResponse reply = runCommand(AccelBias());
    return parsed(Types::ACCEL_BIAS, [&] { return AccelBias::getResponseResult(reply); });
}

void GyxNode_Impl::setGyroBias(const GeometricVector& bias)
{
    runCommand(GyroBias(bias));
}

// AccelBias's reader also decodes the gyro bias, its capture and the hard-iron offset, since each
// reply is one vector. The id given to parsed stays this command's own, so an error names the
// right setting.
GeometricVector GyxNode_Impl::getGyroBias()
{
    const GenericGyxCmdResponse reply = runCommand(GyroBias());
    return parsed(Types::GYRO_BIAS, [&] { return AccelBias::getResponseResult(reply); });
}

GeometricVector GyxNode_Impl::captureGyroBias(uint16_t samplingTimeMs)
{
    // The device answers only once it has sampled; the wait is this command's own.
    const uint64_t wait = std::max<uint64_t>(m_timeoutMs, captureGyroBiasTimeoutMs) + samplingTimeMs;
    // The sampling time is added to the larger of the two timeouts. If those were 500 and 1000 ms,
    // sampling for 10000 ms would wait up to 11000 ms.
    const GenericGyxCmdResponse reply = runCommand(CaptureGyroBias(samplingTimeMs), wait);
    return parsed(Types::CAP_GYRO_BIAS, [&] { return AccelBias::getResponseResult(reply); });
}

void GyxNode_Impl::setMagnetometerHardIronOffset(const GeometricVector& offset)
{
    runCommand(MagnetometerHardIronOffset(offset));
}

GeometricVector GyxNode_Impl::getMagnetometerHardIronOffset()
{
    const GenericGyxCmdResponse reply = runCommand(MagnetometerHardIronOffset());
    return parsed(Types::MAG_HARD_IRON_OFFSET, [&] { return AccelBias::getResponseResult(reply); });
}

void GyxNode_Impl::setMagnetometerSoftIronMatrix(const Matrix3x3& matrix)
{
    runCommand(MagnetometerSoftIronMatrix(matrix));
}

Matrix3x3 GyxNode_Impl::getMagnetometerSoftIronMatrix()
{
    const GenericGyxCmdResponse reply = runCommand(MagnetometerSoftIronMatrix());
    return parsed(Types::MAG_SOFT_IRON_MATRIX, [&] { return MagnetometerSoftIronMatrix::getResponseResult(reply); });
}

void GyxNode_Impl::captureMagnetometerAutoCalibration()
{
    runCommand(MagnetometerCaptureAutoCalibration());
}

void GyxNode_Impl::setConingAndScullingEnable(bool enable)
{
    runCommand(ConingAndScullingEnable(enable));
}

bool GyxNode_Impl::getConingAndScullingEnable()
{
    const GenericGyxCmdResponse reply = runCommand(ConingAndScullingEnable());
    return parsed(Types::CONING_SCULLING, [&] { return reply.data().read_uint8(0) != 0; });
}

SignalConditioningValues GyxNode_Impl::getSignalConditioningSettings()
{
    const GenericGyxCmdResponse reply = runCommand(SignalConditioningSettings());
    return parsed(Types::SENSOR_SIG_COND_SETTINGS,
                  [&] { return SignalConditioningSettings::getResponseResult(reply); });
}

void GyxNode_Impl::setComplementaryFilterSettings(const ComplementaryFilterData& settings)
{
    runCommand(ComplementaryFilterSettings(settings));
}

ComplementaryFilterData GyxNode_Impl::getComplementaryFilterSettings()
{
    const GenericGyxCmdResponse reply = runCommand(ComplementaryFilterSettings());
    return parsed(Types::COMPLEMENTARY_FILTER_SETTINGS,
                  [&] { return ComplementaryFilterSettings::getResponseResult(reply); });
}

// Writes one filter per exchange, in the given order. An exception ends the loop: filters before
// it stay written and those after it are not sent. An empty list sends nothing.
void GyxNode_Impl::setLowPassFilterSettings(const std::vector<LowPassFilterConfig>& filters)
{
    for (const LowPassFilterConfig& filter : filters)
    {
        // The anti-aliasing command takes manual bandwidth as a flag, so only a
        // manualBandwidthConfig of exactly 1 goes out as true. The other command is given the
        // struct as it is.
        if (antiAliasingFilter(*this))
            setGenericValues(Types::LOWPASS_ANTIALIASING_FILTER,
                             {Value(filter.dataDescriptor), Value(filter.applyLowPassFilter),
                              Value(filter.manualBandwidthConfig == 1), Value(filter.cutoffFrequency)});
        else
            runCommand(AdvancedLowPassFilterSettings(filter));
    }
}

// Returns one entry per requested descriptor in the requested order, duplicates included, so
// results can be matched by position. If one read throws, the entries gathered so far are lost.
std::vector<LowPassFilterConfig> GyxNode_Impl::getLowPassFilterSettings(const std::vector<uint16_t>& dataDescriptors)
{
    std::vector<LowPassFilterConfig> filters;
    for (uint16_t descriptor : dataDescriptors)
    {
        if (antiAliasingFilter(*this))
        {
            const uint16_t id = Types::LOWPASS_ANTIALIASING_FILTER;
            // The descriptor is the specifier and takes up value 0 of the reply, so the settings
            // start at value 1, in the order the setter sends them.
            const GyxValues values = readGeneric(*this, id, {Value(descriptor)});
            LowPassFilterConfig filter;
            filter.dataDescriptor = descriptor;
            filter.applyLowPassFilter = valueAt(values, 1, id).as_bool();
            filter.manualBandwidthConfig = valueAt(values, 2, id).as_bool() ? 1 : 0;
            filter.cutoffFrequency = valueAt(values, 3, id).as_float();
            filters.push_back(filter);
            continue;
        }
        const GenericGyxCmdResponse reply =
            runCommand(AdvancedLowPassFilterSettings(Types::READ_BACK_CURRENT_SETTINGS, descriptor));
        LowPassFilterConfig filter = parsed(Types::LOWPASS_FILTER_SETTINGS,
                                            [&] { return AdvancedLowPassFilterSettings::getResponseResult(reply); });
        filter.dataDescriptor = descriptor;
        filters.push_back(filter);
    }
    return filters;
}

// settingId is the device's id for a range, not the range itself, and is passed on as given. The
// ids for a sensor type come from supportedSensorRangeOptions.
void GyxNode_Impl::setSensorRange(uint8_t sensorType, uint8_t settingId)
{
    setGenericValues(Types::SENSOR_RANGE, {Value(sensorType), Value(settingId)});
}

SensorRange GyxNode_Impl::getSensorRange(uint8_t sensorType)
{
    const GyxValues values = readGeneric(*this, Types::SENSOR_RANGE, {Value(sensorType)});
    const uint8_t settingId = valueAt(values, 1, Types::SENSOR_RANGE).as_uint8();
    // The device answers with an id only, so the range is looked up among the options it reported.
    // Their first use may cost another exchange, and a sensor type the device does not report
    // throws Error_NotSupported here.
    for (const SensorRange& range : features().supportedSensorRangeOptions(sensorType))
        if (range.id == settingId)
            return range;
    // An id outside the options still gives a result, with the id kept and -1 in place of the
    // range, so callers must test for that before they use it.
    return SensorRange{sensorType, -1.0f, settingId};
}

std::vector<uint8_t> GyxNode_Impl::getUint8Setting(uint16_t commandId)
{
    return getUint8SettingFor(commandId, {});
}

// Returns the reply's data bytes undecoded. Nothing here checks their number, so the caller must
// look at the size before indexing.
std::vector<uint8_t> GyxNode_Impl::getUint8SettingFor(uint16_t commandId, const std::vector<uint8_t>& specifier)
{
    return runCommand(Uint8Command::readWith(commandId, specifier)).data().data();
}

std::vector<uint16_t> GyxNode_Impl::getUint16Setting(uint16_t commandId)
{
    const Bytes bytes = runCommand(Uint16Command(commandId)).data().data();
    std::vector<uint16_t> words;
    // Pairs are joined high byte first and a last unpaired byte is dropped: 01 02 03 gives the
    // single word 0x0102. The test adds to at because subtracting 1 from the size of an empty
    // reply would wrap to a huge number.
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2)
        words.push_back(static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]));
    return words;
}

// ---- Value lists by id -----------------------------------------------------------------------------

void GyxNode_Impl::setGeometricVector(uint16_t commandId, const std::vector<GeometricVector>& vectors)
{
    runCommand(GeometricVectorCommand(commandId, vectors));
}

// Returns the vectors in reply order. The bias model getters pass the list on whole; the
// single-vector getters further down take its first element through firstOf.
std::vector<GeometricVector> GyxNode_Impl::getGeometricVector(uint16_t commandId)
{
    const GeometricVectorCommand command(commandId);
    const GenericGyxCmdResponse reply = runCommand(command);
    return parsed(commandId, [&] { return command.getResponseResult(reply); });
}

void GyxNode_Impl::setMatrix3x3Setting(uint16_t commandId, const std::vector<Matrix3x3>& matrices)
{
    runCommand(Matrix3x3Command(commandId, matrices));
}

std::vector<Matrix3x3> GyxNode_Impl::getMatrix3x3Setting(uint16_t commandId)
{
    const GenericGyxCmdResponse reply = runCommand(Matrix3x3Command(commandId));
    return parsed(commandId, [&] { return Matrix3x3Command::getResponseResult(reply); });
}

void GyxNode_Impl::setFloatSetting(uint16_t commandId, const std::vector<float>& values)
{
    runCommand(FloatCommand(commandId, values));
}

std::vector<float> GyxNode_Impl::getFloatSetting(uint16_t commandId)
{
    const GenericGyxCmdResponse reply = runCommand(FloatCommand(commandId));
    return parsed(commandId, [&] { return FloatCommand::getResponseResult(reply); });
}

// ---- Estimation filter control and mounting --------------------------------------------------------

void GyxNode_Impl::resetFilter()
{
    // send takes the expected response as an object separate from the command bytes, so the
    // Response type must belong to the same command class as buildCommand. No support check is
    // passed here, unlike in readFamily and writeFamily.
    ResetFilter::Response response({});
    send(response, ResetFilter::buildCommand());
}

void GyxNode_Impl::setInitialAttitude(const EulerAngles& attitude)
{
    SetInitialAttitude::Response response({});
    send(response, SetInitialAttitude::buildCommand(attitude));
}

void GyxNode_Impl::setInitialHeading(float heading)
{
    SetInitialHeading::Response response({});
    send(response, SetInitialHeading::buildCommand(heading));
}

void GyxNode_Impl::runEstimationFilter()
{
    sendGenericNoSelector(Types::EF_RUN_FILTER, {});
}

void GyxNode_Impl::tareOrientation(const TareAxes& axes)
{
    TareOrientation::Response response({}, false);
    send(response, TareOrientation::buildSetCommand(axes.first, axes.second, axes.third));
}

namespace
{

// Read and write of the on/off, zero-update, rotation and offset builders, with the support check of
// their row.
template <typename Command> auto readFamily(GyxNode_Impl& node)
{
    // A command class fits here if it has a Response type, a static row, buildGetCommand and
    // getResponseResult. The return type follows from getResponseResult, so the calling getter's
    // type must match it. The true goes with a read; writeFamily passes false.
    typename Command::Response response({}, true);
    const GenericGyxCmdResponse reply = node.doCommand(response, Command::buildGetCommand(), Command::row.supportCheck);
    return parsed(Command::row.id, [&] { return Command::getResponseResult(reply); });
}

template <typename Command, typename Setting> void writeFamily(GyxNode_Impl& node, const Setting& setting)
{
    // Setting is deduced from the argument, so one body serves bool, ZuptSettings, EulerAngles and
    // GeometricVector. The result of doCommand is dropped because a write has no values to decode.
    typename Command::Response response({}, false);
    node.doCommand(response, Command::buildSetCommand(setting), Command::row.supportCheck);
}

} // namespace

// The command class named here decides the command, the support check and the decoding. Getter and
// setter of a pair must name the same class, or a write and the read after it would address
// different settings.
bool GyxNode_Impl::getAutoInitialization()
{
    return readFamily<AutoInitializeControl>(*this);
}

void GyxNode_Impl::setAutoInitialization(bool enable)
{
    writeFamily<AutoInitializeControl>(*this, enable);
}

bool GyxNode_Impl::getAltitudeAidingControl()
{
    return readFamily<AltitudeAidControl>(*this);
}

void GyxNode_Impl::setAltitudeAidingControl(bool enable)
{
    writeFamily<AltitudeAidControl>(*this, enable);
}

bool GyxNode_Impl::getPitchRollAidingControl()
{
    return readFamily<PitchRollAidControl>(*this);
}

void GyxNode_Impl::setPitchRollAidingControl(bool enable)
{
    writeFamily<PitchRollAidControl>(*this, enable);
}

ZuptSettings GyxNode_Impl::getVelocityZuptControl()
{
    return readFamily<VelocityZUPTControl>(*this);
}

void GyxNode_Impl::setVelocityZuptControl(const ZuptSettings& settings)
{
    writeFamily<VelocityZUPTControl>(*this, settings);
}

ZuptSettings GyxNode_Impl::getAngularRateZuptControl()
{
    return readFamily<AngularRateZUPTControl>(*this);
}

void GyxNode_Impl::setAngularRateZuptControl(const ZuptSettings& settings)
{
    writeFamily<AngularRateZUPTControl>(*this, settings);
}

EulerAngles GyxNode_Impl::getSensorToVehicleRotationEuler()
{
    return readFamily<SensorToVehicFrameTrans>(*this);
}

void GyxNode_Impl::setSensorToVehicleRotationEuler(const EulerAngles& angles)
{
    writeFamily<SensorToVehicFrameTrans>(*this, angles);
}

GeometricVector GyxNode_Impl::getSensorToVehicleOffset()
{
    return readFamily<SensorToVehicFrameOffset>(*this);
}

void GyxNode_Impl::setSensorToVehicleOffset(const GeometricVector& offset)
{
    writeFamily<SensorToVehicFrameOffset>(*this, offset);
}

GeometricVector GyxNode_Impl::getAntennaOffset()
{
    return readFamily<AntennaOffset>(*this);
}

void GyxNode_Impl::setAntennaOffset(const GeometricVector& offset)
{
    writeFamily<AntennaOffset>(*this, offset);
}

uint8_t GyxNode_Impl::getVehicleDynamicsMode()
{
    const GenericGyxCmdResponse reply = runCommand(VehicleDynamicsMode());
    return parsed(Types::EF_VEHIC_DYNAMICS_MODE, [&] { return VehicleDynamicsMode::getResponseResult(reply); });
}

void GyxNode_Impl::setVehicleDynamicsMode(uint8_t mode)
{
    runCommand(VehicleDynamicsMode(mode));
}

EstimationControlOptions GyxNode_Impl::getEstimationControlFlags()
{
    const GenericGyxCmdResponse reply = runCommand(EstimationControlFlags());
    return parsed(Types::EF_BIAS_EST_CTRL, [&] { return EstimationControlFlags::getResponseResult(reply); });
}

void GyxNode_Impl::setEstimationControlFlags(const EstimationControlOptions& options)
{
    // asFlags packs the options into one value, so a write covers the whole set. To change one
    // option, start from getEstimationControlFlags; otherwise the others take whatever the new
    // object holds.
    runCommand(EstimationControlFlags(options.asFlags()));
}

HeadingUpdateOptions GyxNode_Impl::getHeadingUpdateControl()
{
    const GenericGyxCmdResponse reply = runCommand(HeadingUpdateControl());
    return parsed(Types::EF_HEADING_UPDATE_CTRL, [&] { return HeadingUpdateControl::getResponseResult(reply); });
}

void GyxNode_Impl::setHeadingUpdateControl(const HeadingUpdateOptions& options)
{
    runCommand(HeadingUpdateControl(options));
}

FilterInitializationConfiguration GyxNode_Impl::getFilterInitializationConfig()
{
    const GenericGyxCmdResponse reply = runCommand(FilterInitializationConfig());
    return parsed(Types::EF_INITIALIZATION_CONFIG,
                  [&] { return FilterInitializationConfig::getResponseResult(reply); });
}

void GyxNode_Impl::setFilterInitializationConfig(const FilterInitializationConfiguration& config)
{
    runCommand(FilterInitializationConfig(config));
}

Matrix3x3 GyxNode_Impl::getSensorToVehicleRotationDcm()
{
    return matrixFrom(readGeneric(*this, Types::EF_SENS_VEHIC_FRAME_ROTATION_DCM),
                      Types::EF_SENS_VEHIC_FRAME_ROTATION_DCM);
}

void GyxNode_Impl::setSensorToVehicleRotationDcm(const Matrix3x3& dcm)
{
    setGenericValues(Types::EF_SENS_VEHIC_FRAME_ROTATION_DCM, dcm.asValues());
}

Quaternion GyxNode_Impl::getSensorToVehicleRotationQuaternion()
{
    const uint16_t id = Types::EF_SENS_VEHIC_FRAME_ROTATION_QUAT;
    const GyxValues values = readGeneric(*this, id);
    // A quaternion needs values 0 to 3, so checking the last covers all four before the
    // constructor reads them.
    valueAt(values, 3, id);
    return Quaternion(values, 0);
}

EulerAngles GyxNode_Impl::getSensorToVehicleTransformEuler()
{
    const uint16_t id = Types::EF_SENS_VEHIC_FRAME_TRANSFORM_EULER;
    const GyxValues values = readGeneric(*this, id);
    // Three angles are read from index 0, so 2 is the last index needed.
    valueAt(values, 2, id);
    return EulerAngles(values, 0);
}

void GyxNode_Impl::setSensorToVehicleTransformEuler(const EulerAngles& angles)
{
    setGenericValues(Types::EF_SENS_VEHIC_FRAME_TRANSFORM_EULER, angles.asValues());
}

Matrix3x3 GyxNode_Impl::getSensorToVehicleTransformDcm()
{
    return matrixFrom(readGeneric(*this, Types::EF_SENS_VEHIC_FRAME_TRANSFORM_DCM),
                      Types::EF_SENS_VEHIC_FRAME_TRANSFORM_DCM);
}

void GyxNode_Impl::setSensorToVehicleTransformDcm(const Matrix3x3& dcm)
{
    setGenericValues(Types::EF_SENS_VEHIC_FRAME_TRANSFORM_DCM, dcm.asValues());
}

Quaternion GyxNode_Impl::getSensorToVehicleTransformQuaternion()
{
    const uint16_t id = Types::EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT;
    const GyxValues values = readGeneric(*this, id);
    valueAt(values, 3, id);
    return Quaternion(values, 0);
}

// ---- Noise model -----------------------------------------------------------------------------------

GeometricVector GyxNode_Impl::getAccelNoiseStandardDeviation()
{
    // The shared getter returns a list, though this setting is one vector: the first is taken and
    // others are ignored. The id is given twice, for the read and for the error firstOf throws on
    // an empty list.
    return firstOf(getGeometricVector(Types::EF_ACCEL_WHT_NSE_STD_DEV), Types::EF_ACCEL_WHT_NSE_STD_DEV);
}

void GyxNode_Impl::setAccelNoiseStandardDeviation(const GeometricVector& deviation)
{
    setGeometricVector(Types::EF_ACCEL_WHT_NSE_STD_DEV, {deviation});
}

GeometricVector GyxNode_Impl::getGyroNoiseStandardDeviation()
{
    return firstOf(getGeometricVector(Types::EF_GYRO_WHT_NSE_STD_DEV), Types::EF_GYRO_WHT_NSE_STD_DEV);
}

void GyxNode_Impl::setGyroNoiseStandardDeviation(const GeometricVector& deviation)
{
    setGeometricVector(Types::EF_GYRO_WHT_NSE_STD_DEV, {deviation});
}

// Passes the list on without firstOf, so an empty one is not turned into an error here and the
// caller must check the size before indexing.
std::vector<GeometricVector> GyxNode_Impl::getAccelBiasModelParams()
{
    return getGeometricVector(Types::EF_ACCEL_BIAS_MODEL_PARAMS);
}

std::vector<GeometricVector> GyxNode_Impl::getGyroBiasModelParams()
{
    return getGeometricVector(Types::EF_GYRO_BIAS_MODEL_PARAMS);
}

GeometricVector GyxNode_Impl::getGravNoiseStandardDeviation()
{
    return firstOf(getGeometricVector(Types::EF_GRAVITY_NOISE_STD_DEV), Types::EF_GRAVITY_NOISE_STD_DEV);
}

void GyxNode_Impl::setGravNoiseStandardDeviation(const GeometricVector& deviation)
{
    setGeometricVector(Types::EF_GRAVITY_NOISE_STD_DEV, {deviation});
}

float GyxNode_Impl::getPressureAltNoiseStandardDeviation()
{
    return firstOf(getFloatSetting(Types::EF_PRESS_ALT_NOISE_STD_DEV), Types::EF_PRESS_ALT_NOISE_STD_DEV);
}

void GyxNode_Impl::setPressureAltNoiseStandardDeviation(float deviation)
{
    setFloatSetting(Types::EF_PRESS_ALT_NOISE_STD_DEV, {deviation});
}

GeometricVector GyxNode_Impl::getHardIronOffsetProcessNoise()
{
    return firstOf(getGeometricVector(Types::EF_HARD_IRON_OFFSET_PROCESS_NOISE),
                   Types::EF_HARD_IRON_OFFSET_PROCESS_NOISE);
}

void GyxNode_Impl::setHardIronOffsetProcessNoise(const GeometricVector& noise)
{
    setGeometricVector(Types::EF_HARD_IRON_OFFSET_PROCESS_NOISE, {noise});
}

// Decoded by Matrix3x3Command as a list of matrices, not by matrixFrom as the DCM getters are.
Matrix3x3 GyxNode_Impl::getSoftIronMatrixProcessNoise()
{
    return firstOf(getMatrix3x3Setting(Types::EF_SOFT_IRON_OFFSET_PROCESS_NOISE),
                   Types::EF_SOFT_IRON_OFFSET_PROCESS_NOISE);
}

void GyxNode_Impl::setSoftIronMatrixProcessNoise(const Matrix3x3& noise)
{
    setMatrix3x3Setting(Types::EF_SOFT_IRON_OFFSET_PROCESS_NOISE, {noise});
}

GeometricVector GyxNode_Impl::getMagNoiseStandardDeviation()
{
    return firstOf(getGeometricVector(Types::EF_MAG_NOISE_STD_DEV), Types::EF_MAG_NOISE_STD_DEV);
}

void GyxNode_Impl::setMagNoiseStandardDeviation(const GeometricVector& deviation)
{
    setGeometricVector(Types::EF_MAG_NOISE_STD_DEV, {deviation});
}

// ---- Aiding and reference settings -----------------------------------------------------------------

void GyxNode_Impl::setGravityErrorAdaptiveMeasurement(const AdaptiveMeasurementSettings& settings)
{
    // The three adaptive-measurement setters differ only in this id. To read a setting back, pass
    // the same id to getAdaptiveMeasurement, which serves all three.
    runCommand(AdaptiveMeasurement(Types::EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE, settings));
}

void GyxNode_Impl::setMagnetometerErrorAdaptiveMeasurement(const AdaptiveMeasurementSettings& settings)
{
    runCommand(AdaptiveMeasurement(Types::EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE, settings));
}

void GyxNode_Impl::setMagDipAngleErrorAdaptiveMeasurement(const AdaptiveMeasurementSettings& settings)
{
    runCommand(AdaptiveMeasurement(Types::EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE, settings));
}

// commandId should be one of the three ids the setters above use, since the reply is decoded in
// the adaptive-measurement layout whatever the id.
AdaptiveMeasurementSettings GyxNode_Impl::getAdaptiveMeasurement(uint16_t commandId)
{
    const AdaptiveMeasurement command(commandId);
    const GenericGyxCmdResponse reply = runCommand(command);
    return parsed(commandId, [&] { return command.getResponseResult(reply); });
}

namespace
{

// Source supplies only the read command; GeographicSource decodes the reply for declination,
// inclination and field magnitude alike. commandId serves the error text alone and must belong to
// the same Source.
template <typename Source> GeographicSourceConfig readSource(GyxNode_Impl& node, uint16_t commandId)
{
    const GenericGyxCmdResponse reply = node.runCommand(Source::makeGetCommand());
    return parsed(commandId, [&] { return GeographicSource::getResponseResult(reply); });
}

} // namespace

GeographicSourceConfig GyxNode_Impl::getDeclinationSource()
{
    return readSource<DeclinationSource>(*this, Types::EF_DECLINATION_SRC);
}

void GyxNode_Impl::setDeclinationSource(const GeographicSourceConfig& source)
{
    runCommand(DeclinationSource::makeSetCommand(source));
}

GeographicSourceConfig GyxNode_Impl::getInclinationSource()
{
    return readSource<InclinationSource>(*this, Types::EF_INCLINATION_SRC);
}

void GyxNode_Impl::setInclinationSource(const GeographicSourceConfig& source)
{
    runCommand(InclinationSource::makeSetCommand(source));
}

GeographicSourceConfig GyxNode_Impl::getMagneticFieldMagnitudeSource()
{
    return readSource<MagneticFieldMagnitudeSource>(*this, Types::EF_FIELD_MAGNITUDE_SRC);
}

void GyxNode_Impl::setMagneticFieldMagnitudeSource(const GeographicSourceConfig& source)
{
    runCommand(MagneticFieldMagnitudeSource::makeSetCommand(source));
}

FixedReferencePosition GyxNode_Impl::getFixedReferencePosition()
{
    // Despite its name, SetReferencePosition built without a position is the read form.
    const GenericGyxCmdResponse reply = runCommand(SetReferencePosition());
    return parsed(Types::EF_SET_REF_POSITION, [&] { return SetReferencePosition::getResponseResult(reply); });
}

void GyxNode_Impl::setFixedReferencePosition(const FixedReferencePosition& position)
{
    runCommand(SetReferencePosition(position));
}

AdaptiveFilterOptions GyxNode_Impl::getAdaptiveFilterOptions()
{
    const uint16_t id = Types::EF_ADAPTIVE_FILTER_OPTIONS;
    const GyxValues values = readGeneric(*this, id);
    return AdaptiveFilterOptions{valueAt(values, 0, id).as_uint8(), valueAt(values, 1, id).as_uint16()};
}

void GyxNode_Impl::setAdaptiveFilterOptions(const AdaptiveFilterOptions& options)
{
    // The getter above takes these back as uint8 and uint16 in this order, so the order and the
    // width of the two members must stay in line with it.
    setGenericValues(Types::EF_ADAPTIVE_FILTER_OPTIONS, {Value(options.level), Value(options.timeLimit)});
}

bool GyxNode_Impl::getVerticalGyroConstraint()
{
    const uint16_t id = Types::EF_VERTICAL_GYRO_CONSTRAINT;
    // valueAt returns a reference into the temporary list from readGeneric. That works because
    // as_bool runs within the same statement; a reference kept past it would dangle.
    return valueAt(readGeneric(*this, id), 0, id).as_bool();
}

void GyxNode_Impl::setVerticalGyroConstraint(bool enable)
{
    setGenericValues(Types::EF_VERTICAL_GYRO_CONSTRAINT, {Value(enable)});
}

bool GyxNode_Impl::getWheeledVehicleConstraint()
{
    const uint16_t id = Types::EF_WHEELED_VEHICLE_CONSTRAINT;
    return valueAt(readGeneric(*this, id), 0, id).as_bool();
}

void GyxNode_Impl::setWheeledVehicleConstraint(bool enable)
{
    setGenericValues(Types::EF_WHEELED_VEHICLE_CONSTRAINT, {Value(enable)});
}

bool GyxNode_Impl::getAidingMeasurementEnabled(uint16_t source)
{
    const uint16_t id = Types::EF_AIDING_MEASUREMENT_ENABLE;
    // The source goes out as the specifier and fills value 0 of the reply, so the flag is value 1.
    return valueAt(readGeneric(*this, id, {Value(source)}), 1, id).as_bool();
}

void GyxNode_Impl::enableDisableAidingMeasurement(uint16_t source, bool enable)
{
    setGenericValues(Types::EF_AIDING_MEASUREMENT_ENABLE, {Value(source), Value(enable)});
}

RelativePositionReference GyxNode_Impl::getRelativePositionReference()
{
    const uint16_t id = Types::EF_RELATIVE_POSITION_REF;
    const GyxValues values = readGeneric(*this, id);
    RelativePositionReference reference;
    // The device's number runs against the flag: 0 stands for automatic, and anything else is read
    // as not automatic.
    reference.automatic = valueAt(values, 0, id).as_uint8() == 0;
    reference.referenceFrame = valueAt(values, 1, id).as_uint8();
    // The position follows the mode and the frame, so its three doubles are values 2, 3 and 4. A
    // reply that ends before value 4 throws.
    for (std::size_t i = 0; i < 3; ++i)
        reference.position[i] = valueAt(values, 2 + i, id).as_double();
    return reference;
}

void GyxNode_Impl::setRelativePositionReference(const RelativePositionReference& reference)
{
    // The values go out in the order the getter reads them. The conditional alone would be an int;
    // the cast makes it the single byte the getter expects. The position is sent even when
    // automatic is set.
    setGenericValues(Types::EF_RELATIVE_POSITION_REF,
                     {Value(uint8_t(reference.automatic ? 0 : 1)),
                      Value(static_cast<uint8_t>(reference.referenceFrame)), Value(reference.position[0]),
                      Value(reference.position[1]), Value(reference.position[2])});
}

namespace
{

// The lever-arm and speed offsets are stored under an id. The four methods below share this one,
// so a read returns the entry that the write changed.
constexpr uint8_t referencePointId = 1;

} // namespace

PositionOffset GyxNode_Impl::getLeverArmReferenceOffset()
{
    const uint16_t id = Types::EF_LEVER_ARM_OFFSET_REF;
    return offsetFrom(readGeneric(*this, id, {Value(referencePointId)}), id);
}

void GyxNode_Impl::setLeverArmReferenceOffset(const PositionOffset& offset)
{
    setGenericValues(Types::EF_LEVER_ARM_OFFSET_REF, offsetValues(referencePointId, offset));
}

PositionOffset GyxNode_Impl::getSpeedMeasurementOffset()
{
    const uint16_t id = Types::EF_SPEED_MEASUREMENT_OFFSET;
    return offsetFrom(readGeneric(*this, id, {Value(referencePointId)}), id);
}

void GyxNode_Impl::setSpeedMeasurementOffset(const PositionOffset& offset)
{
    setGenericValues(Types::EF_SPEED_MEASUREMENT_OFFSET, offsetValues(referencePointId, offset));
}

// Same layout as the two offsets above, with the caller's receiver id in place of
// referencePointId. The id is passed on as given; gnssReceiverInfo in the features tells which
// receivers the device has.
PositionOffset GyxNode_Impl::getMultiAntennaOffset(uint8_t receiverId)
{
    const uint16_t id = Types::EF_MULTI_ANTENNA_OFFSET;
    return offsetFrom(readGeneric(*this, id, {Value(receiverId)}), id);
}

void GyxNode_Impl::setMultiAntennaOffset(uint8_t receiverId, const PositionOffset& offset)
{
    setGenericValues(Types::EF_MULTI_ANTENNA_OFFSET, offsetValues(receiverId, offset));
}

AntennaCalibration GyxNode_Impl::getGnssAntennaCalControl()
{
    const uint16_t id = Types::EF_GNSS_ANTENNA_LEVER_ARM_CAL;
    const GyxValues values = readGeneric(*this, id);
    // Any non-zero first value counts as enabled, while the setter writes exactly 0 or 1.
    return AntennaCalibration{valueAt(values, 0, id).as_uint8() != 0, valueAt(values, 1, id).as_float()};
}

void GyxNode_Impl::setGnssAntennaCalControl(const AntennaCalibration& calibration)
{
    setGenericValues(Types::EF_GNSS_ANTENNA_LEVER_ARM_CAL,
                     {Value(uint8_t(calibration.enabled ? 1 : 0)), Value(calibration.maximumOffset)});
}

// ---- GNSS settings and aiding frames ---------------------------------------------------------------

ConstellationSettingsData GyxNode_Impl::getGnssConstellationSettings()
{
    const GenericGyxCmdResponse reply = runCommand(GNSS_ConstellationSettings());
    return parsed(Types::GNSS_CONSTELLATION_SETTINGS,
                  [&] { return GNSS_ConstellationSettings::getResponseResult(reply); });
}

void GyxNode_Impl::setGnssConstellationSettings(const ConstellationSettingsData& settings)
{
    runCommand(GNSS_ConstellationSettings(settings));
}

SbasSettingsData GyxNode_Impl::getSbasSettings()
{
    const GenericGyxCmdResponse reply = runCommand(SBASSettings());
    return parsed(Types::GNSS_SBAS_SETTINGS, [&] { return SBASSettings::getResponseResult(reply); });
}

void GyxNode_Impl::setSbasSettings(const SbasSettingsData& settings)
{
    runCommand(SBASSettings(settings));
}

bool GyxNode_Impl::getGnssAssistedFixControl()
{
    // The answer is kept in this Response object: parseData reads the setting from it, so send has
    // to come first. The last argument is true for this read and false in the setter.
    GNSS_AssistedFixControl::Response response({}, true, true);
    send(response, GNSS_AssistedFixControl::buildGetCommand());
    return parsed(Types::GNSS_ASSIST_FIX_CONTROL, [&] { return response.parseData(); });
}

void GyxNode_Impl::setGnssAssistedFixControl(bool enable)
{
    GNSS_AssistedFixControl::Response response({}, true, false);
    send(response, GNSS_AssistedFixControl::buildSetCommand(enable));
}

uint8_t GyxNode_Impl::getGnssSourceControl()
{
    const GenericGyxCmdResponse reply = runCommand(GNSS_SourceControl());
    // VehicleDynamicsMode's reader is used because this reply, too, is read as a single uint8_t.
    // The id stays this command's own for the error text.
    return parsed(Types::EF_GNSS_SRC_CTRL, [&] { return VehicleDynamicsMode::getResponseResult(reply); });
}

void GyxNode_Impl::setGnssSourceControl(uint8_t source)
{
    runCommand(GNSS_SourceControl(source));
}

void GyxNode_Impl::sendExternalGnssUpdate(const ExternalGNSSUpdateData& update)
{
    runCommand(ExternalGNSSUpdate(update));
}

GnssSignalConfiguration GyxNode_Impl::getGnssSignalConfig()
{
    const uint16_t id = Types::GNSS_SIGNAL_CONFIG;
    const GyxValues values = readGeneric(*this, id);
    GnssSignalConfiguration config;
    // The masks come one byte each in the order GPS, GLONASS, Galileo, BeiDou, which the setter
    // must keep. Values after the fourth are not read.
    config.gpsSignals = Bitfield(valueAt(values, 0, id).as_uint8());
    config.glonassSignals = Bitfield(valueAt(values, 1, id).as_uint8());
    config.galileoSignals = Bitfield(valueAt(values, 2, id).as_uint8());
    config.beidouSignals = Bitfield(valueAt(values, 3, id).as_uint8());
    return config;
}

void GyxNode_Impl::setGnssSignalConfig(const GnssSignalConfiguration& config)
{
    // Each mask goes out as one byte, so only bits 0 to 7 are sent: 0x103 becomes 0x03.
    auto low = [](const Bitfield& bits) { return Value(static_cast<uint8_t>(bits.value & 0xFF)); };
    GyxValues values{low(config.gpsSignals), low(config.glonassSignals), low(config.galileoSignals),
                     low(config.beidouSignals)};
    // The command's reserved parameters must follow the four masks; placed earlier, they would
    // push the masks out of the positions the getter reads.
    const GyxValues reserved = reservedSetParameters(Types::GNSS_SIGNAL_CONFIG);
    values.insert(values.end(), reserved.begin(), reserved.end());
    setGenericValues(Types::GNSS_SIGNAL_CONFIG, values);
}

bool GyxNode_Impl::getRtkDongleConfig()
{
    const uint16_t id = Types::GNSS_RTK_CONFIG;
    return valueAt(readGeneric(*this, id), 0, id).as_uint8() != 0;
}

void GyxNode_Impl::setRtkDongleConfig(bool enable)
{
    GyxValues values{Value(uint8_t(enable ? 1 : 0))};
    // As with the signal configuration, the reserved parameters go after the setting itself.
    const GyxValues reserved = reservedSetParameters(Types::GNSS_RTK_CONFIG);
    values.insert(values.end(), reserved.begin(), reserved.end());
    setGenericValues(Types::GNSS_RTK_CONFIG, values);
}

uint8_t GyxNode_Impl::getPpsSource()
{
    const uint16_t id = Types::PPS_SOURCE;
    return valueAt(readGeneric(*this, id), 0, id).as_uint8();
}

void GyxNode_Impl::setPpsSource(uint8_t source)
{
    setGenericValues(Types::PPS_SOURCE, {Value(source)});
}

AidingFrameConfig GyxNode_Impl::getAidingFrameConfig(uint8_t frameId, uint8_t rotationFormat)
{
    const uint16_t id = Types::AIDING_FRAME_CONFIG;
    // Frame id and rotation format are sent as the specifier and fill values 0 and 1 of the reply.
    // The tracking flag is value 2, the translation 3 to 5 and the rotation 6 to 9.
    const GyxValues values = readGeneric(*this, id, {Value(frameId), Value(rotationFormat)});
    // Ten values are required in either format, as Euler angles also take four rotation slots.
    // Checking the last one here keeps the plain indexing below in range.
    valueAt(values, 9, id);
    AidingFrameConfig config;
    config.trackingEnabled = values[2].as_bool();
    config.translation = PositionOffset{values[3].as_float(), values[4].as_float(), values[5].as_float(),
                                        AidingFrameConfig::translationReference};
    // Goes by the format the reply states, not the one asked for, so the floats are read as what
    // the device sent. A format other than Euler angles is taken as a quaternion.
    if (values[1].as_uint8() == static_cast<uint8_t>(InertialTypes::RotationFormat::EULER_ANGLES))
        config.rotation = Rotation(EulerAngles(values, 6));
    else
        config.rotation = Rotation(Quaternion(values, 6));
    return config;
}

void GyxNode_Impl::setAidingFrameConfig(uint8_t frameId, const AidingFrameConfig& config)
{
    GyxValues values{Value(frameId)};
    GyxValues rotation;
    config.rotation.appendValues(rotation); // format, then four floats
    // The command wants the format before the tracking flag but the rotation floats after the
    // translation, so the rotation is built in its own list and split. On an empty list at(0)
    // throws before begin() + 1 below is reached.
    values.push_back(rotation.at(0));
    values.emplace_back(config.trackingEnabled);
    for (float element : {config.translation.x, config.translation.y, config.translation.z})
        values.emplace_back(element);
    // This completes ten values in the positions getAidingFrameConfig reads: id, format, flag, x,
    // y, z and four floats.
    values.insert(values.end(), rotation.begin() + 1, rotation.end());
    setGenericValues(Types::AIDING_FRAME_CONFIG, values);
}

// Returns the frames that could be read, so the map may have gaps or be empty: with four frames
// and frame 3 refused it holds 1, 2 and 4. Exceptions other than Error_GyxCmdFailed end the whole
// read.
std::map<uint8_t, AidingFrameConfig> GyxNode_Impl::getAidingFrameConfigs(uint8_t rotationFormat)
{
    std::map<uint8_t, AidingFrameConfig> configs;
    const uint8_t count = features().aidingFrameCount();
    // The counter is wider than uint8_t because, with a count of 255, an 8-bit one would wrap to 0
    // and never pass the limit.
    for (unsigned frame = 1; frame <= count; ++frame)
    {
        try
        {
            configs.emplace(frame, getAidingFrameConfig(static_cast<uint8_t>(frame), rotationFormat));
        }
        catch (const Error_GyxCmdFailed&)
        {
            // The device has no such frame now; the others still count.
        }
    }
    return configs;
}

// Ids outside 1 to the frame count are skipped without an error: with a count of 2, keys 1, 2 and
// 5 write frames 1 and 2. The map runs in ascending order, so if a write throws, the lower frames
// are already written.
void GyxNode_Impl::setAidingFrameConfigs(const std::map<uint8_t, AidingFrameConfig>& configs)
{
    const uint8_t count = features().aidingFrameCount();
    for (const auto& [frame, config] : configs)
        if (frame >= 1 && frame <= count)
            setAidingFrameConfig(frame, config);
}

uint8_t GyxNode_Impl::getAidingMeasurementResponseMode()
{
    const uint16_t id = Types::AIDING_ECHO_CONTROL;
    return valueAt(readGeneric(*this, id), 0, id).as_uint8();
}

// The mode is sent as one byte, the same one the getter returns, so a value read earlier can be
// written back unchanged.
void GyxNode_Impl::setAidingMeasurementResponseMode(uint8_t mode)
{
    setGenericValues(Types::AIDING_ECHO_CONTROL, {Value(mode)});
}

} // namespace vexa
