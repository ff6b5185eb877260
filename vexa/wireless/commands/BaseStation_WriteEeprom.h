// Write of one base-station EEPROM word (command 0x0078). Legacy: 78 LOC(2) VALUE(2) SUM(2) raw,
// answered by 78 VALUE(2) SUM(2) (the location is not echoed) or the refusal byte 0x21. Framed:
// payload 0078 LOC VALUE, answered by a success reply echoing all three or a failure reply that adds
// an error code.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class BaseStation_WriteEeprom
{
public:
    static constexpr uint16_t commandId = 0x0078;

    static ByteStream buildCommand(uint16_t location, uint16_t value);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint16_t value);
        ~Response() override;

        using WirelessResponsePattern::match_fail;
        using WirelessResponsePattern::match_success;
        bool match_success(DataBuffer& data) override;
        bool match_fail(DataBuffer& data) override;

    private:
        uint16_t m_value;
    };
};

class BaseStation_WriteEeprom_v2
{
public:
    static constexpr uint16_t commandId = 0x0078;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint16_t location, uint16_t value);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint16_t value, uint16_t location);
        ~Response() override;

        using WirelessResponsePattern::match_fail;
        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
        bool match_fail(const WirelessPacket& packet) override;

        // The code of a failure reply; 0 after a success or a time-out.
        uint8_t errorCode() const;

    private:
        bool echoes(const ByteStream& payload) const;

        uint16_t m_value;
        uint16_t m_location;
        uint8_t m_errorCode = 0;
    };
};

} // namespace vexa
