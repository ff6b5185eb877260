/*
 * Turns a node's settings and the passing of time into data frames. due() builds one packet for
 * every send time that has come, and packet() advances the running sample count from which values,
 * tick and time stamp derive. A free-running node then steps by a fixed packet period, while a
 * node on the grid has nextGridSend() work out each send from that count. Report modes and the
 * third framing get packet size and contents from the report functions instead.
 */
#include "tools/devsim/SimulatedNode.h"

#include "tools/devsim/NodeReports.h"

#include <array>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace devsim
{

namespace
{

struct RateCode
{
    std::uint8_t code;
    double perSecond; // negative: seconds between samples
};

constexpr std::array<RateCode, 54> rateCodes{{
    {46, 300},    {47, 800},   {48, 1600},  {49, 3200},   {55, 12500},  {56, 25000},   {57, 62500}, {58, 78125},
    {60, 104170}, {62, 1000},  {63, 2000},  {64, 3000},   {65, 4000},   {66, 5000},    {67, 6000},  {68, 7000},
    {69, 8000},   {70, 9000},  {71, 10000}, {72, 20000},  {73, 30000},  {74, 40000},   {75, 50000}, {76, 60000},
    {77, 70000},  {78, 80000}, {79, 90000}, {80, 100000}, {98, 887},    {100, 8192},   {101, 4096}, {102, 2048},
    {103, 1024},  {104, 512},  {105, 256},  {106, 128},   {107, 64},    {108, 32},     {109, 16},   {110, 8},
    {111, 4},     {112, 2},    {113, 1},    {114, -2},    {115, -5},    {116, -10},    {117, -30},  {118, -60},
    {119, -120},  {120, -300}, {121, -600}, {122, -1800}, {123, -3600}, {127, -86400},
}};

// Largest payload a node puts in one packet, and the sweeps per second a packet of several carries.
constexpr std::size_t maxPayload = 96;
constexpr double packetsPerSecond = 8;

std::size_t headerSize(NodeSettings::Mode mode)
{
    // Counts what packet() writes ahead of the values: four descriptive bytes and a two-byte tick,
    // plus two 32-bit time words for sync. sweepsPerPacket() relies on it, so change both
    // together.
    return mode == NodeSettings::Mode::sync || mode == NodeSettings::Mode::sync2 ? 14 : 6;
}

std::size_t valueSize(std::uint8_t dataType)
{
    switch (dataType)
    {
    case 2:
    case 4:
    case 8:
        return 4;
    case 9:
    case 11:
    case 13:
        return 3;
    default:
        return 2;
    }
}

std::uint8_t packetType(NodeSettings::Mode mode)
{
    // The mode's numeric value is the index, so the entries must follow the order of the
    // enumerators. packet() deals with the report modes before it gets here.
    constexpr std::array<std::uint8_t, 6> types{0x04, 0x14, 0x0A, 0x1A, 0x0D, 0x1D};
    return types[static_cast<std::size_t>(mode)];
}

} // namespace

// Gives 0 for a code not in the table and a negative number for intervals longer than a second, so
// callers must check the sign.
double samplesPerSecondOfCode(std::uint8_t code)
{
    for (const RateCode& rate : rateCodes)
        if (rate.code == code)
            return rate.perSecond;
    return 0;
}

SimulatedNode::SimulatedNode(const NodeSettings& settings, Clock::time_point start)
    : m_settings(settings), m_start(start), m_wallStart(std::chrono::system_clock::now()), m_nextDue(start)
{
    // Whole nanoseconds per sample, fraction cut off: code 103 gives 1e9 / 1024 = 976562, and code
    // 114, stored as -2, gives 2,000,000,000.
    const double perSecond = samplesPerSecondOfCode(settings.sampleRate);
    m_period = perSecond > 0 ? std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / perSecond))
                             : std::chrono::nanoseconds(static_cast<std::int64_t>(-perSecond * 1e9));
    // m_slots is still empty here, so the grid constructor, which delegates to this one, has to
    // compute the time again once its slots are set.
    m_nextDue = start + m_period * static_cast<std::int64_t>(sweepsPerPacket());
}

GridStart GridStart::after(Clock::time_point now)
{
    const auto wallNow = std::chrono::system_clock::now();
    // At 10.3 s on the wall clock the grid starts at 11 s; the same 0.7 s added to `now` makes
    // both clocks name one instant.
    const std::int64_t first = nextWholeSecond(wallNow);
    const auto wallStart = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(first)));
    return {first, now + std::chrono::duration_cast<Clock::duration>(wallStart - wallNow)};
}

SimulatedNode::SimulatedNode(const NodeSettings& settings, const GridStart& grid, std::optional<TdmaSlots> slots)
    : SimulatedNode(settings, grid.at)
{
    m_onGrid = true;
    m_slots = slots;
    m_gridStartNs = grid.wallNs;
    m_wallStart = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(m_gridStartNs)));
    m_nextDue = nextGridSend();
}

Clock::time_point SimulatedNode::nextGridSend()
{
    // The time of the packet's last sweep. With 4 sweeps at 32 a second (31.25 ms apart), the
    // first packet is ready 93.75 ms after the grid start and the next, from sample 4, at 218.75
    // ms.
    const std::int64_t ready =
        m_gridStartNs + m_period.count() * static_cast<std::int64_t>(m_sample + sweepsPerPacket() - 1);
    std::int64_t send = ready;
    // The search begins at least 1 ns past the block last used, so that two packets never share
    // one.
    if (m_slots)
        send = m_slots->nextBlock(std::max(ready, m_lastBlockNs + 1), m_nextSlot);
    // Converted by distance from the grid start, so a later change of the computer's clock does
    // not move the sends.
    return m_start + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(send - m_gridStartNs));
}

