/*
 * Checks which parsers start-up puts in the process-wide parser map, how registration treats ids
 * that are taken, and how parseField() picks a parser by id or falls back to raw bytes. A last
 * test covers reading bits under a mask. The map is shared by all tests and stores plain pointers,
 * so a test that adds a parser has to remove it before that parser goes out of scope. Several
 * tests rely on the map holding its 307 start-up entries again afterwards.
 */
#include "vexa/inertial/GyxFieldParser.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/Bitfield.h"
#include "vexa/inertial/GyxFieldParsers.h"

#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

#include <set>
#include <type_traits>

using namespace vexa;

namespace
{

class CountingParser : public GyxFieldParser
{
public:
    using GyxFieldParser::parse;
    // The using declaration above keeps the base class overloads of parse visible, which this
    // override would otherwise hide.
    void parse(const GyxFieldView& field, GyxDataPoints& points) const override
    {
        points.emplace_back(field.id, 1, valueType_uint8, static_cast<uint8_t>(field.size));
    }
};

// Registers a parser for one test and puts the registry back afterwards.
class ScopedRegistration
{
public:
    // Stores the address of the parser, so the parser must outlive this object; declare it first.
    ScopedRegistration(uint16_t id, const GyxFieldParser& parser) : m_id(id)
    {
        auto& map = GyxFieldParser::getParserMap();
        if (auto found = map.find(id); found != map.end())
            m_previous = found->second;
        // The old entry has to go first, since emplace does not replace an existing one.
        map.erase(id);
        map.emplace(id, &parser);
    }
    // If the id had no parser before, m_previous is null and the id is left empty again.
    ~ScopedRegistration()
    {
        auto& map = GyxFieldParser::getParserMap();
        map.erase(m_id);
        if (m_previous)
            map.emplace(m_id, m_previous);
    }

private:
    uint16_t m_id;
    const GyxFieldParser* m_previous = nullptr;
};

} // namespace

// The ids the start-up registrations must fill, restated from the registration tables.
std::set<uint16_t> expectedIds()
{
    std::set<uint16_t> ids;
    // The range holds 81 ids; taking out the 26 gaps below leaves 55.
    for (uint16_t id = 0x8201; id <= 0x8251; ++id)
        ids.insert(id);
    for (uint16_t gap :
         {0x8222, 0x8223, 0x8224, 0x8227, 0x822B, 0x822D, 0x822E, 0x822F, 0x8238, 0x8239, 0x823A, 0x823B, 0x823C,
          0x823D, 0x823E, 0x823F, 0x8245, 0x824A, 0x824B, 0x824C, 0x824D, 0x824E, 0x824F, 0x821D, 0x821E, 0x821F})
        ids.erase(gap);
    for (uint16_t id : {0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0x8006, 0x8007, 0x8008, 0x8009,
                        0x800A, 0x800B, 0x800C, 0x800E, 0x800F, 0x8010, 0x8011, 0x8012, 0x8014,
                        0x8016, 0x8017, 0x8018, 0x8040, 0x9001, 0x9002, 0xA001, 0xA002, 0xA003})
        ids.insert(id);
    // Nine sets times nine descriptors give 81 ids, for example 0x82 << 8 | 0xD3 = 0x82D3. Set
    // 0x90 is absent on purpose, as the test below confirms.
    for (uint16_t set : {0x80, 0x82, 0x81, 0x91, 0x92, 0x93, 0x94, 0x95, 0xA0})
        for (uint16_t descriptor = 0xD0; descriptor <= 0xD8; ++descriptor)
            ids.insert(static_cast<uint16_t>(set << 8 | descriptor));
    // Six sets times 24 descriptors give 144 ids. With the 55 and 81 above and the 27 listed
    // singly, the total is 307.
    for (uint16_t set : {0x81, 0x91, 0x92, 0x93, 0x94, 0x95})
        for (uint16_t descriptor : {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                    0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x20, 0x22, 0x30, 0x31, 0x71, 0x73})
            ids.insert(static_cast<uint16_t>(set << 8 | descriptor));
    return ids;
}

