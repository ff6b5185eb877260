// The raw stream of a node's channel: 0x38 and the node's 16-bit address start it; the node then sends a
// record `FF hi lo sum` (sum: the 8-bit sum of the value's two bytes) at its sample rate for its first
// active channel (word 12), and `AA AA AA` at the end. Its words when the stream starts set the form:
//   word 100 = 1     continuous: until the computer sends anything, which also ends a finite stream
//   word 16          otherwise hundreds of sweeps (0 or unset: one hundred)
//   word 56          the channel of the node's own shunt: on for the second half of a finite stream, on
//                    every other 500 sweeps of a continuous one; 0 (or another channel) is an external
//                    shunt, which the engineer switches on for the middle third of a finite stream
// Channel c reads c x 1000 with the shunt off and c x 1000 + 500 with it on. Firmware before 7.15.0 sends
// each reading shifted left by one bit, which the computer shifts back.
#include "tools/devsim/BaseStationSimulator.h"

namespace devsim
{

namespace
{

constexpr std::uint8_t rawStreamCommand = 0x38;
constexpr std::uint8_t recordStart = 0xFF;
constexpr std::uint8_t endByte = 0xAA;
constexpr std::uint16_t sampleRateWord = 72;
constexpr std::uint16_t activeChannelsWord = 12;
constexpr std::uint16_t sweepsWord = 16;
constexpr std::uint16_t shuntChannelWord = 56;
constexpr std::uint16_t continuousWord = 100;
constexpr std::uint8_t defaultRateCode = 112; // 2 Hz
constexpr std::uint16_t levelPerChannel = 1000;
constexpr std::uint16_t shuntStep = 500;
constexpr std::uint64_t continuousShuntRun = 500;

bool beforeUnshiftedReadings(const FirmwareVersion& firmware)
{
    return firmware.major < 7 || (firmware.major == 7 && firmware.minor < 15);
}

bool shuntOn(std::uint64_t k, std::optional<std::uint64_t> sweeps, bool internalShunt)
{
    if (!sweeps)
        return internalShunt && (k / continuousShuntRun) % 2 == 1;
    const std::uint64_t n = *sweeps;
    if (internalShunt)
        return k >= n / 2;
    return k >= n / 3 && k < 2 * n / 3;
}

} // namespace

bool BaseStationSimulator::handleStream(const ComputerMessage& message, Clock::time_point now,
                                        std::vector<Bytes>& replies)
{
    if (m_stream)
    {
        m_stream.reset();
        replies.push_back(Bytes{endByte, endByte, endByte});
        return true;
    }
    if (message.frame || message.raw.size() != 3 || message.raw[0] != rawStreamCommand)
        return false;
    if (!m_base.forwardsNodeCommand(now))
        return true;
    const auto address = static_cast<std::uint32_t>((message.raw[1] << 8) | message.raw[2]);
    NodeResponder* node = responder(address);
    if (!node || !node->listening(now) || !hears(*node))
        return true;

    const std::uint16_t rateWord = node->word(sampleRateWord);
    const std::uint8_t rateCode = rateWord <= 0xFF ? static_cast<std::uint8_t>(rateWord) : defaultRateCode;
    std::uint16_t channel = 1;
    if (const std::uint16_t mask = node->word(activeChannelsWord); mask != 0 && mask != 0xFFFF)
        while (!(mask & (1u << (channel - 1))))
            ++channel;
    std::optional<std::uint64_t> sweeps;
    if (node->word(continuousWord) != 1)
    {
        const std::uint16_t hundreds = node->word(sweepsWord);
        sweeps = 100ull * (hundreds == 0 || hundreds == 0xFFFF ? 1 : hundreds);
    }
    m_stream = RawStream{address,
                         channel,
                         std::chrono::nanoseconds(NodeDatalog::periodNs(rateCode)),
                         now,
                         sweeps,
                         node->word(shuntChannelWord) == channel,
                         beforeUnshiftedReadings(node->firmware())};
    return true;
}

void BaseStationSimulator::streamRecords(Clock::time_point now, std::vector<Bytes>& packets)
{
    if (!m_stream)
        return;
    Bytes records;
    for (; m_stream->next <= now && (!m_stream->sweeps || m_stream->sample < *m_stream->sweeps);
         m_stream->next += m_stream->period, ++m_stream->sample)
    {
        const bool shunted = shuntOn(m_stream->sample, m_stream->sweeps, m_stream->internalShunt);
        auto value = static_cast<std::uint16_t>(m_stream->channel * levelPerChannel + (shunted ? shuntStep : 0));
        if (m_stream->doubled)
            value = static_cast<std::uint16_t>(value << 1);
        const auto high = static_cast<std::uint8_t>(value >> 8);
        const auto low = static_cast<std::uint8_t>(value);
        records.insert(records.end(), {recordStart, high, low, static_cast<std::uint8_t>(high + low)});
    }
    if (m_stream->sweeps && m_stream->sample >= *m_stream->sweeps)
    {
        records.insert(records.end(), {endByte, endByte, endByte});
        m_stream.reset();
    }
    if (!records.empty())
        packets.push_back(std::move(records));
}

} // namespace devsim
