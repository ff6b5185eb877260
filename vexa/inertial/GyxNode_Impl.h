// The device library's side of one GYX device link: it owns the packet parser and its three
// collectors, runs every command exchange (record, register the reply, write, wait, check) and keeps
// the node's state. Shared by the facades (GyxNode.h); lives until the last facade copy is gone.
//
// Threads: commands run on the callers' threads; parseData and the data collector's callback run on
// the connection's data thread. The collectors and every reply pattern have their own locks; the
// plain state (timeout, device state, last communication time) is atomic; a data packet makes the state
// sampling unless it is the answer to a poll. The features object is created once under its lock; the
// legacy base rates load under theirs, so threads that ask at once send one read.
//
// Reply time-out: the node's (setTimeout) unless a command is given one of its own; a command never
// changes the node's.
//
// Life cycle:
//   constructed   GyxNode_Impl(): collectors, response collector, parser, then the parse callback is
//                 registered last (a connection that already has one throws "The Connection is already in use.")
//   serving       doCommand / doCommandForData on any thread; parseData on the data thread
//   destroyed     ~GyxNode_Impl(): the parse callback is unregistered first, so no callback runs into
//                 a dying node; then the parser, the collectors and the connection handle go
#pragma once

#include "vexa/core/Connection.h"
#include "vexa/core/DataBuffer.h"
#include "vexa/core/DeviceState.h"
#include "vexa/core/GenericGyxCommand.h"
#include "vexa/core/GyxCmdResponse.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/core/Timestamp.h"
#include "vexa/inertial/AidingMeasurementInput.h"
#include "vexa/inertial/DataStreamCommands.h"
#include "vexa/inertial/EventSettings.h"
#include "vexa/inertial/FilterAidingValues.h"
#include "vexa/inertial/GyxCapabilities.h"
#include "vexa/inertial/GyxCommand.h"
#include "vexa/inertial/GyxDataPacket.h"
#include "vexa/inertial/GyxModel.h"
#include "vexa/inertial/GyxPacketCollector.h"
#include "vexa/inertial/GyxParser.h"
#include "vexa/inertial/GyxSettingsValues.h"
#include "vexa/inertial/InertialTypes.h"
#include "vexa/inertial/RawBytePacketCollector.h"
#include "vexa/inertial/SettingCommandBytes.h"
#include "vexa/wireless/SampleRate.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace vexa
{

class GyxNodeFeatures;
class GyxNodeInfo;

class GyxNode_Impl
{
public:
    static constexpr uint64_t defaultTimeoutMs = 250;

    explicit GyxNode_Impl(const Connection& connection);
    virtual ~GyxNode_Impl();

    GyxNode_Impl(const GyxNode_Impl&) = delete;
    GyxNode_Impl& operator=(const GyxNode_Impl&) = delete;

    // Sends ready-made command bytes and waits for the reply the pattern describes, for the node's
    // time-out or for `timeoutMs`. Failures: vexa::Error_NotSupported (support check, nothing written),
    // vexa::Error_Communication (no complete reply in time), vexa::Error_GyxCmdFailed (the device's code).
    virtual GenericGyxCmdResponse doCommand(GenericGyxCommand::Response& response, const ByteStream& command,
                                            bool checkSupported);
    GenericGyxCmdResponse doCommand(GenericGyxCommand::Response& response, const ByteStream& command,
                                    bool checkSupported, uint64_t timeoutMs);
    // Builds a one-field command from its parts, sends it and returns the reply's data bytes.
    virtual ByteStream doCommandForData(uint8_t descriptorSet, uint8_t fieldDescriptor, const ByteStream& payload,
                                        bool ackNackExpected, bool dataExpected, uint8_t dataFieldDescriptor);

    // A settings command: its own reply pattern, its bytes, the support check as its row says (on
    // for ids without a row).
    GenericGyxCmdResponse runCommand(const GyxCommand& command);
    GenericGyxCmdResponse runCommand(const GyxCommand& command, uint64_t timeoutMs);

    // The generic command forms: read (selector 2) without and with parameters, the read's raw reply
    // data, apply (1), save as startup (3), and parameters without a selector.
    GyxValues getGenericValues(uint16_t commandId);
    GyxValues getGenericValuesFor(uint16_t commandId, const GyxValues& values);
    ByteStream getGenericBytesFor(uint16_t commandId, const GyxValues& values);
    void setGenericValues(uint16_t commandId, const GyxValues& values);
    void saveGenericAsStartup(uint16_t commandId, const GyxValues& values);
    void sendGenericNoSelector(uint16_t commandId, const GyxValues& values);

    // What the device supports, created on first use; owns the node information.
    GyxNodeFeatures& features();
    std::shared_ptr<GyxNodeInfo> nodeInfo();
    // Drops the node information (when the features exist), so the next use reads the device again.
    void resetNodeInfo();

    // The cached device information.
    Version firmwareVersion();
    std::string modelName();
    std::string modelNumber();
    std::string serialNumber();
    std::string lotNumber();
    std::string deviceOptions();
    GyxModel model();

    // Communication mode (0x7F10) and port protocols (0x7F02). The device may speak another command
    // set afterwards, so these skip the support check and a successful write drops what the node
    // cached about the device.
    virtual uint8_t getCommunicationMode();
    virtual void setCommunicationMode(uint8_t mode);
    virtual InterfaceControlConfig getInterfaceControl(uint8_t port);
    virtual void setInterfaceControl(uint8_t port, uint32_t inputProtocols, uint32_t outputProtocols);
    virtual void setInterfaceControlFrom(const InterfaceControlConfig& config);

    // GPS time update (0x0172): the week (field 1) or, with secondField, the seconds of the week (field 2).
    void sendGpsTimeUpdate(bool secondField, uint32_t value);
    // Displacement sensors: output rate (0x1102) and device clock (0x1104, nanoseconds since 1970).
    SampleRate getDisplacementOutputDataRate();
    void setDeviceTime();
    void setDeviceTimeTo(uint64_t nanoseconds);
    // RTK devices: the status word (0x0F01).
    RTKDeviceStatusFlags getDeviceStatusFlags();

    // Each asks the device every time; the node information calls them once.
    // The texts without white space at either end.
    virtual GyxDeviceInfo getDeviceInfo();
    // The descriptors the device lists (0x0104, and 0x0107 when the device lists that command).
    virtual std::vector<uint16_t> getDescriptorSets();
    // Per sensor type (0x0C53); a type the device refuses or answers short is left out; nothing is
    // sent to a device that does not list 0x0C53.
    virtual SupportedSensorRanges getSupportedSensorRanges();
    // 0x0E01; none for a device that does not list it. A reply with fewer receivers than its count
    // throws vexa::Error_GyxCmdFailed.
    virtual GnssReceivers getGnssReceiverInfo();
    // 0x0C2A; no instances for a device that does not list it.
    virtual EventSupportInfo getEventSupportInfo(EventSupportInfo::Query query);

    // Data classes: base rate (0x0C0E, or the class's legacy command, cached), the whole-number
    // divisions of it, the message format (0x0C0F, or the legacy command), saving it as startup, and one
    // polled packet (0x0C0D, or the legacy poll of 0x80-0x82).
    virtual uint16_t getDataRateBase(uint8_t dataClass);
    std::vector<SampleRate> supportedSampleRates(uint8_t dataClass);
    virtual GyxChannels getMessageFormat(uint8_t dataClass);
    // A channel of another class throws vexa::Error before anything is sent; so does a rate with no
    // 16-bit decimation of the base rate.
    virtual void setMessageFormat(uint8_t dataClass, const GyxChannels& channels);
    void saveMessageFormat(uint8_t dataClass);
    void pollData(uint8_t dataClass, const std::vector<uint16_t>& fields);

    // GPIO pins (0x0C41), the odometer (0x0C43) and the event system (0x0C2B-0x0C2F); EventSettings.h
    // has the trigger and action layouts.
    GpioConfiguration getGpioConfig(uint8_t pin);
    void setGpioConfig(const GpioConfiguration& config);
    // +infinity reads back as scaling 0.0 and uncertainty 0.01.
    OdometerConfiguration getOdometerConfig();
    void setOdometerConfig(const OdometerConfiguration& config);
    uint8_t getEventControl(uint8_t instance);
    void setEventControl(uint8_t instance, uint8_t mode);
    // The instances asked for in order, or 1, 2, ... for an empty list (every trigger). Entries beyond
    // a non-empty list are not this caller's; they are logged and left out.
    std::vector<EventTriggerStatus> getEventTriggerStatus(const std::vector<uint8_t>& instances);
    EventTriggerConfiguration getEventTriggerConfig(uint8_t instance);
    void setEventTriggerConfig(const EventTriggerConfiguration& config);
    EventActionConfiguration getEventActionConfig(uint8_t instance);
    void setEventActionConfig(const EventActionConfiguration& config);

    // Continuous data stream (0x0C11), in the per-class form on models up to generation 5.
    bool getContinuousDataStream(uint8_t dataClass);
    void setContinuousDataStream(uint8_t dataClass, bool enable);

    // Baud rate of a port: 0x0109 when listed, else 0x0C40 (the port is then not sent). With
    // resetConnection the connection follows the device after a pause; a failed command leaves it alone.
    uint32_t getUartBaudRate(uint8_t port);
    void setUartBaudRate(uint32_t baudRate, uint8_t port, bool resetConnection);
    static constexpr uint64_t baudChangePauseMs = 250;

    // Replays one stored setting. Every packet is checked first (frame, checksum, that it is the
    // setting's command, a baud packet's length); a record with a bad packet sends nothing. Then each
    // packet is sent in turn, a failure never stopping the next; sendFailed ends true when any failed.
    void sendCommandBytesOne(SettingCommandBytes& setting);

    // False instead of a device error or a missing reply.
    bool ping();
    // The same with a reply time-out of its own; the node's stays as it is.
    bool ping(uint64_t timeoutMs);
    void setToIdle();
    void resume();
    bool cyclePower();

    // The device's descriptor list (through the node information) holds the id.
    bool supportsCommand(uint16_t commandId);

    uint64_t timeout() const { return m_timeoutMs; }
    void setTimeout(uint64_t milliseconds) { m_timeoutMs = milliseconds; }
    DeviceState deviceState() const { return m_deviceState; }
    void setDeviceState(DeviceState state) { m_deviceState = state; }
    // vexa::Error_NoData before the first bytes arrived.
    Timestamp lastCommunicationTime() const;

    // Throws the connection's stored read error, then drains the raw byte records (waiting up to
    // waitMs for the first when there is none).
    std::vector<RawBytePacket> getDebugData(uint32_t waitMs);
    void getDataPackets(std::vector<GyxDataPacket>& packets);

    Connection& connection() { return m_connection; }

    // Sensor settings. The gyro-bias capture waits max(node time-out, 2000 ms) + its sampling time
    // for the answer, with a time-out of its own.
    void setAccelBias(const GeometricVector& bias);
    GeometricVector getAccelBias();
    void setGyroBias(const GeometricVector& bias);
    GeometricVector getGyroBias();
    GeometricVector captureGyroBias(uint16_t samplingTimeMs);
    void setMagnetometerHardIronOffset(const GeometricVector& offset);
    GeometricVector getMagnetometerHardIronOffset();
    void setMagnetometerSoftIronMatrix(const Matrix3x3& matrix);
    Matrix3x3 getMagnetometerSoftIronMatrix();
    void captureMagnetometerAutoCalibration();
    void setConingAndScullingEnable(bool enable);
    bool getConingAndScullingEnable();
    SignalConditioningValues getSignalConditioningSettings();
    void setComplementaryFilterSettings(const ComplementaryFilterData& settings);
    ComplementaryFilterData getComplementaryFilterSettings();
    // 0x0C54 unless the device lists 0x0C50 and not 0x0C54. The first refused entry stops the set.
    void setLowPassFilterSettings(const std::vector<LowPassFilterConfig>& filters);
    std::vector<LowPassFilterConfig> getLowPassFilterSettings(const std::vector<uint16_t>& dataDescriptors);
    void setSensorRange(uint8_t sensorType, uint8_t settingId);
    // A setting id the device does not report among its ranges gives range -1.0.
    SensorRange getSensorRange(uint8_t sensorType);
    std::vector<uint8_t> getUint8Setting(uint16_t commandId);
    std::vector<uint8_t> getUint8SettingFor(uint16_t commandId, const std::vector<uint8_t>& specifier);
    std::vector<uint16_t> getUint16Setting(uint16_t commandId);

    // Value lists by command id.
    void setGeometricVector(uint16_t commandId, const std::vector<GeometricVector>& vectors);
    std::vector<GeometricVector> getGeometricVector(uint16_t commandId);
    void setMatrix3x3Setting(uint16_t commandId, const std::vector<Matrix3x3>& matrices);
    std::vector<Matrix3x3> getMatrix3x3Setting(uint16_t commandId);
    void setFloatSetting(uint16_t commandId, const std::vector<float>& values);
    std::vector<float> getFloatSetting(uint16_t commandId);

    // Estimation filter control and mounting.
    void resetFilter();
    void setInitialAttitude(const EulerAngles& attitude);
    void setInitialHeading(float heading);
    void runEstimationFilter();
    void tareOrientation(const TareAxes& axes);
    bool getAutoInitialization();
    void setAutoInitialization(bool enable);
    bool getAltitudeAidingControl();
    void setAltitudeAidingControl(bool enable);
    bool getPitchRollAidingControl();
    void setPitchRollAidingControl(bool enable);
    ZuptSettings getVelocityZuptControl();
    void setVelocityZuptControl(const ZuptSettings& settings);
    ZuptSettings getAngularRateZuptControl();
    void setAngularRateZuptControl(const ZuptSettings& settings);
    uint8_t getVehicleDynamicsMode();
    void setVehicleDynamicsMode(uint8_t mode);
    EstimationControlOptions getEstimationControlFlags();
    void setEstimationControlFlags(const EstimationControlOptions& options);
    HeadingUpdateOptions getHeadingUpdateControl();
    void setHeadingUpdateControl(const HeadingUpdateOptions& options);
    FilterInitializationConfiguration getFilterInitializationConfig();
    void setFilterInitializationConfig(const FilterInitializationConfiguration& config);
    EulerAngles getSensorToVehicleRotationEuler();
    void setSensorToVehicleRotationEuler(const EulerAngles& angles);
    Matrix3x3 getSensorToVehicleRotationDcm();
    void setSensorToVehicleRotationDcm(const Matrix3x3& dcm);
    Quaternion getSensorToVehicleRotationQuaternion();
    EulerAngles getSensorToVehicleTransformEuler();
    void setSensorToVehicleTransformEuler(const EulerAngles& angles);
    Matrix3x3 getSensorToVehicleTransformDcm();
    void setSensorToVehicleTransformDcm(const Matrix3x3& dcm);
    Quaternion getSensorToVehicleTransformQuaternion();
    GeometricVector getSensorToVehicleOffset();
    void setSensorToVehicleOffset(const GeometricVector& offset);
    GeometricVector getAntennaOffset();
    void setAntennaOffset(const GeometricVector& offset);

    // Noise model: each set sends one vector, matrix or float; each read returns the first of the
    // reply, the bias-model reads the whole list. A reply without one throws vexa::Error_Communication.
    GeometricVector getAccelNoiseStandardDeviation();
    void setAccelNoiseStandardDeviation(const GeometricVector& deviation);
    GeometricVector getGyroNoiseStandardDeviation();
    void setGyroNoiseStandardDeviation(const GeometricVector& deviation);
    std::vector<GeometricVector> getAccelBiasModelParams();
    std::vector<GeometricVector> getGyroBiasModelParams();
    GeometricVector getGravNoiseStandardDeviation();
    void setGravNoiseStandardDeviation(const GeometricVector& deviation);
    float getPressureAltNoiseStandardDeviation();
    void setPressureAltNoiseStandardDeviation(float deviation);
    GeometricVector getHardIronOffsetProcessNoise();
    void setHardIronOffsetProcessNoise(const GeometricVector& noise);
    Matrix3x3 getSoftIronMatrixProcessNoise();
    void setSoftIronMatrixProcessNoise(const Matrix3x3& noise);
    GeometricVector getMagNoiseStandardDeviation();
    void setMagNoiseStandardDeviation(const GeometricVector& deviation);

    // Estimation filter aiding and reference settings.
    void setGravityErrorAdaptiveMeasurement(const AdaptiveMeasurementSettings& settings);
    void setMagnetometerErrorAdaptiveMeasurement(const AdaptiveMeasurementSettings& settings);
    void setMagDipAngleErrorAdaptiveMeasurement(const AdaptiveMeasurementSettings& settings);
    AdaptiveMeasurementSettings getAdaptiveMeasurement(uint16_t commandId);
    GeographicSourceConfig getDeclinationSource();
    void setDeclinationSource(const GeographicSourceConfig& source);
    GeographicSourceConfig getInclinationSource();
    void setInclinationSource(const GeographicSourceConfig& source);
    GeographicSourceConfig getMagneticFieldMagnitudeSource();
    void setMagneticFieldMagnitudeSource(const GeographicSourceConfig& source);
    FixedReferencePosition getFixedReferencePosition();
    void setFixedReferencePosition(const FixedReferencePosition& position);
    AdaptiveFilterOptions getAdaptiveFilterOptions();
    void setAdaptiveFilterOptions(const AdaptiveFilterOptions& options);
    bool getVerticalGyroConstraint();
    void setVerticalGyroConstraint(bool enable);
    bool getWheeledVehicleConstraint();
    void setWheeledVehicleConstraint(bool enable);
    bool getAidingMeasurementEnabled(uint16_t source);
    void enableDisableAidingMeasurement(uint16_t source, bool enable);
    RelativePositionReference getRelativePositionReference();
    void setRelativePositionReference(const RelativePositionReference& reference);
    PositionOffset getLeverArmReferenceOffset();
    void setLeverArmReferenceOffset(const PositionOffset& offset);
    PositionOffset getSpeedMeasurementOffset();
    void setSpeedMeasurementOffset(const PositionOffset& offset);
    PositionOffset getMultiAntennaOffset(uint8_t receiverId);
    void setMultiAntennaOffset(uint8_t receiverId, const PositionOffset& offset);
    AntennaCalibration getGnssAntennaCalControl();
    void setGnssAntennaCalControl(const AntennaCalibration& calibration);

    // GNSS settings and aiding frames.
    ConstellationSettingsData getGnssConstellationSettings();
    void setGnssConstellationSettings(const ConstellationSettingsData& settings);
    SbasSettingsData getSbasSettings();
    void setSbasSettings(const SbasSettingsData& settings);
    // A reply byte other than 0 or 1 throws vexa::Error_GyxCmdFailed.
    bool getGnssAssistedFixControl();
    void setGnssAssistedFixControl(bool enable);
    uint8_t getGnssSourceControl();
    void setGnssSourceControl(uint8_t source);
    void sendExternalGnssUpdate(const ExternalGNSSUpdateData& update);
    GnssSignalConfiguration getGnssSignalConfig();
    void setGnssSignalConfig(const GnssSignalConfiguration& config);
    bool getRtkDongleConfig();
    void setRtkDongleConfig(bool enable);
    uint8_t getPpsSource();
    void setPpsSource(uint8_t source);
    AidingFrameConfig getAidingFrameConfig(uint8_t frameId, uint8_t rotationFormat);
    void setAidingFrameConfig(uint8_t frameId, const AidingFrameConfig& config);
    // Frames 1 to the model's count; a frame the device refuses is left out.
    std::map<uint8_t, AidingFrameConfig> getAidingFrameConfigs(uint8_t rotationFormat);
    // Frames of the map within 1 to the model's count, ascending; the first failure ends it.
    void setAidingFrameConfigs(const std::map<uint8_t, AidingFrameConfig>& configs);
    uint8_t getAidingMeasurementResponseMode();
    void setAidingMeasurementResponseMode(uint8_t mode);
    // External aiding measurements, answered with an ACK only. A position or velocity in a reference
    // frame without a command throws vexa::Error_NotSupported before anything is sent.
    void sendAidingPosition(const AidingMeasurementPosition& position);
    void sendAidingHeight(const AidingMeasurementHeight& height);
    void sendAidingVelocity(const AidingMeasurementVelocity& velocity);
    void sendAidingHeading(const AidingMeasurementHeading& heading);
    void sendAidingMagneticField(const AidingMeasurementMagneticField& field);
    void sendAidingPressure(const AidingMeasurementPressure& pressure);

    // Startup settings. The save through 0x0C30 waits up to max(node time-out, 2500 ms), the loads up
    // to max(node time-out, 1200 ms), each with a time-out of its own.
    static constexpr uint64_t saveStartupTimeoutMs = 2500;
    static constexpr uint64_t loadStartupTimeoutMs = 1200;
    static constexpr uint64_t captureGyroBiasTimeoutMs = 2000;
    void saveAsStartup();
    void saveAsStartup(const std::vector<uint16_t>& commandIds);
    void loadStartupSettings();
    void loadFactoryDefaultSettings();
    using CommandParameterSet = std::pair<uint16_t, GyxValues>;
    std::vector<CommandParameterSet> commandParameterSets(const std::vector<uint16_t>& commandIds, bool forSaving);
    std::vector<CommandParameterSet> commandParameterSets(uint16_t commandId);
    // Values appended when a setting read back is written again.
    static GyxValues reservedSetParameters(uint16_t commandId);
    // The settings export, sorted by command id.
    std::vector<SettingCommandBytes> getConfigCommandBytes();
    // Why a stored packet may not be replayed as the setting `commandId`, or empty when it may: a replayed
    // document carries nothing but whole, single-field writes of settings an export makes.
    static std::string replayRefusal(uint16_t commandId, const ByteStream& packet);
    // Replays an export: the baud-rate records last (0x0109, then 0x0C40). A record whose packets are
    // not what an export makes is marked sendFailed and nothing of it is sent.
    void sendCommandBytes(std::vector<SettingCommandBytes>& settings);
    void buildSettingCommandBytes(uint16_t commandId, std::vector<SettingCommandBytes>& out);

private:
    void parseData(DataBuffer& data);
    void recordSent(const ByteStream& command);
    // Registers the reply, writes, waits and checks, taking its turn with the exchanges of the same command.
    GenericGyxCmdResponse exchange(GenericGyxCommand::Response& response, const ByteStream& command,
                                   uint64_t timeoutMs);
    // doCommand with the support check of the command's row.
    GenericGyxCmdResponse send(GenericGyxCommand::Response& response, const ByteStream& command);
    GyxValues runGeneric(uint16_t commandId, uint8_t selector, const GyxValues& values, bool dataExpected);
    bool lists(uint16_t commandId) { return supportsCommand(commandId); }
    // Calls `use` with the legacy message-format command of the class: the sensor's for 0x80, the
    // GNSS one for 0x81, the estimation filter's for the rest.
    template <typename Use> auto withLegacyFormat(uint8_t dataClass, Use use);
    void pollDataOnce(uint8_t dataClass, const std::vector<uint16_t>& fields);

    Connection m_connection;
    // Sets polled, each with the time until which its packets are the poll's answer, which is no sign that
    // the device streams. A long answer comes in several packets, so each packet of the set in that time
    // counts, not only the first. Noted before the poll goes out, since the answer may be read before the
    // acknowledgement has woken the caller.
    std::mutex m_pollAnswersMutex;
    struct PollAnswerDue
    {
        int unacknowledged = 0; // polls of the set sent and not yet acknowledged (or refused)
        std::chrono::steady_clock::time_point until{};
    };
    std::map<uint8_t, PollAnswerDue> m_pollAnswersDue;
    // How long after its acknowledgement a poll's answer may still arrive.
    static constexpr std::chrono::milliseconds pollAnswerGrace{500};
    // Ends a poll's wait for its acknowledgement; an acknowledged one (or one without an answer in time,
    // whose answer may come late) leaves the grace for the rest of its answer.
    void pollAcknowledged(uint8_t dataClass, bool answerMayCome);
    GyxPacketCollector m_packetCollector;
    std::shared_ptr<ResponseCollector> m_responseCollector;
    RawBytePacketCollector m_rawBytePacketCollector;
    std::unique_ptr<GyxParser> m_parser;
    std::atomic<uint64_t> m_timeoutMs{defaultTimeoutMs};
    std::atomic<uint64_t> m_lastCommunicationNs{0};
    std::atomic<DeviceState> m_deviceState{DeviceState::unknown};

    // Commands in flight. A reply names only its command, so two exchanges of one command at once could
    // take each other's answers: they take turns.
    std::mutex m_inFlightMutex;
    std::condition_variable m_inFlightDone;
    std::set<uint16_t> m_commandsInFlight;

    std::mutex m_featuresMutex;
    std::unique_ptr<GyxNodeFeatures> m_features;

    // Legacy base rates of the IMU, GNSS and estimation-filter commands; 0 until read.
    std::mutex m_legacyRateMutex;
    std::array<uint16_t, 3> m_legacyBaseRates{};
};

template <typename Use> auto GyxNode_Impl::withLegacyFormat(uint8_t dataClass, Use use)
{
    switch (dataClass)
    {
    case GyxTypes::CLASS_AHRS_IMU:
        return use(SensorMessageFormat());
    case GyxTypes::CLASS_GNSS:
        return use(GnssMessageFormat());
    default:
        return use(EstFilterMessageFormat());
    }
}

} // namespace vexa