TEST(GyxFieldParser, StartUpRegistersExactlyTheListedIds)
{
    const auto& parsers = GyxFieldParser::getParserMap();
    std::set<uint16_t> registered;
    for (const auto& [id, parser] : parsers)
    {
        registered.insert(id);
        EXPECT_NE(parser, nullptr);
    }
    // Checked apart from the set comparison, because a std::set would merge repeated ids.
    EXPECT_EQ(parsers.size(), 307u);
    EXPECT_EQ(registered, expectedIds());
    // One registration per field, not per id: 55 + 27 + 9 + 24 = 115.
    EXPECT_EQ(gyxFieldParserRegistrations().size(), 115u);

    // One instance under every id that carries its field.
    EXPECT_EQ(parsers.lookup(0x82D3), parsers.lookup(0x80D3));
    EXPECT_EQ(parsers.lookup(0xA0D3), parsers.lookup(0x80D3));
    EXPECT_EQ(parsers.lookup(0x9303), parsers.lookup(0x8103));
    EXPECT_NE(parsers.lookup(0x8103), parsers.lookup(0x8104));
    // The class of the instance shows which family registered it; 0x8201 belongs to neither, so
    // both casts give null.
    EXPECT_NE(dynamic_cast<const GyxSharedFieldParser*>(parsers.lookup(0x95D7)), nullptr);
    EXPECT_NE(dynamic_cast<const GyxGnssFieldParser*>(parsers.lookup(0x9422)), nullptr);
    EXPECT_EQ(dynamic_cast<const GyxSharedFieldParser*>(parsers.lookup(0x8201)), nullptr);
    EXPECT_EQ(dynamic_cast<const GyxGnssFieldParser*>(parsers.lookup(0x8201)), nullptr);
    static_assert(std::is_base_of_v<GyxGnssFieldParser, FieldParser_GPSTime>);
    static_assert(std::is_base_of_v<GyxSharedFieldParser, FieldParser_GpsTimestamp>);

    // Not in the displacement set, and 0x90 is no GNSS set.
    EXPECT_FALSE(parsers.contains(0x90D3));
    EXPECT_FALSE(parsers.contains(0x9003));
    EXPECT_TRUE(parsers.contains(0x9103));
}

TEST(GyxFieldParser, RegisteringAgainChangesNothing)
{
    const auto& parsers = GyxFieldParser::getParserMap();
    const GyxFieldParser* before = parsers.lookup(0x8001);
    // Every id is taken by now, so each registration must report false and leave the map as it
    // was.
    for (bool (*registration)() : gyxFieldParserRegistrations())
        EXPECT_FALSE(registration());
    EXPECT_FALSE(FieldParser_GpsTimestamp::registerParser());
    EXPECT_EQ(parsers.size(), 307u);
    EXPECT_EQ(parsers.lookup(0x8001), before);
}

TEST(GyxFieldParser, SharedRegistrationStopsAtTheFirstTakenId)
{
    // Descriptor 0xDF counts as shared but has no start-up parser, so its nine ids are free for
    // this test.
    auto& parsers = GyxFieldParser::getParserMap();
    const CountingParser first;
    const CountingParser second;
    parsers.emplace(0x91DF, &first);
    EXPECT_FALSE(GyxFieldParser::registerSharedParser(0x80DF, &second));
    // 0x80, 0x82 and 0x81 come before 0x91 in the order; 0x91 keeps its parser; the rest stay empty.
    for (uint16_t id : {0x80DF, 0x82DF, 0x81DF})
        EXPECT_EQ(parsers.lookup(id), &second) << std::hex << id;
    EXPECT_EQ(parsers.lookup(0x91DF), &first);
    for (uint16_t id : {0x92DF, 0x93DF, 0x94DF, 0x95DF, 0xA0DF})
        EXPECT_FALSE(parsers.contains(id)) << std::hex << id;
    // Both parsers are locals, so their entries must be erased before the test returns.
    for (uint16_t id : {0x80DF, 0x82DF, 0x81DF, 0x91DF})
        parsers.erase(id);

    // A GNSS id registers under the six GNSS sets, any other id alone.
    EXPECT_TRUE(GyxFieldParser::registerSharedParser(0x937E, &first));
    for (uint16_t id : {0x817E, 0x917E, 0x927E, 0x937E, 0x947E, 0x957E})
        EXPECT_EQ(parsers.lookup(id), &first) << std::hex << id;
    // Succeeds although 0x817E is taken, because 0x82 is outside the GNSS sets and only 0x827E is
    // tried.
    EXPECT_TRUE(GyxFieldParser::registerSharedParser(0x827E, &first));
    // An erase count of 1 for each id also proves that all seven were registered.
    for (uint16_t id : {0x817E, 0x917E, 0x927E, 0x937E, 0x947E, 0x957E, 0x827E})
        EXPECT_EQ(parsers.erase(id), 1u);
    EXPECT_EQ(parsers.size(), 307u);
}

TEST(GyxFieldParser, UnregisteredFieldGivesExactlyOneBytesPoint)
{
    // An empty payload must still give a point, with empty bytes, and not be dropped.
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
    // A shared field in the displacement set falls back the same way.
    GyxDataPoints points;
    GyxFieldParser::parseField(GyxDataField(0x90D3, gyxtest::stream("01 02")), points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].storedAs(), valueType_Bytes);
}

TEST(GyxFieldParser, LooksUpTheExactIdOnly)
{
    const CountingParser parser;
    // 0x82D0 has a start-up parser, which this object puts back at the end of the test.
    const ScopedRegistration registration(0x82D0, parser);
    GyxDataPoints points;
    GyxFieldParser::parseField(GyxDataField(0x82D0, gyxtest::stream("01 02")), points);
    // 0x90D0 has the same canonical id as 0x82D0, yet it must not borrow that parser.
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
    // The masked bits are moved down to bit 0: 0xF0 & 0x30 = 0x30, and shifted right by 4 that is
    // 3.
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

    // The unary plus turns each lambda into a function pointer, giving the list a single element
    // type.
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
