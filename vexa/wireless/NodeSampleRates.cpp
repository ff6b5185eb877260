/*
 * Builds the sample-rate lists by walking ranges of the rate enum's numeric codes, with some
 * single codes placed in front where a list needs them. The macro turns each list into a function
 * that builds it on the first call and returns a copy on each call. Because the ranges follow the
 * enum's numbering, renumbering or inserting codes there changes the lists here.
 */
#include "vexa/wireless/NodeSampleRates.h"

#include <initializer_list>

namespace vexa::NodeSampleRates
{

namespace
{

using namespace WirelessTypes;

// Every code from first to last, in code order; with a lead-in of single codes before them.
WirelessSampleRates span(std::initializer_list<WirelessSampleRate> leadIn, WirelessSampleRate first,
                         WirelessSampleRate last)
{
    // The lead-in keeps the order it was written in; an empty one gives an empty list to start
    // from.
    WirelessSampleRates rates(leadIn);
    // Both ends are included, so 512 Hz to 32 Hz gives 512, 256, 128, 64 and 32. The counter is an
    // integer because an enum has no ++. The codes in the range must be consecutive, since a gap
    // would be cast into a rate without a name. If first lies above last, just the lead-in comes
    // back.
    for (uint32_t code = first; code <= last; ++code)
        rates.push_back(static_cast<WirelessSampleRate>(code));
    return rates;
}

WirelessSampleRates span(WirelessSampleRate first, WirelessSampleRate last)
{
    // The three arguments select the overload with a lead-in, so this does not call itself.
    return span({}, first, last);
}

} // namespace

// Built once; the functions hand out copies.
#define VEXA_RATE_LIST(name, ...)                                                                                      \
    WirelessSampleRates name()                                                                                         \
    {                                                                                                                  \
        static const WirelessSampleRates list = __VA_ARGS__;                                                           \
        return list;                                                                                                   \
    }

// The macro takes its list as variable arguments because commas inside braces would otherwise
// split it into several. A function-local static is initialised once, even with threads calling
// together, and on first use, so datalogSampleRates can call burstSampleRates without depending on
// the order of global construction.
VEXA_RATE_LIST(standardSampleRates, span(sampleRate_512Hz, sampleRate_60Min))
VEXA_RATE_LIST(burstSampleRates, span(sampleRate_4096Hz, sampleRate_32Hz))
VEXA_RATE_LIST(datalogSampleRates, burstSampleRates())
VEXA_RATE_LIST(derivedSampleRates, span(sampleRate_4096Hz, sampleRate_1Hz))

VEXA_RATE_LIST(rates_4096Hz_to_60Min, span(sampleRate_4096Hz, sampleRate_60Min))
VEXA_RATE_LIST(rates_8192Hz_to_60Min, span(sampleRate_8192Hz, sampleRate_60Min))
VEXA_RATE_LIST(rates_8192Hz_to_32Hz, span(sampleRate_8192Hz, sampleRate_32Hz))
VEXA_RATE_LIST(rates_1024Hz_to_60Min, span(sampleRate_1024Hz, sampleRate_60Min))
VEXA_RATE_LIST(rates_1024Hz_to_32Hz, span(sampleRate_1024Hz, sampleRate_32Hz))
VEXA_RATE_LIST(rates_1024Hz_to_128Hz, span(sampleRate_1024Hz, sampleRate_128Hz))
VEXA_RATE_LIST(rates_512Hz_to_128Hz, span(sampleRate_512Hz, sampleRate_128Hz))
VEXA_RATE_LIST(rates_512Hz_to_32Hz, span(sampleRate_512Hz, sampleRate_32Hz))
VEXA_RATE_LIST(rates_128Hz_to_60Min, span(sampleRate_128Hz, sampleRate_60Min))
VEXA_RATE_LIST(rates_128Hz_to_1Hz, span(sampleRate_128Hz, sampleRate_1Hz))
VEXA_RATE_LIST(rates_64Hz_to_60Min, span(sampleRate_64Hz, sampleRate_60Min))
VEXA_RATE_LIST(rates_16Hz_to_10Sec, span(sampleRate_16Hz, sampleRate_10Sec))
VEXA_RATE_LIST(rates_8Hz_to_60Min, span(sampleRate_8Hz, sampleRate_60Min))
VEXA_RATE_LIST(rates_2Hz_to_60Min, span(sampleRate_2Hz, sampleRate_60Min))

VEXA_RATE_LIST(rates_10kHz_steps_then_512Hz_to_32Hz,
               span({sampleRate_10kHz, sampleRate_9kHz, sampleRate_8kHz, sampleRate_7kHz, sampleRate_6kHz,
                     sampleRate_5kHz, sampleRate_4kHz, sampleRate_3kHz, sampleRate_2kHz, sampleRate_1kHz},
                    sampleRate_512Hz, sampleRate_32Hz))
VEXA_RATE_LIST(rates_104170Hz_to_1kHz,
               WirelessSampleRates{sampleRate_104170Hz, sampleRate_78125Hz, sampleRate_62500Hz, sampleRate_50kHz,
                                   sampleRate_25000Hz, sampleRate_12500Hz, sampleRate_10kHz, sampleRate_1kHz})
VEXA_RATE_LIST(rates_300Hz_then_128Hz_to_1Hz, span({sampleRate_300Hz}, sampleRate_128Hz, sampleRate_1Hz))
VEXA_RATE_LIST(rates_887Hz_then_512Hz_to_1Hz, span({sampleRate_887Hz}, sampleRate_512Hz, sampleRate_1Hz))

#undef VEXA_RATE_LIST

} // namespace vexa::NodeSampleRates
