// Putting a node to sleep. The legacy form is three raw bytes (0x32 and the 16-bit address) that nobody
// answers; the framed form (command 0x0032) is answered on success by a reply echoing the id.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class Sleep
{
public:
    static ByteStream buildCommand(uint32_t nodeAddress);
};

class Sleep_v2
{
public:
    static constexpr uint16_t commandId = 0x0032;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
    };
};

} // namespace vexa
