// Read of one base-station EEPROM word (command 0x0073). Legacy: 73 LOC(2) SUM(2) raw, answered by
// 73 VALUE(2) SUM(2) or the refusal byte 0x21. Framed: payload 0073 LOC, answered by a success reply
// 0073 LOC VALUE or a failure reply 0073 LOC CODE.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class BaseStation_ReadEeprom
{
public:
    static constexpr uint16_t commandId = 0x0073;
    static constexpr const char* commandName = "Read BaseStation EEPROM";

    static ByteStream buildCommand(uint16_t location);

    class Response : public WirelessResponsePattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
        ~Response() override;

        using WirelessResponsePattern::match_fail;
        using WirelessResponsePattern::match_success;
        bool match_success(DataBuffer& data) override;
        bool match_fail(DataBuffer& data) override;

        // The word read; throws "The Read BaseStation EEPROM command has failed." without success.
        uint16_t result() const;

    private:
        uint16_t m_result = 0;
    };
};

class BaseStation_ReadEeprom_v2
{
public:
    static constexpr uint16_t commandId = 0x0073;
    static constexpr const char* commandName = "Read BaseStation EEPROM";

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint16_t location);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint16_t location);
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
