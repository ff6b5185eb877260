// The facades the backend holds for a device that speaks GYX: GyxNode and its inertial and RTK forms,
// and the displacement node. Each holds one shared GyxNode_Impl; copies share it, and it lives until
// the last copy is gone. What all of them forward alike lives once, in GyxFacade.
#pragma once

#include "vexa/core/Connection.h"
#include "vexa/inertial/GyxNodeFeatures.h"
#include "vexa/inertial/GyxNode_Impl.h"
#include "vexa/inertial/NmeaMessageFormat.h"

#include <memory>
#include <string>
#include <vector>

namespace vexa
{

// The part common to all facades: one pointer to a GyxNode_Impl and calls passed on to it. A
// time-out or device state set through one copy therefore holds for the other copies too.
class GyxFacade
{
public:
    // Makes a new GyxNode_Impl each time. Two facades built from the same connection do not share
    // one; to share it, copy the facade.
    explicit GyxFacade(Connection connection);
    // Virtual, so that a node can be deleted through a pointer to this base.
    virtual ~GyxFacade() = default;

    // Can be overridden, as can doCommand(). An override sees only calls made through the facade:
    // the other methods here go straight to m_impl and pass it by.
    virtual ByteStream doCommandForData(uint8_t descriptorSet, uint8_t fieldDescriptor, const ByteStream& payload,
                                        bool ackNackExpected, bool dataExpected, uint8_t dataFieldDescriptor);
    // The response object belongs to the caller and must live at least until the call returns.
    virtual GenericGyxCmdResponse doCommand(GenericGyxCommand::Response& response, const ByteStream& command,
                                            bool checkSupported);

    // Leaves the time-out to the implementation; the overload below hands over its own, in
    // milliseconds.
    bool ping() { return m_impl->ping(); }
    bool ping(uint64_t timeoutMs) { return m_impl->ping(timeoutMs); }
    // Asks the device; the accessors below read the node's cached copy.
    GyxDeviceInfo getDeviceInfo() { return m_impl->getDeviceInfo(); }
    // Takes a GyxCommand, where doCommand() wants the finished bytes and a response object to go
    // with them.
    GenericGyxCmdResponse runCommand(const GyxCommand& command) { return m_impl->runCommand(command); }
    // With a reply time-out of its own; the node's stays as it is.
    GenericGyxCmdResponse runCommand(const GyxCommand& command, uint64_t timeoutMs)
    {
        return m_impl->runCommand(command, timeoutMs);
    }

    // These accessors return copies, so a text the caller has kept does not follow a later change
    // in the node.
    Version firmwareVersion() { return m_impl->firmwareVersion(); }
    std::string modelName() { return m_impl->modelName(); }
    std::string modelNumber() { return m_impl->modelNumber(); }
    std::string serialNumber() { return m_impl->serialNumber(); }
    std::string lotNumber() { return m_impl->lotNumber(); }
    std::string deviceOptions() { return m_impl->deviceOptions(); }
    // Returns a reference and no copy. Do not keep it longer than a facade, or a copy of impl(),
    // that holds the implementation.
    GyxNodeFeatures& features() { return m_impl->features(); }

    uint64_t timeout() const { return m_impl->timeout(); }
    // Changes the node's time-out for all later calls that use it, from any copy of the facade.
    // For one slow command, use the runCommand() overload with a time-out.
    void setTimeout(uint64_t milliseconds) { m_impl->setTimeout(milliseconds); }
    Timestamp lastCommunicationTime() const { return m_impl->lastCommunicationTime(); }
    std::vector<RawBytePacket> getDebugData(uint32_t waitMs) { return m_impl->getDebugData(waitMs); }

