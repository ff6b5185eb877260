// Every data field layout: a payload of the stated length decodes into the stated qualifiers, value
// types and identifier kinds, in order, under every set that carries the field; one byte less throws the
// stated text and appends nothing. The rows restate the field tables of the protocol documents.
#include "vexa/inertial/GyxFieldIds.h"
#include "vexa/inertial/GyxFieldParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vexa;
using Q = GyxTypes::ChannelQualifier;
using K = GyxTypes::AdditionalIdentifiers;

namespace
{

// These are the types a decoded point is stored as, not the types on the wire. A vec or mat point
// covers many payload bytes with a single value: the 36 bytes of 0x8009 come out as one mat point.
constexpr ValueType f = valueType_float, d = valueType_double, u8 = valueType_uint8, u16 = valueType_uint16,
                    u32 = valueType_uint32, u64 = valueType_uint64, i16 = valueType_int16, b = valueType_bool,
                    ts = valueType_Timestamp, vec = valueType_Vector, mat = valueType_Matrix, bytes = valueType_Bytes;

// One point a row expects. Both members are compared with the point at the same index, so the
// order inside a row is part of what is tested.
struct Expected
{
    // Compared with qualifier(), which tells apart the several values decoded from one field.
    uint16_t qualifier;
    ValueType type;
};

// One field layout, stated once for all the sets that carry it. The field member holds the id
// under set 0x80 or 0x81 for shared and GNSS fields, and sharedFieldIds() expands it, so a second
// row for a sister id such as 0x92D3 is not needed.
struct Row
{
    // The length counts every byte the layout consumes, including those that yield no point. In
    // 0x8201 three doubles take 24 bytes and a closing 16-bit read takes 2, which gives 26 with
    // only three points listed. Identifier bytes count too: 0x8234 has 15 bytes, made of 1 for the
    // receiver id, 12 for three floats and 2 at the end.
    uint16_t field;
    std::size_t length;
    std::vector<Expected> points;
    std::string shortError; // what one byte less throws; empty: it decodes
    // Every point of the row must carry exactly these kinds in this order. The default lets rows
    // without identifiers leave the member out, and they then require that no point has one.
    std::vector<uint32_t> identifierKinds = {};
};

// Each text names the read that ran out of bytes, so it also pins the type of the last read. That
// is why 0x8201 states the uint16 text although its last listed point is a double.
const std::string u8Short = "No data to read in buffer (read_uint8)";
const std::string u16Short = "No data to read in buffer (read_uint16)";
const std::string u32Short = "No data to read in buffer (read_uint32)";
const std::string u64Short = "No data to read in buffer (read_uint64)";
const std::string floatShort = "No data to read in buffer (read_float)";
const std::string doubleShort = "No data to read in buffer (read_double)";
// Some layouts fail with this text rather than that of a typed read, and equal lengths do not
// imply equal texts: 0x8229 and 0x822A are both 38-byte matrix fields, yet only the first states
// this one. Take the text from the parser's behaviour and not from a similar row.
const std::string positionShort = "The requested position is out of range";

// The type sets the byte count as well as the stored type. With a closing 16-bit read, floats need
// 3 * 4 + 2 = 14 bytes and doubles 3 * 8 + 2 = 26, as in 0x8241 and 0x8240.
std::vector<Expected> xyz(ValueType type)
{
    return {{Q::X, type}, {Q::Y, type}, {Q::Z, type}};
}
// Float only, and in the order north, east, down; 0x8215 and 0x8105 spell the same three out
// because more values follow them.
std::vector<Expected> ned()
{
    return {{Q::NORTH, f}, {Q::EAST, f}, {Q::DOWN, f}};
}
// Roll, pitch and yaw are three separate float points, unlike the quaternion fields, which give
// one vec point.
std::vector<Expected> rpy()
{
    return {{Q::ROLL, f}, {Q::PITCH, f}, {Q::YAW, f}};
}

// Both tests walk this one table. A new row also needs the count of 115 in the first test raised,
// and the registration counts and expectedIds() in GyxFieldParserTest.cpp have to agree with it.
const std::vector<Row>& rows()
{
    // Built on the first call and kept until the program ends. To check a row, add up its sizes:
    // 0x8214 has two floats and a uint16 for its three points, 10 bytes, plus 2 closing bytes, 12
    // in all. Where the points already fill the length, as in 0x8210 with three uint16 values in 6
    // bytes, the last read is itself a point.
    static const std::vector<Row> table = {
        // Estimation filter.
        {0x8201, 26, {{Q::LATITUDE, d}, {Q::LONGITUDE, d}, {Q::HEIGHT_ABOVE_ELLIPSOID, d}}, u16Short},
        {0x8202, 14, ned(), u16Short},
        {0x8203, 18, {{Q::QUATERNION, vec}}, positionShort},
        {0x8204, 38, {{Q::MATRIX, mat}}, positionShort},
        {0x8205, 14, rpy(), u16Short},
        {0x8206, 14, xyz(f), u16Short},
        {0x8207, 14, xyz(f), u16Short},
        {0x8208, 14, ned(), u16Short},
        {0x8209, 14, ned(), u16Short},
        {0x820A, 14, rpy(), u16Short},
        {0x820B, 14, xyz(f), u16Short},
        {0x820C, 14, xyz(f), u16Short},
        {0x820D, 14, xyz(f), u16Short},
        {0x820E, 14, xyz(f), u16Short},
        {0x820F, 6, {{Q::MAGNITUDE, f}}, u16Short},
        {0x8210, 6, {{Q::FILTER_STATE, u16}, {Q::DYNAMICS_MODE, u16}, {Q::FLAGS, u16}}, u16Short},
        {0x8211, 12, {{Q::TIME_OF_WEEK, d}, {Q::WEEK_NUMBER, u16}}, u16Short},
        {0x8212, 18, {{Q::QUATERNION, vec}}, positionShort},
        {0x8213, 14, xyz(f), u16Short},
        {0x8214, 12, {{Q::HEADING, f}, {Q::HEADING_UNCERTAINTY, f}, {Q::SOURCE, u16}}, u16Short},
        {0x8215, 22, {{Q::NORTH, f}, {Q::EAST, f}, {Q::DOWN, f}, {Q::INCLINATION, f}, {Q::DECLINATION, f}}, u16Short},
        {0x8216, 14, xyz(f), u16Short},
        {0x8217, 14, xyz(f), u16Short},
        {0x8218, 14, xyz(f), u16Short},
        {0x8219, 14, xyz(f), u16Short},
        {0x821A, 14, xyz(f), u16Short},
        {0x821B, 14, xyz(f), u16Short},
        {0x821C, 14, xyz(f), u16Short},
        {0x8220,
         22,
         {{Q::GEOMETRIC_ALTITUDE, f},
          {Q::GEOPOTENTIAL_ALTITUDE, f},
          {Q::TEMPERATURE, f},
          {Q::PRESSURE, f},
          {Q::DENSITY, f}},
         u16Short},
        {0x8221, 6, {{Q::ALTITUDE, f}}, u16Short},
        {0x8225, 14, xyz(f), u16Short},
        {0x8226, 38, {{Q::MATRIX, mat}}, positionShort},
        {0x8228, 14, xyz(f), u16Short},
        {0x8229, 38, {{Q::MATRIX, mat}}, positionShort},
        {0x822A, 38, {{Q::MATRIX, mat}}, u16Short},
        {0x822C, 14, xyz(f), u16Short},
        {0x8230, 14, xyz(f), u16Short},
        {0x8231, 14, xyz(f), u16Short},
        {0x8232, 11, {{Q::BIAS, f}, {Q::DRIFT, f}}, u16Short, {K::GNSS_RECEIVER_ID}},
        {0x8233, 11, {{Q::BIAS, f}, {Q::DRIFT, f}}, u16Short, {K::GNSS_RECEIVER_ID}},
        {0x8234, 15, xyz(f), u16Short, {K::GNSS_RECEIVER_ID}},
        {0x8235, 15, xyz(f), u16Short, {K::GNSS_RECEIVER_ID}},
        {0x8236, 14, xyz(f), u16Short},
        {0x8237, 14, xyz(f), u16Short},
        {0x8240, 26, xyz(d), u16Short},
        {0x8241, 14, xyz(f), u16Short},
        {0x8242, 26, xyz(d), u16Short},
        {0x8243, 7, {{Q::TIME_OF_WEEK, f}, {Q::STATUS, u16}}, u16Short, {K::GNSS_RECEIVER_ID}},
        {0x8244, 6, {{Q::TIME_OF_WEEK, f}, {Q::STATUS, u16}}, u16Short},
        {0x8246, 7, {{Q::TIME_OF_WEEK, f}, {Q::STATUS, u8}}, u8Short, {K::AIDING_MEASUREMENT_TYPE}},
        {0x8247, 6, {{Q::ERROR, f}}, u16Short},
        {0x8248, 6, {{Q::ERROR_UNC, f}}, u16Short},
        {0x8249,
         17,
         {{Q::TIME_OF_WEEK, f}, {Q::HEADING, f}, {Q::HEADING_UNCERTAINTY, f}, {Q::FIX_TYPE, u8}, {Q::STATUS, u16}},
         u16Short},
        {0x8250, 29, {{Q::X, f}, {Q::Y, f}, {Q::Z, f}, {Q::QUATERNION, vec}}, "", {K::AIDING_FRAME_ID}},
        {0x8251,
         25,
         {{Q::X, f}, {Q::Y, f}, {Q::Z, f}, {Q::ROLL, f}, {Q::PITCH, f}, {Q::YAW, f}},
         floatShort,
         {K::AIDING_FRAME_ID}},

        // Shared fields.
        {0x80D0, 1, {{Q::ID, u8}}, u8Short},
        {0x80D1, 4, {{Q::TICK, u32}}, u32Short},
        {0x80D2, 4, {{Q::DELTA_TICK, u32}}, u32Short},
        {0x80D3, 12, {{Q::TIME_OF_WEEK, d}, {Q::WEEK_NUMBER, u16}}, u16Short},
        {0x80D4, 8, {{Q::DELTA_TIME, d}}, doubleShort},
        {0x80D5, 8, {{Q::NANOSECONDS, u64}}, u64Short},
        {0x80D6, 8, {{Q::NANOSECONDS, u64}}, u64Short},
        {0x80D7, 10, {{Q::TIMESTAMP, ts}}, u16Short},
        {0x80D8, 10, {{Q::NANOSECONDS, u64}}, u16Short},

        // Sensor, displacement and system fields.
        {0x8001, 12, xyz(f), floatShort},
        {0x8002, 12, xyz(f), floatShort},
        {0x8003, 12, xyz(f), floatShort},
        {0x8004, 12, xyz(f), floatShort},
        {0x8005, 12, xyz(f), floatShort},
        {0x8006, 12, xyz(f), floatShort},
        {0x8007, 12, xyz(f), floatShort},
        {0x8008, 12, xyz(f), floatShort},
        {0x8009, 36, {{Q::MATRIX, mat}}, "No data to read in buffer"},
        {0x800A, 16, {{Q::QUATERNION, vec}}, ""},
        {0x800B, 36, {{Q::MATRIX, mat}}, "No data to read in buffer"},
        {0x800C, 12, rpy(), floatShort},
        {0x800E, 4, {{Q::TICK, u32}}, positionShort},
        {0x800F, 9, {{Q::TIMESTAMP, ts}}, u32Short},
        {0x8010, 12, xyz(f), floatShort},
        {0x8011, 12, xyz(f), floatShort},
        {0x8012, 12, {{Q::TIME_OF_WEEK, d}, {Q::WEEK_NUMBER, u16}, {Q::FLAGS, u16}}, u16Short},
        {0x8014, 12, {{Q::MIN_TEMP, f}, {Q::MAX_TEMP, f}, {Q::MEAN_TEMP, f}}, floatShort},
        {0x8016, 4, {{Q::PRESSURE, f}}, floatShort},
        {0x8017, 4, {{Q::PRESSURE, f}}, floatShort},
        {0x8018, 2, {{Q::STATUS, u16}}, u16Short},
        {0x8040, 10, {{Q::SPEED, f}, {Q::SPEED_ACCURACY, f}}, u16Short},
        {0x9001, 4, {{Q::DISPLACEMENT, u32}}, u32Short},
        {0x9002, 4, {{Q::DISPLACEMENT, f}}, floatShort},
        {0xA001, 8, {{Q::STATUS, bytes}}, ""},
        {0xA002, 2, {{Q::PPS_VALID, b}, {Q::LAST_PPS, u8}}, u8Short},
        {0xA003, 1, {{Q::STATUS, u8}}, u8Short},

        // GNSS fields.
        {0x8103,
         42,
         {{Q::LATITUDE, d},
          {Q::LONGITUDE, d},
          {Q::HEIGHT_ABOVE_ELLIPSOID, d},
          {Q::HEIGHT_ABOVE_MSL, d},
          {Q::HORIZONTAL_ACCURACY, f},
          {Q::VERTICAL_ACCURACY, f}},
         u16Short},
        {0x8104, 30, {{Q::X, d}, {Q::Y, d}, {Q::Z, d}, {Q::POSITION_ACCURACY, f}}, u16Short},
        {0x8105,
         34,
         {{Q::NORTH, f},
          {Q::EAST, f},
          {Q::DOWN, f},
          {Q::SPEED, f},
          {Q::GROUND_SPEED, f},
          {Q::HEADING, f},
          {Q::SPEED_ACCURACY, f},
          {Q::HEADING_ACCURACY, f}},
         u16Short},
        {0x8106, 18, {{Q::X, f}, {Q::Y, f}, {Q::Z, f}, {Q::VELOCITY_ACCURACY, f}}, u16Short},
        {0x8107,
         30,
         {{Q::GEOMETRIC_DOP, f},
          {Q::POSITION_DOP, f},
          {Q::HORIZONTAL_DOP, f},
          {Q::VERTICAL_DOP, f},
          {Q::TIME_DOP, f},
          {Q::NORTHING_DOP, f},
          {Q::EASTING_DOP, f}},
         u16Short},
        {0x8108, 13, {{Q::TIMESTAMP, ts}, {Q::FLAGS, u16}}, u16Short},
        {0x8109, 12, {{Q::TIME_OF_WEEK, d}, {Q::WEEK_NUMBER, u16}}, u16Short},
        {0x810A, 26, {{Q::BIAS, d}, {Q::DRIFT, d}, {Q::ACCURACY_ESTIMATE, d}}, u16Short},
        {0x810B, 6, {{Q::FIX_TYPE, u8}, {Q::SV_COUNT, u8}, {Q::FLAGS, u16}}, u16Short},
        {0x810C,
         12,
         {{Q::CHANNEL, u8}, {Q::CARRIER_TO_NOISE_RATIO, u16}, {Q::AZIMUTH, i16}, {Q::ELEVATION, i16}, {Q::FLAGS, u16}},
         u16Short,
         {K::GNSS_SATELLITE_ID}},
        {0x810D, 5, {{Q::SENSOR_STATE, u8}, {Q::ANTENNA_STATE, u8}, {Q::ANTENNA_POWER, u8}}, u16Short},
        {0x810E, 12, {{Q::AGE, f}, {Q::STATUS, i16}, {Q::NUM_CHANNELS, u16}}, u16Short, {K::GNSS_BASE_STATION_ID}},
        {0x810F, 15, {{Q::AGE, f}, {Q::CORRECTION, f}, {Q::RATE_CORRECTION, f}}, u16Short, {K::GNSS_SATELLITE_ID}},
        {0x8110,
         34,
         {{Q::BIAS, d}, {Q::DRIFT, d}, {Q::BIAS_ACCURACY_ESTIMATE, d}, {Q::DRIFT_ACCURACY_ESTIMATE, d}},
         u16Short},
        {0x8111, 3, {{Q::SECONDS, u8}}, u16Short},
        {0x8112,
         16,
         {{Q::TIME_OF_WEEK, d},
          {Q::WEEK_NUMBER, u16},
          {Q::SYSTEM_ID, u8},
          {Q::SATELLITE_ID, u8},
          {Q::COUNT, u8},
          {Q::STATUS, u8}},
         u16Short},
        {0x8113,
         25,
         {{Q::INDEX, u8},
          {Q::COUNT, u8},
          {Q::TIME_OF_WEEK, d},
          {Q::WEEK_NUMBER, u16},
          {Q::UDREI, u8},
          {Q::PSEUDORANGE_CORRECTION, f},
          {Q::IONOSPHERIC_CORRECTION, f}},
         u16Short,
         {K::GNSS_CONSTELLATION, K::GNSS_SATELLITE_ID}},
        {0x8114, 9, {{Q::JAMMING_STATE, u8}, {Q::SPOOFING_STATE, u8}}, u16Short, {K::GNSS_RF_BAND}},
        {0x8120,
         25,
         {{Q::INDEX, u8},
          {Q::COUNT, u8},
          {Q::TIME_OF_WEEK, d},
          {Q::WEEK_NUMBER, u16},
          {Q::ELEVATION, f},
          {Q::AZIMUTH, f},
          {Q::HEALTH, b}},
         u16Short,
         {K::GNSS_CONSTELLATION, K::GNSS_SATELLITE_ID}},
        {0x8122,
         61,
         {{Q::INDEX, u8},
          {Q::COUNT, u8},
          {Q::TIME_OF_WEEK, d},
          {Q::WEEK_NUMBER, u16},
          {Q::SIGNAL_STRENGTH, f},
          {Q::SIGNAL_QUALITY, u8},
          {Q::RANGE, d},
          {Q::CARRIER_PHASE, d},
          {Q::DOPPLER, f},
          {Q::RANGE_UNC, f},
          {Q::CARRIER_PHASE_UNC, f},
          {Q::DOPPLER_UNC, f},
          {Q::DELTA_TIME, f}},
         u16Short,
         {K::GNSS_RECEIVER_ID, K::GNSS_CONSTELLATION, K::GNSS_SATELLITE_ID, K::GNSS_SIGNAL_ID}},
        {0x8130,
         44,
         {{Q::TIME_OF_WEEK, d},
          {Q::WEEK_NUMBER, u16},
          {Q::X, d},
          {Q::Y, d},
          {Q::Z, d},
          {Q::HEIGHT, f},
          {Q::STATUS, u16}},
         u16Short,
         {K::GNSS_BASE_STATION_ID}},
        {0x8131,
         50,
         {{Q::TIME_OF_WEEK, d},
          {Q::WEEK_NUMBER, u16},
          {Q::STATUS, u16},
          {Q::FLAGS, u32},
          {Q::GPS_CORRECTION_LATENCY, f},
          {Q::GLONASS_CORRECTION_LATENCY, f},
          {Q::GALILEO_CORRECTION_LATENCY, f},
          {Q::BEIDOU_CORRECTION_LATENCY, f}},
         u16Short},
        {0x8171, 76, {{Q::TIME_OF_WEEK, d}, {Q::WEEK_NUMBER, u16}, {Q::ALPHA, vec}, {Q::BETA, vec}}, u16Short},
        {0x8173,
         37,
         {{Q::TIME_OF_WEEK, d}, {Q::WEEK_NUMBER, u16}, {Q::ALPHA, vec}, {Q::DISTURBANCE_FLAGS, u8}},
         u16Short},
    };
    // Returning a reference is sound because the table is static, and callers may hold on to rows
    // while they loop.
    return table;
}

// Makes a repeatable payload in which no byte is zero. The values run 0x01, 0x12, 0x23 up to 0xEF
// at index 14 and start again at index 15. A shorter pattern is a prefix of a longer one, so
// length - 1 gives the same payload without its last byte.
Bytes pattern(std::size_t length)
{
    // This local hides the value type constant of the same name inside the function.
    Bytes bytes(length);
    // The modulus is 15 because a factor of 15 would give 0x11 * 15 + 1 = 0x100, which the cast
    // would cut to zero. A length of 0 skips the loop and returns an empty payload.
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(0x11 * (i % 15) + 1);
    return bytes;
}

} // namespace

