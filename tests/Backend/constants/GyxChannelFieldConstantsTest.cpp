/*
 * Checks the channel field tables of the built constants, names under VEXA and labels under
 * VEXA_LABELS. A field id carries its class in the high byte and its descriptor in the low byte,
 * and the tests split ids that way to compare classes with one another. Keys are decimal text, so
 * 0x8240 is found under "33344". Both tables run in two directions, and a string value marks the
 * half that is keyed by id.
 */
#include "BuiltConstants.h"

#include "vexa/inertial/GyxTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

namespace Quennix
{
namespace
{

using testing::constantsAt;
using testing::numberAt;

// Names are unique, so each id has one name and that name leads back to the same id.
const boost::json::object& fieldNames()
{
    return constantsAt({"VEXA", "GyxTypes", "ChannelField"});
}

// Labels may be shared by several ids, so going from a label back to an id can lose information.
const boost::json::object& fieldLabels()
{
    return constantsAt({"VEXA_LABELS", "GyxTypes", "ChannelField"});
}

TEST(GyxChannelFieldConstants, EachClassHasItsIdsUnderItsPrefix)
{
    struct Set
    {
        std::uint32_t descriptorSet;
        const char* prefix;
        int ids;
    };
    // The id counts add up to 320 over the nine classes. GNSS and its five numbered receiver
    // classes have 36 each, as they repeat the same fields.
    const Set sets[] = {{0x80, "SENSOR_", 30}, {0x81, "GNSS_", 36},   {0x82, "ESTFILTER_", 62},
                        {0x91, "GNSS_1_", 36}, {0x92, "GNSS_2_", 36}, {0x93, "GNSS_3_", 36},
                        {0x94, "GNSS_4_", 36}, {0x95, "GNSS_5_", 36}, {0xA0, "SYSTEM_", 12}};
    std::map<std::uint32_t, int> idsPerSet;
    for (const auto& member : fieldNames())
    {
        // Number values are the name-to-id half; it is covered below, where each name found is
        // looked up in turn.
        if (!member.value().is_string())
        {
            continue;
        }
        const auto id = std::stoul(std::string(member.key()));
        // Dropping the low byte leaves the class: 33344 is 0x8240, so its class is 0x82 and its
        // name must start with ESTFILTER_.
        const auto set = static_cast<std::uint32_t>(id >> 8);
        ++idsPerSet[set];
        const auto name = std::string(member.value().as_string());
        const auto* own =
            std::find_if(std::begin(sets), std::end(sets), [set](const Set& s) { return s.descriptorSet == set; });
        // Must stop the test here, because own is dereferenced on the next line and would
        // otherwise point past the table.
        ASSERT_NE(own, std::end(sets)) << member.key();
        EXPECT_TRUE(name.starts_with(own->prefix)) << name;
        EXPECT_EQ(numberAt(fieldNames(), name), id) << name;
        EXPECT_TRUE(fieldLabels().contains(member.key())) << name;
    }
    for (const auto& set : sets)
    {
        // Indexing the map yields 0 for a class that had no ids, so an absent class fails on its
        // count.
        EXPECT_EQ(idsPerSet[set.descriptorSet], set.ids) << set.prefix;
    }
    EXPECT_EQ(idsPerSet.size(), std::size(sets));
    // 640 is the 320 ids written both ways. The label table is smaller because a label shared by
    // several ids is a single key.
    EXPECT_EQ(fieldNames().size(), 640u);
    EXPECT_EQ(fieldLabels().size(), 423u);
}

TEST(GyxChannelFieldConstants, SharedAndReceiverFieldsRepeatUnderEveryClass)
{
    // Both helpers throw when the id is absent, so a lost field fails the test even without a
    // check of its own.
    const auto nameOf = [](std::uint32_t id) { return std::string(fieldNames().at(std::to_string(id)).as_string()); };
    const auto labelOf = [](std::uint32_t id) { return std::string(fieldLabels().at(std::to_string(id)).as_string()); };

    EXPECT_EQ(nameOf(0x82D3), "ESTFILTER_SHARED_GPS_TIMESTAMP");
    EXPECT_EQ(labelOf(0x82D3), "GPS Timestamp");
    EXPECT_EQ(nameOf(0xA0D0), "SYSTEM_SHARED_EVENT_SOURCE");
    EXPECT_EQ(nameOf(0x9103), "GNSS_1_LLH_POSITION");
    EXPECT_EQ(labelOf(0x9103), "Position (LLH)");
    EXPECT_EQ(nameOf(0x9531), "GNSS_5_RTK_CORRECTIONS_STATUS");
    EXPECT_EQ(labelOf(0x9531), "GNSS RTK Corrections Status");
    EXPECT_EQ(numberAt(fieldNames(), "GNSS_3_RTK_CORRECTIONS_STATUS"), 37681u);
    EXPECT_EQ(numberAt(fieldNames(), "ESTFILTER_ECEF_POS"), 33344u);
    EXPECT_EQ(labelOf(33344), "Position (ECEF)");
    EXPECT_EQ(nameOf(0x8161), "GNSS_GPS_EPHEMERIS");
    EXPECT_EQ(nameOf(0x9463), "GNSS_4_GALILEO_EPHEMERIS");

    // Every descriptor of a receiver class is the GNSS class's, under the same label.
    for (const auto& member : fieldLabels())
    {
        if (!member.value().is_string())
        {
            continue;
        }
        const auto id = static_cast<std::uint32_t>(std::stoul(std::string(member.key())));
        const auto descriptor = id & 0xFF;
        // Picks the id whose label must be the same. Descriptors from 0xD0 up are shared by the
        // classes and go to class 0x80, so 0x82D3 is compared with 0x80D3. This case has to come
        // first, or a receiver's shared field would go to the GNSS class. Receiver fields go to
        // 0x81, so 0x9103 is compared with 0x8103; other ids are compared with themselves.
        const auto twin = descriptor >= 0xD0                       ? 0x8000 | descriptor
                          : (id >> 8) >= 0x91 && (id >> 8) <= 0x95 ? 0x8100 | descriptor
                                                                   : id;
        EXPECT_EQ(member.value().as_string(), labelOf(twin)) << member.key();
    }

    // A label that stands at several ids reads back as the highest of them.
    EXPECT_EQ(numberAt(fieldLabels(), "Position (LLH)"), 38147u);
    // 41168 is 0xA0D0, from the highest class that has the field. Within one class the same rule
    // holds: 0x8230 and 0x8234 share the antenna label, and 33332 is 0x8234.
    EXPECT_EQ(numberAt(fieldLabels(), "Event Source"), 41168u);
    EXPECT_EQ(numberAt(fieldLabels(), "GNSS Antenna Correction"), 33332u);
    EXPECT_EQ(labelOf(0x8230), "GNSS Antenna Correction");
}

TEST(GyxChannelFieldConstants, IdsOutsideTheTablesAreAbsent)
{
    // Descriptors the page has no use for, though the library parses some of them.
    for (const std::uint32_t absent : {0x800Du, 0x8016u, 0x821Au, 0x821Bu, 0x9001u, 0x8101u, 0x81D9u, 0xA004u})
    {
        EXPECT_FALSE(fieldNames().contains(std::to_string(absent))) << absent;
        EXPECT_FALSE(fieldLabels().contains(std::to_string(absent))) << absent;
    }
    // Covers the gap before the shared descriptors, which begin at 0xD0, so the loop ends just
    // short of 0x82D0.
    for (std::uint32_t id = 0x8252; id < 0x82D0; ++id)
    {
        EXPECT_FALSE(fieldNames().contains(std::to_string(id))) << id;
    }
    EXPECT_FALSE(fieldNames().contains("ESTFILTER_MAG_BIAS"));
    // Compared with the library's own enumerator, so the page and the library can't drift apart on
    // this id.
    EXPECT_EQ(numberAt(fieldNames(), "ESTFILTER_FRAME_CONFIG_ERROR_UNCERT"),
              vexa::GyxTypes::ESTFILTER_FRAME_CONFIG_ERROR_UNCERT);
}

} // namespace
} // namespace Quennix
