// Reset of a node (command 0x0031, third framing only): 1 cycles its power, 2 resets its radio. Answered
// only on success, by a reply carrying exactly flag0 that echoes the id and the kind.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class Reset_v2
{
public:
    static constexpr uint16_t commandId = 0x0031;

    enum ResetType : uint8_t
    {
        resetType_cyclePower = 1,
        resetType_resetRadio = 2,
    };

    static ByteStream buildCommand(uint32_t nodeAddress, ResetType type);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress, ResetType type);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;

    private:
        ResetType m_type;
    };
};

} // namespace vexa
