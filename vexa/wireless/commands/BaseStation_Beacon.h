// The base station's beacon: switching it on at a given UTC second or off (start time 0xFFFFFFFF),
// command 0xBEAC, legacy (raw BE AC SECONDS(4), answered by BE AC) or framed; and the beacon status,
// command 0xBEAD, framed only.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/Timestamp.h"
#include "vexa/wireless/BeaconStatus.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class BaseStation_SetBeacon
{
public:
    static constexpr uint16_t commandId = 0xBEAC;
    // The start time that switches the beacon off.
    static constexpr uint32_t beaconOff = 0xFFFFFFFF;

    static ByteStream buildCommand(uint32_t utcSeconds);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t utcSeconds);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(DataBuffer& data) override;

        Timestamp beaconStartTime() const;

    private:
        uint32_t m_utcSeconds;
    };
};

class BaseStation_SetBeacon_v2
{
public:
    static constexpr uint16_t commandId = 0xBEAC;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t utcSeconds);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t utcSeconds);
        ~Response() override;

        using WirelessResponsePattern::match_fail;
        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
        bool match_fail(const WirelessPacket& packet) override;

        Timestamp beaconStartTime() const;

    private:
        uint32_t m_utcSeconds;
    };
};

class BaseStation_BeaconStatus
{
public:
    static constexpr uint16_t commandId = 0xBEAD;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version);

    class Response : public WirelessResponsePattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
        ~Response() override;

        using WirelessResponsePattern::match_fail;
        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
        bool match_fail(const WirelessPacket& packet) override;

        BeaconStatus beaconStatus() const;

    private:
        BeaconStatus m_status{false, Timestamp(0, Timestamp::EPOCH_UNIX)};
    };
};

} // namespace vexa
