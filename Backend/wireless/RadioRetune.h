// A base station's radio moved to another channel for one exchange with a node, and back again. Every
// temporary retune of one base station holds its radioRetuneLock, so two of them never interleave their
// channel switches, and its busy state, so the collect-data thread drops the node discoveries it hears
// meanwhile (sweeps are kept). The way back runs however the exchange ends.
//
//   own channel --tuneTo(other)--> away --tuneBack, or the destructor--> own channel
#pragma once

#include "Backend/wireless/BaseStation.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStation.h"

#include <chrono>
#include <cstdint>
#include <mutex>

namespace Quennix
{

// How long a channel switch keeps retrying, the way back a little longer, and the pause after each for
// the radios to settle.
inline constexpr std::chrono::milliseconds retuneRetryLimit(2000);
inline constexpr std::chrono::milliseconds tuneBackRetryLimit(3000);
inline constexpr std::chrono::milliseconds settlePause(100);

// Runs `action` until it succeeds, retrying on communication errors (a node's included) until `limit` has
// passed since the first attempt; then the last error passes on.
template <class Action> void retrying(std::chrono::milliseconds limit, const Action& action)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        try
        {
            action();
            return;
        }
        catch (const vexa::Error_Communication&)
        {
            if (std::chrono::steady_clock::now() - start >= limit)
                throw;
        }
    }
}

class RadioRetune
{
public:
    // Waits for any other retune of the base station, then reads its own channel.
    RadioRetune(BaseStation& baseStation, const vexa::BaseStation& device);
    // Back to the own channel when still away; an error then is dropped, as the one that ended the
    // exchange is the one to report.
    ~RadioRetune();
    RadioRetune(const RadioRetune&) = delete;
    RadioRetune& operator=(const RadioRetune&) = delete;

    std::uint32_t ownChannel() const { return ownChannel_; }
    // Switches to `channel` and lets the radios settle; nothing when it is the own channel.
    void tuneTo(std::uint32_t channel);
    // Switches back now, its error passing on.
    void tuneBack();

private:
    void change(std::uint32_t channel, std::chrono::milliseconds limit);

    std::lock_guard<std::mutex> lock_;
    ConnectedDevice::BusyScope busy_;
    vexa::BaseStation device_;
    std::uint32_t ownChannel_ = 0;
    bool away_ = false;
};

} // namespace Quennix
