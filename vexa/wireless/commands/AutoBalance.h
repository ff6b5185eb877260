// Auto-balance of one node channel: the node moves the channel's hardware offset until the reading sits at
// the target. Legacy (raw 0x62, the target as a count of 4096): nothing answers. Framed (command 0x0065,
// the target as a percentage): one final reply echoes channel and target and carries the error flag, the
// percentage achieved and the offset stored; flags 0 and 1 are a success, higher flags a failure.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/AutoCalResult.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class AutoBalance
{
public:
    static constexpr uint8_t commandByte = 0x62;

    static ByteStream buildCommand(uint32_t nodeAddress, uint8_t channel, uint16_t targetCount);
};

class AutoBalance_v2
{
public:
    static constexpr uint16_t commandId = 0x0065;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint8_t channel,
                                   float targetPercent);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress, uint8_t channel,
                 float targetPercent);
        ~Response() override;

        using WirelessResponsePattern::match;
        bool match(const WirelessPacket& packet) override;

        AutoBalanceResult result() const;

    private:
        uint8_t m_channel;
        float m_target;
        AutoBalanceResult m_result;
    };
};

} // namespace vexa