    // Copying the pointer shares ownership: the implementation then lives on after the last facade
    // is gone.
    const std::shared_ptr<GyxNode_Impl>& impl() const { return m_impl; }

protected:
    // The calls above do not test it for null. It is set at construction and stays set even when a
    // facade is moved from: the declared destructor leaves GyxFacade without an implicit move, so
    // std::move copies the pointer.
    std::shared_ptr<GyxNode_Impl> m_impl;
};

// Abstract, since the communication mode is left to the derived nodes. The rest is mostly passed
// to m_impl with the arguments unchanged, so the facade does no range checks on modes, ids or
// ports. These methods are not virtual: one of the same name in a derived class would hide them
// and not override them.
class GyxNode : public GyxFacade
{
public:
    explicit GyxNode(Connection connection) : GyxFacade(std::move(connection)) {}

    // The two derived nodes differ here: InertialNode asks its implementation, RTKNode answers
    // with a constant.
    virtual uint8_t getCommunicationMode() = 0;
    virtual void setCommunicationMode(uint8_t mode) = 0;

    void setToIdle() { m_impl->setToIdle(); }
    // enableDataStream() calls the same resume after switching a stream on, unless the model uses
    // legacy stream control.
    void resume() { m_impl->resume(); }
    bool cyclePower() { return m_impl->cyclePower(); }
    std::vector<uint16_t> getDescriptorSets() { return m_impl->getDescriptorSets(); }
    InterfaceControlConfig getInterfaceControl(uint8_t port) { return m_impl->getInterfaceControl(port); }
    // Takes both directions at once. To change only one, read the present setting with
    // getInterfaceControl() and pass the other direction back as it was.
    void setInterfaceControl(uint8_t port, uint32_t inputProtocols, uint32_t outputProtocols)
    {
        m_impl->setInterfaceControl(port, inputProtocols, outputProtocols);
    }
    // Carries one value per call, and the flag says which field it is for, so filling both fields
    // takes two calls.
    void sendGpsTimeUpdate(bool secondField, uint32_t value) { m_impl->sendGpsTimeUpdate(secondField, value); }

    // The model of the cached model-number text.
    GyxModel model() { return m_impl->model(); }

    // The rate of a channel is this base divided by its decimation: base 500 with decimation 5
    // gives 100.
    uint16_t getDataRateBase(uint8_t dataClass) { return m_impl->getDataRateBase(dataClass); }
    std::vector<SampleRate> supportedSampleRates(uint8_t dataClass) { return m_impl->supportedSampleRates(dataClass); }
    GyxChannels getMessageFormat(uint8_t dataClass) { return m_impl->getMessageFormat(dataClass); }
    // The list is for one data class. The facade does not switch the stream on here; that is the
    // task of enableDataStream().
    void setMessageFormat(uint8_t dataClass, const GyxChannels& channels)
    {
        m_impl->setMessageFormat(dataClass, channels);
    }
    // Takes no channels, so the format to be saved has to be set first, with setMessageFormat().
    void saveMessageFormat(uint8_t dataClass) { m_impl->saveMessageFormat(dataClass); }
    // Returns no data itself, unlike the getters around it.
    void pollData(uint8_t dataClass, const std::vector<uint16_t>& fields) { m_impl->pollData(dataClass, fields); }

    GpioConfiguration getGpioConfig(uint8_t pin) { return m_impl->getGpioConfig(pin); }
    // Has no pin argument, unlike the getter: the configuration itself has to say which pin it is
    // for.
    void setGpioConfig(const GpioConfiguration& config) { m_impl->setGpioConfig(config); }
    OdometerConfiguration getOdometerConfig() { return m_impl->getOdometerConfig(); }
    void setOdometerConfig(const OdometerConfiguration& config) { m_impl->setOdometerConfig(config); }
    uint8_t getEventControl(uint8_t instance) { return m_impl->getEventControl(instance); }
    void setEventControl(uint8_t instance, uint8_t mode) { m_impl->setEventControl(instance, mode); }
    // Takes a list of instances, where the configuration getters below take one at a time.
    std::vector<EventTriggerStatus> getEventTriggerStatus(const std::vector<uint8_t>& instances)
    {
        return m_impl->getEventTriggerStatus(instances);
    }
    EventTriggerConfiguration getEventTriggerConfig(uint8_t instance)
    {
        return m_impl->getEventTriggerConfig(instance);
    }
    // As with GPIO, the instance is not an argument; it has to be right inside the configuration.
    // The same goes for setEventActionConfig().
    void setEventTriggerConfig(const EventTriggerConfiguration& config) { m_impl->setEventTriggerConfig(config); }
    EventActionConfiguration getEventActionConfig(uint8_t instance) { return m_impl->getEventActionConfig(instance); }
    void setEventActionConfig(const EventActionConfiguration& config) { m_impl->setEventActionConfig(config); }

