// The continuous built-in test of the PW7 and EY7 device families: the status words inside the system
// data field SYSTEM_BUILT_IN_TEST (0xA001), decoded into part records (system, IMU, filter and, on EY7,
// GNSS), each split into sub-records, and into the data points the backend stores.
//
//   word (big-endian u32)   bits 24-31       bits 8-23        bits 0-15        bit 0
//   system                  general (u8)                      process (u16)
//   IMU                     general (u8)     sensors (u16)                     factory bits (PW7)
//   filter                  general (u8)
//   GNSS (EY7)              general (u8)     receivers (u16)
//
// PW7 reads three words, EY7 four; fewer bytes throw the data buffer's std::out_of_range, extra bytes
// are ignored. Other models have no decoder.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/DataBuffer.h"
#include "vexa/inertial/Bitfield.h"
#include "vexa/inertial/GyxDataPoint.h"

#include <cstdint>
#include <vector>

namespace vexa
{

// The bits of a part word under `Mask`, shifted down.
template <uint64_t Mask> class ContinuousBITSection : public Bitfield
{
public:
    explicit ContinuousBITSection(uint32_t word) : Bitfield(Bitfield(word).get(Mask)) {}
};

using GeneralBits = ContinuousBITSection<0xFF000000>;
using ProcessBits = ContinuousBITSection<0x0000FFFF>;
using WideBits = ContinuousBITSection<0x00FFFF00>;

class PW7ContinuousBIT_System_General : public GeneralBits
{
    using GeneralBits::GeneralBits;
};
class PW7ContinuousBIT_System_Process : public ProcessBits
{
    using ProcessBits::ProcessBits;
};
class PW7ContinuousBIT_IMU_General : public GeneralBits
{
    using GeneralBits::GeneralBits;
};
class PW7ContinuousBIT_IMU_Sensors : public WideBits
{
    using WideBits::WideBits;
};
class PW7ContinuousBIT_Filter_General : public GeneralBits
{
    using GeneralBits::GeneralBits;
};
class EY7ContinuousBIT_System_General : public GeneralBits
{
    using GeneralBits::GeneralBits;
};
class EY7ContinuousBIT_System_Process : public ProcessBits
{
    using ProcessBits::ProcessBits;
};
class EY7ContinuousBIT_IMU_General : public GeneralBits
{
    using GeneralBits::GeneralBits;
};
class EY7ContinuousBIT_IMU_Sensors : public WideBits
{
    using WideBits::WideBits;
};
class EY7ContinuousBIT_Filter_General : public GeneralBits
{
    using GeneralBits::GeneralBits;
};
class EY7ContinuousBIT_GNSS_General : public GeneralBits
{
    using GeneralBits::GeneralBits;
};
class EY7ContinuousBIT_GNSS_Receivers : public WideBits
{
    using WideBits::WideBits;
};

// A part record: the whole word, and its sub-records by value.
template <typename General> class ContinuousBITPart : public Bitfield
{
public:
    explicit ContinuousBITPart(uint32_t word) : Bitfield(word) {}
    General general() const { return General(word()); }

protected:
    uint32_t word() const { return static_cast<uint32_t>(value); }
};

class PW7ContinuousBIT_System : public ContinuousBITPart<PW7ContinuousBIT_System_General>
{
public:
    using ContinuousBITPart::ContinuousBITPart;
    PW7ContinuousBIT_System_Process process() const { return PW7ContinuousBIT_System_Process(word()); }
};
class PW7ContinuousBIT_IMU : public ContinuousBITPart<PW7ContinuousBIT_IMU_General>
{
public:
    using ContinuousBITPart::ContinuousBITPart;
    PW7ContinuousBIT_IMU_Sensors sensors() const { return PW7ContinuousBIT_IMU_Sensors(word()); }
    bool factoryBits() const { return (value & 0x1) != 0; }
};
class PW7ContinuousBIT_Filter : public ContinuousBITPart<PW7ContinuousBIT_Filter_General>
{
public:
    using ContinuousBITPart::ContinuousBITPart;
};
class EY7ContinuousBIT_System : public ContinuousBITPart<EY7ContinuousBIT_System_General>
{
public:
    using ContinuousBITPart::ContinuousBITPart;
    EY7ContinuousBIT_System_Process process() const { return EY7ContinuousBIT_System_Process(word()); }
};
class EY7ContinuousBIT_IMU : public ContinuousBITPart<EY7ContinuousBIT_IMU_General>
{
public:
    using ContinuousBITPart::ContinuousBITPart;
    EY7ContinuousBIT_IMU_Sensors sensors() const { return EY7ContinuousBIT_IMU_Sensors(word()); }
};
class EY7ContinuousBIT_Filter : public ContinuousBITPart<EY7ContinuousBIT_Filter_General>
{
public:
    using ContinuousBITPart::ContinuousBITPart;
};
class EY7ContinuousBIT_GNSS : public ContinuousBITPart<EY7ContinuousBIT_GNSS_General>
{
public:
    using ContinuousBITPart::ContinuousBITPart;
    EY7ContinuousBIT_GNSS_Receivers receivers() const { return EY7ContinuousBIT_GNSS_Receivers(word()); }
};

class ContinuousBIT
{
public:
    explicit ContinuousBIT(const Bytes& data) : m_data(data) {}
    virtual ~ContinuousBIT() = default;

