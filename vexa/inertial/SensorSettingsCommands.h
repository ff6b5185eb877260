// The settings commands of descriptor set 0x0C (sensor settings) that carry more than generic values:
// signal conditioning, accelerometer and gyroscope bias, gyroscope-bias capture, magnetometer hard-iron
// offset and soft-iron matrix, coning and sculling, the legacy UART baud rate, the advanced low-pass
// filter and the complementary filter. Each has a set form (the value) and a read form (no argument)
// unless noted; ids, names, reply fields and layouts are the rows of the command table.
//
//   AccelBias set (1, 0, -1):  01 3F800000 00000000 BF800000;  read: 02
#pragma once

#include "vexa/inertial/GyxSettingsCommand.h"
#include "vexa/inertial/GyxSettingsValues.h"

namespace vexa
{

class SignalConditioningSettings : public GyxSettingOf<GyxTypes::SENSOR_SIG_COND_SETTINGS, SignalConditioningValues>
{
public:
    using GyxSettingOf::GyxSettingOf;
    static SignalConditioningValues getResponseResult(const GenericGyxCmdResponse& response);

protected:
    // The seven values, then a reserved 0x0000.
    GyxValues payload() const override;
};

// The read of a bias: x, y, z in frame 1 whatever the device sent. Gyro bias, hard-iron offset and the
// captured gyro bias are read with it too.
class AccelBias : public GyxSettingOf<GyxTypes::ACCEL_BIAS, GeometricVector>
{
public:
    using GyxSettingOf::GyxSettingOf;
    static GeometricVector getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override { return m_value ? vectorValues(*m_value) : GyxValues{}; }
};

class GyroBias : public GyxSettingOf<GyxTypes::GYRO_BIAS, GeometricVector>
{
public:
    using GyxSettingOf::GyxSettingOf;

protected:
    GyxValues payload() const override { return m_value ? vectorValues(*m_value) : GyxValues{}; }
};

class MagnetometerHardIronOffset : public GyxSettingOf<GyxTypes::MAG_HARD_IRON_OFFSET, GeometricVector>
{
public:
    using GyxSettingOf::GyxSettingOf;

protected:
    GyxValues payload() const override { return m_value ? vectorValues(*m_value) : GyxValues{}; }
};

// The device samples for the given time and answers with the bias it found (field 0x9B). No selector,
// no read form.
class CaptureGyroBias : public GyxSettingsCommand
{
public:
    explicit CaptureGyroBias(uint16_t samplingTime);

protected:
    GyxValues payload() const override { return {Value(m_samplingTime)}; }

private:
    uint16_t m_samplingTime;
};

// The nine elements row by row.
class MagnetometerSoftIronMatrix : public GyxSettingOf<GyxTypes::MAG_SOFT_IRON_MATRIX, Matrix3x3>
{
public:
    using GyxSettingOf::GyxSettingOf;
    static Matrix3x3 getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override;
};

// Read back true only when the byte is 1.
class ConingAndScullingEnable : public GyxSettingOf<GyxTypes::CONING_SCULLING, bool>
{
public:
    using GyxSettingOf::GyxSettingOf;
    static bool getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override { return m_value ? GyxValues{Value(*m_value)} : GyxValues{}; }
};

class UARTBaudRate : public GyxSettingOf<GyxTypes::UART_BAUD_RATE, uint32_t>
{
public:
    using GyxSettingOf::GyxSettingOf;
    static uint32_t getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override { return m_value ? GyxValues{Value(*m_value)} : GyxValues{}; }
};

// Both forms name the filtered data field (its descriptor in set 0x80) after the selector. The set
// form then sends apply, manual, a 16-bit cutoff (the given one when manual is 1, else 0) and a reserved
// byte; a cutoff that does not fit 16 bits is refused with std::out_of_range before anything is sent.
class AdvancedLowPassFilterSettings : public GyxSettingOf<GyxTypes::LOWPASS_FILTER_SETTINGS, LowPassFilterData>
{
public:
    explicit AdvancedLowPassFilterSettings(const LowPassFilterData& data) : GyxSettingOf(data) {}
    // The read form of one data field; selector 1 throws vexa::Error_NoData "Data must be passed in for a set
    // command.".
    AdvancedLowPassFilterSettings(uint8_t selector, uint16_t dataDescriptor);
    static LowPassFilterData getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override;

private:
    uint16_t m_dataDescriptor;
};

// The two flags go first and the two time constants after them.
class ComplementaryFilterSettings
    : public GyxSettingOf<GyxTypes::COMPLEMENTARY_FILTER_SETTINGS, ComplementaryFilterData>
{
public:
    using GyxSettingOf::GyxSettingOf;
    static ComplementaryFilterData getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override;
};

} // namespace vexa
