// Read of many node EEPROM words at once (command 0x000A, third framing only): the node answers with the
// id followed by (location, value) pairs of its choosing, starting at the location asked for. A reply
// whose pairs are not whole is no match. No failure reply.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <cstdint>
#include <map>
#include <memory>

namespace vexa
{

class BatchEepromRead
{
public:
    static constexpr uint16_t commandId = 0x000A;

    static ByteStream buildCommand(uint32_t nodeAddress, uint16_t startLocation);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;

        // Location -> value; empty until a reply matched (and after a reply without pairs).
        std::map<uint16_t, uint16_t> result() const;

    private:
        std::map<uint16_t, uint16_t> m_words;
    };
};

} // namespace vexa
