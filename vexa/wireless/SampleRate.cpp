#include "vexa/wireless/SampleRate.h"

namespace vexa
{

double SampleRate::samplesPerSecond() const
{
    switch (m_rateType)
    {
    case rateType_seconds:
        return m_samples == 0 ? 0.0 : 1.0 / m_samples;
    case rateType_hertz:
        return m_samples;
    default:
        return 0.0;
    }
}

} // namespace vexa