// The rows expand to 307 ids: 82 fields stand alone, 9 shared ones appear under nine sets (81) and
// 24 GNSS ones under six (144). That equals the size of the parser map after start-up.
TEST(GyxFieldLayouts, EveryRowDecodesItsStatedLayoutUnderEverySetThatCarriesIt)
{
    // Fails when a row is dropped or added without notice, which the loops below could not detect,
    // as they test only what the table holds.
    ASSERT_EQ(rows().size(), 115u);
    for (const Row& row : rows())
        for (uint16_t id : GyxFieldIds::sharedFieldIds(row.field))
        {
            SCOPED_TRACE(testing::Message() << "field 0x" << std::hex << id);
            // Without a parser, parseField() falls back to a single Bytes point and the checks
            // below would fail with a misleading message, so a missing registration stops the test
            // here.
            ASSERT_TRUE(GyxFieldParser::getParserMap().contains(id));
            // parseField() appends, so each id needs its own empty list for the count and the
            // indexes to match the row.
            GyxDataPoints points;
            GyxFieldParser::parseField(GyxDataField(id, ByteStream(pattern(row.length))), points);
            // This has to be an ASSERT, because the loop uses the same index on row.points and
            // would read past its end if more points came back.
            ASSERT_EQ(points.size(), row.points.size());
            for (std::size_t i = 0; i < points.size(); ++i)
            {
                // Points keep the id the field arrived under, not the one the row states: the
                // 0x80D3 row run as 0x92D3 must give points of field 0x92D3.
                EXPECT_EQ(points[i].field(), id);
                EXPECT_EQ(points[i].qualifier(), row.points[i].qualifier) << "point " << i;
                EXPECT_EQ(points[i].storedAs(), row.points[i].type) << "point " << i;
                std::vector<uint32_t> kinds;
                // Only the kinds are gathered, in the order they are attached; the identifier
                // values are not compared.
                for (const AdditionalIdentifier& identifier : points[i].identifiers())
                    kinds.push_back(identifier.type);
                EXPECT_EQ(kinds, row.identifierKinds) << "point " << i;
                // Every value can be taken out as a full point.
                EXPECT_NO_THROW(points[i].point().as_string());
            }
        }
}