    // The decoded values as points of SYSTEM_BUILT_IN_TEST, qualifiers 248 to 255, without valid flags.
    virtual std::vector<GyxDataPoint> points() const = 0;

    // System general bits 0, 1, 4, 5, 6.
    virtual bool systemClockFailure() const { return systemGeneral() & 0x01; }
    virtual bool powerFault() const { return systemGeneral() & 0x02; }
    virtual bool firmwareFault() const { return systemGeneral() & 0x10; }
    virtual bool timingOverload() const { return systemGeneral() & 0x20; }
    virtual bool bufferOverrun() const { return systemGeneral() & 0x40; }
    // IMU general bits 0, 1, 2, 4, 5, 6.
    virtual bool imuClockFault() const { return imuGeneral() & 0x01; }
    virtual bool imuCommunicationFault() const { return imuGeneral() & 0x02; }
    virtual bool imuTimingOverrun() const { return imuGeneral() & 0x04; }
    virtual bool imuCalibrationErrorAccel() const { return imuGeneral() & 0x10; }
    virtual bool imuCalibrationErrorGyro() const { return imuGeneral() & 0x20; }
    virtual bool imuCalibrationErrorMag() const { return imuGeneral() & 0x40; }
    // IMU sensors bits 8, 9, 10, 12, 13, 14, 0, 1, 2, 4, 5, 6.
    virtual bool imuAccelGeneralFault() const { return imuSensors() & 0x0100; }
    virtual bool imuAccelOverrange() const { return imuSensors() & 0x0200; }
    virtual bool imuAccelSelfTestFail() const { return imuSensors() & 0x0400; }
    virtual bool imuGyroGeneralFault() const { return imuSensors() & 0x1000; }
    virtual bool imuGyroOverrange() const { return imuSensors() & 0x2000; }
    virtual bool imuGyroSelfTestFail() const { return imuSensors() & 0x4000; }
    virtual bool imuMagGeneralFault() const { return imuSensors() & 0x0001; }
    virtual bool imuMagOverrange() const { return imuSensors() & 0x0002; }
    virtual bool imuMagSelfTestFail() const { return imuSensors() & 0x0004; }
    virtual bool imuPressureGeneralFault() const { return imuSensors() & 0x0010; }
    virtual bool imuPressureOverrange() const { return imuSensors() & 0x0020; }
    virtual bool imuPressureSelfTestFail() const { return imuSensors() & 0x0040; }
    // Filter general bits 2, 3.
    virtual bool filterTimingOverrun() const { return filterGeneral() & 0x04; }
    virtual bool filterTimingUnderrun() const { return filterGeneral() & 0x08; }

    // The points of the family the model's base number belongs to; none for other models.
    static std::vector<GyxDataPoint> decodeForModel(const Bytes& data, int32_t baseNumber);

    const Bytes& data() const { return m_data; }

protected:
    // The sub-record values the flag tests read.
    virtual uint64_t systemGeneral() const = 0;
    virtual uint64_t imuGeneral() const = 0;
    virtual uint64_t imuSensors() const = 0;
    virtual uint64_t filterGeneral() const = 0;

private:
    Bytes m_data;
};

// What both families share: the system, IMU and filter words, read in that order.
template <typename System, typename Imu, typename Filter> class ContinuousBITFamily : public ContinuousBIT
{
public:
    System system() const { return m_system; }
    Imu imu() const { return m_imu; }
    Filter filter() const { return m_filter; }

protected:
    ContinuousBITFamily(const Bytes& data, DataBuffer& words)
        : ContinuousBIT(data), m_system(words.read_uint32()), m_imu(words.read_uint32()), m_filter(words.read_uint32())
    {
    }

    uint64_t systemGeneral() const override { return m_system.general().value; }
    uint64_t imuGeneral() const override { return m_imu.general().value; }
    uint64_t imuSensors() const override { return m_imu.sensors().value; }
    uint64_t filterGeneral() const override { return m_filter.general().value; }

private:
    System m_system;
    Imu m_imu;
    Filter m_filter;
};

class PW7ContinuousBIT
    : public ContinuousBITFamily<PW7ContinuousBIT_System, PW7ContinuousBIT_IMU, PW7ContinuousBIT_Filter>
{
public:
    // Reads three words.
    explicit PW7ContinuousBIT(const Bytes& data);

    std::vector<GyxDataPoint> points() const override;

private:
    PW7ContinuousBIT(const Bytes& data, DataBuffer&& words);
};

class EY7ContinuousBIT
    : public ContinuousBITFamily<EY7ContinuousBIT_System, EY7ContinuousBIT_IMU, EY7ContinuousBIT_Filter>
{
public:
    // Reads four words.
    explicit EY7ContinuousBIT(const Bytes& data);

    std::vector<GyxDataPoint> points() const override;

    EY7ContinuousBIT_GNSS gnss() const { return m_gnss; }

private:
    EY7ContinuousBIT(const Bytes& data, DataBuffer&& words);

    EY7ContinuousBIT_GNSS m_gnss;
};

} // namespace vexa
