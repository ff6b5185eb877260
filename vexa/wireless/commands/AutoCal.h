// Auto-calibration of a node (command 0x0064): the structural-health models' calibration of all their
// channels, and the shunt calibration of one strain channel. Long-running: a started reply, then the result
// (type 0x22: id, completion flag, info bytes).
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/AutoCalResult.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/commands/LongRunningNodeResponse.h"

#include <memory>

namespace vexa
{

class AutoCal
{
public:
    static constexpr uint16_t commandId = 0x0064;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress);
    // vexa::Error_NotSupported "Invalid Input Range Value" when the range has no code for the model and
    // channel type.
    static ByteStream buildShuntCalCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                           const AutoCalCmdDetails& details);
    // Whether the shunt calibration sends the excitation voltage too.
    static bool usesExtendedShuntCal(const AutoCalCmdDetails& details);

    class Response : public LongRunningNodeResponse
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress);
        ~Response() override;

        WirelessTypes::AutoCalCompletionFlag completionFlag() const;
        ByteStream infoBytes() const;

    protected:
        // The result reply of exactly `infoSize` info bytes (after id and completion flag); under the match
        // mutex.
        bool takeResult(const WirelessPacket& packet, uint32_t infoSize);

    private:
        WirelessTypes::AutoCalCompletionFlag m_completionFlag = WirelessTypes::autoCalCompletion_notComplete;
        ByteStream m_infoBytes;
    };

    class NimboResponse : public Response
    {
    public:
        using Response::Response;
        ~NimboResponse() override;

        using Response::match_success;
        bool match_success(const WirelessPacket& packet) override;
    };

    class Nimbo201Response : public Response
    {
    public:
        using Response::Response;
        ~Nimbo201Response() override;

        using Response::match_success;
        bool match_success(const WirelessPacket& packet) override;
    };

    class ShuntCalResponse : public Response
    {
    public:
        ShuntCalResponse(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress, uint8_t channel);
        ~ShuntCalResponse() override;

        using Response::match_success;
        bool match_success(const WirelessPacket& packet) override;

    private:
        uint8_t m_channel;
    };
};

} // namespace vexa
