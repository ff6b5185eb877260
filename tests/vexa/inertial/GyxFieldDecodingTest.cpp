// Values, validity and identifiers of decoded data fields: the examples of the field tables.
#include "vexa/inertial/GyxFieldParser.h"

#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vexa;
using Q = GyxTypes::ChannelQualifier;
using K = GyxTypes::AdditionalIdentifiers;

namespace
{

// Big-endian payload writer.
struct Payload
{
    // Each setter appends its value and returns the same object, so the order of the calls is the
    // byte layout. For example, `d(1).u16(2).u16(3)` makes 12 bytes, with the last u16 at byte 10.
    ByteStream bytes;
    Payload& u8(uint8_t v)
    {
        bytes.append_uint8(v);
        return *this;
    }
    Payload& u16(uint16_t v)
    {
        bytes.append_uint16(v);
        return *this;
    }
    Payload& u32(uint32_t v)
    {
        bytes.append_uint32(v);
        return *this;
    }
    Payload& u64(uint64_t v)
    {
        bytes.append_uint64(v);
        return *this;
    }
    Payload& f(float v)
    {
        bytes.append_float(v);
        return *this;
    }
    Payload& d(double v)
    {
        bytes.append_double(v);
        return *this;
    }
};

// Parses one field into a fresh list. Nothing is caught here, so a payload that is too short
// throws to the caller, which the tests below rely on when they wrap this in errorOf.
GyxDataPoints decode(uint16_t id, const Payload& payload)
{
    GyxDataPoints points;
    GyxFieldParser::parseField(GyxDataField(id, payload.bytes), points);
    return points;
}

// One entry per point, in point order. As vectors of different lengths are unequal, comparing the
// result with an expected list also checks how many points the field gave.
std::vector<bool> validities(const GyxDataPoints& points)
{
    std::vector<bool> result;
    for (const auto point : points)
        result.push_back(point.valid());
    return result;
}

} // namespace

TEST(GyxFieldDecoding, ValidFlagRules)
{
    // The two expectations are separate because a point without a flag also reports valid: the
    // filter status row expects three times true together with hasValidFlag false.
    struct Case
    {
        const char* name;
        uint16_t field;
        Payload payload;
        std::vector<bool> valid;
        bool hasValidFlag;
    };
    // Several rows work in pairs, where the same flag word gives different results. 0x0002 makes
    // the residual vector valid but not the velocity, and it leaves both filter GPS time points
    // invalid while the shared GPS time keeps its week. In the DGNSS info row, 0x000D has bits 0,
    // 2 and 3 set, yet the clear bit 1 spoils all three points. In the LLH row, 0x0005 has two
    // bits set but three points valid, so one bit must serve more than one point.
    const Case cases[] = {
        {"filter position, bit 0 set", 0x8201, Payload().d(1).d(2).d(3).u16(0x0001), {true, true, true}, true},
        {"filter position, bit 0 clear", 0x8201, Payload().d(1).d(2).d(3).u16(0x0002), {false, false, false}, true},
        {"filter position, no flags", 0x8201, Payload().d(1).d(2).d(3).u16(0), {false, false, false}, true},
        {"residual vector, any bit", 0x822C, Payload().f(1).f(2).f(3).u16(0x0002), {true, true, true}, true},
        {"velocity, same flags, bit 0", 0x8202, Payload().f(1).f(2).f(3).u16(0x0002), {false, false, false}, true},
        {"filter status has no flag", 0x8210, Payload().u16(0).u16(0xFFFF).u16(0), {true, true, true}, false},
        {"filter GPS time, both by bit 0", 0x8211, Payload().d(1).u16(2).u16(0x0002), {false, false}, true},
        {"shared GPS time, week valid only", 0x80D3, Payload().d(1).u16(2).u16(0x0002), {false, true}, true},
        {"shared GPS time, none valid", 0x80D3, Payload().d(1).u16(2).u16(0), {false, false}, true},
        {"GPS correlation, bit 2", 0x8012, Payload().d(1).u16(2).u16(0x0001), {false, false, true}, true},
        {"odometer, any bit", 0x8040, Payload().f(1).f(2).u16(0x8000), {true, true}, true},
        {"odometer, no bit", 0x8040, Payload().f(1).f(2).u16(0), {false, false}, true},
        {"leap seconds, bit 1 only", 0x8111, Payload().u8(18).u16(0x0001), {false}, true},
        {"leap seconds, bit 1", 0x8111, Payload().u8(18).u16(0x0002), {true}, true},
        {"DGNSS info, shared bit 1 clear",
         0x810E,
         Payload().f(1).u16(0xFFFF).u16(2).u16(3).u16(0x000D),
         {false, false, false},
         true},
        {"DGNSS info, all bits", 0x810E, Payload().f(1).u16(5).u16(2).u16(3).u16(0x000F), {true, true, true}, true},
        {"DGNSS channel, own bits without bit 0",
         0x810F,
         Payload().u8(4).f(1).f(2).f(3).u16(0x000E),
         {false, false, false},
         true},
        {"LLH, per point bits",
         0x8103,
         Payload().d(1).d(2).d(3).d(4).f(5).f(6).u16(0x0005),
         {true, true, false, true, false, false},
         true},
    };
    for (const Case& c : cases)
    {
        const GyxDataPoints points = decode(c.field, c.payload);
        EXPECT_EQ(validities(points), c.valid) << c.name;
        for (const auto point : points)
        {
            // The point that holds the flag word has no validity flag of its own, as the UTC test
            // below also expects, so it must be left out of this comparison.
            if (point.qualifier() != Q::FLAGS)
            {
                EXPECT_EQ(point.hasValidFlag(), c.hasValidFlag) << c.name;
            }
        }
    }
}

