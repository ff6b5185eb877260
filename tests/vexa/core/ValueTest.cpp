/*
 * Checks how a stored value converts to each type it can be asked for, and how matrices and data
 * points build their text on top of that. One table drives numbers, flags and text through the
 * same set of accessors. The other tests cover what is refused: a structured value read as a
 * number, text that is no number, an index out of range. Errors are compared by message as well as
 * by type, so a changed wording fails here too. The small stream builders supply the raw element
 * bytes that the matrices read from.
 */
#include "vexa/core/Value.h"
#include "vexa/core/DataPoint.h"
#include "vexa/core/Error.h"
#include "vexa/core/Matrix.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace
{

using namespace vexa;

// Every integer accessor of one value, as 64-bit numbers, so one row of a table covers them all.
struct Integers
{
    // Signed 64 bits hold every result of the narrower accessors unchanged. Only an unsigned
    // 64-bit result above the signed maximum changes its look: it appears as a negative number.
    int64_t u8, u16, u32, u64, i8, i16, i32;
};

Integers integersOf(const Value& v)
{
    // The order must match the member order of the struct, and the expected rows in the table
    // follow it too. The cast is needed because braces refuse a narrowing conversion from
    // uint64_t; with it, 18446744073709551615 becomes -1.
    return {v.as_uint8(), v.as_uint16(), v.as_uint32(), static_cast<int64_t>(v.as_uint64()),
            v.as_int8(),  v.as_int16(),  v.as_int32()};
}

// Passes only when the call throws the data type error with its exact message. The label goes into
// each failure, since all callers share these few lines and the reported position alone would not
// tell them apart.
void expectBadDataType(const std::function<void()>& call, const std::string& label)
{
    try
    {
        call();
        ADD_FAILURE() << label << ": no error";
    }
    catch (const Error_BadDataType& e)
    {
        EXPECT_STREQ(e.what(), "Data was accessed using the wrong data type.") << label;
    }
    catch (const std::exception& e)
    {
        // Another exception becomes an ordinary failure with its own text, so the checks after
        // this one still run.
        ADD_FAILURE() << label << ": " << e.what();
    }
}

// Each row lists what one stored value must give through all accessors, so a change in one
// conversion shows up as a single labelled mismatch.
TEST(ValueTest, ConversionTable)
{
    struct Case
    {
        const char* label;
        Value value;
        ValueType type;
        // Also serves as the expected float, after a cast, so the value needs to be written only
        // once.
        double asDouble;
        Integers integers;
        bool asBool;
        std::string text;
    };
    // Numbers lose their fraction first and then wrap to the width asked for. 300.9f is stored as
    // 300.899993896484375, becomes 300, and as 8 bits gives 300 - 256 = 44. 40000 as int16 gives
    // 40000 - 65536 = -25536, and -300 as uint8 gives -300 + 512 = 212. The flag looks at the
    // stored value before the fraction is dropped, so 0.25 is true although its integers are all
    // 0.
    const Case cases[] = {
        {"float -1.5",
         Value(-1.5f),
         valueType_float,
         -1.5,
         {255, 65535, 4294967295, -1, -1, -1, -1},
         true,
         "-1.500000"},
        {"float 300.9",
         Value(300.9f),
         valueType_float,
         300.899993896484375,
         {44, 300, 300, 300, 44, 300, 300},
         true,
         "300.899994"},
        {"double 0.25", Value(0.25), valueType_double, 0.25, {0, 0, 0, 0, 0, 0, 0}, true, "0.250000"},
        {"double 0", Value(0.0), valueType_double, 0, {0, 0, 0, 0, 0, 0, 0}, false, "0.000000"},
        {"uint16 40000",
         Value(uint16_t(40000)),
         valueType_uint16,
         40000,
         {64, 40000, 40000, 40000, 64, -25536, 40000},
         true,
         "40000"},
        {"int8 -1", Value(int8_t(-1)), valueType_int8, -1, {255, 65535, 4294967295, -1, -1, -1, -1}, true, "-1"},
        {"uint8 200", Value(uint8_t(200)), valueType_uint8, 200, {200, 200, 200, 200, -56, 200, 200}, true, "200"},
        {"uint32 max",
         Value(uint32_t(4294967295u)),
         valueType_uint32,
         4294967295.0,
         {255, 65535, 4294967295, 4294967295, -1, -1, -1},
         true,
         "4294967295"},
        {"uint32 65536",
         Value(uint32_t(65536)),
         valueType_uint32,
         65536,
         {0, 0, 65536, 65536, 0, 0, 65536},
         true,
         "65536"},
        {"int16 -300",
         Value(int16_t(-300)),
         valueType_int16,
         -300,
         {212, 65236, 4294966996, -300, -44, -300, -300},
         true,
         "-300"},
        {"int32 70000",
         Value(int32_t(70000)),
         valueType_int32,
         70000,
         {112, 4464, 70000, 70000, 112, 4464, 70000},
         true,
         "70000"},
        {"uint64 2^32",
         Value(uint64_t(1) << 32),
         valueType_uint64,
         4294967296.0,
         {0, 0, 0, 4294967296, 0, 0, 0},
         true,
         "4294967296"},
        {"bool true", Value(true), valueType_bool, 1, {1, 1, 1, 1, 1, 1, 1}, true, "1"},
        {"bool false", Value(false), valueType_bool, 0, {0, 0, 0, 0, 0, 0, 0}, false, "0"},
        {"text 12", Value("12"), valueType_string, 12, {12, 12, 12, 12, 12, 12, 12}, true, "12"},
        {"text -2",
         Value(std::string("-2")),
         valueType_string,
         -2,
         {254, 65534, 4294967294, -2, -2, -2, -2},
         true,
         "-2"},
        {"text 0", Value("0"), valueType_string, 0, {0, 0, 0, 0, 0, 0, 0}, false, "0"},
    };
    for (const auto& c : cases)
    {
        const Integers got = integersOf(c.value);
        // Checked on its own because the conversions alone could not tell, for example, a stored
        // int8 of -1 from the text or float of the same value.
        EXPECT_EQ(c.value.storedAs(), c.type) << c.label;
        EXPECT_DOUBLE_EQ(c.value.as_double(), c.asDouble) << c.label;
        // Both floating comparisons allow a few units in the last place. The largest uint32 is not
        // exact as a float: it rounds to 4294967296, and the cast of the expected double rounds
        // the same way.
        EXPECT_FLOAT_EQ(c.value.as_float(), static_cast<float>(c.asDouble)) << c.label;
        EXPECT_EQ(got.u8, c.integers.u8) << c.label;
        EXPECT_EQ(got.u16, c.integers.u16) << c.label;
        EXPECT_EQ(got.u32, c.integers.u32) << c.label;
        EXPECT_EQ(got.u64, c.integers.u64) << c.label;
        EXPECT_EQ(got.i8, c.integers.i8) << c.label;
        EXPECT_EQ(got.i16, c.integers.i16) << c.label;
        EXPECT_EQ(got.i32, c.integers.i32) << c.label;
        EXPECT_EQ(c.value.as_bool(), c.asBool) << c.label;
        EXPECT_EQ(c.value.as_string(), c.text) << c.label;
    }
}

// Numbers that do not fit wrap, but a value with no sensible number behind it must throw rather
// than return 0.
TEST(ValueTest, WrongTypesAndBadText)
{
    const Value mask(ChannelMask(0x0003));
    EXPECT_EQ(mask.storedAs(), valueType_ChannelMask);
    EXPECT_EQ(mask.as_ChannelMask().toMask(), 0x0003);
    // A mask does hold 16 bits, yet it is readable only as a mask; neither its number nor a text
    // form is offered through the value.
    expectBadDataType([&] { mask.as_float(); }, "mask as float");
    expectBadDataType([&] { mask.as_uint8(); }, "mask as uint8");
    expectBadDataType([&] { mask.as_bool(); }, "mask as bool");
    expectBadDataType([&] { mask.as_string(); }, "mask as text");
    expectBadDataType([&] { Value(1.0f).as_ChannelMask(); }, "float as mask");

    const Value abc("abc");
    expectBadDataType([&] { abc.as_int32(); }, "abc as int32");
    expectBadDataType([&] { abc.as_float(); }, "abc as float");
    expectBadDataType([&] { abc.as_uint64(); }, "abc as uint64");
    // The whole text has to be a number: the leading 12 is not enough when an x follows.
    expectBadDataType([&] { Value("12x").as_int32(); }, "12x as int32");
    // Text beyond the range of int32 is an error, while the stored number 2^32 in the table wraps
    // to 0.
    expectBadDataType([&] { Value("99999999999").as_int32(); }, "too large for int");
    // The limit for floating values is 64 bits, not the 32 asked for: -1.5 may wrap to 4294967295,
    // but 1e30 has no 64-bit form to wrap from.
    expectBadDataType([&] { Value(1e30).as_uint32(); }, "double beyond 64 bits");
    expectBadDataType([&] { Value(std::numeric_limits<float>::quiet_NaN()).as_int32(); }, "NaN");

    // A holder whose object does not match its code is the wrong type, not a crash.
    const Value mislabelled(valueType_uint16, std::any(uint32_t(5)));
    // std::any hands back only the exact type it holds, so the 5 stored as uint32_t cannot be
    // taken out as uint16_t even though it would fit.
    expectBadDataType([&] { mislabelled.as_uint16(); }, "mislabelled holder");
    expectBadDataType([&] { Value(valueType_Timestamp, Timestamp(1, 5)).as_double(); }, "timestamp as double");
}

// Types with a fixed width report it in bytes; those whose length depends on their content, or
// that are structures, must throw instead of reporting 0.
TEST(ValueTest, TypeSizes)
{
    const std::pair<ValueType, uint32_t> sizes[] = {
        {valueType_float, 4}, {valueType_double, 8}, {valueType_uint8, 1}, {valueType_uint16, 2}, {valueType_uint32, 4},
        {valueType_int16, 2}, {valueType_int32, 4},  {valueType_bool, 1},  {valueType_int8, 1},   {valueType_uint64, 8},
    };
    for (const auto& [type, size] : sizes)
        EXPECT_EQ(valueTypeSize(type), size) << type;
    for (ValueType type : {valueType_Vector, valueType_Matrix, valueType_Timestamp, valueType_string, valueType_Bytes,
                           valueType_StructuralHealth, valueType_RfSweep, valueType_ChannelMask})
    {
        try
        {
            // The result is dropped on purpose, as only the exception matters here.
            valueTypeSize(type);
            ADD_FAILURE() << type;
        }
        catch (const Error& e)
        {
            EXPECT_STREQ(e.what(), "Requested ValueType does not have a given size");
        }
    }
}

// Elements are appended in the order given, which a matrix reads row by row: for two columns, the
// third value is row 1, column 0.
ByteStream floats(std::initializer_list<float> values)
{
    ByteStream bytes;
    for (float v : values)
        bytes.append_float(v);
    return bytes;
}

ByteStream words(std::initializer_list<uint16_t> values)
{
    ByteStream bytes;
    for (uint16_t v : values)
        bytes.append_uint16(v);
    return bytes;
}

TEST(MatrixTest, IndexesAndText)
{
    const Matrix row(1, 3, valueType_float, floats({1, 2.5f, 3}));
    // A single row is written without the outer brackets; two or more rows get them, as the square
    // matrix below shows.
    EXPECT_EQ(row.str(), "[1,2.5,3]");
    EXPECT_EQ(row.as_floatAt(0, 1), 2.5f);
    EXPECT_EQ(row.elementSize(), 4u);

    const Matrix square(2, 2, valueType_uint16, words({1, 2, 3, 4}));
    EXPECT_EQ(square.str(), "[[1,2],[3,4]]");
    EXPECT_EQ(square.as_uint16At(1, 0), 3);

    const Matrix big(1, 2, valueType_float, floats({1e10f, 0.1234567f}));
    // Floats are printed with six significant digits, so 0.1234567 is rounded to 0.123457 and 1e10
    // switches to exponent form.
    EXPECT_EQ(big.str(), "[1e+10,0.123457]");
    const Matrix chars(1, 2, valueType_uint8, ByteStream(Bytes{'h', 'i'}));
    // One-byte elements are printed as characters, not as numbers: 0x68 and 0x69 come out as h and
    // i.
    EXPECT_EQ(chars.str(), "[h,i]");
    const Matrix other(2, 2, valueType_int32, ByteStream(Bytes(16, 0)));
    // Elements of this type add no text, but brackets and commas are still written for the 2 by 2
    // shape.
    EXPECT_EQ(other.str(), "[[,],[,]]");

    const Matrix m23(2, 3, valueType_float, floats({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(m23.as_floatAt(1, 2), 6.0f);
    struct Bad
    {
        uint16_t row, column;
        const char* text;
    };
    // Indexes count from zero, so row 2 of two rows and column 3 of three are the first bad ones.
    // The row is checked first, which is why 5,5 reports the row.
    for (const Bad& b : {Bad{2, 0, "The row index is out of range"}, Bad{1, 3, "The column index is out of range"},
                         Bad{5, 5, "The row index is out of range"}})
    {
        try
        {
            m23.checkIndex(b.row, b.column);
            ADD_FAILURE() << b.row << "," << b.column;
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ(e.what(), b.text);
        }
    }
    // Too few bytes for the shape: the stream's own range error.
    const Matrix shortData(1, 2, valueType_float, floats({1}));
    // Building the matrix does not compare the data with the shape. The four bytes cover element
    // 0,0, and the error comes only when 0,1 is read from byte 4 on.
    EXPECT_THROW(shortData.as_floatAt(0, 1), std::out_of_range);
    // An element type without a fixed size is refused, since element positions could not be worked
    // out from it.
    EXPECT_THROW(Matrix(1, 1, valueType_string, ByteStream()), Error);
}

TEST(DataPointTest, StructuredValuesAndText)
{
    const DataPoint bytes(valueType_Bytes, Bytes{0x0A, 0xFF});
    EXPECT_EQ(bytes.as_string(), "0x0a 0xff");
    EXPECT_EQ(bytes.as_bytes(), (Bytes{0x0A, 0xFF}));
    EXPECT_EQ(DataPoint(valueType_Bytes, Bytes{}).as_string(), "");

    const DataPoint time(valueType_Timestamp, Timestamp(0, 5));
    EXPECT_EQ(time.as_string(), "1970-01-01 00:00:00.000000000");
    EXPECT_EQ(time.as_Timestamp().nanoseconds(), 0u);

    const DataPoint vector(valueType_Vector, Vector(1, 2, valueType_float, floats({0.5f, 2})));
    EXPECT_EQ(vector.as_string(), "[0.5,2]");
    // A vector can be read as a matrix, but not the other way round: the matrix below refuses to
    // be read as a vector.
    EXPECT_EQ(vector.as_Matrix().as_floatAt(0, 1), 2.0f);
    EXPECT_EQ(vector.as_Vector().columns(), 2);
    const DataPoint matrix(valueType_Matrix, Matrix(2, 1, valueType_uint16, words({7, 8})));
    EXPECT_EQ(matrix.as_string(), "[[7],[8]]");
    expectBadDataType([&] { matrix.as_Vector(); }, "matrix as vector");
    expectBadDataType([&] { DataPoint(valueType_float, 1.0f).as_Matrix(); }, "float as matrix");

    const DataPoint sweep(valueType_RfSweep, RfSweep{{2405, -40}, {2410, -70}});
    EXPECT_EQ(sweep.as_RfSweep().at(2410), -70);
    expectBadDataType([&] { sweep.as_string(); }, "sweep as text");
    const DataPoint health(valueType_StructuralHealth, StructuralHealth{45.0f, 3, 0.5f});
    EXPECT_EQ(health.as_StructuralHealth().counter, 3u);
    expectBadDataType([&] { health.as_string(); }, "health as text");
    expectBadDataType([&] { DataPoint(valueType_ChannelMask, ChannelMask(1)).as_string(); }, "mask as text");
    // The type code decides, not the object held: the float inside would have a text form, but
    // code 18 has none.
    expectBadDataType([&] { DataPoint(static_cast<ValueType>(18), 1.0f).as_string(); }, "unknown code");

    const DataPoint plain(valueType_float, 2.0f);
    EXPECT_EQ(plain.as_string(), "2.000000");
    EXPECT_EQ(plain.as_uint8(), 2);
    // Reading through the base class must give the same text as reading through the data point
    // itself.
    const Value& asValue = plain;
    EXPECT_EQ(asValue.as_string(), "2.000000");
}

TEST(DataPointTest, ChannelProperties)
{
    const DataPoint point(valueType_float, 1.5f, {{1, Value(ChannelMask(0x0004))}, {2, Value(uint8_t(3))}});
    // Channels count from one here: 0x0004 sets bit 2, which is channel 3.
    EXPECT_EQ(point.channelProperty(1).as_ChannelMask().lastChEnabled(), 3);
    EXPECT_EQ(point.channelProperty(2).as_uint8(), 3);
    try
    {
        // An id that was not supplied is an error, so a caller cannot mistake a missing property
        // for an empty value.
        point.channelProperty(7);
        ADD_FAILURE() << "missing property found";
    }
    catch (const Error_NotSupported& e)
    {
        EXPECT_STREQ(e.what(), "The provided ChannelPropertyId is not supported for this data point.");
    }
    // A copy carries the channel properties along with the value.
    const DataPoint copy = point;
    EXPECT_EQ(copy.channelProperties().size(), 2u);
    EXPECT_EQ(copy.as_float(), 1.5f);
}

} // namespace
