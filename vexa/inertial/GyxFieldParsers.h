// The parser classes of the inertial data fields, one per field, each decoding by its row of the
// layout table (GyxFieldLayouts.h). Each class has one instance, made by its registerParser on the first
// call; registerGyxFieldParsers runs all 115 registrations, in a fixed order, while static objects are
// initialised, filling the registry with 307 field ids: the fields of sets 0x80, 0x82, 0x90 and 0xA0 under
// their own ids, the shared fields 0xD0-0xD8 under the sets 0x80, 0x82, 0x81, 0x91-0x95 and 0xA0, and
// the GNSS fields under the sets 0x81 and 0x91-0x95.
#pragma once

#include "vexa/inertial/GyxFieldLayouts.h"
#include "vexa/inertial/GyxFieldParser.h"

#include <cstdint>
#include <span>
#include <type_traits>

namespace vexa
{

// Supplies parse and registerParser, so a field class needs no body of its own. Self, the deriving
// class, gives each class a separate instantiation and with it a separate static instance. FieldId
// selects the layout row, and Base selects how the class is registered. The 307 registered ids add
// up as 82 classes with one id each, 9 shared fields under 9 sets (81) and 24 GNSS fields under 6
// sets (144).
template <typename Self, uint16_t FieldId, typename Base> class GyxLayoutFieldParser : public Base
{
public:
    using GyxFieldParser::parse;

    // Overrides the view overload. The using-declaration above keeps the GyxDataField overload
    // callable on the derived classes, which this override would otherwise hide; that overload
    // wraps its argument in a view and ends up here.
    void parse(const GyxFieldView& field, GyxDataPoints& points) const override
    {
        // The row is chosen at compile time from the class's FieldId, not from field.id. A field
        // arriving as 0x95D1 reaches FieldParser_Ticks and is decoded by the row of 0x80D1.
        gyxlayout::decode<gyxlayout::indexOf(FieldId)>(field, points);
    }

    // Registers the class's instance under its field id, or for shared and GNSS fields under every id
    // that carries the field; false when an id was taken already (the registry is then left as it was
    // for that id and, for shared fields, the ids after it).
    static bool registerParser()
    {
        // Lives until the program ends, which the registry relies on because it stores only the
        // address. A const object without an initialiser compiles only as long as the class has no
        // member left uninitialised. A later call reuses the instance, finds the id still
        // registered and returns false.
        static const Self parser;
        // The base type alone decides the branch. A field that occurs in several sets must name
        // the shared or the GNSS base; with plain GyxFieldParser only FieldId would be registered,
        // and the field would come out as raw bytes under the other sets.
        if constexpr (std::is_same_v<Base, GyxFieldParser>)
            return GyxFieldParser::getParserMap().emplace(FieldId, &parser).second;
        else
            return GyxFieldParser::registerSharedParser(FieldId, &parser);
    }
};

// First of the 55 classes of set 0x82, which register under their own id alone. The classes stand
// in the order of the registration table, not in id order: 0x8210 comes before 0x8201. Iterating
// the registry still goes by id.
class FieldParser_FilterStatus final : public GyxLayoutFieldParser<FieldParser_FilterStatus, 0x8210, GyxFieldParser>
{
};
// Takes 0x8211 only. The shared timestamp of the same set arrives as 0x82D3 and goes to
// FieldParser_GpsTimestamp.
class FieldParser_NAV_GPS_Timestamp final
    : public GyxLayoutFieldParser<FieldParser_NAV_GPS_Timestamp, 0x8211, GyxFieldParser>
{
};
// Separate from FieldParser_LLHPosition, which serves 0x8103 and the same low byte in the other
// GNSS sets.
class FieldParser_EstimatedLLHPosition final
    : public GyxLayoutFieldParser<FieldParser_EstimatedLLHPosition, 0x8201, GyxFieldParser>
{
};
class FieldParser_EstimatedNEDVelocity final
    : public GyxLayoutFieldParser<FieldParser_EstimatedNEDVelocity, 0x8202, GyxFieldParser>
{
};
// FieldParser_Quaternion (0x800A) finds its layout by its own id, so a change to one row does not
// reach the other class.
class FieldParser_EstimatedQuaternion final
    : public GyxLayoutFieldParser<FieldParser_EstimatedQuaternion, 0x8203, GyxFieldParser>
{
};
class FieldParser_EstimatedMatrix final
    : public GyxLayoutFieldParser<FieldParser_EstimatedMatrix, 0x8204, GyxFieldParser>
{
};
class FieldParser_EstimatedEulerAngles final
    : public GyxLayoutFieldParser<FieldParser_EstimatedEulerAngles, 0x8205, GyxFieldParser>
{
};
class FieldParser_EstimatedGyroBias final
    : public GyxLayoutFieldParser<FieldParser_EstimatedGyroBias, 0x8206, GyxFieldParser>
{
};
class FieldParser_EstimatedAccelBias final
    : public GyxLayoutFieldParser<FieldParser_EstimatedAccelBias, 0x8207, GyxFieldParser>
{
};
// No fixed distance joins an estimate to its uncertainty: 0x8201 to 0x8208 is seven, while 0x8206
// to 0x820B is five. Each therefore has its own class and its own entry in the table.
class FieldParser_EstimatedLLHPosUncertainty final
    : public GyxLayoutFieldParser<FieldParser_EstimatedLLHPosUncertainty, 0x8208, GyxFieldParser>
{
};
class FieldParser_EstimatedNEDUncertainty final
    : public GyxLayoutFieldParser<FieldParser_EstimatedNEDUncertainty, 0x8209, GyxFieldParser>
{
};
class FieldParser_EstimatedAttEulerUncertainty final
    : public GyxLayoutFieldParser<FieldParser_EstimatedAttEulerUncertainty, 0x820A, GyxFieldParser>
{
};
class FieldParser_EstimatedGyroBiasUncertainty final
    : public GyxLayoutFieldParser<FieldParser_EstimatedGyroBiasUncertainty, 0x820B, GyxFieldParser>
{
};
class FieldParser_EstimatedAccelBiasUncertainty final
    : public GyxLayoutFieldParser<FieldParser_EstimatedAccelBiasUncertainty, 0x820C, GyxFieldParser>
{
};
class FieldParser_EstimatedLinearAccel final
    : public GyxLayoutFieldParser<FieldParser_EstimatedLinearAccel, 0x820D, GyxFieldParser>
{
};
class FieldParser_EstimatedAngularRate final
    : public GyxLayoutFieldParser<FieldParser_EstimatedAngularRate, 0x820E, GyxFieldParser>
{
};
class FieldParser_WGS84LocalGravMagnitude final
    : public GyxLayoutFieldParser<FieldParser_WGS84LocalGravMagnitude, 0x820F, GyxFieldParser>
{
};
// The id jumps from 0x820F to 0x8212 because 0x8210 and 0x8211 belong to the first two classes of
// the set.
class FieldParser_EstimatedAttQuaternUncertainty final
    : public GyxLayoutFieldParser<FieldParser_EstimatedAttQuaternUncertainty, 0x8212, GyxFieldParser>
{
};
class FieldParser_EstimatedGravityVector final
    : public GyxLayoutFieldParser<FieldParser_EstimatedGravityVector, 0x8213, GyxFieldParser>
{
};
class FieldParser_HeadingUpdateSource final
    : public GyxLayoutFieldParser<FieldParser_HeadingUpdateSource, 0x8214, GyxFieldParser>
{
};
class FieldParser_MagneticModelSolution final
    : public GyxLayoutFieldParser<FieldParser_MagneticModelSolution, 0x8215, GyxFieldParser>
{
};
class FieldParser_EstimatedGyroScaleFactor final
    : public GyxLayoutFieldParser<FieldParser_EstimatedGyroScaleFactor, 0x8216, GyxFieldParser>
{
};
class FieldParser_EstimatedAccelScaleFactor final
    : public GyxLayoutFieldParser<FieldParser_EstimatedAccelScaleFactor, 0x8217, GyxFieldParser>
{
};
// Here the uncertainty ids lie two above their values: 0x8216 goes with 0x8218, and 0x8217 with
// 0x8219.
class FieldParser_EstimatedGyroScaleFactorUncertainty final
    : public GyxLayoutFieldParser<FieldParser_EstimatedGyroScaleFactorUncertainty, 0x8218, GyxFieldParser>
{
};
class FieldParser_EstimatedAccelScaleFactorUncertainty final
    : public GyxLayoutFieldParser<FieldParser_EstimatedAccelScaleFactorUncertainty, 0x8219, GyxFieldParser>
{
};
// The next id, 0x821B, belongs to FieldParser_MagBiasUncert further down.
class FieldParser_MagBias final : public GyxLayoutFieldParser<FieldParser_MagBias, 0x821A, GyxFieldParser>
{
};
class FieldParser_CompensatedAccel final
    : public GyxLayoutFieldParser<FieldParser_CompensatedAccel, 0x821C, GyxFieldParser>
{
};
// No class here takes 0x821D to 0x821F, so parseField turns such a field into a single bytes
// point.
class FieldParser_StdAtmModel final : public GyxLayoutFieldParser<FieldParser_StdAtmModel, 0x8220, GyxFieldParser>
{
};
class FieldParser_PressureAlt final : public GyxLayoutFieldParser<FieldParser_PressureAlt, 0x8221, GyxFieldParser>
{
};
class FieldParser_MagAutoHardIronOffset final
    : public GyxLayoutFieldParser<FieldParser_MagAutoHardIronOffset, 0x8225, GyxFieldParser>
{
};
class FieldParser_MagAutoSoftIronMatrix final
    : public GyxLayoutFieldParser<FieldParser_MagAutoSoftIronMatrix, 0x8226, GyxFieldParser>
{
};
// The id 0x8227 before this one has no class here and decodes as raw bytes.
class FieldParser_MagAutoHardIronOffsetUncert final
    : public GyxLayoutFieldParser<FieldParser_MagAutoHardIronOffsetUncert, 0x8228, GyxFieldParser>
{
};
// Stands apart from FieldParser_MagBias although their ids are adjacent. The position only follows
// the registration order, which does not affect the registry's content because no two classes
// claim the same id.
class FieldParser_MagBiasUncert final : public GyxLayoutFieldParser<FieldParser_MagBiasUncert, 0x821B, GyxFieldParser>
{
};
class FieldParser_MagAutoSoftIronMatrixUncert final
    : public GyxLayoutFieldParser<FieldParser_MagAutoSoftIronMatrixUncert, 0x8229, GyxFieldParser>
{
};
class FieldParser_MagCovarianceMatrix final
    : public GyxLayoutFieldParser<FieldParser_MagCovarianceMatrix, 0x822A, GyxFieldParser>
{
};
// Skips 0x822B, which no class here registers.
class FieldParser_MagResidualVector final
    : public GyxLayoutFieldParser<FieldParser_MagResidualVector, 0x822C, GyxFieldParser>
{
};
class FieldParser_GnssAntennaOffsetCorrection final
    : public GyxLayoutFieldParser<FieldParser_GnssAntennaOffsetCorrection, 0x8230, GyxFieldParser>
{
};
class FieldParser_GnssAntennaOffsetCorrectionUncert final
    : public GyxLayoutFieldParser<FieldParser_GnssAntennaOffsetCorrectionUncert, 0x8231, GyxFieldParser>
{
};
class FieldParser_GnssClockCorrection final
    : public GyxLayoutFieldParser<FieldParser_GnssClockCorrection, 0x8232, GyxFieldParser>
{
};
class FieldParser_GnssClockCorrectionUncert final
    : public GyxLayoutFieldParser<FieldParser_GnssClockCorrectionUncert, 0x8233, GyxFieldParser>
{
};
// Registered apart from FieldParser_GnssAntennaOffsetCorrection (0x8230), with a row of its own;
// neither stands in for the other.
class FieldParser_GnssMultiAntennaOffsetCorrection final
    : public GyxLayoutFieldParser<FieldParser_GnssMultiAntennaOffsetCorrection, 0x8234, GyxFieldParser>
{
};
class FieldParser_GnssMultiAntennaOffsetCorrectionUncert final
    : public GyxLayoutFieldParser<FieldParser_GnssMultiAntennaOffsetCorrectionUncert, 0x8235, GyxFieldParser>
{
};
class FieldParser_EcefPositionUncert final
    : public GyxLayoutFieldParser<FieldParser_EcefPositionUncert, 0x8236, GyxFieldParser>
{
};
class FieldParser_EcefVelocityUncert final
    : public GyxLayoutFieldParser<FieldParser_EcefVelocityUncert, 0x8237, GyxFieldParser>
{
};
// The name differs from FieldParser_ECEFPosition only in case, but that class serves 0x8104 and
// its GNSS siblings. Writing one for the other still compiles and selects a different id.
class FieldParser_EcefPosition final : public GyxLayoutFieldParser<FieldParser_EcefPosition, 0x8240, GyxFieldParser>
{
};
// Differs only in case from FieldParser_ECEFVelocity, the GNSS class for 0x8106.
class FieldParser_EcefVelocity final : public GyxLayoutFieldParser<FieldParser_EcefVelocity, 0x8241, GyxFieldParser>
{
};
class FieldParser_NedRelativePos final : public GyxLayoutFieldParser<FieldParser_NedRelativePos, 0x8242, GyxFieldParser>
{
};
class FieldParser_FilterPosAidingStatus final
    : public GyxLayoutFieldParser<FieldParser_FilterPosAidingStatus, 0x8243, GyxFieldParser>
{
};
class FieldParser_FilterAttAidingStatus final
    : public GyxLayoutFieldParser<FieldParser_FilterAttAidingStatus, 0x8244, GyxFieldParser>
{
};
// Follows 0x8244 directly in the table; 0x8245 has no class here.
class FieldParser_FilterAidingSummary final
    : public GyxLayoutFieldParser<FieldParser_FilterAidingSummary, 0x8246, GyxFieldParser>
{
};
class FieldParser_OdometerScaleError final
    : public GyxLayoutFieldParser<FieldParser_OdometerScaleError, 0x8247, GyxFieldParser>
{
};
class FieldParser_OdometerScaleErrorUncert final
    : public GyxLayoutFieldParser<FieldParser_OdometerScaleErrorUncert, 0x8248, GyxFieldParser>
{
};
class FieldParser_DualAntennaStatus final
    : public GyxLayoutFieldParser<FieldParser_DualAntennaStatus, 0x8249, GyxFieldParser>
{
};
// The ids are hexadecimal, so six of them, 0x824A to 0x824F, lie unclaimed between this class and
// the one before.
class FieldParser_FrameConfigError final
    : public GyxLayoutFieldParser<FieldParser_FrameConfigError, 0x8250, GyxFieldParser>
{
};
class FieldParser_FrameConfigErrorUnc final
    : public GyxLayoutFieldParser<FieldParser_FrameConfigErrorUnc, 0x8251, GyxFieldParser>
{
};
// First of the nine shared fields. Its layout row is found by 0x80D0, while registration puts the
// one instance under 0x80D0, 0x81D0, 0x82D0, 0x91D0 to 0x95D0 and 0xA0D0.
class FieldParser_EventSource final : public GyxLayoutFieldParser<FieldParser_EventSource, 0x80D0, GyxSharedFieldParser>
{
};
class FieldParser_Ticks final : public GyxLayoutFieldParser<FieldParser_Ticks, 0x80D1, GyxSharedFieldParser>
{
};
class FieldParser_DeltaTicks final : public GyxLayoutFieldParser<FieldParser_DeltaTicks, 0x80D2, GyxSharedFieldParser>
{
};
// Not to be mixed up with FieldParser_GpsCorrelationTimestamp, which takes 0x8012 in set 0x80
// alone. Both ids can be looked up side by side.
class FieldParser_GpsTimestamp final
    : public GyxLayoutFieldParser<FieldParser_GpsTimestamp, 0x80D3, GyxSharedFieldParser>
{
};
class FieldParser_DeltaTime final : public GyxLayoutFieldParser<FieldParser_DeltaTime, 0x80D4, GyxSharedFieldParser>
{
};
class FieldParser_ReferenceTime final
    : public GyxLayoutFieldParser<FieldParser_ReferenceTime, 0x80D5, GyxSharedFieldParser>
{
};
class FieldParser_DeltaReferenceTime final
    : public GyxLayoutFieldParser<FieldParser_DeltaReferenceTime, 0x80D6, GyxSharedFieldParser>
{
};
class FieldParser_ExternalTimestamp final
    : public GyxLayoutFieldParser<FieldParser_ExternalTimestamp, 0x80D7, GyxSharedFieldParser>
{
};
// Ends the shared range at low byte 0xD8; an id such as 0x80D9 has no parser here.
class FieldParser_DeltaExternalTime final
    : public GyxLayoutFieldParser<FieldParser_DeltaExternalTime, 0x80D8, GyxSharedFieldParser>
{
};
// First of the 22 classes of set 0x80 that register a single id. The shared fields of that set are
// covered by the classes above.
class FieldParser_RawAccelVector final : public GyxLayoutFieldParser<FieldParser_RawAccelVector, 0x8001, GyxFieldParser>
{
};
class FieldParser_RawGyroVector final : public GyxLayoutFieldParser<FieldParser_RawGyroVector, 0x8002, GyxFieldParser>
{
};
class FieldParser_RawMagVector final : public GyxLayoutFieldParser<FieldParser_RawMagVector, 0x8003, GyxFieldParser>
{
};
// The scaled vectors keep the order of the raw ones, each id three higher: 0x8001 becomes 0x8004,
// 0x8002 becomes 0x8005 and 0x8003 becomes 0x8006.
class FieldParser_ScaledAccelVector final
    : public GyxLayoutFieldParser<FieldParser_ScaledAccelVector, 0x8004, GyxFieldParser>
{
};
class FieldParser_ScaledGyroVector final
    : public GyxLayoutFieldParser<FieldParser_ScaledGyroVector, 0x8005, GyxFieldParser>
{
};
class FieldParser_ScaledMagVector final
    : public GyxLayoutFieldParser<FieldParser_ScaledMagVector, 0x8006, GyxFieldParser>
{
};
class FieldParser_DeltaThetaVector final
    : public GyxLayoutFieldParser<FieldParser_DeltaThetaVector, 0x8007, GyxFieldParser>
{
};
class FieldParser_DeltaVelocityVector final
    : public GyxLayoutFieldParser<FieldParser_DeltaVelocityVector, 0x8008, GyxFieldParser>
{
};
// Has a row apart from FieldParser_EstimatedMatrix (0x8204), which belongs to set 0x82.
class FieldParser_OrientationMatrix final
    : public GyxLayoutFieldParser<FieldParser_OrientationMatrix, 0x8009, GyxFieldParser>
{
};
class FieldParser_Quaternion final : public GyxLayoutFieldParser<FieldParser_Quaternion, 0x800A, GyxFieldParser>
{
};
class FieldParser_OrientationUpdateMatrix final
    : public GyxLayoutFieldParser<FieldParser_OrientationUpdateMatrix, 0x800B, GyxFieldParser>
{
};
class FieldParser_EulerAngles final : public GyxLayoutFieldParser<FieldParser_EulerAngles, 0x800C, GyxFieldParser>
{
};
// The id 0x800D between this class and the previous one is not registered here.
class FieldParser_InternalTimestamp final
    : public GyxLayoutFieldParser<FieldParser_InternalTimestamp, 0x800E, GyxFieldParser>
{
};
class FieldParser_BeaconedTimestamp final
    : public GyxLayoutFieldParser<FieldParser_BeaconedTimestamp, 0x800F, GyxFieldParser>
{
};
class FieldParser_StabilizedMagVector final
    : public GyxLayoutFieldParser<FieldParser_StabilizedMagVector, 0x8010, GyxFieldParser>
{
};
class FieldParser_StabilizedAccelVector final
    : public GyxLayoutFieldParser<FieldParser_StabilizedAccelVector, 0x8011, GyxFieldParser>
{
};
class FieldParser_GpsCorrelationTimestamp final
    : public GyxLayoutFieldParser<FieldParser_GpsCorrelationTimestamp, 0x8012, GyxFieldParser>
{
};
// Neither 0x8013 nor 0x8015, on either side of this id, has a class here.
class FieldParser_TemperatureStatistics final
    : public GyxLayoutFieldParser<FieldParser_TemperatureStatistics, 0x8014, GyxFieldParser>
{
};
class FieldParser_ScaledAmbientPressure final
    : public GyxLayoutFieldParser<FieldParser_ScaledAmbientPressure, 0x8017, GyxFieldParser>
{
};
class FieldParser_OverrangeStatus final
    : public GyxLayoutFieldParser<FieldParser_OverrangeStatus, 0x8018, GyxFieldParser>
{
};
// Declared after 0x8017 and 0x8018; lookups go by id, so the order makes no difference to them.
class FieldParser_RawAmbientPressure final
    : public GyxLayoutFieldParser<FieldParser_RawAmbientPressure, 0x8016, GyxFieldParser>
{
};
class FieldParser_OdometerData final : public GyxLayoutFieldParser<FieldParser_OdometerData, 0x8040, GyxFieldParser>
{
};
// Set 0x90 has just this class and the next. It is not among the sets that carry shared fields, so
// an id such as 0x90D3 yields raw bytes, while 0x91D3 is decoded.
class FieldParser_RawPosition final : public GyxLayoutFieldParser<FieldParser_RawPosition, 0x9001, GyxFieldParser>
{
};
class FieldParser_Position final : public GyxLayoutFieldParser<FieldParser_Position, 0x9002, GyxFieldParser>
{
};
// The three classes of set 0xA0 take one id each. Unlike set 0x90, this set also carries the
// shared fields, for example 0xA0D3.
class FieldParser_BuiltInTest final : public GyxLayoutFieldParser<FieldParser_BuiltInTest, 0xA001, GyxFieldParser>
{
};
class FieldParser_TimeSyncStatus final : public GyxLayoutFieldParser<FieldParser_TimeSyncStatus, 0xA002, GyxFieldParser>
{
};
class FieldParser_GpioState final : public GyxLayoutFieldParser<FieldParser_GpioState, 0xA003, GyxFieldParser>
{
};
// First of the 24 GNSS fields. One instance answers for 0x8103 and for 0x9103, 0x9203, 0x9303,
// 0x9403 and 0x9503, all decoded by the row of 0x8103.
class FieldParser_LLHPosition final : public GyxLayoutFieldParser<FieldParser_LLHPosition, 0x8103, GyxGnssFieldParser>
{
};
class FieldParser_ECEFPosition final : public GyxLayoutFieldParser<FieldParser_ECEFPosition, 0x8104, GyxGnssFieldParser>
{
};
class FieldParser_NEDVelocity final : public GyxLayoutFieldParser<FieldParser_NEDVelocity, 0x8105, GyxGnssFieldParser>
{
};
class FieldParser_ECEFVelocity final : public GyxLayoutFieldParser<FieldParser_ECEFVelocity, 0x8106, GyxGnssFieldParser>
{
};
class FieldParser_DOP final : public GyxLayoutFieldParser<FieldParser_DOP, 0x8107, GyxGnssFieldParser>
{
};
class FieldParser_UTCTime final : public GyxLayoutFieldParser<FieldParser_UTCTime, 0x8108, GyxGnssFieldParser>
{
};
// Serves low byte 0x09 of the GNSS sets. The shared FieldParser_GpsTimestamp is registered in the
// same sets under low byte 0xD3.
class FieldParser_GPSTime final : public GyxLayoutFieldParser<FieldParser_GPSTime, 0x8109, GyxGnssFieldParser>
{
};
class FieldParser_ClockInfo final : public GyxLayoutFieldParser<FieldParser_ClockInfo, 0x810A, GyxGnssFieldParser>
{
};
class FieldParser_GPSFixInfo final : public GyxLayoutFieldParser<FieldParser_GPSFixInfo, 0x810B, GyxGnssFieldParser>
{
};
class FieldParser_SpaceVehicleInfo final
    : public GyxLayoutFieldParser<FieldParser_SpaceVehicleInfo, 0x810C, GyxGnssFieldParser>
{
};
class FieldParser_HardwareStatus final
    : public GyxLayoutFieldParser<FieldParser_HardwareStatus, 0x810D, GyxGnssFieldParser>
{
};
class FieldParser_DGNSSInfo final : public GyxLayoutFieldParser<FieldParser_DGNSSInfo, 0x810E, GyxGnssFieldParser>
{
};
class FieldParser_DGNSSChannelStatus final
    : public GyxLayoutFieldParser<FieldParser_DGNSSChannelStatus, 0x810F, GyxGnssFieldParser>
{
};
// Does not replace FieldParser_ClockInfo (0x810A): both stay registered, and the id of the field
// decides which one runs.
class FieldParser_ClockInfo2 final : public GyxLayoutFieldParser<FieldParser_ClockInfo2, 0x8110, GyxGnssFieldParser>
{
};
class FieldParser_GPSLeapSeconds final
    : public GyxLayoutFieldParser<FieldParser_GPSLeapSeconds, 0x8111, GyxGnssFieldParser>
{
};
class FieldParser_GnssSBASInfo final : public GyxLayoutFieldParser<FieldParser_GnssSBASInfo, 0x8112, GyxGnssFieldParser>
{
};
class FieldParser_GnssSBASCorrection final
    : public GyxLayoutFieldParser<FieldParser_GnssSBASCorrection, 0x8113, GyxGnssFieldParser>
{
};
class FieldParser_GnssRFErrorDetection final
    : public GyxLayoutFieldParser<FieldParser_GnssRFErrorDetection, 0x8114, GyxGnssFieldParser>
{
};
// The ids continue at 0x8120; 0x8115 to 0x811F have no class here.
class FieldParser_GnssSatelliteStatus final
    : public GyxLayoutFieldParser<FieldParser_GnssSatelliteStatus, 0x8120, GyxGnssFieldParser>
{
};
class FieldParser_GnssRawObservation final
    : public GyxLayoutFieldParser<FieldParser_GnssRawObservation, 0x8122, GyxGnssFieldParser>
{
};
class FieldParser_GnssStationInfo final
    : public GyxLayoutFieldParser<FieldParser_GnssStationInfo, 0x8130, GyxGnssFieldParser>
{
};
class FieldParser_RTKCorrectionsStatus final
    : public GyxLayoutFieldParser<FieldParser_RTKCorrectionsStatus, 0x8131, GyxGnssFieldParser>
{
};
// Registered under low byte 0x71 in the six GNSS sets, apart from the next class, which has 0x73.
class FieldParser_GPSIonosphericCorrection final
    : public GyxLayoutFieldParser<FieldParser_GPSIonosphericCorrection, 0x8171, GyxGnssFieldParser>
{
};
// Last entry of the table. A class added after it also needs a layout row for its id and a line in
// the registrations array.
class FieldParser_IonosphericCorrection final
    : public GyxLayoutFieldParser<FieldParser_IonosphericCorrection, 0x8173, GyxGnssFieldParser>
{
};

// The registration functions in the order start-up calls them.
std::span<bool (*const)()> gyxFieldParserRegistrations();

// Calls every registration once, ignoring the results; true.
bool registerGyxFieldParsers();

} // namespace vexa
