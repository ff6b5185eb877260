/*
 * Checks that nameFromAddress prints an address as unsigned decimal, from 0 up to the 32-bit
 * maximum, 4294967295.
 */
#include "vexa/wireless/WirelessNode.h"

#include <gtest/gtest.h>

namespace
{

TEST(WirelessNodeTest, NameIsTheAddressInDecimal)
{
    EXPECT_EQ(vexa::WirelessNode::nameFromAddress(0), "0");
    EXPECT_EQ(vexa::WirelessNode::nameFromAddress(12345), "12345");
    EXPECT_EQ(vexa::WirelessNode::nameFromAddress(4294967295u), "4294967295");
}

} // namespace