TEST(GyxFieldDecoding, ValuesAreStoredWhateverTheFlagsSay)
{
    // The flag word is 0, so both points are invalid; the parser must still store what it read and
    // leave it to the reader to ask for validity.
    const GyxDataPoints points = decode(0x80D3, Payload().d(4321.5).u16(2250).u16(0));
    EXPECT_DOUBLE_EQ(points[0].as_double(), 4321.5);
    EXPECT_EQ(points[1].as_uint16(), 2250);
    // The same bytes in two sets differ only in the field.
    const GyxDataPoints system = decode(0xA0D3, Payload().d(4321.5).u16(2250).u16(0));
    ASSERT_EQ(system.size(), 2u);
    EXPECT_EQ(system[0].field(), 0xA0D3);
    EXPECT_DOUBLE_EQ(system[0].as_double(), 4321.5);

    const GyxDataPoints reference = decode(0x80D5, Payload().u64(123456789012ull));
    const GyxDataPoints delta = decode(0x82D6, Payload().u64(123456789012ull));
    EXPECT_EQ(reference[0].qualifier(), Q::NANOSECONDS);
    EXPECT_EQ(delta[0].qualifier(), Q::NANOSECONDS);
    EXPECT_EQ(reference[0].storedAs(), valueType_uint64);
    EXPECT_EQ(delta[0].as_uint64(), 123456789012ull);

    // One byte is taken and the trailing 8 and 9 are ignored. Extra bytes are no error here, while
    // an empty payload is.
    const GyxDataPoints event = decode(0x80D0, Payload().u8(7).u8(8).u8(9));
    ASSERT_EQ(event.size(), 1u);
    EXPECT_EQ(event[0].as_uint8(), 7);
    EXPECT_EQ(gyxtest::errorOf([] { decode(0x80D0, Payload()); }), "No data to read in buffer (read_uint8)");
}

