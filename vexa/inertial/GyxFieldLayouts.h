// The payload layout of every inertial data field the library decodes, as one constant table, and the
// decoder that turns a payload into points by its row. A row lists the values the field carries in wire
// order (all big-endian) and the points made from them: qualifier, which value, how it becomes a value
// and the rule of its validity; and the additional identifiers every point of the field carries.
//
// Rows are keyed by the id the parser is registered under: set 0x80 for the shared fields 0xD0-0xD8,
// set 0x81 for the GNSS fields; the same row decodes the field in every set that carries it.
//
// Decoding (decode):
//  1. A payload shorter than the row's values throws std::out_of_range naming the first value that runs
//     out, before any point is appended. Bytes after the row's values are ignored.
//  2. All values are read, then the identifiers are built, then the points in row order.
#pragma once

#include "vexa/core/Timestamp.h"
#include "vexa/inertial/GyxDataPoints.h"
#include "vexa/inertial/GyxFieldParser.h"
#include "vexa/inertial/GyxTypes.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

namespace vexa::gyxlayout
{

// Wire types of a field's values; v8 and v16 are the valid flags.
enum class Wire : uint8_t
{
    u8,
    i16,
    u16,
    u32,
    u64,
    f32,
    f64,
    v8,
    v16
};

constexpr uint8_t widthOf(Wire wire)
{
    switch (wire)
    {
    case Wire::u8:
    case Wire::v8:
        return 1;
    case Wire::i16:
    case Wire::u16:
    case Wire::v16:
        return 2;
    case Wire::u32:
    case Wire::f32:
        return 4;
    case Wire::u64:
    case Wire::f64:
        return 8;
    }
    return 0;
}

// The value type a value keeps when it becomes a point as it is.
constexpr ValueType plainTypeOf(Wire wire)
{
    switch (wire)
    {
    case Wire::u8:
    case Wire::v8:
        return valueType_uint8;
    case Wire::i16:
        return valueType_int16;
    case Wire::u16:
    case Wire::v16:
        return valueType_uint16;
    case Wire::u32:
        return valueType_uint32;
    case Wire::u64:
        return valueType_uint64;
    case Wire::f32:
        return valueType_float;
    case Wire::f64:
        return valueType_double;
    }
    return valueType_Bytes;
}

// How a point's value is made.
enum class Make : uint8_t
{
    Plain,              // the value as it is
    Bool,               // a byte, true when not 0
    GpsTimestamp,       // nanoseconds on the GPS epoch
    BeaconTime,         // seconds and nanoseconds since 1980-01-06, as a 1970-epoch count
    UtcTime,            // year, month, day, hour, minute, second, milliseconds; an impossible date is invalid
    DoubleVector,       // `count` doubles from `read` on: a 1 x count vector
    FloatMatrix,        // nine floats from `read` on: a 3 x 3 matrix, row after row
    RestFloatVector,    // the payload bytes after the row's values: 1 x (bytes / 4) floats
    PayloadFloatVector, // the whole payload: 1 x (bytes / 4) floats
    PayloadFloatMatrix, // the whole payload as 3 x 3 floats, whatever its length
    PayloadBytes,       // the whole payload as a byte string
};

enum class Rule : uint8_t
{
    None, // no valid flag: valid
    All,  // valid when every bit of the mask is set in the valid flags
    Any,  // valid when the valid flags are not 0
};

struct PointLayout
{
    uint16_t qualifier = 0;
    uint8_t read = 0;
    Make make = Make::Plain;
    uint8_t count = 0;
    Rule rule = Rule::None;
    uint16_t mask = 0;

