/*
 * Checks the XDR codec from both ends by comparing buffers with hex text. The write tests fill an
 * empty Xdr and turn it into hex. The read tests fill one from hex, take items off the front and
 * then look at how many bytes are left. A failed read is checked by its exact message as well as
 * by the bytes it leaves behind. The last test runs both directions over a JSON fixture, so a
 * change to the wire format has to be made there too.
 */
#include "Backend/Xdr.h"
#include "Backend/ApiCallHandler.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

using Quennix::ApiCallHandler;
using Quennix::Xdr;

namespace
{

std::string hexOf(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes)
    {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

// Takes two digits at a time, so "0005" gives the bytes 0 and 5. A leftover odd digit is dropped,
// and empty text gives no bytes because the bound is written i + 1 < size() and cannot wrap below
// zero. Text that does not start with a hex digit makes std::stoul throw, which ends the test.
Xdr::Bytes bytesOf(const std::string& hex)
{
    Xdr::Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A decoding buffer over wire bytes given in hex.
Xdr decoding(const std::string& hex)
{
    return Xdr({bytesOf(hex)});
}

// Runs the read and hands back the error's text for the caller to compare. Any other exception
// type passes through and fails the test. When nothing is thrown, the failure is recorded here and
// the empty result fails the caller's comparison too.
std::string invalidXdrMessage(const std::function<void()>& read)
{
    try
    {
        read();
    }
    catch (const ApiCallHandler::Error_InvalidXdrData& error)
    {
        EXPECT_EQ(error.errorCode(), "400-007");
        return error.what();
    }
    ADD_FAILURE() << "no Error_InvalidXdrData";
    return {};
}

} // namespace

TEST(Xdr, WritersGiveTheWireBytes)
{
    struct Case
    {
        const char* name;
        std::function<void(Xdr&)> write;
        const char* hex;
    };
    // Strings and opaque data are a four-byte length, the bytes, then zeros up to a multiple of
    // four. "abcde" is 00000005, five bytes and three zeros, twelve bytes in all. "abc" needs one
    // zero, and the empty string is its length alone.
    const Case cases[] = {
        {"string abc", [](Xdr& x) { x.writeString("abc"); }, "0000000361626300"},
        {"empty string", [](Xdr& x) { x.writeString(""); }, "00000000"},
        {"five-byte string", [](Xdr& x) { x.writeString("abcde"); }, "000000056162636465000000"},
        {"float 1.0", [](Xdr& x) { x.writeRaw32(1.0f); }, "3f800000"},
        {"double 1.0", [](Xdr& x) { x.writeRaw64(1.0); }, "3ff0000000000000"},
        {"signed raw", [](Xdr& x) { x.writeRaw32(std::int32_t{-2}); }, "fffffffe"},
        {"uint 2^32-1 through 64 bits", [](Xdr& x) { x.writeUint64(0xFFFFFFFFull); }, "ffffffff"},
        {"uint16 widened", [](Xdr& x) { x.writeUint16(0xABCD); }, "0000abcd"},
        {"unsigned above 2^31", [](Xdr& x) { x.writeUint(std::uint32_t{0x80000000u}); }, "80000000"},
        {"bools", [](Xdr& x) { x.writeBool(true), x.writeBool(false); }, "0000000100000000"},
        {"opaque",
         [](Xdr& x) {
             x.writeOpaque({1, 2});
         },
         "0000000201020000"},
        {"items in order", [](Xdr& x) { x.writeUint(7), x.writeString("a"); }, "000000070000000161000000"},
    };
    for (const auto& c : cases)
    {
        // A new buffer for each case, since writers append and earlier bytes would show up in the
        // next comparison.
        Xdr xdr;
        c.write(xdr);
        EXPECT_EQ(hexOf(xdr), c.hex) << c.name;
    }
}

TEST(Xdr, WritersRefuseValuesTheyCannotCarry)
{
    Xdr xdr;
    try
    {
        // The argument is a signed int, so the sign is still there to be checked. Converted to 32
        // unsigned bits first, it would be the valid value ffffffff.
        xdr.writeUint(-1);
        FAIL();
    }
    catch (const std::range_error& error)
    {
        EXPECT_STREQ(error.what(), "cannot write negative value");
    }
    try
    {
        // 2^32 is the smallest value refused; the table above writes 2^32-1 through the same call.
        xdr.writeUint64(0x100000000ull);
        FAIL();
    }
    catch (const std::range_error& error)
    {
        EXPECT_STREQ(error.what(), "cannot write value over 32 bits wide");
    }
    // Both refusals come before anything is appended, so a caller that catches the error still has
    // its buffer as it was.
    EXPECT_TRUE(xdr.empty());
}

TEST(Xdr, DecodingReadsSeveralBodyElementsAsOneSequence)
{
    // The length, the body and the padding of "abcde" split across three elements, then a uint.
    Xdr xdr({bytesOf("0000"), bytesOf("0005616263"), bytesOf("6465000000"), {}, bytesOf("0000002a")});
    // 2 + 5 + 5 + 0 + 4 bytes: the elements are joined end to end, and the empty one adds nothing.
    // The string takes twelve of the sixteen and the uint the last four.
    EXPECT_EQ(xdr.size(), 16u);
    EXPECT_EQ(xdr.readString(), "abcde");
    EXPECT_EQ(xdr.readUint(), 42u);
    EXPECT_TRUE(xdr.empty());
}

TEST(Xdr, ReadsTakeItemsInWireOrder)
{
    Xdr xdr = decoding("00000001"
                       "ffffffff"
                       "3ff0000000000000"
                       "0000000100000002");
    EXPECT_TRUE(xdr.readBool());
    EXPECT_EQ(xdr.readInt(), -1);
    EXPECT_EQ(xdr.readDouble(), 1.0);
    // The high word comes first: 00000001 00000002 is 1 * 2^32 + 2.
    EXPECT_EQ(xdr.readHyper(), 0x100000002ull);
    EXPECT_TRUE(xdr.empty());
}

TEST(Xdr, ShortBodiesFailWithTheReaderAndCounts)
{
    struct Case
    {
        const char* hex;
        std::function<void(Xdr&)> read;
        const char* message;
        // Bytes still in the buffer after the failure. A part that is too short is not taken, but
        // the parts read before it are gone, so a failed read cannot simply be repeated.
        std::size_t left;
    };
    const Case cases[] = {
        {"000000", [](Xdr& x) { x.readUint(); }, "Invalid XDR Data: Xdr::readUint required: 4 remaining: 3.", 3},
        {"", [](Xdr& x) { x.readInt(); }, "Invalid XDR Data: Xdr::readInt required: 4 remaining: 0.", 0},
        {"00", [](Xdr& x) { x.readBool(); }, "Invalid XDR Data: Xdr::readBool required: 4 remaining: 1.", 1},
        // A boolean is 0 or 1; the number is taken.
        {"00000002", [](Xdr& x) { x.readBool(); }, "Invalid XDR Data: Xdr::readBool value 2 is neither 0 nor 1.", 0},
        {"00", [](Xdr& x) { x.readFloat(); }, "Invalid XDR Data: Xdr::readFloat required: 4 remaining: 1.", 1},
        {"00000000000000", [](Xdr& x) { x.readDouble(); },
         "Invalid XDR Data: Xdr::readDouble required: 8 remaining: 7.", 7},
        {"0000", [](Xdr& x) { x.readHyper(); }, "Invalid XDR Data: Xdr::readHyper required: 8 remaining: 2.", 2},
        {"0000", [](Xdr& x) { x.readString(); }, "Invalid XDR Data: Xdr::readString::length required: 4 remaining: 2.",
         2},
        // The length is taken; the body check says 4 whatever the length.
        {"000000096162", [](Xdr& x) { x.readString(); },
         "Invalid XDR Data: Xdr::readString::body required: 4 remaining: 2.", 2},
        // Length 5 with only 2 of its 3 pad bytes: length and body are taken.
        {"0000000561626364650000", [](Xdr& x) { x.readString(); },
         "Invalid XDR Data: Xdr::readString::residual required: 3 remaining: 2.", 2},
        {"000000026162", [](Xdr& x) { x.readOpaque(); },
         "Invalid XDR Data: Xdr::readOpaque::residual required: 2 remaining: 0.", 0},
        {"00000004", [](Xdr& x) { x.readOpaque(); },
         "Invalid XDR Data: Xdr::readOpaque::body required: 4 remaining: 0.", 0},
    };
    for (const auto& c : cases)
    {
        Xdr xdr = decoding(c.hex);
        // The read has to run before the size is looked at below, because it is the failed read
        // that decides what is left.
        EXPECT_EQ(invalidXdrMessage([&] { c.read(xdr); }), c.message) << c.hex;
        EXPECT_EQ(xdr.size(), c.left) << c.hex;
    }
}

TEST(Xdr, ReplyBodyIsAnXdr)
{
    // The response body takes the same writers and converts to the same bytes, so a handler can
    // write its reply straight into it.
    ApiCallHandler::ResponseBody body;
    body.writeString("x");
    EXPECT_EQ(hexOf(body), "0000000178000000");
}

// The same table the page's codec is tested against: both sides write exactly these bytes and read them.
TEST(Xdr, AgreesWithThePageOnTheSharedCases)
{
    std::ifstream file(testsupport::sourcePath("tests/fixtures/xdr-cases.json"));
    // Stops here when the file cannot be opened; parsing the empty text would throw and hide the
    // reason.
    ASSERT_TRUE(file) << "fixture missing";
    std::stringstream text;
    text << file.rdbuf();
    // Declared without a reference, so the array is held by value and outlives the temporary parse
    // result.
    const auto cases = boost::json::parse(text.str()).at("cases").as_array();
    // Keeps a cut-down fixture from passing merely because the loop has little to do.
    ASSERT_GT(cases.size(), 30u);

    for (const auto& entry : cases)
    {
        const auto& c = entry.as_object();
        const std::string type(c.at("type").as_string());
        const std::string hex(c.at("hex").as_string());
        const auto& value = c.at("value");
        // The presence of the member is what counts; its value is not looked at.
        const bool decodeOnly = c.contains("decodeOnly");
        const std::string label = type + " " + hex;

        Xdr written;
        Xdr read = decoding(hex);
        if (type == "uint")
        {
            const auto v = value.to_number<std::uint32_t>();
            written.writeUint(v);
            EXPECT_EQ(read.readUint(), v) << label;
        }
        else if (type == "int")
        {
            const auto v = value.to_number<std::int32_t>();
            // Negative numbers are allowed here, so the raw writer is used; writeUint would throw
            // for them.
            written.writeRaw32(v);
            EXPECT_EQ(read.readInt(), v) << label;
        }
        else if (type == "hyper")
        {
            // The fixture holds these as text, which keeps all 64 bits exact; a reader that stores
            // JSON numbers as doubles would lose digits above 2^53.
            const auto v = std::stoull(std::string(value.as_string()));
            written.writeRaw64(static_cast<std::uint64_t>(v));
            EXPECT_EQ(read.readHyper(), v) << label;
        }
        else if (type == "float")
        {
            // Narrowed before the comparison, because a decimal such as 0.1 is a different number
            // as a double than as the float on the wire.
            const auto v = static_cast<float>(value.to_number<double>());
            written.writeRaw32(v);
            EXPECT_EQ(read.readFloat(), v) << label;
        }
        else if (type == "double")
        {
            const auto v = value.to_number<double>();
            written.writeRaw64(v);
            EXPECT_EQ(read.readDouble(), v) << label;
        }
        else if (type == "bool" && c.contains("backendRefuses"))
        {
            // This branch has to stand before the plain bool one, which would expect the read to
            // succeed.
            EXPECT_THROW(read.readBool(), ApiCallHandler::Error_InvalidXdrData) << label;
            // Nothing was written for this case, so the comparison with the written bytes below
            // would fail.
            continue;
        }
        else if (type == "bool")
        {
            written.writeBool(value.as_bool());
            EXPECT_EQ(read.readBool(), value.as_bool()) << label;
        }
        else if (type == "string")
        {
            const std::string v(value.as_string());
            written.writeString(v);
            EXPECT_EQ(read.readString(), v) << label;
        }
        else if (type == "opaque")
        {
            const auto v = bytesOf(std::string(value.as_string()));
            written.writeOpaque(v);
            EXPECT_EQ(read.readOpaque(), v) << label;
        }
        else
        {
            ADD_FAILURE() << "unknown type " << type;
        }
        // The read has to use up the padding as well; leftover bytes would be taken for the start
        // of the next item.
        EXPECT_TRUE(read.empty()) << label;
        // For a decode-only case the bytes must be readable, but the writer need not produce them.
        if (!decodeOnly)
        {
            EXPECT_EQ(hexOf(written), hex) << label;
        }
    }
}