std::size_t SimulatedNode::sweepsPerPacket() const
{
    if (isReportMode(m_settings.mode) || m_settings.framing == Framing::third)
        return reportSweepsPerPacket(m_settings, samplesPerSecondOfCode(m_settings.sampleRate));
    if (m_settings.mode == NodeSettings::Mode::ldc || m_settings.mode == NodeSettings::Mode::ldc2)
        return 1;
    const std::size_t sweepSize =
        static_cast<std::size_t>(std::popcount(m_settings.channels)) * valueSize(m_settings.dataType);
    // In a sync packet 96 - 14 = 82 bytes are left: three channels of 4 bytes make a 12-byte
    // sweep, so 6 fit.
    const std::size_t fit = std::max<std::size_t>(1, (maxPayload - headerSize(m_settings.mode)) / sweepSize);
    const double perSecond = samplesPerSecondOfCode(m_settings.sampleRate);
    // 32 samples a second ask for 32 / 8 = 4 sweeps, or 16 with two blocks a second; the negative
    // slow rates ask for 1.
    std::size_t wanted = perSecond > packetsPerSecond ? static_cast<std::size_t>(perSecond / packetsPerSecond) : 1;
    // A node on TDMA slots sends only in its blocks: each packet carries what was sampled since the last one.
    if (m_slots && perSecond > 0)
        wanted = std::max(wanted, static_cast<std::size_t>(std::ceil(
                                      perSecond / std::max<std::uint16_t>(1, m_slots->transmissions))));
    return std::min(fit, wanted);
}

std::vector<WirelessFrame> SimulatedNode::due(Clock::time_point now)
{
    std::vector<WirelessFrame> frames;
    const std::size_t sweeps = sweepsPerPacket();
    const auto packetPeriod = m_period * static_cast<std::int64_t>(sweeps);
    // Every packet due is sent, however late this loop comes (a stalled simulator catches up): a gap in the
    // ticks is then always a loss on the client's side.
    while (m_nextDue <= now)
    {
        frames.push_back(packet(sweeps));
        if (!m_onGrid)
        {
            m_nextDue += packetPeriod;
            continue;
        }
        if (m_slots)
        {
            // Must come before nextGridSend(): m_nextDue and m_nextSlot still describe the block
            // just used, and the next search starts from m_lastBlockNs.
            m_lastBlockNs =
                m_gridStartNs + std::chrono::duration_cast<std::chrono::nanoseconds>(m_nextDue - m_start).count();
            m_transmissions.emplace_back(m_lastBlockNs / 1'000'000'000, m_nextSlot);
        }
        m_nextDue = nextGridSend();
    }
    return frames;
}

void SimulatedNode::putValue(Bytes& out, unsigned channel, std::uint64_t sample) const
{
    devsim::putValue(out, m_settings.dataType, channel * 1000ull + sample);
}

WirelessFrame SimulatedNode::packet(std::size_t sweeps)
{
    if (isReportMode(m_settings.mode) || m_settings.framing == Framing::third)
    {
        // The value loop below is not reached on this path, so m_sample is advanced by hand.
        WirelessFrame frame = reportPacket(m_settings, m_sample, sweeps, {m_wallStart, m_period}, m_packets++);
        m_sample += sweeps;
        return frame;
    }
    using Mode = NodeSettings::Mode;
    const Mode mode = m_settings.mode;
    const bool secondForm = mode == Mode::ldc2 || mode == Mode::sync2 || mode == Mode::buffered2;
    const bool sync = mode == Mode::sync || mode == Mode::sync2;
    const bool buffered = mode == Mode::buffered || mode == Mode::buffered2;

    WirelessFrame frame;
    frame.flags = flag0;
    frame.type = packetType(mode);
    frame.address = m_settings.address;
    frame.nodeRssi = m_settings.rssi;
    Bytes& out = frame.payload;
    if (secondForm)
    {
        putU16(out, m_settings.channels);
        out.push_back(m_settings.sampleRate);
        const std::uint8_t highNibble = buffered ? 2 : 0; // form marker, or continuous sampling
        out.push_back(static_cast<std::uint8_t>((highNibble << 4) | (m_settings.dataType & 0x0F)));
    }
    else
    {
        out.push_back(sync ? 0 : 2); // sampling mode (continuous), or the low-duty-cycle marker
        out.push_back(static_cast<std::uint8_t>(m_settings.channels));
        out.push_back(m_settings.sampleRate);
        out.push_back(m_settings.dataType);
    }
    // Tick and time belong to the first sweep, so both are written before the value loop advances
    // m_sample.
    putU16(out, static_cast<std::uint16_t>(m_sample));
    if (sync)
    {
        // Reckoned from the sample number rather than read from the clock, so a packet sent late
        // still carries its sweep's own time.
        const auto time = m_wallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                            m_period * static_cast<std::int64_t>(m_sample));
        const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
        putU32(out, static_cast<std::uint32_t>(sinceEpoch / 1'000'000'000));
        putU32(out, static_cast<std::uint32_t>(sinceEpoch % 1'000'000'000));
    }
    // Bit 0 is channel 1: a mask of 5 puts out channels 1 and 3 in each sweep.
    for (std::size_t s = 0; s < sweeps; ++s, ++m_sample)
        for (unsigned channel = 1; channel <= 16; ++channel)
            if (m_settings.channels & (1u << (channel - 1)))
                putValue(out, channel, m_sample);
    return frame;
}

} // namespace devsim
