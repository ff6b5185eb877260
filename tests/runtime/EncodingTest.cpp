/*
 * Checks Base64 encoding and decoding against fixed vectors, a round trip of 256 byte values and
 * malformed input, then the mapping between network error names and numbers. Decoded bytes pass
 * through one helper that turns them into a string, so the checks can compare them with literals.
 */
#include "runtime/Base64.h"
#include "runtime/NetErrors.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string decoded(const std::string& text)
{
    const auto bytes = client::Base64Decode(text);
    return std::string(bytes.begin(), bytes.end());
}

TEST(Base64, EncodesTheStandardVectorsWithPadding)
{
    // The last row reaches the two symbols that are neither letters nor digits: the bits of fb ff
    // split into 62, 63 and 60, giving '+', '/' and '8'.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& [plain, encoded] : cases)
    {
        EXPECT_EQ(client::Base64Encode(plain), encoded) << plain;
        EXPECT_EQ(decoded(encoded), plain) << encoded;
    }
}

TEST(Base64, EveryByteValueComesBack)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(decoded(client::Base64Encode(all)), all);
}

TEST(Base64, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet)
{
    EXPECT_EQ(decoded("Zm9v\nYmFy"), "foo");
    EXPECT_EQ(decoded("Zm9vY"), "foo"); // one character left over carries no whole byte
    // Two characters left over carry 12 bits, enough for the one byte "b", so missing padding
    // loses nothing.
    EXPECT_EQ(decoded("Zm9vYg"), "foob");
    EXPECT_EQ(decoded("*"), "");
}

TEST(NetErrors, NamesAndCodesBothWays)
{
    EXPECT_EQ(client::NetErrorName(0), "ERR_NONE");
    EXPECT_EQ(client::NetErrorName(-3), "ERR_ABORTED");
    EXPECT_EQ(client::NetErrorName(-105), "ERR_NAME_NOT_RESOLVED");
    EXPECT_EQ(client::NetErrorName(-501), "ERR_INSECURE_RESPONSE");
    EXPECT_EQ(client::NetErrorName(-1), "UNKNOWN");
    EXPECT_EQ(client::NetErrorName(-12345), "UNKNOWN");
    EXPECT_EQ(client::NetErrorCode("ERR_CONNECTION_REFUSED"), -102);
    // An unlisted name yields -2, while an unlisted number yields "UNKNOWN".
    EXPECT_EQ(client::NetErrorCode("ERR_NO_SUCH_THING"), -2);
}

} // namespace