TEST(GyxFieldDecoding, QuaternionsAndMatrices)
{
    // Sensor quaternion: the whole payload, four-byte columns.
    Payload eighteen = Payload().f(1).f(2).f(3).f(4).u16(0);
    // 18 bytes hold four whole floats with two bytes left over, which are dropped without an
    // error. The 12 bytes below give three columns, so the column count follows the payload and
    // need not be 4.
    const Vector sensor = decode(0x800A, eighteen)[0].as_Vector();
    EXPECT_EQ(sensor.rows(), 1);
    EXPECT_EQ(sensor.columns(), 4);
    EXPECT_EQ(sensor.as_floatAt(0, 3), 4.0f);
    EXPECT_EQ(decode(0x800A, Payload().f(1).f(2).f(3))[0].as_Vector().columns(), 3);

    // Filter quaternion: 1 x 4 with its flags at byte 16; 17 bytes are too few.
    const GyxDataPoints filter = decode(0x8203, Payload().f(1).f(2).f(3).f(4).u16(1));
    ASSERT_EQ(filter.size(), 1u);
    EXPECT_EQ(filter[0].as_Vector().columns(), 4);
    EXPECT_EQ(filter[0].as_Vector().as_floatAt(0, 0), 1.0f);
    EXPECT_TRUE(filter[0].valid());
    // The flags need bytes 16 and 17, and this payload ends after byte 16. The error is that of a
    // read at a position, not that of a stream run empty.
    Payload seventeen = Payload().f(1).f(2).f(3).f(4).u8(0);
    EXPECT_EQ(gyxtest::errorOf([&] { decode(0x8203, seventeen); }), "The requested position is out of range");

    // Orientation matrix: row after row.
    Payload nine;
    for (int i = 1; i <= 9; ++i)
        nine.f(static_cast<float>(i));
    const Matrix orientation = decode(0x8009, nine)[0].as_Matrix();
    // The floats count up from 1, so element (r, c) must be 3r + c + 1: 4 at (1, 0) and 2 at (0,
    // 1). A column-first reading would swap these two.
    EXPECT_EQ(orientation.as_floatAt(1, 0), 4.0f);
    EXPECT_EQ(orientation.as_floatAt(0, 1), 2.0f);
    EXPECT_EQ(orientation.as_floatAt(2, 2), 9.0f);
    // Fewer than nine floats once gave a 3 x 3 matrix that failed on every read (found by fuzz/gyx.cpp);
    // such a field is too short, like any other, and gives no point.
    for (const std::uint16_t id : {std::uint16_t{0x8009}, std::uint16_t{0x800B}})
    {
        Payload eight;
        for (int i = 1; i <= 8; ++i)
            eight.f(static_cast<float>(i));
        GyxDataPoints points;
        // The parser is called directly instead of through decode, because decode would lose the
        // list when the exception passes and the check that no half-built point was added could
        // not be made.
        EXPECT_THROW(GyxFieldParser::parseField(GyxDataField(id, eight.bytes), points), std::out_of_range);
        EXPECT_TRUE(points.empty());
        EXPECT_EQ(decode(id, nine)[0].as_Matrix().str(), orientation.str());
    }

    // Filter matrices: flags at byte 36 by bit 0; the covariance by any bit.
    Payload withFlags = nine;
    // Nine floats fill 36 bytes, so this word lands where the filter matrices expect their flags.
    // Only bit 1 is set, which is enough for a rule of any bit and not for one of bit 0.
    withFlags.u16(0x0002);
    EXPECT_FALSE(decode(0x8204, withFlags)[0].valid());
    EXPECT_EQ(decode(0x8226, withFlags)[0].as_Matrix().as_floatAt(1, 2), 6.0f);
    EXPECT_TRUE(decode(0x822A, withFlags)[0].valid());
    EXPECT_EQ(decode(0x822A, withFlags)[0].as_Matrix().rows(), 3);
}

