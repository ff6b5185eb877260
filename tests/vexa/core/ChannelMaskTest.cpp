/*
 * Pins down two views of the same 16-bit mask: one numbers its bits from 0, the other numbers
 * channels from 1. Numbers outside the range read as disabled instead of failing. Channel masks
 * also compare by value, which lets them serve as map keys.
 */
#include "vexa/core/ChannelMask.h"
#include "vexa/core/BitMask.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{

TEST(BitMaskTest, BitsCountsAndBounds)
{
    vexa::BitMask empty;
    EXPECT_EQ(empty.toMask(), 0);
    EXPECT_EQ(empty.enabledCount(), 0);
    EXPECT_EQ(empty.lastBitEnabled(), -1);

    vexa::BitMask ends(0x8001);
    EXPECT_TRUE(ends.enabled(0));
    EXPECT_TRUE(ends.enabled(15));
    EXPECT_EQ(ends.enabledCount(), 2);
    EXPECT_EQ(ends.lastBitEnabled(), 15);
    EXPECT_EQ(ends.toMask(), 0x8001);

    vexa::BitMask mask;
    EXPECT_FALSE(mask.enabled(16));
    // Enabling a bit past 15 is ignored: it neither throws nor wraps round to bit 0.
    mask.enable(16);
    EXPECT_EQ(mask.toMask(), 0);
    mask.enable(3);
    EXPECT_EQ(mask.toMask(), 0x0008);
    mask.enable(3, false);
    EXPECT_EQ(mask.toMask(), 0);
}

TEST(ChannelMaskTest, ChannelsAreOneBased)
{
    // 0x0005 has bits 0 and 2 set, which are channels 1 and 3.
    vexa::ChannelMask mask(0x0005);
    EXPECT_TRUE(mask.enabled(1));
    EXPECT_FALSE(mask.enabled(2));
    EXPECT_TRUE(mask.enabled(3));
    EXPECT_FALSE(mask.enabled(0));
    EXPECT_FALSE(mask.enabled(17));
    EXPECT_EQ(mask.count(), 2);
    EXPECT_EQ(mask.lastChEnabled(), 3);
    // With no channel enabled the answer is 0, which is no valid channel, where the bit mask
    // answers -1.
    EXPECT_EQ(vexa::ChannelMask().lastChEnabled(), 0);

    vexa::ChannelMask copy = mask;
    mask.fromMask(0x0001);
    EXPECT_EQ(copy.toMask(), 0x0005);
}

TEST(ChannelMaskTest, OrdersByMaskValue)
{
    vexa::ChannelMask three(0x0003), four(0x0004);
    EXPECT_TRUE(three < four);
    EXPECT_TRUE(four > three);
    EXPECT_TRUE(three == vexa::ChannelMask(0x0003));
    EXPECT_TRUE(three != four);

    // The keys go in unsorted, so the walk comes out ascending through the mask's own ordering.
    std::map<vexa::ChannelMask, int> byMask = {{four, 4}, {vexa::ChannelMask(0x0001), 1}, {three, 3}};
    std::vector<uint16_t> walked;
    for (const auto& [key, value] : byMask)
        walked.push_back(key.toMask());
    EXPECT_EQ(walked, (std::vector<uint16_t>{0x0001, 0x0003, 0x0004}));
}

} // namespace
