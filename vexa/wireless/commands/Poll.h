// Poll of a node's current channel values (command 0xDA7A, the channels as a 16-bit mask). Long-running
// like the auto-calibration: a started reply, then the values: id, the reply's own channel mask (bit i is
// channel i + 1) and one float per channel it names, in channel order. A reply whose length does not fit
// its mask is no match and leaves nothing behind.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/ChannelMask.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/commands/LongRunningNodeResponse.h"

#include <map>
#include <memory>

namespace vexa
{

class Poll
{
public:
    static constexpr uint16_t commandId = 0xDA7A;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                   const ChannelMask& channels);

    class Response : public LongRunningNodeResponse
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress);
        ~Response() override;

        using LongRunningNodeResponse::match_success;
        bool match_success(const WirelessPacket& packet) override;

        // By channel number.
        std::map<uint8_t, float> values() const;

    private:
        std::map<uint8_t, float> m_values;
    };
};

} // namespace vexa
