// One received frame through the library's parser, as the command tests' replies arrive.
#pragma once

#include "vexa/core/DataBuffer.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/wireless/WirelessPacketCollector.h"
#include "vexa/wireless/WirelessParser.h"

#include <gtest/gtest.h>

#include <memory>

namespace wirelesstest
{

// The frame must parse whole into one packet.
inline vexa::WirelessPacket packetOf(const vexa::Bytes& frame)
{
    vexa::WirelessPacketCollector collector;
    vexa::RawBytePacketCollector raw;
    vexa::WirelessParser parser(collector, std::weak_ptr<vexa::ResponseCollector>(), raw);
    vexa::DataBuffer buffer(frame);
    vexa::WirelessPacket packet;
    EXPECT_EQ(parser.parseAsPacket(buffer, packet, 15), vexa::WirelessParser::parsePacketResult_completePacket);
    return packet;
}

} // namespace wirelesstest