TEST(GyxFieldDecoding, IdentifiersOfFilterFields)
{
    // Aiding summary: specifier, measurement type, status after the time of week.
    const GyxDataPoints summary = decode(0x8246, Payload().f(1.5f).u8(0x02).u8(0x21).u8(0x05));
    ASSERT_EQ(summary.size(), 2u);
    // The payload has the specifier 0x02 before the type 0x21, while the identifier takes the type
    // as its value and the specifier last. Both points must carry it.
    for (const auto point : summary)
        EXPECT_EQ(point.identifiers()[0], AdditionalIdentifier(K::AIDING_MEASUREMENT_TYPE, 0x21, 0x02));
    EXPECT_EQ(summary[1].as_uint8(), 5);

    // The leading byte becomes the receiver identifier of every point and not a point itself,
    // hence two points from three values and the flags.
    const GyxDataPoints clock = decode(0x8232, Payload().u8(2).f(1).f(2).u16(1));
    ASSERT_EQ(clock.size(), 2u);
    EXPECT_EQ(clock[1].identifiers()[0], AdditionalIdentifier(K::GNSS_RECEIVER_ID, 2, 0));

    // Frame error: the quaternion takes what is left, which may be nothing.
    const GyxDataPoints frame = decode(0x8250, Payload().u8(9).f(1).f(2).f(3));
    // The id and three floats use up all 13 bytes. The fourth point is still added, with a vector
    // of 0 columns, so code that reads it has to check the column count first.
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_EQ(frame[3].qualifier(), Q::QUATERNION);
    EXPECT_EQ(frame[3].as_Vector().columns(), 0);
    for (const auto point : frame)
        EXPECT_EQ(point.identifiers()[0], AdditionalIdentifier(K::AIDING_FRAME_ID, 9, 0));
    EXPECT_EQ(decode(0x8250, Payload().u8(9).f(1).f(2).f(3).f(4).f(5).f(6).f(7))[3].as_Vector().columns(), 4);
}

TEST(GyxFieldDecoding, IdentifiersOfGnssFields)
{
    // Satellite 17: five points, all with the satellite; bit 1 is not consulted.
    const Payload info = Payload().u8(3).u8(17).u16(40).u16(static_cast<uint16_t>(-20)).u16(45).u16(0x1234).u16(0x003D);
    // 0x003D sets bits 0 and 2 to 5 and leaves bit 1 clear. The satellite number becomes an
    // identifier, so the points after it move up by one place: -20 is the fourth value of the
    // payload and lands at index 2.
    const GyxDataPoints gnss = decode(0x810C, info);
    const GyxDataPoints receiver2 = decode(0x920C, info);
    ASSERT_EQ(gnss.size(), 5u);
    for (std::size_t i = 0; i < gnss.size(); ++i)
    {
        EXPECT_EQ(gnss[i].identifiers()[0], AdditionalIdentifier(K::GNSS_SATELLITE_ID, 17));
        EXPECT_TRUE(gnss[i].valid());
        EXPECT_EQ(receiver2[i].field(), 0x920C);
        EXPECT_EQ(receiver2[i].qualifier(), gnss[i].qualifier());
        // Comparing the text form covers points of different stored types in one loop.
        EXPECT_EQ(receiver2[i].as_string(), gnss[i].as_string());
    }
    EXPECT_EQ(gnss[2].as_int16(), -20);
    EXPECT_EQ(gnss[4].as_uint16(), 0x1234);

    // A base station of -1 keeps its sign: all 32 bits set.
    const GyxDataPoints dgnss = decode(0x810E, Payload().f(1).u16(0xFFFF).u16(0xFFFE).u16(3).u16(0x000D));
    // 0xFFFF is read as a signed 16-bit -1 and widened with its sign, which gives 4294967295.
    // Widening without the sign would give 65535.
    EXPECT_EQ(dgnss[0].identifiers()[0].value, 4294967295u);
    EXPECT_EQ(dgnss[1].as_int16(), -2);

    // Raw observations differing only in the signal differ only in that identifier.
    auto observation = [](uint8_t signal)
    {
        // Only the ninth value, the signal, changes between the two payloads. The closing 0xFFFF
        // sets every flag bit, so validity plays no part in the comparison.
        return Payload()
            .u8(0)
            .u8(2)
            .d(100)
            .u16(2300)
            .u16(1)
            .u8(0)
            .u8(1)
            .u8(12)
            .u8(signal)
            .f(40)
            .u8(7)
            .d(2e7)
            .d(1e8)
            .f(1)
            .f(2)
            .f(3)
            .f(4)
            .f(5)
            .u16(0xFFFF);
    };
    const GyxDataPoints first = decode(0x8122, observation(1));
    const GyxDataPoints second = decode(0x8122, observation(2));
    ASSERT_EQ(first.size(), 13u);
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        const auto a = first[i].identifiers();
        const auto b = second[i].identifiers();
        // The identifiers are compared by index, so their order counts as well: the receiver comes
        // first and the signal last.
        ASSERT_EQ(a.size(), 4u);
        EXPECT_EQ(a[0], b[0]);
        EXPECT_EQ(a[1], b[1]);
        EXPECT_EQ(a[2], b[2]);
        EXPECT_EQ(a[3], AdditionalIdentifier(K::GNSS_SIGNAL_ID, 1));
        EXPECT_EQ(b[3], AdditionalIdentifier(K::GNSS_SIGNAL_ID, 2));
        EXPECT_EQ(first[i].as_string(), second[i].as_string());
    }
    EXPECT_EQ(first[0].identifiers()[0], AdditionalIdentifier(K::GNSS_RECEIVER_ID, 1));
    // The last point is the float just before the flags. An error in the size of any earlier value
    // would shift it, so this checks the layout as a whole.
    EXPECT_EQ(first[12].qualifier(), Q::DELTA_TIME);
    EXPECT_EQ(first[12].as_float(), 5.0f);

    // RF errors: the uint32 after the spoofing state counts in the layout.
    EXPECT_EQ(gyxtest::errorOf([] { decode(0x8114, Payload().u8(1).u8(2).u8(3).u16(0)); }),
              "No data to read in buffer (read_uint32)");
    // With the uint32 present the flags start at byte 7. The payload above had only two bytes left
    // at that place, too few for the four-byte read. Band 5 is an identifier, so index 1 holds the
    // spoofing state, 3.
    const GyxDataPoints rf = decode(0x8114, Payload().u8(5).u8(2).u8(3).u32(0).u16(0x0006));
    EXPECT_EQ(rf[0].identifiers()[0], AdditionalIdentifier(K::GNSS_RF_BAND, 5));
    EXPECT_EQ(rf[1].as_uint8(), 3);

    // Satellite health is a bool.
    const GyxDataPoints status =
        decode(0x8120, Payload().u8(0).u8(9).d(1).u16(2).u8(1).u8(5).f(30).f(120).u8(4).u16(0x7F));
    EXPECT_TRUE(status[6].as_bool());
    // The stored type is checked apart from the value, since a number that merely reads as true
    // would not be enough.
    EXPECT_EQ(status[6].storedAs(), valueType_bool);
}

