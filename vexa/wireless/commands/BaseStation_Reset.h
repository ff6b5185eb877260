// Reset of the base station (command 0x0030, third framing only): kind 1 cycles its power, kind 2
// resets its radio. The base station acknowledges before it restarts.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class BaseStation_Reset_v2
{
public:
    static constexpr uint16_t commandId = 0x0030;

    enum ResetType : uint8_t
    {
        resetType_cyclePower = 1,
        resetType_resetRadio = 2,
    };

    static ByteStream buildCommand(ResetType type);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, ResetType type);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        // The flags must be exactly flag0.
        bool match_success(const WirelessPacket& packet) override;

    private:
        ResetType m_type;
    };
};

} // namespace vexa
