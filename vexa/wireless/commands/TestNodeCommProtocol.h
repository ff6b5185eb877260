// Asks the base station whether a node can talk in a radio protocol (command 0x0013, sent to the base
// station itself). Both answers echo the node and the protocol: a success reply (type 0x31) or a failure
// reply (type 0x32; in the third framing one byte longer).
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"
#include "vexa/wireless/WirelessTypes.h"

#include <memory>

namespace vexa
{

class TestNodeCommProtocol
{
public:
    static constexpr uint16_t commandId = 0x0013;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                   WirelessTypes::CommProtocol protocol);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress,
                 WirelessTypes::CommProtocol protocol);
        ~Response() override;

        using WirelessResponsePattern::match_fail;
        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
        bool match_fail(const WirelessPacket& packet) override;

    private:
        // Type, address, length and the echoed node and protocol.
        bool isAnswer(const WirelessPacket& packet, WirelessPacket::PacketType type, uint32_t thirdFramingSize) const;

        uint32_t m_node;
        WirelessTypes::CommProtocol m_protocol;
    };
};

} // namespace vexa
