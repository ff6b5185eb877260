/*
 * Decodes three kinds of report, each into a packet with a single sweep. The constructors share
 * one path: copy the received packet, start from emptySweep, set time, rate, tick and sampling
 * type, append the data, then move the sweep into the packet. Each integrityCheck looks at a
 * received packet beforehand and establishes the payload length its constructor reads without
 * testing again.
 */
#include "vexa/wireless/packets/StatusPackets.h"

#include "vexa/core/RfSweep.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/packets/DiagnosticItems.h"

namespace vexa
{

namespace
{

constexpr uint32_t diagnosticItemsAt = 4;
constexpr uint32_t rfReadingsAt = 13;
constexpr uint32_t beaconEchoBytes = 6;
constexpr uint16_t conflictWord = 1;
constexpr uint64_t nanosecondsPerSecond = 1'000'000'000ull;

} // namespace

DiagnosticPacket::DiagnosticPacket(const WirelessPacket& packet)
{
    copyReceived(packet, false);
    const ByteStream& bytes = payload();
    DataSweep sweep = emptySweep();
    sweep.timestamp(Timestamp(Utils::getCurrentSystemTime(), Timestamp::EPOCH_UNIX));
    sweep.sampleRate(SampleRate(SampleRate::rateType_seconds, bytes.read_uint16(0)));
    sweep.tick(bytes.read_uint16(2));
    sweep.samplingType(DataSweep::samplingType_diagnostic);
    sweep.calApplied(true);
    // The items run from byte 4 to the end of the payload, the same range integrityCheck
    // validates. They go in before addSweep, since the sweep is moved away there.
    DiagnosticItems::read(bytes, diagnosticItemsAt, bytes.size(), sweep.data());
    addSweep(std::move(sweep));
    sweepCount(1);
}

bool DiagnosticPacket::integrityCheck(const WirelessPacket& packet)
{
    const ByteStream& bytes = packet.payload();
    if (bytes.size() < 7 || !packet.deliveryStopFlags().flag0 || packet.type() != packetType_diagnostic)
        return false;
    // This word becomes the sweep's tick; a report with 0 in it is refused.
    if (bytes.read_uint16(2) == 0)
        return false;
    return DiagnosticItems::valid(bytes, diagnosticItemsAt, bytes.size());
}

RfSweepPacket::RfSweepPacket(const WirelessPacket& packet)
{
    copyReceived(packet, false);
    // Has to follow copyReceived, which stores the received base RSSI, and precede emptySweep,
    // which copies the current value into the sweep.
    baseRssi(unknownRssi);
    const ByteStream& bytes = payload();
    uint32_t frequency = bytes.read_uint32(1);
    const uint32_t interval = bytes.read_uint32(9);
    RfSweep readings;
    // The number of readings follows from the payload length, one byte each, holding the strength
    // without its sign. With a first frequency of 100 and an interval of 5, bytes 40 and 50 give
    // -40 at 100 and -50 at 105.
    for (uint32_t at = rfReadingsAt; at < bytes.size(); ++at, frequency += interval)
        readings[frequency] = static_cast<int16_t>(-static_cast<int16_t>(bytes.read_uint8(at)));

    DataSweep sweep = emptySweep();
    sweep.timestamp(Timestamp(Utils::getCurrentSystemTime(), Timestamp::EPOCH_UNIX));
    sweep.tick(0);
    sweep.sampleRate(SampleRate(SampleRate::rateType_event, 0));
    sweep.samplingType(DataSweep::samplingType_rfSweep);
    sweep.calApplied(true);
    sweep.data().emplace_back(WirelessChannel::channel_rfSweep, 1, valueType_RfSweep, std::move(readings));
    addSweep(std::move(sweep));
    sweepCount(1);
}

bool RfSweepPacket::integrityCheck(const WirelessPacket& packet)
{
    // Strictly greater, so at least one reading follows the 13 leading bytes.
    return packet.payload().size() > rfReadingsAt && packet.deliveryStopFlags().flag0 &&
           packet.type() == packetType_rfSweep;
}

BeaconEchoPacket::BeaconEchoPacket(const WirelessPacket& packet)
{
    copyReceived(packet, false);
    baseRssi(unknownRssi);
    const ByteStream& bytes = payload();
    const bool conflict = bytes.read_uint16(0) == conflictWord;
    const uint64_t seconds = bytes.read_uint32(2);

    DataSweep sweep = emptySweep();
    sweep.timestamp(Timestamp(Utils::getCurrentSystemTime(), Timestamp::EPOCH_UNIX));
    sweep.tick(0);
    sweep.sampleRate(SampleRate(SampleRate::rateType_hertz, 1));
    sweep.samplingType(DataSweep::samplingType_beaconEcho);
    sweep.calApplied(true);
    // Any first word other than 1 counts as a plain echo. The point holds the beacon's time, while
    // the sweep keeps the host's; even the largest 32-bit second count fits 64 bits as
    // nanoseconds.
    sweep.data().emplace_back(conflict ? WirelessChannel::channel_beaconConflict : WirelessChannel::channel_beaconEcho,
                              1, valueType_Timestamp, Timestamp(seconds * nanosecondsPerSecond, Timestamp::EPOCH_UNIX));
    addSweep(std::move(sweep));
    sweepCount(1);
}

bool BeaconEchoPacket::integrityCheck(const WirelessPacket& packet)
{
    return packet.payload().size() == beaconEchoBytes && packet.deliveryStopFlags().flag0 &&
           packet.type() == packetType_beaconEcho;
}

} // namespace vexa
