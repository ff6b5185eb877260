// Ping of the base station itself: the legacy form is the single byte 0x01, answered by 0x01; the
// framed form (command 0x0001) is answered by a success reply echoing the id. Neither has a failure
// reply: only the time-out fails.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class BaseStation_Ping
{
public:
    static constexpr uint16_t commandId = 0x0001;

    static ByteStream buildCommand();

    class Response : public WirelessResponsePattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(DataBuffer& data) override;
    };
};

class BaseStation_Ping_v2
{
public:
    static constexpr uint16_t commandId = 0x0001;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version);

    class Response : public WirelessResponsePattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
    };
};

} // namespace vexa
