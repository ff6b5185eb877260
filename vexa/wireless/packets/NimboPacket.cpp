/*
 * Decodes structural-health reports into a packet holding one sweep with one data point. A
 * constructor copies the received packet, has a layout reader fill a Report from the payload, and
 * adds the sweep that healthSweep builds from it. The integrityCheck methods test flag, type, size
 * and layout byte without building anything; the constructors do not repeat those tests, so the
 * check belongs before construction.
 */
#include "vexa/wireless/packets/NimboPacket.h"

#include "vexa/core/Utils.h"
#include "vexa/wireless/packets/AngleStrainPackets.h"

#include <numbers>

namespace vexa
{

namespace
{

constexpr uint8_t secondLayout = 0;
constexpr uint8_t firstLayout = 0xA0;
constexpr uint32_t firstLayoutMinimum = 102;
// Length of the second layout up to its first bin: the last fixed field is the 16-bit bin size at
// 17, so the counts start at 19.
constexpr uint32_t aspp3Minimum = 19;
constexpr uint32_t fixedBins = 21;
constexpr uint32_t healthDataType = 4;
constexpr uint32_t firstLayoutSeconds = 30;
constexpr uint32_t firstLayoutHistogramHertz = 32;

struct Report
{
    uint32_t tick = 0;
    SampleRate sweepRate;
    StructuralHealth health;
    uint32_t binsAt = 0;
};

// Bin edges are worked out from the lowest edge and the width: with start 10 and size 5, bin 0
// spans 10 to 15 and bin 2 spans 20 to 25. Counts are 32-bit words, hence the step of 4.
Histogram readBins(const ByteStream& bytes, uint32_t start, uint32_t size, uint32_t binsAt, uint32_t bins)
{
    Histogram histogram{Value(start), Value(size)};
    for (uint32_t i = 0, at = binsAt; i < bins; ++i, at += 4)
    {
        const uint32_t from = start + i * size;
        histogram.addBin(Bin(Value(from), Value(from + size), Value(bytes.read_uint32(at))));
    }
    return histogram;
}

SampleRate rateOf(uint8_t code)
{
    return SampleRate::fromWirelessSampleRate(static_cast<WirelessTypes::WirelessSampleRate>(code));
}

Report readFirstLayout(const ByteStream& bytes)
{
    Report report;
    const uint16_t size = bytes.read_uint16(3);
    const uint16_t start = bytes.read_uint16(5);
    report.tick = bytes.read_uint16(7);
    report.health.counter = bytes.read_uint32(9);
    // Converted before checkAngle so that both layouts hand it degrees; pi / 2 becomes 90.
    report.health.angle = static_cast<float>(static_cast<double>(bytes.read_float(13)) * 180.0 / std::numbers::pi);
    report.health.damage = bytes.read_float(17);
    checkAngle(report.health.angle);
    report.sweepRate = SampleRate(SampleRate::rateType_seconds, firstLayoutSeconds);
    report.health.rate = SampleRate(SampleRate::rateType_hertz, firstLayoutHistogramHertz);
    report.health.histogram = readBins(bytes, start, size, 21, fixedBins);
    return report;
}

// The second layout with `bins` bins.
Report readSecondLayout(const ByteStream& bytes, uint32_t bins)
{
    Report report;
    report.sweepRate = rateOf(bytes.read_uint8(1));
    report.health.rate = rateOf(bytes.read_uint8(2));
    report.health.counter = bytes.read_uint32(3);
    report.tick = report.health.counter;
    report.health.angle = bytes.read_float(7);
    report.health.damage = bytes.read_float(11);
    checkAngle(report.health.angle);
    report.health.histogram = readBins(bytes, bytes.read_uint16(15), bytes.read_uint16(17), 19, bins);
    return report;
}

DataSweep healthSweep(DataSweep sweep, Report report)
{
    sweep.tick(report.tick);
    sweep.sampleRate(report.sweepRate);
    sweep.samplingType(DataSweep::samplingType_structuralHealth);
    sweep.timestamp(Timestamp(Utils::getCurrentSystemTime(), Timestamp::EPOCH_UNIX));
    sweep.calApplied(true);
    // Copied out because report.health is moved into the data point below; the lambda keeps the
    // copy and can still build the name after this function has returned.
    const float angle = report.health.angle;
    sweep.data().emplace_back(
        WirelessChannel::channel_structuralHealth, 0,
        [angle] { return angleName(WirelessChannel::channel_structuralHealth, angle); }, valueType_StructuralHealth,
        std::move(report.health));
    return sweep;
}

} // namespace

NimboPacket::NimboPacket(const WirelessPacket& packet)
{
    copyReceived(packet, false);
    const ByteStream& bytes = payload();
    Report report = bytes.read_uint8(0) == secondLayout ? readSecondLayout(bytes, fixedBins) : readFirstLayout(bytes);
    dataType(healthDataType);
    sweepSize(1);
    sweepCount(1);
    addSweep(healthSweep(emptySweep(), std::move(report)));
}

// The constructor takes any first byte other than 0 for the first layout, so accepting just 0 and
// 0xA0 here keeps other forms out of it.
bool NimboPacket::integrityCheck(const WirelessPacket& packet)
{
    const ByteStream& bytes = packet.payload();
    if (bytes.size() < firstLayoutMinimum || !packet.deliveryStopFlags().flag0 || packet.type() != packetType_Nimbo)
        return false;
    const uint8_t layout = bytes.read_uint8(0);
    return layout == secondLayout || layout == firstLayout;
}

NimboPacket_v2_aspp3::NimboPacket_v2_aspp3(const WirelessPacket& packet)
{
    copyReceived(packet, false);
    const ByteStream& bytes = payload();
    // Whole 32-bit counts after the fixed part: 103 bytes give (103 - 19) / 4 = 21 bins, and one
    // to three left-over bytes are dropped. The size test keeps the unsigned subtraction from
    // wrapping.
    m_binCount = bytes.size() < aspp3Minimum ? 0 : (bytes.size() - aspp3Minimum) / 4;
    Report report = readSecondLayout(bytes, m_binCount);
    dataType(healthDataType);
    sweepSize(1);
    sweepCount(1);
    addSweep(healthSweep(emptySweep(), std::move(report)));
}

bool NimboPacket_v2_aspp3::integrityCheck(const WirelessPacket& packet)
{
    const ByteStream& bytes = packet.payload();
    return bytes.size() >= aspp3Minimum && packet.deliveryStopFlags().flag0 && packet.type() == packetType_Nimbo &&
           bytes.read_uint8(0) == secondLayout;
}

std::string NimboPacket_v2_aspp3::angleChannelName(float angle)
{
    return angleName(WirelessChannel::channel_structuralHealth, angle);
}

} // namespace vexa
