/*
 * Checks how names for data points are looked up and put together. The first tests read the name
 * tables directly, where a missing row gives nullptr or an empty position. The later ones go
 * through channelName, which finds the table row shared by related field ids, adds a GNSS prefix
 * or a data class suffix, and appends the identifiers. The last test holds this path to returning
 * one lasting string object per name, also when several threads ask for a new name at once.
 */
#include "vexa/inertial/GyxChannelNames.h"
#include "vexa/inertial/GyxDataPoint.h"
#include "vexa/inertial/GyxFieldIds.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace vexa;
using Q = GyxTypes::ChannelQualifier;
using K = GyxTypes::AdditionalIdentifiers;

TEST(GyxNameTables, HoldTheirRows)
{
    EXPECT_EQ(GyxChannelNames::entries().size(), 338u);
    EXPECT_EQ(GyxFieldQualifiers::entries().size(), 32u);
    EXPECT_EQ(GyxIdentifierKindNames::entries().size(), 8u);
    EXPECT_EQ(GyxIdentifierValueNames::entries().size(), 86u);
    EXPECT_EQ(GyxIdentifierSpecifierNames::entries().size(), 2u);
    EXPECT_STREQ(notFoundText, "Not Found");

    // No key twice.
    std::set<std::pair<uint16_t, uint16_t>> names;
    for (const auto& entry : GyxChannelNames::entries())
        EXPECT_TRUE(names.insert({entry.field, entry.qualifier}).second) << std::hex << entry.field;
    // A value id is unique only within its kind, so the kind is part of the key and the same id
    // may appear again under another kind.
    std::set<std::pair<uint32_t, uint32_t>> values;
    for (const auto& entry : GyxIdentifierValueNames::entries())
        EXPECT_TRUE(values.insert({entry.kind, entry.id}).second) << entry.kind << " " << entry.id;
}

TEST(GyxNameTables, Lookups)
{
    struct Case
    {
        uint32_t field;
        uint32_t qualifier;
        const char* name; // nullptr: absent
    };
    const Case cases[] = {
        {0x8004, Q::X, "scaledAccelX"},
        {0x8004, 4, nullptr},
        {0x8009, Q::MATRIX, "orientMatrix"},
        {0x80D3, Q::TIME_OF_WEEK, "timeInfo_tow"},
        {0x82D3, Q::TIME_OF_WEEK, nullptr}, // the table holds canonical ids only
        {0x8103, Q::HEIGHT_ABOVE_ELLIPSOID, "heightAboveElipsoid"},
        {0xA001, 252, "builtInTest_imu_bitFactoryBits"},
        {0xA001, 248, "builtInTest_system_bitGeneral"},
        {0xA001, Q::STATUS, "builtInTest"},
        {0x8122, Q::RANGE_UNC, "rawObs_pseudorange_unc"},
        {0x9002, Q::DISPLACEMENT, "displacementMillimeters"},
    };
    for (const Case& c : cases)
    {
        const char* found = GyxChannelNames::find(c.field, c.qualifier);
        if (c.name == nullptr)
            EXPECT_EQ(found, nullptr) << std::hex << c.field;
        else
            EXPECT_STREQ(found, c.name) << std::hex << c.field;
    }

    EXPECT_EQ(GyxIdentifierKindNames::find(8), nullptr);
    EXPECT_STREQ(GyxIdentifierKindNames::find(7), "aidFrameId");
    EXPECT_STREQ(GyxIdentifierValueNames::find(2, 3), "galileo");
    for (uint32_t signal : {1u, 96u, 128u})
        EXPECT_STREQ(GyxIdentifierValueNames::find(4, signal), "sig-L1CA") << signal;
    EXPECT_EQ(GyxIdentifierValueNames::find(6, 3), nullptr);
    EXPECT_STREQ(GyxIdentifierSpecifierNames::find(1, 1, 5), "rec");
    EXPECT_STREQ(GyxIdentifierSpecifierNames::find(2, 1, 5), "rec");
    EXPECT_EQ(GyxIdentifierSpecifierNames::find(3, 1, 5), nullptr);
}

