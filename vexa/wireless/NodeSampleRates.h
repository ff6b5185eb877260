// The fixed lists of sample-rate codes that the node models offer, fastest first. Each call returns a
// fresh copy, so a caller may change its list freely. A list named from one rate to another holds every
// code between them in code order; the others say what they hold.
#pragma once

#include "vexa/wireless/WirelessTypes.h"

#include <vector>

namespace vexa
{

using WirelessSampleRates = std::vector<WirelessTypes::WirelessSampleRate>;

namespace NodeSampleRates
{

// The lists every node starts from.
WirelessSampleRates standardSampleRates(); // 512 Hz to 60 min
WirelessSampleRates burstSampleRates();    // 4096 Hz to 32 Hz
WirelessSampleRates datalogSampleRates();  // the burst list
WirelessSampleRates derivedSampleRates();  // 4096 Hz to 1 Hz

WirelessSampleRates rates_4096Hz_to_60Min();
WirelessSampleRates rates_8192Hz_to_60Min();
WirelessSampleRates rates_8192Hz_to_32Hz();
WirelessSampleRates rates_1024Hz_to_60Min();
WirelessSampleRates rates_1024Hz_to_32Hz();
WirelessSampleRates rates_1024Hz_to_128Hz();
WirelessSampleRates rates_512Hz_to_128Hz();
WirelessSampleRates rates_512Hz_to_32Hz();
WirelessSampleRates rates_128Hz_to_60Min();
WirelessSampleRates rates_128Hz_to_1Hz();
WirelessSampleRates rates_64Hz_to_60Min();
WirelessSampleRates rates_16Hz_to_10Sec();
WirelessSampleRates rates_8Hz_to_60Min();
WirelessSampleRates rates_2Hz_to_60Min();

// 10 kHz down to 1 kHz in 1 kHz steps, then 512 Hz to 32 Hz.
WirelessSampleRates rates_10kHz_steps_then_512Hz_to_32Hz();
// 104170, 78125, 62500, 50000, 25000, 12500, 10000 and 1000 Hz.
WirelessSampleRates rates_104170Hz_to_1kHz();
// 300 Hz, then 128 Hz to 1 Hz.
WirelessSampleRates rates_300Hz_then_128Hz_to_1Hz();
// 887 Hz, then 512 Hz to 1 Hz.
WirelessSampleRates rates_887Hz_then_512Hz_to_1Hz();

} // namespace NodeSampleRates

} // namespace vexa
