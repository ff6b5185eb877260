// Setting a node, or every node (address 0xFFFF, or 0xFFFFFFFF in the third framing), to idle. Unlike the
// other commands it runs on after the executor returns: the base station keeps trying the node until it
// answers or the caller cancels, and the caller polls a SetToIdleStatus for the outcome.
//
// Forms: the legacy command (AA FE 00 node 02 00 90 sum), answered by the raw word 0x9001 (idle) or
// 0x2101 (cancelled); the framed command 0x0091 to the base station, which acknowledges with a notice
// (type 0x34) whose time word is +infinity and ends with a reply of type 0x31 and a status byte (0 idle,
// 1 cancelled). Cancelling writes the stop byte 0x01; the base station answers it with one of the raw
// words.
//
// Result: notComplete -> success | canceled; a cancelled command nobody answers becomes failed one
// second after its last stop byte.
//
// Locks: the match mutex first, then the status mutex; the raw-word match takes the status mutex alone.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/BaseStation.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vexa
{

class SetToIdle
{
public:
    static constexpr uint16_t commandId = 0x0090;

    enum SetToIdleResult : uint32_t
    {
        setToIdleResult_success = 0,
        setToIdleResult_canceled = 1,
        setToIdleResult_failed = 2,
        setToIdleResult_notComplete = 3,
    };

    static ByteStream buildCommand(uint32_t nodeAddress);

    class Response : public WirelessResponsePattern
    {
    public:
        // How long after the last stop byte a cancelled command with no answer counts as failed.
        static constexpr std::chrono::milliseconds cancelAnswerWait{1000};

        Response(uint32_t nodeAddress, const BaseStation& baseStation, std::weak_ptr<ResponseCollector> collector);
        ~Response() override;

        using WirelessResponsePattern::match;
        // The raw words 0x9001 and 0x2101.
        bool match(DataBuffer& data) override;

        // Writes the stop byte up to five times, 50 ms apart, while no answer has come; nothing once the
        // command has finished.
        virtual void cancel();
        SetToIdleResult result() const;

    protected:
        // Under the status mutex.
        void finish(SetToIdleResult result);

        mutable std::mutex m_statusMutex;

    private:
        BaseStation m_baseStation;
        SetToIdleResult m_result = setToIdleResult_notComplete;
        std::optional<std::chrono::steady_clock::time_point> m_lastStopByte;
    };
};

class SetToIdle_v2
{
public:
    static constexpr uint16_t commandId = 0x0091;

    // The third framing for aspp_v3, else the first.
    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress);

    class Response : public SetToIdle::Response
    {
    public:
        Response(uint32_t nodeAddress, const BaseStation& baseStation, std::weak_ptr<ResponseCollector> collector);
        ~Response() override;

        using SetToIdle::Response::match;
        bool match(const WirelessPacket& packet) override;
        // The base station has taken the command and keeps trying the node.
        bool started() const;

    private:
        bool m_started = false;
    };
};

// The caller's handle on a running set to idle; keeps the command alive (and listening) while it exists.
class SetToIdleStatus
{
public:
    explicit SetToIdleStatus(std::shared_ptr<SetToIdle::Response> response);

    SetToIdle::SetToIdleResult result() const;
    void cancel();
    bool canceled() const { return m_canceled; }

private:
    std::shared_ptr<SetToIdle::Response> m_response;
    bool m_canceled = false;
};

} // namespace vexa
