#include "vexa/inertial/GyxFieldParser.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/Bitfield.h"

#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

using namespace vexa;

namespace
{

class CountingParser : public GyxFieldParser
{
public:
    void parse(const GyxDataField& field, GyxDataPoints& points) const override
    {
        points.emplace_back(field.fieldId(), 1, valueType_uint8, static_cast<uint8_t>(field.data().size()));
    }
};

// Registers a parser for one test and puts the registry back afterwards.
class ScopedRegistration
{
public:
    ScopedRegistration(uint16_t id, const GyxFieldParser& parser) : m_id(id)
    {
        auto& map = GyxFieldParser::getParserMap();
        if (auto found = map.find(id); found != map.end())
            m_previous = found->second;
        map[id] = &parser;
    }
    ~ScopedRegistration()
    {
        auto& map = GyxFieldParser::getParserMap();
        if (m_previous)
            map[m_id] = m_previous;
        else
            map.erase(m_id);
    }

private:
    uint16_t m_id;
    const GyxFieldParser* m_previous = nullptr;
};

} // namespace

TEST(GyxFieldParser, UnregisteredFieldGivesExactlyOneBytesPoint)
{
    for (const char* data : {"01 02 03", ""})
    {
        GyxDataPoints points;
        GyxFieldParser::parseField(GyxDataField(0x80FE, gyxtest::stream(data)), points);
        ASSERT_EQ(points.size(), 1u) << data;
        EXPECT_EQ(points[0].field(), 0x80FE);
        EXPECT_EQ(points[0].qualifier(), 0);
        EXPECT_EQ(points[0].storedAs(), valueType_Bytes);
        EXPECT_TRUE(points[0].valid());
        EXPECT_EQ(points[0].as_bytes(), gyxtest::hex(data));
    }
}

TEST(GyxFieldParser, LooksUpTheExactIdOnly)
{
    const CountingParser parser;
    const ScopedRegistration registration(0x82D0, parser);
    GyxDataPoints points;
    GyxFieldParser::parseField(GyxDataField(0x82D0, gyxtest::stream("01 02")), points);
    GyxFieldParser::parseField(GyxDataField(0x90D0, gyxtest::stream("01 02")), points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].storedAs(), valueType_uint8);
    EXPECT_EQ(points[0].as_uint8(), 2);
    EXPECT_EQ(points[1].storedAs(), valueType_Bytes);
}

TEST(Bitfield, ReadsBitsUnderAMask)
{
    struct Case
    {
        uint64_t value;
        uint64_t mask;
        uint64_t bits;
    };
    const Case cases[] = {
        {0xF0, 0x30, 3},
        {0x8000'0000'0000'0000ull, 0x8000'0000'0000'0000ull, 1},
        {0x0F0F, 0xFF00, 0x0F},
        {0x1234, 0x1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bitfield(c.value).get(c.mask), c.bits) << std::hex << c.value << " " << c.mask;
    EXPECT_EQ(Bitfield::lowestSetBit(1), 0);
    EXPECT_EQ(Bitfield::lowestSetBit(0x8000'0000'0000'0000ull), 63);

    for (auto call : {+[] { Bitfield::lowestSetBit(0); }, +[] { Bitfield(7).get(0); }})
    {
        try
        {
            call();
            ADD_FAILURE() << "no error for mask 0";
        }
        catch (const Error_NoData& error)
        {
            EXPECT_STREQ(error.what(), "The bitfield mask is unset");
        }
    }
}
