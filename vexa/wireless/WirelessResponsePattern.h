// Base of the wireless command replies: besides the reply itself it recognises the base station's
// notice that it has passed a node command on, and the time the base station says it will take.
#pragma once

#include "vexa/core/ResponsePattern.h"

#include <cstdint>
#include <memory>

namespace vexa
{

class WirelessResponsePattern : public ResponsePattern
{
public:
    // Milliseconds: the longest time until completion a base station's notice is believed.
    static constexpr uint64_t longestAnnouncedWait = 10 * 60 * 1000;

    WirelessResponsePattern(uint16_t command, uint32_t nodeAddress);
    // Like every pattern, registers only when activate() is called.
    WirelessResponsePattern(std::weak_ptr<ResponseCollector> collector, uint16_t command, uint32_t nodeAddress);
    ~WirelessResponsePattern() override;

    bool match_baseReceived(const WirelessPacket& packet) override;

    uint16_t command() const { return m_command; }
    uint32_t nodeAddress() const { return m_nodeAddress; }
    bool baseReceived() const;
    uint64_t timeUntilCompletion() const;

private:
    uint16_t m_command;
    uint32_t m_nodeAddress;
    bool m_baseReceived = false;
    uint64_t m_timeUntilCompletion = 0; // milliseconds
};

} // namespace vexa
