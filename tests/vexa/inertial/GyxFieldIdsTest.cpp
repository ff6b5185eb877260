// The field-id families: which ids stand for one field in several data classes, and the id a field's
// name and shared data are filed under.
#include "vexa/inertial/GyxFieldIds.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vexa;

TEST(GyxFieldIds, CanonicalIds)
{
    struct Case
    {
        uint16_t field;
        uint16_t canonical;
        bool gnss;
    };
    const Case cases[] = {
        {0x82D3, 0x80D3, false}, // shared: under set 0x80 whatever set carried it
        {0x92D3, 0x80D3, true},  // shared before GNSS
        {0x90D3, 0x80D3, false}, // the displacement set has no shared parsers, but the name rule holds
        {0xA0D8, 0x80D8, false}, {0x80D0, 0x80D0, false},
        {0x9209, 0x8109, true}, // a receiver set's field stands under set 0x81
        {0x9503, 0x8103, true},  {0x8109, 0x8109, true},
        {0x9003, 0x9003, false}, // 0x90 is no GNSS set
        {0x9603, 0x9603, false}, {0x8211, 0x8211, false},
        {0x82CF, 0x82CF, false}, // below the shared descriptors
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "field 0x" << std::hex << c.field);
        EXPECT_EQ(GyxFieldIds::canonicalFieldId(c.field), c.canonical);
        EXPECT_EQ(GyxFieldIds::isGnssDataClass(c.field), c.gnss);
    }
    EXPECT_EQ(GyxFieldIds::fieldId(0x92, 0x09), 0x9209);
}

TEST(GyxFieldIds, SharedIdsInDataClassOrder)
{
    using Ids = std::vector<uint16_t>;
    const Ids shared{0x80D3, 0x82D3, 0x81D3, 0x91D3, 0x92D3, 0x93D3, 0x94D3, 0x95D3, 0xA0D3};
    EXPECT_EQ(GyxFieldIds::sharedFieldIds(0x80D3), shared);
    EXPECT_EQ(GyxFieldIds::sharedFieldIds(0x93D3), shared);
    EXPECT_EQ(GyxFieldIds::sharedFieldIds(0x9209), (Ids{0x8109, 0x9109, 0x9209, 0x9309, 0x9409, 0x9509}));
    EXPECT_EQ(GyxFieldIds::sharedFieldIds(0x8004), Ids{0x8004});
    EXPECT_EQ(GyxFieldIds::sharedFieldIds(0x9004), Ids{0x9004});
}
