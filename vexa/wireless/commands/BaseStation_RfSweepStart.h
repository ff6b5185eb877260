// Puts the base station into RF sweep mode (command 0x00ED): payload 00ED OPTIONS(2) BEGIN(4) END(4)
// INTERVAL(4) (the 16-bit options, last among the arguments, come first on the wire). The success
// reply echoes the whole payload; there is no failure reply. A standard sweep sends all four as 0.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class BaseStation_RfSweepStart
{
public:
    static constexpr uint16_t commandId = 0x00ED;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t beginFreq, uint32_t endFreq,
                                   uint32_t interval, uint16_t options);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t beginFreq, uint32_t endFreq, uint32_t interval,
                 uint16_t options);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;

    private:
        uint32_t m_beginFreq;
        uint32_t m_endFreq;
        uint32_t m_interval;
        uint16_t m_options;
    };
};

} // namespace vexa
