// The raw stream of a node's channel: 0x38 and the node's 16-bit address start it; the node then sends a
// record `FF hi lo sum` (sum: the 8-bit sum of the value's two bytes) at its sample rate, sample k of
// channel c being c x 1000 + k, until the computer sends anything, which ends it with `AA AA AA`.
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
constexpr std::uint8_t defaultRateCode = 112; // 2 Hz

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
    m_stream = RawStream{address, channel, std::chrono::nanoseconds(NodeDatalog::periodNs(rateCode)), now};
    return true;
}

void BaseStationSimulator::streamRecords(Clock::time_point now, std::vector<Bytes>& packets)
{
    if (!m_stream)
        return;
    Bytes records;
    for (; m_stream->next <= now; m_stream->next += m_stream->period, ++m_stream->sample)
    {
        const auto value = static_cast<std::uint16_t>(m_stream->channel * 1000u + m_stream->sample);
        const auto high = static_cast<std::uint8_t>(value >> 8);
        const auto low = static_cast<std::uint8_t>(value);
        records.insert(records.end(), {recordStart, high, low, static_cast<std::uint8_t>(high + low)});
    }
    if (!records.empty())
        packets.push_back(std::move(records));
}

} // namespace devsim
