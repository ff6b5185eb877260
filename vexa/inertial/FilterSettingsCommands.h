// The settings commands of descriptor set 0x0D (estimation filter) that carry more than generic
// values: vehicle dynamics mode, estimation control flags, GNSS source, external GNSS update, heading
// update control, fixed reference position, magnetometer auto-calibration capture, the three
// geographic sources and the filter initialization. Ids, names, reply fields and layouts are the rows
// of the command table.
//
//   FilterInitializationConfig: the attitude goes heading, pitch, roll and comes back the same way;
//   autoInitialize is sent as 0 when on.
#pragma once

#include "vexa/inertial/GyxSettingsCommand.h"
#include "vexa/inertial/GyxSettingsValues.h"

#include <string>

namespace vexa
{

// The mode byte; the read gives the first reply byte (also used for the GNSS source).
class VehicleDynamicsMode : public GyxSettingOf<GyxTypes::EF_VEHIC_DYNAMICS_MODE, uint8_t>
{
public:
    using GyxSettingOf::GyxSettingOf;
    static uint8_t getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override { return m_value ? GyxValues{Value(*m_value)} : GyxValues{}; }
};

// Set from the option word (bit n = flag n); read back as the seven flags.
class EstimationControlFlags : public GyxSettingOf<GyxTypes::EF_BIAS_EST_CTRL, uint16_t>
{
public:
    using GyxSettingOf::GyxSettingOf;
    static EstimationControlOptions getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override { return m_value ? GyxValues{Value(*m_value)} : GyxValues{}; }
};

// The source byte; read with VehicleDynamicsMode::getResponseResult.
class GNSS_SourceControl : public GyxSettingOf<GyxTypes::EF_GNSS_SRC_CTRL, uint8_t>
{
public:
    using GyxSettingOf::GyxSettingOf;

protected:
    GyxValues payload() const override { return m_value ? GyxValues{Value(*m_value)} : GyxValues{}; }
};

// 70 bytes and no selector; the device answers with an ACK only.
class ExternalGNSSUpdate : public GyxSettingOf<GyxTypes::EF_EXTERN_GNSS_UPDATE, ExternalGNSSUpdateData>
{
public:
    explicit ExternalGNSSUpdate(const ExternalGNSSUpdateData& data) : GyxSettingOf(data) {}

protected:
    GyxValues payload() const override;
};

class HeadingUpdateControl : public GyxSettingOf<GyxTypes::EF_HEADING_UPDATE_CTRL, HeadingUpdateOptions>
{
public:
    using GyxSettingOf::GyxSettingOf;
    // A code above 7 throws vexa::Error_GyxCmdFailed (HeadingUpdateOptions).
    static HeadingUpdateOptions getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override { return m_value ? GyxValues{Value(m_value->asOptionId())} : GyxValues{}; }
};

// The position's frame is not sent; a read gives it as LLH_NED.
class SetReferencePosition : public GyxSettingOf<GyxTypes::EF_SET_REF_POSITION, FixedReferencePositionData>
{
public:
    using GyxSettingOf::GyxSettingOf;
    static FixedReferencePositionData getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override;
};

// Selector 1 and nothing else; ACK only.
class MagnetometerCaptureAutoCalibration : public GyxSettingsCommand
{
public:
    MagnetometerCaptureAutoCalibration()
        : GyxSettingsCommand(GyxTypes::EF_MAG_CAPTURE_AUTO_CAL, GyxTypes::USE_NEW_SETTINGS, GyxFamily::settings)
    {
    }

protected:
    GyxValues payload() const override { return {}; }
};

class FilterInitializationConfig : public GyxSettingOf<GyxTypes::EF_INITIALIZATION_CONFIG, FilterInitializationValues>
{
public:
    using GyxSettingOf::GyxSettingOf;
    static FilterInitializationValues getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override;
};

// Declination, inclination or field magnitude source: one class whose id, name and reply descriptor are
// members, so a copy of any of the three behaves exactly like it.
class GeographicSource : public GyxSettingsCommand
{
public:
    std::string commandName() const override { return m_name; }
    uint8_t fieldDataByte() const override { return m_dataDescriptor; }
    bool responseExpected() const override { return m_selector == GyxTypes::READ_BACK_CURRENT_SETTINGS; }

    static GeographicSourceOptions getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GeographicSource(uint16_t commandId, uint8_t selector, const GeographicSourceOptions& options);
    GyxValues payload() const override;

private:
    GeographicSourceOptions m_options;
    uint8_t m_dataDescriptor;
    std::string m_name;
};

template <uint16_t Id> class GeographicSourceOf : public GeographicSource
{
public:
    GeographicSourceOf(uint8_t selector, const GeographicSourceOptions& options)
        : GeographicSource(Id, selector, options)
    {
    }
    static GeographicSource makeSetCommand(const GeographicSourceOptions& options)
    {
        return GeographicSourceOf(GyxTypes::USE_NEW_SETTINGS, options);
    }
    // Reads with the options (NONE, 0.0), which are not sent.
    static GeographicSource makeGetCommand()
    {
        return GeographicSourceOf(GyxTypes::READ_BACK_CURRENT_SETTINGS, GeographicSourceOptions());
    }
};

using DeclinationSource = GeographicSourceOf<GyxTypes::EF_DECLINATION_SRC>;
using InclinationSource = GeographicSourceOf<GyxTypes::EF_INCLINATION_SRC>;
using MagneticFieldMagnitudeSource = GeographicSourceOf<GyxTypes::EF_FIELD_MAGNITUDE_SRC>;

} // namespace vexa
