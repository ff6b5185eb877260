// Ping of a node (command 0x0002), in either framing. The node answers only on success: in the third
// framing with a success reply (type 0x22) echoing the id, in the first and second with type 0x02 and the
// payload 0x0000. The reply's signal strengths become the ping's result.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/PingResponse.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class LongPing
{
public:
    static constexpr uint16_t commandId = 0x0002;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;

        // Success false and both strengths 999 until the node answered.
        PingResponse result() const;

    private:
        PingResponse m_result;
    };
};

} // namespace vexa
