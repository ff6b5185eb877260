#include "vexa/inertial/GyxParser.h"

#include "vexa/core/ResponseCollector.h"
#include "vexa/core/Utils.h"

#include <optional>

namespace vexa
{

namespace
{

constexpr uint32_t minimumCandidate = 8; // the smallest packet with a field, and enough to read a header
constexpr uint8_t syncByte1 = 0x75;
constexpr uint8_t syncByte2 = 0x65;

const uint8_t* bytesAt(const DataBuffer& data, uint32_t position)
{
    return data.data().data().data() + position;
}

} // namespace

GyxParser::GyxParser(GyxPacketCollector& packetCollector, std::weak_ptr<ResponseCollector> responseCollector,
                     RawBytePacketCollector& rawBytePacketCollector)
    : m_packetCollector(packetCollector), m_responseCollector(std::move(responseCollector)),
      m_rawBytePacketCollector(rawBytePacketCollector)
{
}

GyxParseResult GyxParser::parseAsPacket(DataBuffer& data, GyxPacket& packet)
{
    const uint32_t available = data.bytesRemaining();
    if (available < minimumCandidate)
        return GyxParseResult::NOT_ENOUGH_DATA;
    const uint8_t* p = bytesAt(data, data.readPosition());
    if (p[0] != syncByte1 || p[1] != syncByte2)
        return GyxParseResult::INVALID;
    const uint32_t payloadLength = p[3];
    if (available < payloadLength + 6)
        return GyxParseResult::NOT_ENOUGH_DATA;

    // The field chain: each length byte points at the next one; a length of 0 stops the walk short.
    uint32_t fieldLengths = 0;
    for (uint32_t next = 0; next < payloadLength;)
    {
        const uint8_t length = p[4 + next];
        if (length == 0)
            break;
        fieldLengths += length;
        next += length;
    }
    if (fieldLengths != payloadLength)
        return GyxParseResult::INVALID;

    // Eight bytes a step (sum2 grows by 8 x sum1 + 8 b0 + 7 b1 + ... + b7), so the running sums are not
    // one long dependency chain; 32-bit sums wrap at a multiple of 256, so their low bytes are the 8-bit sums.
    const uint32_t checked = payloadLength + 4;
    uint32_t sum1 = 0;
    uint32_t sum2 = 0;
    uint32_t i = 0;
    for (; i + 8 <= checked; i += 8)
    {
        const uint8_t* b = p + i;
        const uint32_t block = (b[0] + b[1]) + (b[2] + b[3]) + (b[4] + b[5]) + (b[6] + b[7]);
        const uint32_t weighted =
            (8u * b[0] + 7u * b[1]) + (6u * b[2] + 5u * b[3]) + (4u * b[4] + 3u * b[5]) + (2u * b[6] + b[7]);
        sum2 += 8 * sum1 + weighted;
        sum1 += block;
    }
    for (; i < checked; ++i)
    {
        sum1 += p[i];
        sum2 += sum1;
    }
    if (p[checked] != static_cast<uint8_t>(sum1) || p[checked + 1] != static_cast<uint8_t>(sum2))
        return GyxParseResult::BAD_CHECKSUM;

    packet.descriptorSet = p[2];
    packet.payload.data().assign(p + 4, p + 4 + payloadLength); // reuses the packet's storage
    data.setReadPosition(data.readPosition() + payloadLength + 6);
    return GyxParseResult::OK;
}

void GyxParser::parse(DataBuffer& data)
{
    // Every packet of one read arrived together; one clock reading serves them all.
    const uint64_t readNs = Utils::getCurrentSystemTime();
    // Loose bytes are consumed in order, so the pending ones are always the run [pendingFrom, read position).
    std::optional<uint32_t> pendingFrom;
    bool consume = true;
    bool lookAhead = false;
    GyxPacket& packet = m_packet;

    const auto reportPending = [&](uint32_t end, bool wasCandidate)
    {
        if (pendingFrom)
            reportRawBytes(bytesAt(data, *pendingFrom), end - *pendingFrom, false, wasCandidate);
        pendingFrom.reset();
    };
    // A packet found from `candidate` on: the loose bytes before it are reported first, then its own bytes.
    const auto deliver = [&](uint32_t candidate)
    {
        reportPending(candidate, false);
        reportRawBytes(bytesAt(data, candidate), data.readPosition() - candidate, true, false);
        processPacket(packet, readNs);
    };

    while (data.moreToRead())
    {
        const uint32_t candidate = data.readPosition();
        if (data.peekByte() == syncByte1)
        {
            const GyxParseResult result = parseAsPacket(data, packet);
            if (result == GyxParseResult::OK)
            {
                deliver(candidate);
                continue;
            }
            if (result == GyxParseResult::NOT_ENOUGH_DATA)
            {
                consume = false;
                lookAhead = true;
            }
            else
                reportPending(candidate, true);
        }
        if (lookAhead)
        {
            if (!findPacketAhead(data, packet))
                break; // the candidate and everything after it wait for more bytes
            deliver(candidate);
            continue;
        }
        if (consume)
        {
            if (!pendingFrom)
                pendingFrom = candidate;
            data.read_uint8();
        }
    }
    // Stray bytes at the very end are consumed without a report.
}

bool GyxParser::findPacketAhead(DataBuffer& data, GyxPacket& packet)
{
    const uint32_t start = data.readPosition();
    while (data.bytesRemaining() > minimumCandidate)
    {
        data.setReadPosition(data.readPosition() + 1);
        if (parseAsPacket(data, packet) == GyxParseResult::OK)
            return true;
    }
    data.setReadPosition(start);
    return false;
}

void GyxParser::processPacket(const GyxPacket& packet)
{
    processPacket(packet, Utils::getCurrentSystemTime());
}

void GyxParser::processPacket(const GyxPacket& packet, uint64_t readNs)
{
    if (isGyxDataDescriptorSet(packet.descriptorSet))
        m_packetCollector.addDataPacket(packet, readNs);
    else
        processResponsePacket(packet);
}

void GyxParser::processResponsePacket(const GyxPacket& packet)
{
    const std::shared_ptr<ResponseCollector> collector = m_responseCollector.lock();
    if (!collector)
        return;
    const std::vector<GyxDataField> fields = splitGyxFields(packet.descriptorSet, packet.payload);
    if (!collector->waitingForResponse())
        return;
    for (const GyxDataField& field : fields)
        collector->matchExpected(field);
}

void GyxParser::reportRawBytes(const uint8_t* bytes, uint32_t count, bool isPacket, bool wasCandidate)
{
    RawBytePacketType type = NO_PACKET_FOUND;
    if (isPacket)
        type = count >= minimumCandidate && isGyxDataDescriptorSet(bytes[2]) ? DATA_PACKET : COMMAND_PACKET;
    else if (wasCandidate)
        type = INVALID_PACKET;
    m_rawBytePacketCollector.addRawBytes(type, FROM_READ, bytes, count);
}

} // namespace vexa
