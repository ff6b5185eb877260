/*
 * Covers reading a version out of free text, printing it, and ordering two versions part by part.
 */
#include "vexa/core/Version.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(VersionTest, ParsesFirstNumberRun)
{
    struct Case
    {
        std::string text;
        bool parsed;
        std::string version;
    };
    // Only the first run of numbers counts, so build 9.9 is ignored. Missing or empty parts become
    // 0: 1..3 gives 1.0.3.
    const Case cases[] = {
        {"version 10.2", true, "10.2.0"},
        {"1.2.3", true, "1.2.3"},
        {"v7", true, "7.0.0"},
        {"fw 2.14.1 build 9.9", true, "2.14.1"},
        {"1..3", true, "1.0.3"},
        {"abc", false, "4.5.6"},
        {"", false, "4.5.6"},
    };
    for (const auto& c : cases)
    {
        // Starting from 4.5.6 shows two things: failed parsing leaves the old version alone, and
        // v7 resets the other parts to 0.
        vexa::Version version(4, 5, 6);
        EXPECT_EQ(version.fromString(c.text), c.parsed) << c.text;
        EXPECT_EQ(version.str(), c.version) << c.text;
    }

    vexa::Version parts;
    ASSERT_TRUE(parts.fromString("3.4.5"));
    EXPECT_EQ(parts.majorPart(), 3);
    EXPECT_EQ(parts.minorPart(), 4);
    EXPECT_EQ(parts.patchPart(), 5);
    EXPECT_EQ(vexa::Version().str(), "0.0.0");
}

TEST(VersionTest, ComparesMajorThenMinorThenPatch)
{
    using vexa::Version;
    EXPECT_LT(Version(1, 9, 9), Version(2, 0, 0));
    EXPECT_LT(Version(2, 0, 9), Version(2, 1, 0));
    EXPECT_LT(Version(2, 1, 0), Version(2, 1, 1));
    // Parts compare as numbers; as text, 10 would sort before 9.
    EXPECT_GT(Version(10, 0, 0), Version(9, 99, 99));
    EXPECT_EQ(Version(1, 2, 3), Version(1, 2, 3));
    EXPECT_NE(Version(1, 2, 3), Version(1, 2, 4));
    EXPECT_LE(Version(1, 2, 3), Version(1, 2, 3));
    // A lower bound, so later library versions pass as well.
    EXPECT_GE(vexa::LIBRARY_VERSION, Version(67, 1, 0));
}

} // namespace
