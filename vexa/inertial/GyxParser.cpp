#include "vexa/inertial/GyxParser.h"

#include "vexa/core/ResponseCollector.h"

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

    // One pass over the payload walks the field chain and sums the checksum.
    uint8_t sum1 = 0;
    uint8_t sum2 = 0;
    for (uint32_t i = 0; i < 4; ++i)
    {
        sum1 = static_cast<uint8_t>(sum1 + p[i]);
        sum2 = static_cast<uint8_t>(sum2 + sum1);
    }
    const uint8_t* payload = p + 4;
    uint32_t fieldLengths = 0;
    uint32_t nextField = 0;
    for (uint32_t i = 0; i < payloadLength; ++i)
    {
        if (i == nextField)
        {
            fieldLengths += payload[i];
            nextField += payload[i]; // a length of 0 leaves nextField behind: the chain stops
        }
        sum1 = static_cast<uint8_t>(sum1 + payload[i]);
        sum2 = static_cast<uint8_t>(sum2 + sum1);
    }
    if (fieldLengths != payloadLength)
        return GyxParseResult::INVALID;
    if (payload[payloadLength] != sum1 || payload[payloadLength + 1] != sum2)
        return GyxParseResult::BAD_CHECKSUM;

    packet.descriptorSet = p[2];
    packet.payload = ByteStream(Bytes(payload, payload + payloadLength));
    data.setReadPosition(data.readPosition() + payloadLength + 6);
    return GyxParseResult::OK;
}

void GyxParser::parse(DataBuffer& data)
{
    Bytes pending;
    bool consume = true;
    bool lookAhead = false;
    GyxPacket packet;

    while (data.moreToRead())
    {
        const uint32_t candidate = data.readPosition();
        if (data.peekByte() == syncByte1)
        {
            const GyxParseResult result = parseAsPacket(data, packet);
            if (result == GyxParseResult::OK)
            {
                if (!pending.empty())
                    reportRawBytes(pending, false, false);
                Bytes run(bytesAt(data, candidate), bytesAt(data, data.readPosition()));
                reportRawBytes(run, true, false);
                processPacket(packet);
                continue;
            }
            if (result == GyxParseResult::NOT_ENOUGH_DATA)
            {
                consume = false;
                lookAhead = true;
            }
            else if (!pending.empty())
                reportRawBytes(pending, false, true);
        }
        if (lookAhead)
        {
            if (!findPacketAhead(data))
                break; // the candidate and everything after it wait for more bytes
            if (!pending.empty())
                reportRawBytes(pending, false, false);
            Bytes run(bytesAt(data, candidate), bytesAt(data, data.readPosition()));
            reportRawBytes(run, true, false);
            continue;
        }
        if (consume)
            pending.push_back(data.read_uint8());
    }
    // Stray bytes at the very end are consumed without a report.
}

bool GyxParser::findPacketAhead(DataBuffer& data)
{
    const uint32_t start = data.readPosition();
    GyxPacket packet;
    while (data.bytesRemaining() > minimumCandidate)
    {
        data.setReadPosition(data.readPosition() + 1);
        if (parseAsPacket(data, packet) == GyxParseResult::OK)
        {
            processPacket(packet);
            return true;
        }
    }
    data.setReadPosition(start);
    return false;
}

void GyxParser::processPacket(const GyxPacket& packet)
{
    if (isGyxDataDescriptorSet(packet.descriptorSet))
        m_packetCollector.addDataPacket(packet);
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

void GyxParser::reportRawBytes(Bytes& run, bool isPacket, bool wasCandidate)
{
    RawBytePacketType type = NO_PACKET_FOUND;
    if (isPacket)
        type = run.size() >= minimumCandidate && isGyxDataDescriptorSet(run[2]) ? DATA_PACKET : COMMAND_PACKET;
    else if (wasCandidate)
        type = INVALID_PACKET;
    m_rawBytePacketCollector.addRawBytePacket(RawBytePacket{type, FROM_READ, ByteStream(std::move(run))});
    run.clear();
}

} // namespace vexa
