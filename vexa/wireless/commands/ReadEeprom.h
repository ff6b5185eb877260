// Read of one node EEPROM word. Legacy (command 0x0003, first framing): answered by a type-0x00 reply
// with every flag set whose payload is the value alone; no failure reply. Framed (command 0x0007):
// answered by the id, the location and the value, or refused with the id, the location and an error code.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class ReadEeprom
{
public:
    static constexpr uint16_t commandId = 0x0003;
    static constexpr const char* commandName = "Read Node EEPROM";

    static ByteStream buildCommand(uint32_t nodeAddress, uint16_t location);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;

        // vexa::Error "The Read Node EEPROM command has failed." without a success reply.
        uint16_t result() const;

    private:
        uint16_t m_result = 0;
    };
};

class ReadEeprom_v2
{
public:
    static constexpr uint16_t commandId = 0x0007;
    static constexpr const char* commandName = "Read Node EEPROM";

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint16_t location);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress, uint16_t location);
        ~Response() override;

        using WirelessResponsePattern::match_fail;
        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
        bool match_fail(const WirelessPacket& packet) override;

        uint16_t result() const;
        // The code of a failure reply; 0 after a success or a time-out.
        uint8_t errorCode() const;

    private:
        uint16_t m_location;
        uint16_t m_result = 0;
        uint8_t m_errorCode = 0;
    };
};

} // namespace vexa
