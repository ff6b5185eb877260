// Write of one node EEPROM word. Legacy (command 0x0004, first framing): answered by a type-0x00 reply
// with every flag set whose payload is the id alone. Framed (command 0x0008): answered by an echo of the
// location and the value, or refused with the id, the location, the value and an error code. First- and
// second-framing nodes answer with a reply of type 0x00 whose id depends on its flags (see match_success).
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class WriteEeprom
{
public:
    static constexpr uint16_t commandId = 0x0004;

    static ByteStream buildCommand(uint32_t nodeAddress, uint16_t location, uint16_t value);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
    };
};

class WriteEeprom_v2
{
public:
    static constexpr uint16_t commandId = 0x0008;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint16_t location,
                                   uint16_t value);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress, uint16_t location, uint16_t value);
        ~Response() override;

        using WirelessResponsePattern::match_fail;
        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
        bool match_fail(const WirelessPacket& packet) override;

        // The code of a failure reply; 0 after a success or a time-out.
        uint8_t errorCode() const;

    private:
        bool echoes(const ByteStream& payload) const;

        uint16_t m_location;
        uint16_t m_value;
        uint8_t m_errorCode = 0;
    };
};

} // namespace vexa
