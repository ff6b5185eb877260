// The data packets of the report and special-sensor node modes, and the third-framing forms of the
// channel-data modes. Written from the protocol description. Rules, so a client can check what it
// decoded (k: the sample index of a sweep from the node's start, t(k): the node's start time plus k
// sample periods, T: the first sweep's t(k)):
//
//   math, syncmath   entries (rms, mask 0x0003) and (mean, mask 0x0001); the value of algorithm a for
//                    channel c is c x 1000 + (k mod 1000) + a / 4 (rms exact, mean + 1.0); the derived
//                    rate is the node's (hertz, or seconds between samples); syncmath carries T
//   diagnostic       tick (k mod 65535) + 1; interval the node's period in whole seconds (at least 1);
//                    every item id 0-12: id 0 state 2; id 1 runtimes 11, 12, 13, 14; id 2 reset counter k
//                    mod 65536; id 3 0; id 4 k, 4; id 5 51, 52, 53; id 6 0; id 7 7; id 8 1; id 9 -10;
//                    id 10 101, 102, 103; id 11 -10.00; id 12 80.00
//   beaconecho       once a second while the base station's beacon is on: the beacon's time in whole
//                    seconds (conflict word 1 with :conflict)
//   anglestrain      one sweep, tick k; angles 0, 90, 180, 270 (mode 0 as a list, mode 1 as the range
//                    0..270, in turn); the reading at angle index i is (i + 1) x 1000 + (k mod 1000)
//   anglestrain2     modes 16 (list) and 17 (range) in turn with T, the readings as anglestrain
//   roller           tick k, ch1 = 1000 + (k mod 1000), ch2 = (k mod 200) - 100
//   digital          an event per sample at t(k) (rates that divide 32768 Hz give exact offsets); the state
//                    of channel c is (k + c) mod 2
//   digitalanalog    as digital; a channel whose state is 1 carries the reading c x 1000 + (k mod 1000)
//                    in the node's data type
//   shm, shm2        tick k (shm2: the counter k); angle (k x 10) mod 360 degrees (radians in shm);
//                    damage k / 4; bin size 10 from 100; bin i counts k + i; shm2 rates: the node's code
//                    for both; shm in the first framing: every other one as type 0x04
//   bearing          sweeps with T; the word of channel n (1-15) is n x 100 + (k mod 100), the
//                    temperature byte (k mod 100) - 50
//   bearingraw       layouts 0, 1 and 2 in turn, one sweep at t(k), tick k; reading i (from 1) is
//                    i x 100 + (k mod 100) as a word (layout 0 signed, scale 2) or a float
#pragma once

#include "tools/devsim/BaseStationOptions.h"

#include <chrono>
#include <cstdint>

namespace devsim
{

bool isReportMode(NodeSettings::Mode mode);
bool hasThirdFramingForm(NodeSettings::Mode mode);
// Sweeps (or events) one packet of a report mode carries at the node's rate.
std::size_t reportSweepsPerPacket(const NodeSettings& settings, double samplesPerSecond);
// A sample value in the node's data type (float, 32-bit, 24-bit or 16-bit), big-endian.
void putValue(Bytes& out, std::uint8_t dataType, std::uint64_t value);

struct SweepTimes
{
    std::chrono::system_clock::time_point start; // t(0)
    std::chrono::nanoseconds period;
};

// The packet of a report mode, or the third-framing form of a channel-data mode, whose first sweep is
// sample `first`; `packetIndex` counts the node's packets (for forms sent in turn).
WirelessFrame reportPacket(const NodeSettings& settings, std::uint64_t first, std::size_t sweeps,
                           const SweepTimes& times, std::uint64_t packetIndex);

// Turns the frame into its damaged form `turn` (0 one byte short, 1 one byte long, both re-framed with a
// fitting checksum; 2 the checksum wrong) and encodes it. `what` names the damage.
Bytes encodeDamaged(WirelessFrame frame, std::uint64_t turn, const char*& what);

} // namespace devsim