TEST(GyxNameTables, QualifierPositions)
{
    using P = GyxQualifierPosition;
    // The second argument is a qualifier and the third a position counted from 1; 0 means not
    // given. In 0x8203 position 5 gives VALID_FLAGS, and X gives position 2. Position 6 is past
    // the end, so the result is the empty P{}, as it is when neither is given or the field has no
    // list.
    EXPECT_EQ(GyxFieldIds::qualifiersOf(0x8203, 0, 5), (P{Q::VALID_FLAGS, 5}));
    EXPECT_EQ(GyxFieldIds::qualifiersOf(0x8203, Q::X, 0), (P{Q::X, 2}));
    EXPECT_EQ(GyxFieldIds::qualifiersOf(0x8203, 0, 6), (P{}));
    EXPECT_EQ(GyxFieldIds::qualifiersOf(0x8203, 0, 0), (P{}));
    EXPECT_EQ(GyxFieldIds::qualifiersOf(0x8001, Q::X, 1), (P{}));
    // Both given: the qualifier decides.
    EXPECT_EQ(GyxFieldIds::qualifiersOf(0x8203, Q::Z, 1), (P{Q::Z, 4}));
    // The orientation matrix is one MATRIX point, but its parameters are the nine elements.
    EXPECT_EQ(GyxFieldIds::qualifiersOf(0x8009, 0, 9), (P{Q::M8, 9}));
    EXPECT_EQ(GyxFieldIds::qualifiersOf(0xA0D7, 0, 2), (P{Q::VALID_FLAGS, 2}));

    // A field without a qualifier list, here 0x8001, gets no entry in the map, so three fields
    // give two lists. Within a list the qualifiers stand in position order.
    const auto lists = GyxFieldIds::qualifiersForFields({0x8004, 0x8001, 0xA003});
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists.at(0x8004), (std::vector<P>{{Q::X, 1}, {Q::Y, 2}, {Q::Z, 3}}));
    EXPECT_EQ(lists.at(0xA003), (std::vector<P>{{Q::STATUS, 1}}));
}

