// The reply of a long-running node command (auto-calibration, poll): the node first answers that it has
// started (a type-0x20 reply of 7 bytes: id, status, seconds until done), then sends its result, which the
// subclass's match_success reads. A status other than 0 refuses the command. A result that arrives before
// the started reply is taken as well.
//
//   open --started, status 0--> open and started --result--> done, success
//   open --started, other status--> done, no success
//   open --result--> done, success
#pragma once

#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <memory>

namespace vexa
{

class LongRunningNodeResponse : public WirelessResponsePattern
{
public:
    LongRunningNodeResponse(std::weak_ptr<ResponseCollector> collector, uint16_t command, uint32_t nodeAddress);

    using WirelessResponsePattern::match;
    bool match(const WirelessPacket& packet) override;

    bool started() const;
    // As the node announced it in its started reply.
    float secondsUntilCompletion() const;

private:
    bool m_started = false;
    float m_secondsUntilCompletion = 0.0f;
};

// The started reply on its own.
namespace NodeStartedReply
{

bool matches(const WirelessPacket& packet, uint32_t nodeAddress, uint16_t command);
bool refused(const WirelessPacket& packet);
float seconds(const WirelessPacket& packet);

} // namespace NodeStartedReply

} // namespace vexa
