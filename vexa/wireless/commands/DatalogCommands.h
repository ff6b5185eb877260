// The framed reads of what a node has logged: its session information (0x0040: session count, the flash
// address where logging starts and how many bytes hold logged data) and the logged bytes from a flash
// address (0x0041; the reply echoes the address, and every byte after it is data). Failures answer with
// type 0x02.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <cstdint>
#include <memory>

namespace vexa
{

struct DatalogSessionInfoResult
{
    uint16_t sessionCount = 0;
    uint32_t startAddress = 0;
    // Bytes of the data memory that hold logged data.
    uint32_t maxLoggedBytes = 0;
};

class GetDatalogSessionInfo
{
public:
    static constexpr uint16_t commandId = 0x0040;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_fail;
        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
        bool match_fail(const WirelessPacket& packet) override;

        DatalogSessionInfoResult result() const;

    private:
        DatalogSessionInfoResult m_result;
    };
};

class GetLoggedData
{
public:
    static constexpr uint16_t commandId = 0x0041;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint32_t flashAddress);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress, uint32_t flashAddress);
        ~Response() override;

        using WirelessResponsePattern::match_fail;
        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
        bool match_fail(const WirelessPacket& packet) override;

        ByteStream data() const;

    private:
        uint32_t m_flashAddress;
        ByteStream m_data;
    };
};

} // namespace vexa