    constexpr PointLayout bits(uint16_t validMask) const
    {
        PointLayout shape = *this;
        shape.rule = Rule::All;
        shape.mask = validMask;
        return shape;
    }
    constexpr PointLayout anyBit() const
    {
        PointLayout shape = *this;
        shape.rule = Rule::Any;
        return shape;
    }
};

constexpr PointLayout P(uint16_t qualifier, uint8_t read, Make make = Make::Plain, uint8_t count = 0)
{
    return PointLayout{qualifier, read, make, count, Rule::None, 0};
}

// An identifier whose id is one of the field's values.
struct IdLayout
{
    uint32_t kind = 0;
    uint8_t read = 0;
    bool signExtend = false; // an int16 id keeps its sign in 32 bits
};

constexpr uint8_t noRead = 0xFF;
constexpr std::size_t maxReads = 24;
constexpr std::size_t maxPoints = 16;
constexpr std::size_t maxIds = 4;

struct FieldLayout
{
    uint16_t field = 0;
    bool positionErrors = false; // short payloads fail as positioned byte reads do
    uint8_t readCount = 0;
    Wire reads[maxReads] = {};
    uint8_t offsets[maxReads] = {};
    uint8_t size = 0; // bytes of all values
    uint8_t flagsRead = noRead;
    uint8_t pointCount = 0;
    PointLayout points[maxPoints] = {};
    uint8_t idCount = 0;
    IdLayout ids[maxIds] = {};
    uint8_t specifierRead = noRead; // the identifiers' specifier; 0 without one
};

constexpr FieldLayout L(uint16_t field, std::initializer_list<Wire> reads, std::initializer_list<PointLayout> points,
                        std::initializer_list<IdLayout> ids = {}, uint8_t specifierRead = noRead)
{
    FieldLayout layout;
    layout.field = field;
    for (Wire wire : reads)
    {
        if (layout.flagsRead == noRead && (wire == Wire::v8 || wire == Wire::v16))
            layout.flagsRead = layout.readCount;
        layout.offsets[layout.readCount] = layout.size;
        layout.reads[layout.readCount++] = wire;
        layout.size = static_cast<uint8_t>(layout.size + widthOf(wire));
    }
    for (const PointLayout& point : points)
        layout.points[layout.pointCount++] = point;
    for (const IdLayout& id : ids)
        layout.ids[layout.idCount++] = id;
    layout.specifierRead = specifierRead;
    return layout;
}

// The same row failing as positioned byte reads do ("The requested position is out of range").
constexpr FieldLayout positioned(FieldLayout layout)
{
    layout.positionErrors = true;
    return layout;
}

using Q = GyxTypes::ChannelQualifier;
using Id = GyxTypes::AdditionalIdentifiers;
constexpr Wire U8 = Wire::u8, I16 = Wire::i16, U16 = Wire::u16, U32 = Wire::u32, U64 = Wire::u64, F = Wire::f32,
               D = Wire::f64, V = Wire::v16;

// Three floats and the valid flags; every point valid by bit 0, or by any bit.
constexpr FieldLayout vec3fBit0(uint16_t field, Q a, Q b, Q c)
{
    return L(field, {F, F, F, V}, {P(a, 0).bits(0x0001), P(b, 1).bits(0x0001), P(c, 2).bits(0x0001)});
}
constexpr FieldLayout vec3fAnyBit(uint16_t field, Q a, Q b, Q c)
{
    return L(field, {F, F, F, V}, {P(a, 0).anyBit(), P(b, 1).anyBit(), P(c, 2).anyBit()});
}
// Three floats without valid flags.
constexpr FieldLayout vec3f(uint16_t field, Q a, Q b, Q c)
{
    return L(field, {F, F, F}, {P(a, 0), P(b, 1), P(c, 2)});
}
// Three doubles and the valid flags, bit 0.
constexpr FieldLayout vec3dBit0(uint16_t field, Q a, Q b, Q c)
{
    return L(field, {D, D, D, V}, {P(a, 0).bits(0x0001), P(b, 1).bits(0x0001), P(c, 2).bits(0x0001)});
}
// Four floats and the valid flags at byte 16: one quaternion vector over the payload, bit 0.
constexpr FieldLayout quaternionBit0(uint16_t field)
{
    return positioned(L(field, {F, F, F, F, V}, {P(Q::QUATERNION, 0, Make::PayloadFloatVector).bits(0x0001)}));
}
// Nine floats and the valid flags at byte 36: one 3 x 3 matrix, bit 0.
constexpr FieldLayout matrixBit0(uint16_t field)
{
    return positioned(L(field, {F, F, F, F, F, F, F, F, F, V}, {P(Q::MATRIX, 0, Make::FloatMatrix).bits(0x0001)}));
}

// clang-format off
inline constexpr FieldLayout layouts[] = {
    // Estimation filter, set 0x82.
    L(0x8201, {D, D, D, V}, {P(Q::LATITUDE, 0).bits(0x0001), P(Q::LONGITUDE, 1).bits(0x0001), P(Q::HEIGHT_ABOVE_ELLIPSOID, 2).bits(0x0001)}),
    vec3fBit0(0x8202, Q::NORTH, Q::EAST, Q::DOWN),
    quaternionBit0(0x8203),
    matrixBit0(0x8204),
    vec3fBit0(0x8205, Q::ROLL, Q::PITCH, Q::YAW),
    vec3fBit0(0x8206, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x8207, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x8208, Q::NORTH, Q::EAST, Q::DOWN),
    vec3fBit0(0x8209, Q::NORTH, Q::EAST, Q::DOWN),
    vec3fBit0(0x820A, Q::ROLL, Q::PITCH, Q::YAW),
    vec3fBit0(0x820B, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x820C, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x820D, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x820E, Q::X, Q::Y, Q::Z),
    L(0x820F, {F, V}, {P(Q::MAGNITUDE, 0).bits(0x0001)}),
    L(0x8210, {U16, U16, U16}, {P(Q::FILTER_STATE, 0), P(Q::DYNAMICS_MODE, 1), P(Q::FLAGS, 2)}),
    L(0x8211, {D, U16, V}, {P(Q::TIME_OF_WEEK, 0).bits(0x0001), P(Q::WEEK_NUMBER, 1).bits(0x0001)}),
    quaternionBit0(0x8212),
    vec3fBit0(0x8213, Q::X, Q::Y, Q::Z),
    L(0x8214, {F, F, U16, V}, {P(Q::HEADING, 0).bits(0x0001), P(Q::HEADING_UNCERTAINTY, 1).bits(0x0001), P(Q::SOURCE, 2).bits(0x0001)}),
    L(0x8215, {F, F, F, F, F, V}, {P(Q::NORTH, 0).bits(0x0001), P(Q::EAST, 1).bits(0x0001), P(Q::DOWN, 2).bits(0x0001), P(Q::INCLINATION, 3).bits(0x0001), P(Q::DECLINATION, 4).bits(0x0001)}),
    vec3fBit0(0x8216, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x8217, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x8218, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x8219, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x821A, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x821B, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x821C, Q::X, Q::Y, Q::Z),
    L(0x8220, {F, F, F, F, F, V}, {P(Q::GEOMETRIC_ALTITUDE, 0).bits(0x0001), P(Q::GEOPOTENTIAL_ALTITUDE, 1).bits(0x0001), P(Q::TEMPERATURE, 2).bits(0x0001), P(Q::PRESSURE, 3).bits(0x0001), P(Q::DENSITY, 4).bits(0x0001)}),
    L(0x8221, {F, V}, {P(Q::ALTITUDE, 0).bits(0x0001)}),
    vec3fBit0(0x8225, Q::X, Q::Y, Q::Z),
    matrixBit0(0x8226),
    vec3fBit0(0x8228, Q::X, Q::Y, Q::Z),
    matrixBit0(0x8229),
    L(0x822A, {F, F, F, F, F, F, F, F, F, V}, {P(Q::MATRIX, 0, Make::FloatMatrix).anyBit()}),
    vec3fAnyBit(0x822C, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x8230, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x8231, Q::X, Q::Y, Q::Z),
    L(0x8232, {U8, F, F, V}, {P(Q::BIAS, 1).bits(0x0001), P(Q::DRIFT, 2).bits(0x0001)}, {{Id::GNSS_RECEIVER_ID, 0}}),
    L(0x8233, {U8, F, F, V}, {P(Q::BIAS, 1).bits(0x0001), P(Q::DRIFT, 2).bits(0x0001)}, {{Id::GNSS_RECEIVER_ID, 0}}),
    L(0x8234, {U8, F, F, F, V}, {P(Q::X, 1).bits(0x0001), P(Q::Y, 2).bits(0x0001), P(Q::Z, 3).bits(0x0001)}, {{Id::GNSS_RECEIVER_ID, 0}}),
    L(0x8235, {U8, F, F, F, V}, {P(Q::X, 1).bits(0x0001), P(Q::Y, 2).bits(0x0001), P(Q::Z, 3).bits(0x0001)}, {{Id::GNSS_RECEIVER_ID, 0}}),
    vec3fBit0(0x8236, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x8237, Q::X, Q::Y, Q::Z),
    vec3dBit0(0x8240, Q::X, Q::Y, Q::Z),
    vec3fBit0(0x8241, Q::X, Q::Y, Q::Z),
    vec3dBit0(0x8242, Q::X, Q::Y, Q::Z),
    L(0x8243, {U8, F, U16}, {P(Q::TIME_OF_WEEK, 1), P(Q::STATUS, 2)}, {{Id::GNSS_RECEIVER_ID, 0}}),
    L(0x8244, {F, U16}, {P(Q::TIME_OF_WEEK, 0), P(Q::STATUS, 1)}),
    L(0x8246, {F, U8, U8, U8}, {P(Q::TIME_OF_WEEK, 0), P(Q::STATUS, 3)}, {{Id::AIDING_MEASUREMENT_TYPE, 2}}, 1),
    L(0x8247, {F, V}, {P(Q::ERROR, 0).anyBit()}),
    L(0x8248, {F, V}, {P(Q::ERROR_UNC, 0).anyBit()}),
    L(0x8249, {F, F, F, U8, U16, V}, {P(Q::TIME_OF_WEEK, 0).anyBit(), P(Q::HEADING, 1).anyBit(), P(Q::HEADING_UNCERTAINTY, 2).anyBit(), P(Q::FIX_TYPE, 3).anyBit(), P(Q::STATUS, 4).anyBit()}),
    L(0x8250, {U8, F, F, F}, {P(Q::X, 1), P(Q::Y, 2), P(Q::Z, 3), P(Q::QUATERNION, 0, Make::RestFloatVector)}, {{Id::AIDING_FRAME_ID, 0}}),
    L(0x8251, {U8, F, F, F, F, F, F}, {P(Q::X, 1), P(Q::Y, 2), P(Q::Z, 3), P(Q::ROLL, 4), P(Q::PITCH, 5), P(Q::YAW, 6)}, {{Id::AIDING_FRAME_ID, 0}}),

    // Shared fields, every data set but 0x90.
    L(0x80D0, {U8}, {P(Q::ID, 0)}),
    L(0x80D1, {U32}, {P(Q::TICK, 0)}),
    L(0x80D2, {U32}, {P(Q::DELTA_TICK, 0)}),
    L(0x80D3, {D, U16, V}, {P(Q::TIME_OF_WEEK, 0).bits(0x0001), P(Q::WEEK_NUMBER, 1).bits(0x0002)}),
    L(0x80D4, {D}, {P(Q::DELTA_TIME, 0)}),
    L(0x80D5, {U64}, {P(Q::NANOSECONDS, 0)}),
    L(0x80D6, {U64}, {P(Q::NANOSECONDS, 0)}),
    L(0x80D7, {U64, V}, {P(Q::TIMESTAMP, 0, Make::GpsTimestamp).bits(0x0001)}),
    L(0x80D8, {U64, V}, {P(Q::NANOSECONDS, 0).bits(0x0001)}),

    // Sensor set 0x80, displacement set 0x90, system set 0xA0.
    vec3f(0x8001, Q::X, Q::Y, Q::Z),
    vec3f(0x8002, Q::X, Q::Y, Q::Z),
    vec3f(0x8003, Q::X, Q::Y, Q::Z),
    vec3f(0x8004, Q::X, Q::Y, Q::Z),
    vec3f(0x8005, Q::X, Q::Y, Q::Z),
    vec3f(0x8006, Q::X, Q::Y, Q::Z),
    vec3f(0x8007, Q::X, Q::Y, Q::Z),
    vec3f(0x8008, Q::X, Q::Y, Q::Z),
    L(0x8009, {}, {P(Q::MATRIX, 0, Make::PayloadFloatMatrix)}),
    L(0x800A, {}, {P(Q::QUATERNION, 0, Make::PayloadFloatVector)}),
    L(0x800B, {}, {P(Q::MATRIX, 0, Make::PayloadFloatMatrix)}),
    vec3f(0x800C, Q::ROLL, Q::PITCH, Q::YAW),
    positioned(L(0x800E, {U32}, {P(Q::TICK, 0)})),
    L(0x800F, {Wire::v8, U32, U32}, {P(Q::TIMESTAMP, 1, Make::BeaconTime).bits(0x01)}),
    vec3f(0x8010, Q::X, Q::Y, Q::Z),
    vec3f(0x8011, Q::X, Q::Y, Q::Z),
    L(0x8012, {D, U16, V}, {P(Q::TIME_OF_WEEK, 0).bits(0x0004), P(Q::WEEK_NUMBER, 1).bits(0x0004), P(Q::FLAGS, 2)}),
    vec3f(0x8014, Q::MIN_TEMP, Q::MAX_TEMP, Q::MEAN_TEMP),
    L(0x8016, {F}, {P(Q::PRESSURE, 0)}),
    L(0x8017, {F}, {P(Q::PRESSURE, 0)}),
    L(0x8018, {U16}, {P(Q::STATUS, 0)}),
    L(0x8040, {F, F, V}, {P(Q::SPEED, 0).anyBit(), P(Q::SPEED_ACCURACY, 1).anyBit()}),
    L(0x9001, {U32}, {P(Q::DISPLACEMENT, 0)}),
    L(0x9002, {F}, {P(Q::DISPLACEMENT, 0)}),
    L(0xA001, {}, {P(Q::STATUS, 0, Make::PayloadBytes)}),
    L(0xA002, {U8, U8}, {P(Q::PPS_VALID, 0, Make::Bool), P(Q::LAST_PPS, 1)}),
    L(0xA003, {U8}, {P(Q::STATUS, 0)}),

    // GNSS, set 0x81 and the receiver sets 0x91-0x95.
    L(0x8103, {D, D, D, D, F, F, V}, {P(Q::LATITUDE, 0).bits(0x0001), P(Q::LONGITUDE, 1).bits(0x0001), P(Q::HEIGHT_ABOVE_ELLIPSOID, 2).bits(0x0002), P(Q::HEIGHT_ABOVE_MSL, 3).bits(0x0004), P(Q::HORIZONTAL_ACCURACY, 4).bits(0x0008), P(Q::VERTICAL_ACCURACY, 5).bits(0x0010)}),
    L(0x8104, {D, D, D, F, V}, {P(Q::X, 0).bits(0x0001), P(Q::Y, 1).bits(0x0001), P(Q::Z, 2).bits(0x0001), P(Q::POSITION_ACCURACY, 3).bits(0x0002)}),
    L(0x8105, {F, F, F, F, F, F, F, F, V}, {P(Q::NORTH, 0).bits(0x0001), P(Q::EAST, 1).bits(0x0001), P(Q::DOWN, 2).bits(0x0001), P(Q::SPEED, 3).bits(0x0002), P(Q::GROUND_SPEED, 4).bits(0x0004), P(Q::HEADING, 5).bits(0x0008), P(Q::SPEED_ACCURACY, 6).bits(0x0010), P(Q::HEADING_ACCURACY, 7).bits(0x0020)}),
    L(0x8106, {F, F, F, F, V}, {P(Q::X, 0).bits(0x0001), P(Q::Y, 1).bits(0x0001), P(Q::Z, 2).bits(0x0001), P(Q::VELOCITY_ACCURACY, 3).bits(0x0002)}),
    L(0x8107, {F, F, F, F, F, F, F, V}, {P(Q::GEOMETRIC_DOP, 0).bits(0x0001), P(Q::POSITION_DOP, 1).bits(0x0002), P(Q::HORIZONTAL_DOP, 2).bits(0x0004), P(Q::VERTICAL_DOP, 3).bits(0x0008), P(Q::TIME_DOP, 4).bits(0x0010), P(Q::NORTHING_DOP, 5).bits(0x0020), P(Q::EASTING_DOP, 6).bits(0x0040)}),
    L(0x8108, {U16, U8, U8, U8, U8, U8, U32, V}, {P(Q::TIMESTAMP, 0, Make::UtcTime).bits(0x0003), P(Q::FLAGS, 7)}),
    L(0x8109, {D, U16, V}, {P(Q::TIME_OF_WEEK, 0).bits(0x0001), P(Q::WEEK_NUMBER, 1).bits(0x0002)}),
    L(0x810A, {D, D, D, V}, {P(Q::BIAS, 0).bits(0x0001), P(Q::DRIFT, 1).bits(0x0002), P(Q::ACCURACY_ESTIMATE, 2).bits(0x0004)}),
    L(0x810B, {U8, U8, U16, V}, {P(Q::FIX_TYPE, 0).bits(0x0001), P(Q::SV_COUNT, 1).bits(0x0002), P(Q::FLAGS, 2).bits(0x0004)}),
    L(0x810C, {U8, U8, U16, I16, I16, U16, V}, {P(Q::CHANNEL, 0).bits(0x0001), P(Q::CARRIER_TO_NOISE_RATIO, 2).bits(0x0004), P(Q::AZIMUTH, 3).bits(0x0008), P(Q::ELEVATION, 4).bits(0x0010), P(Q::FLAGS, 5).bits(0x0020)}, {{Id::GNSS_SATELLITE_ID, 1}}),
    L(0x810D, {U8, U8, U8, V}, {P(Q::SENSOR_STATE, 0).bits(0x0001), P(Q::ANTENNA_STATE, 1).bits(0x0002), P(Q::ANTENNA_POWER, 2).bits(0x0004)}),
    L(0x810E, {F, I16, I16, U16, V}, {P(Q::AGE, 0).bits(0x0003), P(Q::STATUS, 2).bits(0x0006), P(Q::NUM_CHANNELS, 3).bits(0x000A)}, {{Id::GNSS_BASE_STATION_ID, 1, true}}),
    L(0x810F, {U8, F, F, F, V}, {P(Q::AGE, 1).bits(0x0003), P(Q::CORRECTION, 2).bits(0x0005), P(Q::RATE_CORRECTION, 3).bits(0x0009)}, {{Id::GNSS_SATELLITE_ID, 0}}),
    L(0x8110, {D, D, D, D, V}, {P(Q::BIAS, 0).bits(0x0001), P(Q::DRIFT, 1).bits(0x0002), P(Q::BIAS_ACCURACY_ESTIMATE, 2).bits(0x0004), P(Q::DRIFT_ACCURACY_ESTIMATE, 3).bits(0x0008)}),
    L(0x8111, {U8, V}, {P(Q::SECONDS, 0).bits(0x0002)}),
    L(0x8112, {D, U16, U8, U8, U8, U8, V}, {P(Q::TIME_OF_WEEK, 0).bits(0x0001), P(Q::WEEK_NUMBER, 1).bits(0x0002), P(Q::SYSTEM_ID, 2).bits(0x0004), P(Q::SATELLITE_ID, 3).bits(0x0008), P(Q::COUNT, 4).bits(0x0010), P(Q::STATUS, 5).bits(0x0020)}),
    L(0x8113, {U8, U8, D, U16, U8, U8, U8, F, F, V}, {P(Q::INDEX, 0), P(Q::COUNT, 1), P(Q::TIME_OF_WEEK, 2), P(Q::WEEK_NUMBER, 3), P(Q::UDREI, 6).bits(0x0001), P(Q::PSEUDORANGE_CORRECTION, 7).bits(0x0002), P(Q::IONOSPHERIC_CORRECTION, 8).bits(0x0004)}, {{Id::GNSS_CONSTELLATION, 4}, {Id::GNSS_SATELLITE_ID, 5}}),
    L(0x8114, {U8, U8, U8, U32, V}, {P(Q::JAMMING_STATE, 1).bits(0x0002), P(Q::SPOOFING_STATE, 2).bits(0x0004)}, {{Id::GNSS_RF_BAND, 0}}),
    L(0x8120, {U8, U8, D, U16, U8, U8, F, F, U8, V}, {P(Q::INDEX, 0), P(Q::COUNT, 1), P(Q::TIME_OF_WEEK, 2).bits(0x0001), P(Q::WEEK_NUMBER, 3).bits(0x0002), P(Q::ELEVATION, 6).bits(0x0010), P(Q::AZIMUTH, 7).bits(0x0020), P(Q::HEALTH, 8, Make::Bool).bits(0x0040)}, {{Id::GNSS_CONSTELLATION, 4}, {Id::GNSS_SATELLITE_ID, 5}}),
    L(0x8122, {U8, U8, D, U16, U16, U8, U8, U8, U8, F, U8, D, D, F, F, F, F, F, V}, {P(Q::INDEX, 0), P(Q::COUNT, 1), P(Q::TIME_OF_WEEK, 2).bits(0x0001), P(Q::WEEK_NUMBER, 3).bits(0x0002), P(Q::SIGNAL_STRENGTH, 9).bits(0x0080), P(Q::SIGNAL_QUALITY, 10).bits(0x0100), P(Q::RANGE, 11).bits(0x0200), P(Q::CARRIER_PHASE, 12).bits(0x0400), P(Q::DOPPLER, 13).bits(0x0800), P(Q::RANGE_UNC, 14).bits(0x1000), P(Q::CARRIER_PHASE_UNC, 15).bits(0x2000), P(Q::DOPPLER_UNC, 16).bits(0x4000), P(Q::DELTA_TIME, 17).bits(0x8000)}, {{Id::GNSS_RECEIVER_ID, 4}, {Id::GNSS_CONSTELLATION, 6}, {Id::GNSS_SATELLITE_ID, 7}, {Id::GNSS_SIGNAL_ID, 8}}),
    L(0x8130, {D, U16, D, D, D, F, U16, U16, V}, {P(Q::TIME_OF_WEEK, 0).bits(0x0001), P(Q::WEEK_NUMBER, 1).bits(0x0002), P(Q::X, 2).bits(0x0004), P(Q::Y, 3).bits(0x0004), P(Q::Z, 4).bits(0x0004), P(Q::HEIGHT, 5).bits(0x0008), P(Q::STATUS, 7).bits(0x0020)}, {{Id::GNSS_BASE_STATION_ID, 6}}),
    L(0x8131, {D, U16, U16, U32, F, F, F, F, U32, U32, U32, U32, V}, {P(Q::TIME_OF_WEEK, 0).bits(0x0001), P(Q::WEEK_NUMBER, 1).bits(0x0002), P(Q::STATUS, 2).bits(0x0004), P(Q::FLAGS, 3).bits(0x0008), P(Q::GPS_CORRECTION_LATENCY, 4).bits(0x0010), P(Q::GLONASS_CORRECTION_LATENCY, 5).bits(0x0020), P(Q::GALILEO_CORRECTION_LATENCY, 6).bits(0x0040), P(Q::BEIDOU_CORRECTION_LATENCY, 7).bits(0x0080)}),
    L(0x8171, {D, U16, D, D, D, D, D, D, D, D, V}, {P(Q::TIME_OF_WEEK, 0).bits(0x0001), P(Q::WEEK_NUMBER, 1).bits(0x0002), P(Q::ALPHA, 2, Make::DoubleVector, 4).bits(0x0004), P(Q::BETA, 6, Make::DoubleVector, 4).bits(0x0008)}),
    L(0x8173, {D, U16, D, D, D, U8, V}, {P(Q::TIME_OF_WEEK, 0).bits(0x0001), P(Q::WEEK_NUMBER, 1).bits(0x0002), P(Q::ALPHA, 2, Make::DoubleVector, 3).bits(0x0004), P(Q::DISTURBANCE_FLAGS, 5).bits(0x0008)}),
};
// clang-format on

consteval std::size_t indexOf(uint16_t field)
{
    for (std::size_t i = 0; i < std::size(layouts); ++i)
        if (layouts[i].field == field)
            return i;
    throw "no layout for this field";
}

// --- decoding ---

[[noreturn]] void throwShortField(const FieldLayout& layout, std::size_t size);

// A calendar time in nanoseconds since 1970 (the count wraps below 1970, as the timestamp's own
// calendar constructor does); false for a date outside 1400-01-01 .. 9999-12-31 or not in its month.
bool utcNanoseconds(uint64_t year, uint64_t month, uint64_t day, uint64_t hour, uint64_t minute, uint64_t second,
                    uint64_t milliseconds, uint64_t& nanoseconds);

template <Wire wire> inline uint64_t load(const uint8_t* p)
{
    if constexpr (wire == Wire::u8 || wire == Wire::v8)
        return p[0];
    else if constexpr (wire == Wire::u16 || wire == Wire::v16)
        return static_cast<uint64_t>((p[0] << 8) | p[1]);
    else if constexpr (wire == Wire::i16)
        return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>((p[0] << 8) | p[1])));
    else if constexpr (wire == Wire::u32 || wire == Wire::f32)
    {
        uint32_t word;
        std::memcpy(&word, p, 4);
        return __builtin_bswap32(word);
    }
    else
    {
        uint64_t word;
        std::memcpy(&word, p, 8);
        return __builtin_bswap64(word);
    }
}