TEST(GyxFieldDecoding, IonosphericCoefficientsAreVectorsInOrder)
{
    Payload gps = Payload().d(1).u16(2);
    // The eight doubles run from 0.5 to 4.0. The first four go to alpha and the rest to beta, so
    // the double at byte 24 of beta, its fourth, is 8 * 0.5 = 4.0.
    for (int i = 1; i <= 8; ++i)
        gps.d(i * 0.5);
    gps.u16(0x000F);
    const GyxDataPoints points = decode(0x8171, gps);
    ASSERT_EQ(points.size(), 4u);
    const Vector alpha = points[2].as_Vector();
    const Vector beta = points[3].as_Vector();
    EXPECT_EQ(alpha.columns(), 4);
    EXPECT_EQ(alpha.valueType(), valueType_double);
    EXPECT_EQ(alpha.data().read_double(0), 0.5);
    EXPECT_EQ(beta.data().read_double(24), 4.0);

    // This field has a single vector of three doubles, and the byte after it is a point of its
    // own. Byte 16 is the third double, 9.
    const GyxDataPoints galileo = decode(0x9373, Payload().d(1).u16(2).d(7).d(8).d(9).u8(3).u16(0x000F));
    EXPECT_EQ(galileo[2].as_Vector().columns(), 3);
    EXPECT_EQ(galileo[2].as_Vector().data().read_double(16), 9.0);
    EXPECT_EQ(galileo[3].as_uint8(), 3);
}