TEST(GyxChannelNames, ComposedFromCanonicalIdsWithPrefixesAndSuffixes)
{
    struct Case
    {
        uint16_t field;
        uint16_t qualifier;
        const char* name;
    };
    // The GNSS number comes from the high byte of the id: 0x92 gives gnss2_ and 0x95 gives gnss5_,
    // while 0x90 and 0x81 give no prefix. Shared time fields can get a suffix for their set
    // instead, so 0x80D3 and 0x82D3 differ only there. A pair without a row becomes unknown_, the
    // id in decimal and the qualifier: 0x8004 is 32772, and 0x9203 with X gives unknown_37379-1
    // with no gnss2_ in front.
    const Case cases[] = {
        {0x8004, Q::X, "scaledAccelX"},
        {0x8211, Q::WEEK_NUMBER, "estFilterGpsTimeWeekNum"},
        {0x80D3, Q::TIME_OF_WEEK, "timeInfo_tow_ahrsImu"},
        {0x81D3, Q::TIME_OF_WEEK, "timeInfo_tow_gnss"},
        {0x82D3, Q::TIME_OF_WEEK, "timeInfo_tow_estFilter"},
        {0xA0D1, Q::TICK, "timeInfo_ticks_system"},
        {0x92D3, Q::TIME_OF_WEEK, "gnss2_timeInfo_tow"},
        {0x90D3, Q::TIME_OF_WEEK, "timeInfo_tow"},
        {0x9209, Q::TIME_OF_WEEK, "gnss2_gpsTimeTow"},
        {0x8109, Q::TIME_OF_WEEK, "gpsTimeTow"},
        {0x9503, Q::HEIGHT_ABOVE_ELLIPSOID, "gnss5_heightAboveElipsoid"},
        {0xA001, 255, "builtInTest_gnss_bitReceivers"},
        {0x8004, 9, "unknown_32772-9"},
        {0x9203, Q::X, "unknown_37379-1"},
        {0x01D3, Q::TIME_OF_WEEK, "timeInfo_tow"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GyxChannelNames::channelName(c.field, c.qualifier), c.name) << std::hex << c.field;
}

TEST(GyxChannelNames, IdentifierNames)
{
    struct Case
    {
        AdditionalIdentifier identifier;
        const char* withValueNames;
        const char* withoutValueNames;
    };
    // With value names on, a value that has a row uses its text alone: constellation 3 is galileo,
    // not gnssId_3. A value without one falls back to its kind's name and number. A named
    // specifier follows in both forms, giving gnss_rec_2 and aidType_1_rec_2, but specifier 3 has
    // no name and is dropped.
    const Case cases[] = {
        {{K::GNSS_RECEIVER_ID, 2}, "rec_2", "rec_2"},
        {{K::GNSS_CONSTELLATION, 3}, "galileo", "gnssId_3"},
        {{K::GNSS_SIGNAL_ID, 96}, "sig-L1CA", "sig_96"},
        {{K::GNSS_SATELLITE_ID, 17}, "sat_17", "sat_17"},
        {{K::GNSS_RF_BAND, 5}, "rf-L5", "rfBand_5"},
        {{K::AIDING_MEASUREMENT_TYPE, 1, 2}, "gnss_rec_2", "aidType_1_rec_2"},
        {{K::AIDING_MEASUREMENT_TYPE, 1, 3}, "gnss", "aidType_1"},
        {{K::AIDING_FRAME_ID, 4}, "aidFrameId_4", "aidFrameId_4"},
        {{9, 3, 2}, "unknownId_3", "unknownId_3"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.identifier.name(true), c.withValueNames);
        EXPECT_EQ(c.identifier.name(false), c.withoutValueNames);
    }
    EXPECT_TRUE(AdditionalIdentifier(K::AIDING_MEASUREMENT_TYPE, 1, 1).hasSpecifierName());
    EXPECT_EQ(AdditionalIdentifier(K::AIDING_MEASUREMENT_TYPE, 1, 1).specifierName(),
              std::optional<std::string>("rec"));
    EXPECT_FALSE(AdditionalIdentifier(K::AIDING_MEASUREMENT_TYPE, 2, 1).hasSpecifierName());
    EXPECT_EQ(AdditionalIdentifier(K::GNSS_SATELLITE_ID, 1, 1).specifierName(), std::nullopt);
}

TEST(GyxChannelNames, PointNamesAppendTheirIdentifiers)
{
    const GyxDataPoint aiding(0x8246, Q::STATUS, {AdditionalIdentifier(K::AIDING_MEASUREMENT_TYPE, 1, 2)},
                              valueType_uint8, uint8_t{5});
    EXPECT_EQ(aiding.channelName(true), "aidingSummary_status_gnss_rec_2");
    EXPECT_EQ(aiding.channelName(false), "aidingSummary_status_aidType_1_rec_2");

    // Identifiers are appended in the order given, each after an underscore. Leaving out the
    // argument of channelName gives the value names.
    const GyxDataPoint observation(
        0x9222, Q::DOPPLER,
        {AdditionalIdentifier(K::GNSS_RECEIVER_ID, 1), AdditionalIdentifier(K::GNSS_CONSTELLATION, 1),
         AdditionalIdentifier(K::GNSS_SATELLITE_ID, 12), AdditionalIdentifier(K::GNSS_SIGNAL_ID, 1)},
        valueType_float, 1.0f);
    EXPECT_EQ(observation.channelName(), "gnss2_rawObs_doppler_rec_1_gps_sat_12_sig-L1CA");
    EXPECT_EQ(observation.channelName(false), "gnss2_rawObs_doppler_rec_1_gnssId_1_sat_12_sig_1");

    // An unknown pair keeps its unknown name and still gets the identifiers.
    const GyxDataPoint unknown(0x8004, 9, {AdditionalIdentifier(9, 3)}, valueType_float, 1.0f);
    EXPECT_EQ(unknown.channelName(), "unknown_32772-9_unknownId_3");

    // More identifiers than the fast cache keys on.
    GyxDataPoint::Identifiers many;
    for (uint32_t i = 0; i < 8; ++i)
        many.emplace_back(K::GNSS_SATELLITE_ID, i);
    const GyxDataPoint crowded(0x810C, Q::FLAGS, many, valueType_uint16, uint16_t{0});
    EXPECT_EQ(crowded.channelName(), "svi_flags_sat_0_sat_1_sat_2_sat_3_sat_4_sat_5_sat_6_sat_7");
}

TEST(GyxChannelNames, NamesAreInternedAndSafeToShareAcrossThreads)
{
    // Every known name is already clean, and the same text object comes back every time.
    for (const auto& entry : GyxChannelNames::entries())
        for (uint16_t id : GyxFieldIds::sharedFieldIds(entry.field))
        {
            // The reference matters: a copy would have an address of its own, and the identity
            // check below would compare the wrong object.
            const std::string& name = GyxChannelNames::channelName(id, entry.qualifier);
            EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._"),
                      std::string::npos)
                << name;
            EXPECT_EQ(&name, &GyxChannelNames::channelName(id, entry.qualifier));
        }

    // Threads racing for the same new names all get the same objects.
    constexpr int threads = 8;
    // Sized before the threads start, so the vector doesn't move, and each thread writes only its
    // own 200 slots; thread 2 fills 400 to 599. That lets them write without a lock.
    std::vector<const std::string*> seen(threads * 200);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&seen, t]
            {
                for (uint32_t satellite = 0; satellite < 200; ++satellite)
                {
                    // id lives for one pass of the loop and is handed over as a pointer and a
                    // count, so only the address of the name may be kept after it.
                    const AdditionalIdentifier id(K::GNSS_SATELLITE_ID, 1000 + satellite);
                    seen[static_cast<std::size_t>(t) * 200 + satellite] =
                        &GyxChannelNames::channelName(0x930C, Q::AZIMUTH, {&id, 1}, true);
                }
            });
    // The joins must come before the reads below: they end the threads' writes and make them
    // visible here.
    for (std::thread& worker : workers)
        worker.join();
    // Thread 0's pointers are the reference. Equal pointers show that the threads share one object
    // per name, which equal text wouldn't.
    for (int t = 1; t < threads; ++t)
        for (std::size_t satellite = 0; satellite < 200; ++satellite)
            EXPECT_EQ(seen[static_cast<std::size_t>(t) * 200 + satellite], seen[satellite]);
    EXPECT_EQ(*seen[5], "gnss3_svi_azimuth_sat_1005");
}
