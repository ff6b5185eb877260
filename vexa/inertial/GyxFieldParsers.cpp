/*
 * Holds the table of registration functions and the helpers that decoding needs for short fields
 * and calendar times. At start-up registerGyxFieldParsers walks the table, and each entry makes
 * its parser instance and enters it in the registry. throwShortField turns a layout and a field
 * size into the exception that names the first read that does not fit. utcNanoseconds checks a
 * date, counts its days from 1970 and adds the time of day.
 */
#include "vexa/inertial/GyxFieldParsers.h"

#include <string>

namespace vexa
{

namespace
{

// A class missing here is never registered at start-up, and its fields come out as raw bytes. The
// entries are addresses of static member functions, which are constants, so the table is ready
// before any dynamic initialiser runs. That matters because the registration is started by a
// static initialiser in another source file, and the order between source files is not fixed.
bool (*const registrations[])() = {
    &FieldParser_FilterStatus::registerParser,
    &FieldParser_NAV_GPS_Timestamp::registerParser,
    &FieldParser_EstimatedLLHPosition::registerParser,
    &FieldParser_EstimatedNEDVelocity::registerParser,
    &FieldParser_EstimatedQuaternion::registerParser,
    &FieldParser_EstimatedMatrix::registerParser,
    &FieldParser_EstimatedEulerAngles::registerParser,
    &FieldParser_EstimatedGyroBias::registerParser,
    &FieldParser_EstimatedAccelBias::registerParser,
    &FieldParser_EstimatedLLHPosUncertainty::registerParser,
    &FieldParser_EstimatedNEDUncertainty::registerParser,
    &FieldParser_EstimatedAttEulerUncertainty::registerParser,
    &FieldParser_EstimatedGyroBiasUncertainty::registerParser,
    &FieldParser_EstimatedAccelBiasUncertainty::registerParser,
    &FieldParser_EstimatedLinearAccel::registerParser,
    &FieldParser_EstimatedAngularRate::registerParser,
    &FieldParser_WGS84LocalGravMagnitude::registerParser,
    &FieldParser_EstimatedAttQuaternUncertainty::registerParser,
    &FieldParser_EstimatedGravityVector::registerParser,
    &FieldParser_HeadingUpdateSource::registerParser,
    &FieldParser_MagneticModelSolution::registerParser,
    &FieldParser_EstimatedGyroScaleFactor::registerParser,
    &FieldParser_EstimatedAccelScaleFactor::registerParser,
    &FieldParser_EstimatedGyroScaleFactorUncertainty::registerParser,
    &FieldParser_EstimatedAccelScaleFactorUncertainty::registerParser,
    &FieldParser_MagBias::registerParser,
    &FieldParser_CompensatedAccel::registerParser,
    &FieldParser_StdAtmModel::registerParser,
    &FieldParser_PressureAlt::registerParser,
    &FieldParser_MagAutoHardIronOffset::registerParser,
    &FieldParser_MagAutoSoftIronMatrix::registerParser,
    &FieldParser_MagAutoHardIronOffsetUncert::registerParser,
    &FieldParser_MagBiasUncert::registerParser,
    &FieldParser_MagAutoSoftIronMatrixUncert::registerParser,
    &FieldParser_MagCovarianceMatrix::registerParser,
    &FieldParser_MagResidualVector::registerParser,
    &FieldParser_GnssAntennaOffsetCorrection::registerParser,
    &FieldParser_GnssAntennaOffsetCorrectionUncert::registerParser,
    &FieldParser_GnssClockCorrection::registerParser,
    &FieldParser_GnssClockCorrectionUncert::registerParser,
    &FieldParser_GnssMultiAntennaOffsetCorrection::registerParser,
    &FieldParser_GnssMultiAntennaOffsetCorrectionUncert::registerParser,
    &FieldParser_EcefPositionUncert::registerParser,
    &FieldParser_EcefVelocityUncert::registerParser,
    &FieldParser_EcefPosition::registerParser,
    &FieldParser_EcefVelocity::registerParser,
    &FieldParser_NedRelativePos::registerParser,
    &FieldParser_FilterPosAidingStatus::registerParser,
    &FieldParser_FilterAttAidingStatus::registerParser,
    &FieldParser_FilterAidingSummary::registerParser,
    &FieldParser_OdometerScaleError::registerParser,
    &FieldParser_OdometerScaleErrorUncert::registerParser,
    &FieldParser_DualAntennaStatus::registerParser,
    &FieldParser_FrameConfigError::registerParser,
    &FieldParser_FrameConfigErrorUnc::registerParser,
    &FieldParser_EventSource::registerParser,
    &FieldParser_Ticks::registerParser,
    &FieldParser_DeltaTicks::registerParser,
    &FieldParser_GpsTimestamp::registerParser,
    &FieldParser_DeltaTime::registerParser,
    &FieldParser_ReferenceTime::registerParser,
    &FieldParser_DeltaReferenceTime::registerParser,
    &FieldParser_ExternalTimestamp::registerParser,
    &FieldParser_DeltaExternalTime::registerParser,
    &FieldParser_RawAccelVector::registerParser,
    &FieldParser_RawGyroVector::registerParser,
    &FieldParser_RawMagVector::registerParser,
    &FieldParser_ScaledAccelVector::registerParser,
    &FieldParser_ScaledGyroVector::registerParser,
    &FieldParser_ScaledMagVector::registerParser,
    &FieldParser_DeltaThetaVector::registerParser,
    &FieldParser_DeltaVelocityVector::registerParser,
    &FieldParser_OrientationMatrix::registerParser,
    &FieldParser_Quaternion::registerParser,
    &FieldParser_OrientationUpdateMatrix::registerParser,
    &FieldParser_EulerAngles::registerParser,
    &FieldParser_InternalTimestamp::registerParser,
    &FieldParser_BeaconedTimestamp::registerParser,
    &FieldParser_StabilizedMagVector::registerParser,
    &FieldParser_StabilizedAccelVector::registerParser,
    &FieldParser_GpsCorrelationTimestamp::registerParser,
    &FieldParser_TemperatureStatistics::registerParser,
    &FieldParser_ScaledAmbientPressure::registerParser,
    &FieldParser_OverrangeStatus::registerParser,
    &FieldParser_RawAmbientPressure::registerParser,
    &FieldParser_OdometerData::registerParser,
    &FieldParser_RawPosition::registerParser,
    &FieldParser_Position::registerParser,
    &FieldParser_BuiltInTest::registerParser,
    &FieldParser_TimeSyncStatus::registerParser,
    &FieldParser_GpioState::registerParser,
    &FieldParser_LLHPosition::registerParser,
    &FieldParser_ECEFPosition::registerParser,
    &FieldParser_NEDVelocity::registerParser,
    &FieldParser_ECEFVelocity::registerParser,
    &FieldParser_DOP::registerParser,
    &FieldParser_UTCTime::registerParser,
    &FieldParser_GPSTime::registerParser,
    &FieldParser_ClockInfo::registerParser,
    &FieldParser_GPSFixInfo::registerParser,
    &FieldParser_SpaceVehicleInfo::registerParser,
    &FieldParser_HardwareStatus::registerParser,
    &FieldParser_DGNSSInfo::registerParser,
    &FieldParser_DGNSSChannelStatus::registerParser,
    &FieldParser_ClockInfo2::registerParser,
    &FieldParser_GPSLeapSeconds::registerParser,
    &FieldParser_GnssSBASInfo::registerParser,
    &FieldParser_GnssSBASCorrection::registerParser,
    &FieldParser_GnssRFErrorDetection::registerParser,
    &FieldParser_GnssSatelliteStatus::registerParser,
    &FieldParser_GnssRawObservation::registerParser,
    &FieldParser_GnssStationInfo::registerParser,
    &FieldParser_RTKCorrectionsStatus::registerParser,
    &FieldParser_GPSIonosphericCorrection::registerParser,
    &FieldParser_IonosphericCorrection::registerParser,
};

// Gives the name that throwShortField puts into its message. The v8 and v16 kinds share the names
// of u8 and u16, so the text does not tell them apart.
const char* readName(gyxlayout::Wire wire)
{
    using gyxlayout::Wire;
    // Without a default label, a compiler's switch warning can point out an enumerator that has no
    // case; the return below serves values outside the cases.
    switch (wire)
    {
    case Wire::u8:
    case Wire::v8:
        return "read_uint8";
    case Wire::i16:
        return "read_int16";
    case Wire::u16:
    case Wire::v16:
        return "read_uint16";
    case Wire::u32:
        return "read_uint32";
    case Wire::u64:
        return "read_uint64";
    case Wire::f32:
        return "read_float";
    case Wire::f64:
        return "read_double";
    }
    return "read";
}

bool isLeapYear(uint64_t year)
{
    // Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to the date (proleptic Gregorian), negative before it.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day falls at the very end of its year.
    year -= month <= 2 ? 1 : 0;
    // Integer division truncates toward zero, so 399 is subtracted first to round negative years
    // down: year -1 gives era -1 and yearOfEra 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // The fraction gives the days before the month, with March as month 0: March (0 + 2) / 5 = 0,
    // April (153 + 2) / 5 = 31, January (1530 + 2) / 5 = 306.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 the era is 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080, so 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

namespace gyxlayout
{

void throwShortField(const FieldLayout& layout, std::size_t size)
{
    // Such layouts report one fixed text, whichever read failed.
    if (layout.positionErrors)
        throw std::out_of_range("The requested position is out of range");
    // Looks for the first read that ends beyond the field. With three four-byte f32 reads at
    // offsets 0, 4 and 8 and a size of 10, the ends are 4, 8 and 12, so the third is reported as
    // read_float.
    for (uint8_t i = 0; i < layout.readCount; ++i)
        if (layout.offsets[i] + widthOf(layout.reads[i]) > size)
            throw std::out_of_range(std::string("No data to read in buffer (") + readName(layout.reads[i]) + ")");
    // Reached when each listed read fits; the function still has to throw.
    throw std::out_of_range("No data to read in buffer");
}

// Returns false and leaves nanoseconds untouched when the date does not exist. The time of day is
// not checked but added as given, so second 60 gives the same result as second 0 of the next
// minute.
bool utcNanoseconds(uint64_t year, uint64_t month, uint64_t day, uint64_t hour, uint64_t minute, uint64_t second,
                    uint64_t milliseconds, uint64_t& nanoseconds)
{
    static constexpr uint8_t monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it is used as an index into monthDays below.
    if (year < 1400 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const uint64_t lastDay = month == 2 && isLeapYear(year) ? 29 : monthDays[month - 1];
    if (day > lastDay)
        return false;
    const int64_t days =
        daysFromCivil(static_cast<int64_t>(year), static_cast<int64_t>(month), static_cast<int64_t>(day));
    // The sum is signed because days is negative before 1970.
    const int64_t seconds = days * 86400 + static_cast<int64_t>(hour * 3600 + minute * 60 + second);
    nanoseconds = static_cast<uint64_t>((seconds * 1000000 + static_cast<int64_t>(milliseconds) * 1000) * 1000);
    return true;
}

} // namespace gyxlayout

std::span<bool (*const)()> gyxFieldParserRegistrations()
{
    // The span refers to the static table, so it stays valid for the whole run, and its elements
    // are const.
    return registrations;
}

bool registerGyxFieldParsers()
{
    // A false result means an id was already taken; it is dropped so that the remaining parsers
    // are still registered. The constant true result lets a static variable be initialised by the
    // call.
    for (bool (*registration)() : registrations)
        registration();
    return true;
}

} // namespace vexa
