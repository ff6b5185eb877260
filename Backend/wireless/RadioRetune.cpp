#include "Backend/wireless/RadioRetune.h"

#include "vexa/wireless/BaseStation_Impl.h"

#include <thread>

namespace Quennix
{

RadioRetune::RadioRetune(BaseStation& baseStation, const vexa::BaseStation& device)
    : lock_(baseStation.radioRetuneLock), busy_(baseStation), device_(device),
      ownChannel_(static_cast<std::uint32_t>(device_.frequency()))
{
}

RadioRetune::~RadioRetune()
{
    if (away_)
    {
        try
        {
            tuneBack();
        }
        catch (const std::exception&)
        {
            // The error that ended the exchange is the one reported.
        }
    }
}

void RadioRetune::tuneTo(std::uint32_t channel)
{
    if (channel == ownChannel_)
        return;
    // A switch that failed half-way may have moved the radio all the same.
    away_ = true;
    change(channel, retuneRetryLimit);
}

void RadioRetune::tuneBack()
{
    if (!away_)
        return;
    change(ownChannel_, tuneBackRetryLimit);
    away_ = false;
}

void RadioRetune::change(std::uint32_t channel, std::chrono::milliseconds limit)
{
    retrying(limit, [&] { device_.impl().changeFrequency(static_cast<vexa::WirelessTypes::Frequency>(channel)); });
    std::this_thread::sleep_for(settlePause);
}

} // namespace Quennix
