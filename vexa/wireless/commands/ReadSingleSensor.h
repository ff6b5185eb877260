// Reads one channel of a node once (raw command 0x03). The node answers in raw bytes: 0x03, the 16-bit
// value and a 16-bit checksum equal to the sum of the value's two bytes. Old nodes use it to check an
// auto-balance they do not report.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class ReadSingleSensor
{
public:
    static constexpr uint8_t commandByte = 0x03;

    static ByteStream buildCommand(uint32_t nodeAddress, uint8_t channel);

    class Response : public WirelessResponsePattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(DataBuffer& data) override;

        uint16_t sensorValue() const;

    private:
        uint16_t m_value = 0;
    };
};

} // namespace vexa