// One point of row `Index`, number `K`.
template <std::size_t Index, std::size_t K>
inline void makePoint(const GyxFieldView& field, const uint64_t* values, uint16_t identifierStart,
                      GyxDataPoints& points, GyxDataPoints::Record& record)
{
    static constexpr const FieldLayout& layout = layouts[Index];
    static constexpr PointLayout shape = layout.points[K];
    const uint8_t* payload = field.data;
    record.field = field.id;
    record.qualifier = shape.qualifier;
    record.identifierStart = identifierStart;

    uint8_t validity = GyxDataPoints::validBit;
    if constexpr (shape.rule != Rule::None)
    {
        const uint64_t flags = values[layout.flagsRead];
        const bool valid = shape.rule == Rule::All ? (flags & shape.mask) == shape.mask : flags != 0;
        validity = GyxDataPoints::hasValidFlagBit | (valid ? GyxDataPoints::validBit : 0);
    }

    if constexpr (shape.make == Make::Plain)
    {
        record.type = static_cast<uint8_t>(plainTypeOf(layout.reads[shape.read]));
        record.value = values[shape.read];
    }
    else if constexpr (shape.make == Make::Bool)
    {
        record.type = valueType_bool;
        record.value = values[shape.read] != 0 ? 1 : 0;
    }
    else if constexpr (shape.make == Make::GpsTimestamp)
    {
        record.type = valueType_Timestamp;
        record.value = points.addTimestamp(values[shape.read], Timestamp::EPOCH_GPS);
    }
    else if constexpr (shape.make == Make::BeaconTime)
    {
        record.type = valueType_Timestamp;
        record.value = points.addTimestamp(values[shape.read] * 1'000'000'000ull + values[shape.read + 1] +
                                               315'964'800'000'000'000ull,
                                           Timestamp::EPOCH_UNIX);
    }
    else if constexpr (shape.make == Make::UtcTime)
    {
        uint64_t nanoseconds = 0;
        const uint64_t* v = values + shape.read;
        if (!utcNanoseconds(v[0], v[1], v[2], v[3], v[4], v[5], v[6], nanoseconds))
            validity = GyxDataPoints::hasValidFlagBit; // no time yet: kept, marked invalid
        record.type = valueType_Timestamp;
        record.value = points.addTimestamp(nanoseconds, Timestamp::EPOCH_UNIX);
    }
    else if constexpr (shape.make == Make::DoubleVector)
    {
        record.type = valueType_Vector;
        record.value = points.addMatrix(1, shape.count, valueType_double, payload + layout.offsets[shape.read],
                                        std::size_t{8} * shape.count);
    }
    else if constexpr (shape.make == Make::FloatMatrix)
    {
        record.type = valueType_Matrix;
        record.value = points.addMatrix(3, 3, valueType_float, payload + layout.offsets[shape.read], 36);
    }
    else if constexpr (shape.make == Make::RestFloatVector)
    {
        const std::size_t rest = field.size - layout.size;
        record.type = valueType_Vector;
        record.value =
            points.addMatrix(1, static_cast<uint16_t>(rest / 4), valueType_float, payload + layout.size, rest);
    }
    else if constexpr (shape.make == Make::PayloadFloatVector)
    {
        record.type = valueType_Vector;
        record.value = points.addMatrix(1, static_cast<uint16_t>(field.size / 4), valueType_float, payload, field.size);
    }
    else if constexpr (shape.make == Make::PayloadFloatMatrix)
    {
        record.type = valueType_Matrix;
        record.value = points.addMatrix(3, 3, valueType_float, payload, field.size);
    }
    else
    {
        static_assert(shape.make == Make::PayloadBytes);
        record.type = valueType_Bytes;
        record.value = points.addBytes(payload, field.size);
    }
    record.flags = static_cast<uint8_t>(validity | (layout.idCount << 2));
}