// Runs each row under its stated id alone, since the sister ids of a family are served by the same
// parser instance.
TEST(GyxFieldLayouts, OneByteShortThrowsTheStatedTextAndAppendsNothing)
{
    for (const Row& row : rows())
    {
        SCOPED_TRACE(testing::Message() << "field 0x" << std::hex << row.field);
        GyxDataPoints points;
        // A point already in the list makes the size check below catch both a partly decoded field
        // left behind and a list that was cleared on failure.
        points.emplace_back(0x8001, Q::X, valueType_float, 1.0f);
        // Every stated length is at least 1, so the subtraction cannot wrap. For a one-byte field
        // such as 0x80D0 the payload becomes empty.
        const GyxDataField shortField(row.field, ByteStream(pattern(row.length - 1)));
        // Applies to 0x8250, 0x800A and 0xA001. The short payload still decodes and may append
        // points, so the size check after the catch does not hold for these rows and is skipped,
        // along with the longer payload.
        if (row.shortError.empty())
        {
            EXPECT_NO_THROW(GyxFieldParser::parseField(shortField, points));
            continue;
        }
        // A plain try block is used because the text has to be compared as well as the type. An
        // exception of another type is not caught here and fails the test.
        try
        {
            GyxFieldParser::parseField(shortField, points);
            ADD_FAILURE() << "no error";
        }
        catch (const std::out_of_range& error)
        {
            // The right side is a std::string, so this compares the characters and not the
            // pointers.
            EXPECT_EQ(error.what(), row.shortError);
        }
        EXPECT_EQ(points.size(), 1u);
        // Bytes after the layout are ignored.
        GyxDataPoints longer;
        // For 0x8201 this passes 26 + 5 = 31 bytes and still expects three points.
        GyxFieldParser::parseField(GyxDataField(row.field, ByteStream(pattern(row.length + 5))), longer);
        EXPECT_EQ(longer.size(), row.points.size());
    }
}
