// Asks a node for its diagnostic values now (command 0x0009). The reply (type 0x22) is the id and a chain of
// tagged items that fills the payload exactly; items are decoded like those of the periodic diagnostic
// packet, and a chain that does not hold together is no match.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/DataSweep.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class GetDiagnosticInfo
{
public:
    static constexpr uint16_t commandId = 0x0009;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;

        DataSweep::ChannelData result() const;

    private:
        DataSweep::ChannelData m_points;
    };
};

} // namespace vexa