    // Switches a data class's continuous stream; a newer model is then resumed so that it streams at once.
    void enableDataStream(uint8_t dataClass, bool enable);
    // 0x0C10 with its two zero bytes.
    void setFactoryStreaming();
    // The NMEA sentences with the base rate of each source class; a class whose base rate cannot be
    // found leaves its sentence at base rate 0.
    std::vector<NmeaMessageFormat> getNmeaMessageFormat();
    // The whole list goes out as one setting. Start from the result of getNmeaMessageFormat() when
    // only one sentence is to change.
    void setNmeaMessageFormat(const std::vector<NmeaMessageFormat>& formats);

    uint32_t getUartBaudRate(uint8_t port) { return m_impl->getUartBaudRate(port); }
    // The rate comes first and the port second. Swapped arguments still compile, and the rate is
    // then cut to 8 bits: 115200 would become port 0. Both ends of a serial line need the same
    // rate, so resetConnection matters when the port is the one in use.
    void setUartBaudRate(uint32_t baudRate, uint8_t port, bool resetConnection)
    {
        m_impl->setUartBaudRate(baudRate, port, resetConnection);
    }
    // Takes a reference that is not const, so the call may write to the setting. Loop over stored
    // settings by reference, or anything written is lost with the copy.
    void sendCommandBytesOne(SettingCommandBytes& setting) { m_impl->sendCommandBytesOne(setting); }
    // Sensor, estimation-filter, aiding and GNSS settings, startup save and settings export (GyxNode_Impl).
    void setAccelBias(const GeometricVector& bias) { m_impl->setAccelBias(bias); }
    GeometricVector getAccelBias() { return m_impl->getAccelBias(); }
    void setGyroBias(const GeometricVector& bias) { m_impl->setGyroBias(bias); }
    GeometricVector getGyroBias() { return m_impl->getGyroBias(); }
    // The time is a 16-bit number of milliseconds, so 65535 is the longest; 70000 would wrap to
    // 4464. The captured bias is returned, so no second read is needed to see it.
    GeometricVector captureGyroBias(uint16_t samplingTimeMs) { return m_impl->captureGyroBias(samplingTimeMs); }
    void setMagnetometerHardIronOffset(const GeometricVector& offset) { m_impl->setMagnetometerHardIronOffset(offset); }
    GeometricVector getMagnetometerHardIronOffset() { return m_impl->getMagnetometerHardIronOffset(); }
    // Can only be read through this facade, while the hard-iron offset also has a setter.
    Matrix3x3 getMagnetometerSoftIronMatrix() { return m_impl->getMagnetometerSoftIronMatrix(); }
    // Returns nothing, unlike captureGyroBias(); use the two getters above to see the offset and
    // matrix afterwards.
    void captureMagnetometerAutoCalibration() { m_impl->captureMagnetometerAutoCalibration(); }
    void setConingAndScullingEnable(bool enable) { m_impl->setConingAndScullingEnable(enable); }
    bool getConingAndScullingEnable() { return m_impl->getConingAndScullingEnable(); }
    // There is no getter for these settings here, so a caller who needs them later has to keep its
    // own copy.
    void setComplementaryFilterSettings(const ComplementaryFilterData& settings)
    {
        m_impl->setComplementaryFilterSettings(settings);
    }
    void setLowPassFilterSettings(const std::vector<LowPassFilterConfig>& filters)
    {
        m_impl->setLowPassFilterSettings(filters);
    }
    // Has to be told which data descriptors to ask for; the setter has no such list, as its
    // configurations say that themselves.
    std::vector<LowPassFilterConfig> getLowPassFilterSettings(const std::vector<uint16_t>& dataDescriptors)
    {
        return m_impl->getLowPassFilterSettings(dataDescriptors);
    }
    // Both arguments are uint8_t, so the compiler does not notice when they are swapped: sensor
    // type first, setting id second.
    void setSensorRange(uint8_t sensorType, uint8_t settingId) { m_impl->setSensorRange(sensorType, settingId); }
    SensorRange getSensorRange(uint8_t sensorType) { return m_impl->getSensorRange(sensorType); }
    void runEstimationFilter() { m_impl->runEstimationFilter(); }
    uint8_t getVehicleDynamicsMode() { return m_impl->getVehicleDynamicsMode(); }
    void setVehicleDynamicsMode(uint8_t mode) { m_impl->setVehicleDynamicsMode(mode); }
    // Takes the complete options, and the facade has no getter to start from, so fill in the
    // fields that should stay the same as well. This also holds for setHeadingUpdateControl().
    void setEstimationControlFlags(const EstimationControlOptions& options)
    {
        m_impl->setEstimationControlFlags(options);
    }
    void setHeadingUpdateControl(const HeadingUpdateOptions& options) { m_impl->setHeadingUpdateControl(options); }
    FilterInitializationConfiguration getFilterInitializationConfig()
    {
        return m_impl->getFilterInitializationConfig();
    }
    // Replaces the configuration as one object; to change a single field, start from the result of
    // the getter.
    void setFilterInitializationConfig(const FilterInitializationConfiguration& config)
    {
        m_impl->setFilterInitializationConfig(config);
    }
    // The rotation can be read in three forms but written only as a matrix, so a caller with Euler
    // angles or a quaternion has to convert first.
    EulerAngles getSensorToVehicleRotationEuler() { return m_impl->getSensorToVehicleRotationEuler(); }
    Matrix3x3 getSensorToVehicleRotationDcm() { return m_impl->getSensorToVehicleRotationDcm(); }
    void setSensorToVehicleRotationDcm(const Matrix3x3& dcm) { m_impl->setSensorToVehicleRotationDcm(dcm); }
    Quaternion getSensorToVehicleRotationQuaternion() { return m_impl->getSensorToVehicleRotationQuaternion(); }
    // The transform methods go to calls of their own in the implementation, apart from the
    // rotation methods above. Write a value back through the family it was read from.
    EulerAngles getSensorToVehicleTransformEuler() { return m_impl->getSensorToVehicleTransformEuler(); }
    // The transform can be written as Euler angles or as a matrix. These are two forms of one
    // thing, so one of the two setters is enough.
    void setSensorToVehicleTransformEuler(const EulerAngles& angles)
    {
        m_impl->setSensorToVehicleTransformEuler(angles);
    }
    Matrix3x3 getSensorToVehicleTransformDcm() { return m_impl->getSensorToVehicleTransformDcm(); }
    void setSensorToVehicleTransformDcm(const Matrix3x3& dcm) { m_impl->setSensorToVehicleTransformDcm(dcm); }
    Quaternion getSensorToVehicleTransformQuaternion() { return m_impl->getSensorToVehicleTransformQuaternion(); }
    // This offset and the antenna offset below can be read here but not set. Offsets by receiver
    // have a getter and a setter further down.
    GeometricVector getSensorToVehicleOffset() { return m_impl->getSensorToVehicleOffset(); }
    GeometricVector getAntennaOffset() { return m_impl->getAntennaOffset(); }
    GeometricVector getAccelNoiseStandardDeviation() { return m_impl->getAccelNoiseStandardDeviation(); }
    // Expects standard deviations and not variances: for a variance of 0.04, pass 0.2. The same
    // holds for the other noise deviations below.
    void setAccelNoiseStandardDeviation(const GeometricVector& deviation)
    {
        m_impl->setAccelNoiseStandardDeviation(deviation);
    }
    GeometricVector getGyroNoiseStandardDeviation() { return m_impl->getGyroNoiseStandardDeviation(); }
    void setGyroNoiseStandardDeviation(const GeometricVector& deviation)
    {
        m_impl->setGyroNoiseStandardDeviation(deviation);
    }
    // Returns a list of vectors, so check its size before using an index. Neither of the two bias
    // models has a setter in this facade.
    std::vector<GeometricVector> getAccelBiasModelParams() { return m_impl->getAccelBiasModelParams(); }
    std::vector<GeometricVector> getGyroBiasModelParams() { return m_impl->getGyroBiasModelParams(); }
    GeometricVector getGravNoiseStandardDeviation() { return m_impl->getGravNoiseStandardDeviation(); }
    void setGravNoiseStandardDeviation(const GeometricVector& deviation)
    {
        m_impl->setGravNoiseStandardDeviation(deviation);
    }
    // A single float, where the other deviations are vectors with a value for each axis.
    float getPressureAltNoiseStandardDeviation() { return m_impl->getPressureAltNoiseStandardDeviation(); }
    void setPressureAltNoiseStandardDeviation(float deviation)
    {
        m_impl->setPressureAltNoiseStandardDeviation(deviation);
    }
    // Process noise tells a filter how much the estimated quantity itself may drift, while the
    // noise deviations tell it how far a measurement may be off. The numbers of one do not serve
    // for the other.
    GeometricVector getHardIronOffsetProcessNoise() { return m_impl->getHardIronOffsetProcessNoise(); }
    void setHardIronOffsetProcessNoise(const GeometricVector& noise) { m_impl->setHardIronOffsetProcessNoise(noise); }
    Matrix3x3 getSoftIronMatrixProcessNoise() { return m_impl->getSoftIronMatrixProcessNoise(); }
    void setSoftIronMatrixProcessNoise(const Matrix3x3& noise) { m_impl->setSoftIronMatrixProcessNoise(noise); }
    GeometricVector getMagNoiseStandardDeviation() { return m_impl->getMagNoiseStandardDeviation(); }
    void setMagNoiseStandardDeviation(const GeometricVector& deviation)
    {
        m_impl->setMagNoiseStandardDeviation(deviation);
    }
    // This setter and the next two take the same settings type, so settings meant for one compile
    // just as well with another. None of the three has a getter here.
    void setGravityErrorAdaptiveMeasurement(const AdaptiveMeasurementSettings& settings)
    {
        m_impl->setGravityErrorAdaptiveMeasurement(settings);
    }
    void setMagnetometerErrorAdaptiveMeasurement(const AdaptiveMeasurementSettings& settings)
    {
        m_impl->setMagnetometerErrorAdaptiveMeasurement(settings);
    }
    void setMagDipAngleErrorAdaptiveMeasurement(const AdaptiveMeasurementSettings& settings)
    {
        m_impl->setMagDipAngleErrorAdaptiveMeasurement(settings);
    }
    // Can only be read through this facade.
    FixedReferencePosition getFixedReferencePosition() { return m_impl->getFixedReferencePosition(); }
    AdaptiveFilterOptions getAdaptiveFilterOptions() { return m_impl->getAdaptiveFilterOptions(); }
    void setAdaptiveFilterOptions(const AdaptiveFilterOptions& options) { m_impl->setAdaptiveFilterOptions(options); }
    bool getVerticalGyroConstraint() { return m_impl->getVerticalGyroConstraint(); }
    void setVerticalGyroConstraint(bool enable) { m_impl->setVerticalGyroConstraint(enable); }
    bool getWheeledVehicleConstraint() { return m_impl->getWheeledVehicleConstraint(); }
    void setWheeledVehicleConstraint(bool enable) { m_impl->setWheeledVehicleConstraint(enable); }
    bool getAidingMeasurementEnabled(uint16_t source) { return m_impl->getAidingMeasurementEnabled(source); }
    // Does one of the two, for one source per call: true enables the source, false disables it.
    void enableDisableAidingMeasurement(uint16_t source, bool enable)
    {
        m_impl->enableDisableAidingMeasurement(source, enable);
    }
    RelativePositionReference getRelativePositionReference() { return m_impl->getRelativePositionReference(); }
    void setRelativePositionReference(const RelativePositionReference& reference)
    {
        m_impl->setRelativePositionReference(reference);
    }
    PositionOffset getLeverArmReferenceOffset() { return m_impl->getLeverArmReferenceOffset(); }
    void setLeverArmReferenceOffset(const PositionOffset& offset) { m_impl->setLeverArmReferenceOffset(offset); }
    PositionOffset getSpeedMeasurementOffset() { return m_impl->getSpeedMeasurementOffset(); }
    void setSpeedMeasurementOffset(const PositionOffset& offset) { m_impl->setSpeedMeasurementOffset(offset); }
    PositionOffset getMultiAntennaOffset(uint8_t receiverId) { return m_impl->getMultiAntennaOffset(receiverId); }
    // The receiver id is an argument both for reading and for writing, unlike the GPIO and event
    // setters, which leave it to the configuration.
    void setMultiAntennaOffset(uint8_t receiverId, const PositionOffset& offset)
    {
        m_impl->setMultiAntennaOffset(receiverId, offset);
    }
    AntennaCalibration getGnssAntennaCalControl() { return m_impl->getGnssAntennaCalControl(); }
    void setGnssAntennaCalControl(const AntennaCalibration& calibration)
    {
        m_impl->setGnssAntennaCalControl(calibration);
    }
    // The constellation and SBAS settings can be read here but not set.
    ConstellationSettingsData getGnssConstellationSettings() { return m_impl->getGnssConstellationSettings(); }
    SbasSettingsData getSbasSettings() { return m_impl->getSbasSettings(); }
    uint8_t getGnssSourceControl() { return m_impl->getGnssSourceControl(); }
    void setGnssSourceControl(uint8_t source) { m_impl->setGnssSourceControl(source); }
    // Hands over one update, not a lasting setting, so there is no getter to match it.
    void sendExternalGnssUpdate(const ExternalGNSSUpdateData& update) { m_impl->sendExternalGnssUpdate(update); }
    GnssSignalConfiguration getGnssSignalConfig() { return m_impl->getGnssSignalConfig(); }
    void setGnssSignalConfig(const GnssSignalConfiguration& config) { m_impl->setGnssSignalConfig(config); }
    bool getRtkDongleConfig() { return m_impl->getRtkDongleConfig(); }
    void setRtkDongleConfig(bool enable) { m_impl->setRtkDongleConfig(enable); }
    uint8_t getPpsSource() { return m_impl->getPpsSource(); }
    void setPpsSource(uint8_t source) { m_impl->setPpsSource(source); }
    // The caller picks the form in which the rotation comes back. The setter has no such argument,
    // so there the configuration has to carry its own form.
    AidingFrameConfig getAidingFrameConfig(uint8_t frameId, uint8_t rotationFormat)
    {
        return m_impl->getAidingFrameConfig(frameId, rotationFormat);
    }
    void setAidingFrameConfig(uint8_t frameId, const AidingFrameConfig& config)
    {
        m_impl->setAidingFrameConfig(frameId, config);
    }
    // Keyed by frame id, in ascending order, with the same rotation format asked for all frames.
    std::map<uint8_t, AidingFrameConfig> getAidingFrameConfigs(uint8_t rotationFormat)
    {
        return m_impl->getAidingFrameConfigs(rotationFormat);
    }
    // Takes the same kind of map that getAidingFrameConfigs() returns, so its result can be edited
    // and passed back.
    void setAidingFrameConfigs(const std::map<uint8_t, AidingFrameConfig>& configs)
    {
        m_impl->setAidingFrameConfigs(configs);
    }
    uint8_t getAidingMeasurementResponseMode() { return m_impl->getAidingMeasurementResponseMode(); }
    void setAidingMeasurementResponseMode(uint8_t mode) { m_impl->setAidingMeasurementResponseMode(mode); }
    // Like the other aiding sends below, this hands over one measurement and returns nothing, so a
    // failure can reach the caller only as an exception.
    void sendAidingPosition(const AidingMeasurementPosition& position) { m_impl->sendAidingPosition(position); }
    void sendAidingHeight(const AidingMeasurementHeight& height) { m_impl->sendAidingHeight(height); }
    void sendAidingVelocity(const AidingMeasurementVelocity& velocity) { m_impl->sendAidingVelocity(velocity); }
    void sendAidingHeading(const AidingMeasurementHeading& heading) { m_impl->sendAidingHeading(heading); }
    void sendAidingMagneticField(const AidingMeasurementMagneticField& field)
    {
        m_impl->sendAidingMagneticField(field);
    }
    void sendAidingPressure(const AidingMeasurementPressure& pressure) { m_impl->sendAidingPressure(pressure); }
    // Covers only the commands whose ids are listed. The message format of a data class has a call
    // of its own, saveMessageFormat().
    void saveAsStartup(const std::vector<uint16_t>& commandIds) { m_impl->saveAsStartup(commandIds); }
    // The elements have the type sendCommandBytesOne() takes, so exported settings can be sent
    // back one at a time.
    std::vector<SettingCommandBytes> getConfigCommandBytes() { return m_impl->getConfigCommandBytes(); }