// Decodes a field by row `Index`: straight-line code, every choice of the row made at compile time.
template <std::size_t Index> inline void decode(const GyxFieldView& field, GyxDataPoints& points)
{
    static constexpr const FieldLayout& layout = layouts[Index];
    if (field.size < layout.size)
        throwShortField(layout, field.size);
    // A 3 x 3 matrix of the payload needs its nine floats: fewer would give a point whose matrix cannot
    // be read (every element read past its bytes fails).
    static constexpr bool payloadMatrix = []
    {
        for (uint8_t k = 0; k < layout.pointCount; ++k)
            if (layout.points[k].make == Make::PayloadFloatMatrix)
                return true;
        return false;
    }();
    if constexpr (payloadMatrix)
        if (field.size < 36)
            throwShortField(layout, field.size);
    uint64_t values[layout.readCount > 0 ? layout.readCount : 1];
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        ((values[I] = load<layout.reads[I]>(field.data + layout.offsets[I])), ...);
    }
    (std::make_index_sequence<layout.readCount>{});

    uint16_t identifierStart = 0;
    if constexpr (layout.idCount > 0)
    {
        uint32_t specifier = 0;
        if constexpr (layout.specifierRead != noRead)
            specifier = static_cast<uint32_t>(values[layout.specifierRead]);
        AdditionalIdentifier identifiers[layout.idCount];
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            ((identifiers[I] = AdditionalIdentifier(
                  layout.ids[I].kind,
                  layout.ids[I].signExtend
                      ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(values[layout.ids[I].read])))
                      : static_cast<uint32_t>(values[layout.ids[I].read]),
                  specifier)),
             ...);
        }
        (std::make_index_sequence<layout.idCount>{});
        identifierStart = points.addIdentifiers(identifiers, layout.idCount);
    }

    GyxDataPoints::Record* records = points.extendRecords(layout.pointCount);
    [&]<std::size_t... K>(std::index_sequence<K...>)
    {
        (makePoint<Index, K>(field, values, identifierStart, points, records[K]), ...);
    }
    (std::make_index_sequence<layout.pointCount>{});
}

} // namespace vexa::gyxlayout