TEST(GyxFieldDecoding, Timestamps)
{
    // Beaconed: seconds and nanoseconds from 1980-01-06, on the 1970 epoch.
    for (uint8_t flags : {1, 0})
    {
        // The first byte decides validity only; the time is built from the two words in either
        // case.
        const GyxDataPoints beaconed = decode(0x800F, Payload().u8(flags).u32(0).u32(0));
        const Timestamp time = beaconed[0].as_Timestamp();
        EXPECT_EQ(time.epoch(), Timestamp::EPOCH_UNIX);
        // 1980-01-06 is 3657 days after 1970-01-01, and 3657 * 86400 = 315964800 seconds. The
        // field's seconds and nanoseconds are added to this.
        EXPECT_EQ(time.nanoseconds(), 315'964'800'000'000'000ull);
        EXPECT_EQ(time.str(), "1980-01-06 00:00:00.000000000");
        EXPECT_EQ(beaconed[0].valid(), flags == 1);
    }
    EXPECT_EQ(decode(0x800F, Payload().u8(1).u32(2).u32(5))[0].as_Timestamp().nanoseconds(),
              315'964'802'000'000'005ull);

    // External: nanoseconds on the GPS epoch.
    const Timestamp external = decode(0x80D7, Payload().u64(0).u16(1))[0].as_Timestamp();
    EXPECT_EQ(external.epoch(), Timestamp::EPOCH_GPS);
    EXPECT_EQ(external.nanoseconds(Timestamp::EPOCH_GPS), 0u);
    // A count of zero on the GPS epoch becomes exactly the distance between the epochs when asked
    // for on the Unix one.
    EXPECT_EQ(external.nanoseconds(Timestamp::EPOCH_UNIX), Timestamp::GPS_EPOCH_OFFSET_NS);

    // Internal timestamp: positioned read.
    EXPECT_EQ(decode(0x800E, Payload().u32(77))[0].as_uint32(), 77u);
    // Two bytes are too few for the uint32, and the message is the one for a position out of
    // range, unlike the stream reads above.
    EXPECT_EQ(gyxtest::errorOf([] { decode(0x800E, Payload().u16(1)); }), "The requested position is out of range");
}

TEST(GyxFieldDecoding, UtcTime)
{
    // Only the date and the flags vary; the loop gives each row the time of day 12:30:15 and 250
    // milliseconds.
    struct Case
    {
        const char* name;
        uint16_t year;
        uint8_t month;
        uint8_t day;
        uint16_t flags;
        bool valid;
        uint64_t nanoseconds;
    };
    // 2024-03-14 12:30:15.250 UTC; hours and the rest add as a duration.
    const uint64_t march14 = 1'710'419'415'250'000'000ull;
    // A date that exists keeps its instant even when bit 1 is clear. A date that does not exist
    // gives 0 nanoseconds and an invalid point even with 0x0003, so the flags alone do not settle
    // validity.
    const Case cases[] = {
        {"valid", 2024, 3, 14, 0x0003, true, march14},
        {"bit 1 clear", 2024, 3, 14, 0x0001, false, march14},
        {"leap day", 2024, 2, 29, 0x0003, true, 1'709'209'815'250'000'000ull},
        // A date the calendar rejects: a receiver without time. The point is kept, marked invalid.
        {"February 30", 2020, 2, 30, 0x0003, false, 0},
        {"zeros", 0, 0, 0, 0, false, 0},
        {"month 13", 2024, 13, 1, 0x0003, false, 0},
        {"not a leap year", 2023, 2, 29, 0x0003, false, 0},
        {"year 10000", 10000, 1, 1, 0x0003, false, 0},
    };
    for (const Case& c : cases)
    {
        const GyxDataPoints points =
            decode(0x8108, Payload().u16(c.year).u8(c.month).u8(c.day).u8(12).u8(30).u8(15).u32(250).u16(c.flags));
        ASSERT_EQ(points.size(), 2u) << c.name;
        EXPECT_EQ(points[0].qualifier(), Q::TIMESTAMP);
        EXPECT_TRUE(points[0].hasValidFlag());
        EXPECT_EQ(points[0].valid(), c.valid) << c.name;
        EXPECT_EQ(points[0].as_Timestamp().nanoseconds(), c.nanoseconds) << c.name;
        // The flag word stays readable as received, also when the date was rejected.
        EXPECT_EQ(points[1].qualifier(), Q::FLAGS);
        EXPECT_FALSE(points[1].hasValidFlag());
        EXPECT_EQ(points[1].as_uint16(), c.flags) << c.name;
    }
    // The same instant as the timestamp's own calendar constructor.
    const GyxDataPoints y1400 = decode(0x8108, Payload().u16(1400).u8(1).u8(1).u8(0).u8(0).u8(0).u32(0).u16(3));
    EXPECT_EQ(y1400[0].as_Timestamp().nanoseconds(), Timestamp(1400, 1, 1, 0, 0, 0, 0).nanoseconds());
    // Second 60 with 999 milliseconds is accepted and added like any other duration. Year 9999
    // still gives a time, while 10000 in the table above does not.
    const GyxDataPoints late = decode(0x8108, Payload().u16(9999).u8(12).u8(31).u8(23).u8(59).u8(60).u32(999).u16(3));
    EXPECT_EQ(late[0].as_Timestamp().nanoseconds(), Timestamp(9999, 12, 31, 23, 59, 60, 999).nanoseconds());
}

TEST(GyxFieldDecoding, SystemFields)
{
    // 0x02 has bit 0 clear and still reads as true, so the byte is tested against zero and not by
    // its lowest bit.
    const GyxDataPoints sync = decode(0xA002, Payload().u8(0x02).u8(0x07));
    EXPECT_TRUE(sync[0].as_bool());
    EXPECT_EQ(sync[0].qualifier(), Q::PPS_VALID);
    EXPECT_EQ(sync[1].as_uint8(), 7);
    EXPECT_FALSE(decode(0xA002, Payload().u8(0).u8(0))[0].as_bool());

    // Unlike the event source field, this one takes an empty payload: it gives one point with no
    // bytes instead of throwing.
    const GyxDataPoints bit = decode(0xA001, Payload());
    ASSERT_EQ(bit.size(), 1u);
    EXPECT_TRUE(bit[0].as_bytes().empty());
    EXPECT_EQ(decode(0xA001, Payload().u32(0x01020304))[0].as_bytes(), (Bytes{1, 2, 3, 4}));

    EXPECT_EQ(decode(0x8016, Payload().f(1))[0].qualifier(), Q::PRESSURE);
    EXPECT_EQ(decode(0x8017, Payload().f(1))[0].qualifier(), Q::PRESSURE);
    EXPECT_EQ(decode(0x9001, Payload().u32(123456))[0].as_uint32(), 123456u);
}

TEST(GyxFieldDecoding, PointsConvertBetweenCompactAndFull)
{
    GyxDataPoints points;
    points.push_back(GyxDataPoint(0x8201, Q::LATITUDE, valueType_double, 1.25, false));
    // No validity is passed here, in contrast to the latitude above with its explicit false. Such
    // a point has no flag and counts as valid, which the checks below tell apart.
    points.push_back(GyxDataPoint(0x810C, Q::AZIMUTH, {AdditionalIdentifier(K::GNSS_SATELLITE_ID, 4)}, valueType_int16,
                                  int16_t{-7}));
    // Two big-endian uint16 values in one row, 1 and 2, so (0, 1) must read 2 after the matrix has
    // been through the list.
    points.push_back(GyxDataPoint(0x8009, Q::MATRIX, valueType_Matrix,
                                  Matrix(1, 2, valueType_uint16, ByteStream(Bytes{0, 1, 0, 2}))));
    points.push_back(GyxDataPoint(0x80FE, 0, valueType_string, std::string("text")));
    ASSERT_EQ(points.size(), 4u);
    const GyxDataPoint latitude = points[0];
    EXPECT_TRUE(latitude.hasValidFlag());
    EXPECT_FALSE(latitude.valid());
    EXPECT_EQ(latitude.as_double(), 1.25);
    EXPECT_EQ(points[1].as_int16(), -7);
    EXPECT_FALSE(points[1].hasValidFlag());
    EXPECT_TRUE(points[1].valid());
    EXPECT_EQ(points[1].point().identifiers().size(), 1u);
    EXPECT_EQ(points[2].as_Matrix().as_uint16At(0, 1), 2);
    EXPECT_EQ(points[3].as_string(), "text");
    EXPECT_THROW(points.at(4), std::out_of_range);
    // A value type the list cannot hold is refused with an exception, and the size checked next
    // shows that the failed call left no entry behind.
    EXPECT_THROW(points.push_back(GyxDataPoint(0x80FE, 0, valueType_ChannelMask, ChannelMask())), Error_BadDataType);
    EXPECT_EQ(points.size(), 4u);
}