    // The state is kept in the shared implementation; the setToIdle() and resume() of this facade
    // do not set it themselves.
    DeviceState deviceState() const { return m_impl->deviceState(); }
    void setDeviceState(DeviceState state) { m_impl->setDeviceState(state); }

    // "inertial-" and the device's serial number (read from the device), sanitised.
    std::string deviceName();
    // "inertial-" + serial with every character other than letters, digits, '-', '.' and '_' made '-'.
    static std::string buildDeviceName(const std::string& serial);
};

// The concrete node for inertial devices: it fills in the communication mode and adds the reading
// of data packets.
class InertialNode : public GyxNode
{
public:
    explicit InertialNode(Connection connection) : GyxNode(std::move(connection)) {}

    // Command 0x7F10, read and write.
    uint8_t getCommunicationMode() override { return m_impl->getCommunicationMode(); }
    void setCommunicationMode(uint8_t mode) override { m_impl->setCommunicationMode(mode); }

    // Every data packet collected so far, oldest first (waits up to 10 ms when there is none); first
    // throws the read error the connection stored, if any.
    std::vector<GyxDataPacket> getDataPackets();
    // The same into a list the caller keeps: passed back emptied each time, it costs no allocation.
    void getDataPackets(std::vector<GyxDataPacket>& packets) { m_impl->getDataPackets(packets); }
};

// Has no getDataPackets() of its own; code that needs packets from such a node has to go through
// impl().
class RTKNode : public GyxNode
{
public:
    explicit RTKNode(Connection connection) : GyxNode(std::move(connection)) {}

    // An RTK device has one mode; asking it is not needed.
    uint8_t getCommunicationMode() override { return 1; }
    // Throws Error_NotSupported for every value, even for the 1 that getCommunicationMode()
    // returns. Code that reads a mode through GyxNode and later restores it must be ready for
    // that.
    void setCommunicationMode(uint8_t mode) override;

    RTKDeviceStatusFlags getDeviceStatusFlags() { return m_impl->getDeviceStatusFlags(); }
};

// Derives from GyxFacade and not from GyxNode, so it has no streaming or filter settings and
// cannot be passed where a GyxNode is expected.
class DisplacementNode : public GyxFacade
{
public:
    explicit DisplacementNode(Connection connection) : GyxFacade(std::move(connection)) {}

    // The serial number, sanitised like GyxNode::buildDeviceName but without a prefix.
    std::string deviceName();

    // Every data packet collected so far, oldest first (waits up to 10 ms when there is none); first
    // throws the read error the connection stored, if any.
    void getDataPackets(std::vector<GyxDataPacket>& packets)
    {
        // Comes before the read, so the caller's list is still unchanged when this throws.
        m_impl->connection().throwIfError();
        m_impl->getDataPackets(packets);
    }

    SampleRate getDisplacementOutputDataRate() { return m_impl->getDisplacementOutputDataRate(); }
    // Takes no time, so the choice of what to send is left to the implementation.
    void setDeviceTime() { m_impl->setDeviceTime(); }
};

} // namespace vexa
