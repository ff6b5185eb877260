#include "vexa/wireless/WirelessParser.h"

#include "vexa/core/ResponseCollector.h"
#include "vexa/wireless/WirelessFraming.h"
#include "vexa/wireless/WirelessPacketRegistry.h"

#include <algorithm>
#include <exception>
#include <string>

namespace vexa
{

namespace
{

using namespace WirelessFraming;

// A rescan needs more than this many bytes behind the false start (the smallest frame is 10).
constexpr uint32_t rescanMinimum = minimumSize_v1;
// Replies outside frames are a few bytes; the page download, the one long reply, keeps what it has read
// itself. Skipped bytes further than this from the end can no longer begin a reply that is still arriving.
constexpr uint32_t longestRawReply = 64;

bool isStartByte(uint8_t byte)
{
    return byte == startByte_v1 || byte == startByte_v2 || byte == startByte_v3;
}

RawBytePacketType frameKind(int32_t type)
{
    return WirelessPacket::isDataPacket(type) ? DATA_PACKET : COMMAND_PACKET;
}

uint16_t word(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t longWord(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

std::string hex(uint32_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 4; shift >= 0; shift -= 4)
        text += digits[(value >> shift) & 0xF];
    return text;
}

} // namespace

WirelessParser::WirelessParser(WirelessPacketCollector& packetCollector,
                               std::weak_ptr<ResponseCollector> responseCollector,
                               RawBytePacketCollector& rawBytePacketCollector)
    : m_packetCollector(packetCollector), m_responseCollector(std::move(responseCollector)),
      m_rawBytePacketCollector(rawBytePacketCollector)
{
}

void WirelessParser::parse(DataBuffer& data, int32_t frequency)
{
    rebaseFailed(data.readPosition());
    uint32_t committed = data.readPosition();
    Bytes skipped;
    const auto commit = [&] { committed = data.readPosition(); };

    // A reply's few bytes can also occur inside a whole frame further on, so a reply is looked for only in
    // front of the next one; found once, that frame stays the bound until the read position passes it.
    uint32_t replyBound = 0;
    uint32_t repliesTriedBefore = 0;
    try
    {
        bool collectorMovedAtIncomplete = false;
        while (data.moreToRead())
        {
            const uint32_t start = data.readPosition();
            bool skipAllowed = true;
            bool incomplete = false;

            if (isStartByte(data.peekByte()))
            {
                switch (parseAsPacket(data, m_packet, frequency))
                {
                case parsePacketResult_completePacket:
                    handOnSkipped(skipped, NO_PACKET_FOUND);
                    route(m_packet, start);
                    handOn(data, start, data.readPosition(), frameKind(m_packet.type()));
                    commit();
                    continue;
                case parsePacketResult_duplicate:
                    // Dropped unseen, but the stray bytes before it are still shown.
                    handOnSkipped(skipped, NO_PACKET_FOUND);
                    commit();
                    continue;
                case parsePacketResult_invalidPacket:
                case parsePacketResult_badChecksum:
                    handOnSkipped(skipped, INVALID_PACKET);
                    commit();
                    break;
                case parsePacketResult_notEnoughData:
                    skipAllowed = false;
                    incomplete = true;
                    break;
                }
            }

            const uint32_t remaining = data.bytesRemaining();
            if (repliesWaiting() && data.readPosition() >= replyBound)
                replyBound = std::max(nextFrameAt(data, frequency), data.readPosition() + 1);
            if (data.readPosition() >= repliesTriedBefore)
            {
                if (findMatchingResponse(data, replyBound))
                {
                    commit();
                    continue;
                }
                // The collector tried every start up to the bound: trying again from each later byte would
                // make a pass quadratic in the bytes kept while replies wait.
                if (data.bytesRemaining() == remaining)
                    repliesTriedBefore = replyBound;
            }

            if (incomplete)
            {
                const int32_t found = findPacketInBytes(data, frequency);
                if (found == noPacketFound)
                {
                    collectorMovedAtIncomplete = data.bytesRemaining() != remaining;
                    break; // the frame waits for the rest of its bytes
                }
                handOnSkipped(skipped, NO_PACKET_FOUND);
                handOn(data, start, data.readPosition(), frameKind(found));
                commit();
                continue;
            }

            if (skipAllowed)
            {
                if (data.bytesRemaining() == remaining)
                    skipped.push_back(data.read_uint8());
                else
                    commit(); // a reply pattern consumed bytes without a match
            }
        }

        // The read position is now at the end or at an incomplete frame: everything skipped before it can
        // never start a frame. Unless a reply may still want those bytes, show and drop them now rather
        // than scan them again with every chunk.
        if (!repliesWaiting())
        {
            handOnSkipped(skipped, NO_PACKET_FOUND);
            commit();
        }
        else
            dropSkippedBeforeReplyWindow(data, skipped, committed);
        if (!collectorMovedAtIncomplete)
            data.setReadPosition(committed);
        settleFailed(data.readPosition());
        rebaseFailed(-static_cast<int64_t>(data.readPosition()));
    }
    catch (...)
    {
        data.setReadPosition(committed);
        rebaseFailed(-static_cast<int64_t>(data.readPosition()));
        throw;
    }
}

void WirelessParser::dropSkippedBeforeReplyWindow(const DataBuffer& data, Bytes& skipped, uint32_t& committed)
{
    // Only when every byte since the commit was skipped do the two line up; otherwise keep them all.
    if (skipped.size() != data.readPosition() - committed || data.appendPosition() < longestRawReply)
        return;
    const uint32_t keepFrom = std::min(data.readPosition(), data.appendPosition() - longestRawReply);
    if (keepFrom <= committed)
        return;
    const auto end = skipped.begin() + (keepFrom - committed);
    Bytes old(skipped.begin(), end);
    skipped.erase(skipped.begin(), end);
    handOnSkipped(old, NO_PACKET_FOUND);
    committed = keepFrom;
}

void WirelessParser::frameFailed(uint32_t start, uint32_t size, DropCounter::Reason reason, int32_t type)
{
    countFailedEndingAt(start);
    const int64_t end = static_cast<int64_t>(start) + size;
    for (const FailedFrame& failed : m_failed)
        if (failed.start <= start && end <= failed.end)
            return; // seen already, or a false start inside a failed frame
    m_failed.push_back({start, end, reason, type});
}

void WirelessParser::frameFound(uint32_t start, uint32_t size)
{
    countFailedEndingAt(start);
    const int64_t end = static_cast<int64_t>(start) + size;
    // A whole frame inside a failed one, or a failed one inside this whole frame: the failed start byte
    // was a byte of another frame.
    std::erase_if(
        m_failed, [&](const FailedFrame& failed)
        { return (failed.start < start && start < failed.end) || (start <= failed.start && failed.start < end); });
}

void WirelessParser::countFailedEndingAt(uint32_t start)
{
    std::erase_if(m_failed,
                  [&](const FailedFrame& failed)
                  {
                      if (failed.end != start)
                          return false;
                      m_packetCollector.dropCounter().count(failed.reason,
                                                            "type " + hex(static_cast<uint32_t>(failed.type)));
                      return true;
                  });
}

void WirelessParser::settleFailed(uint32_t scannedTo)
{
    // Scanned past its end and no frame began there: it was no frame.
    std::erase_if(m_failed, [&](const FailedFrame& failed) { return failed.end < scannedTo; });
}

void WirelessParser::rebaseFailed(int64_t by)
{
    for (FailedFrame& failed : m_failed)
    {
        failed.start += by;
        failed.end += by;
    }
}

WirelessParser::ParsePacketResult WirelessParser::parseAsPacket(DataBuffer& data, WirelessPacket& packet,
                                                                int32_t frequency)
{
    if (!data.moreToRead())
        return parsePacketResult_notEnoughData;
    if (!isStartByte(data.peekByte()))
        return parsePacketResult_invalidPacket;
    return readFrame(data, packet, frequency);
}

WirelessParser::ParsePacketResult WirelessParser::readFrame(DataBuffer& data, WirelessPacket& packet, int32_t frequency,
                                                            bool peek)
{
    const uint32_t start = data.readPosition();
    const uint32_t available = data.bytesRemaining();
    const uint8_t* p = data.data().data().data() + start;

    WirelessPacket::AsppVersion version = WirelessPacket::aspp_v1;
    uint32_t payloadLength = 0;
    uint32_t payloadAt = 0;
    uint32_t frameSize = 0;
    uint32_t address = 0;
    DeliveryStopFlags flags;
    int16_t nodeRssi = 0;
    int16_t baseRssi = 0;

    if (p[0] == startByte_v1)
    {
        if (available < minimumSize_v1)
            return parsePacketResult_notEnoughData;
        payloadLength = p[5];
        payloadAt = 6;
        frameSize = payloadLength + minimumSize_v1;
        if (available < frameSize)
            return parsePacketResult_notEnoughData;
        // Flags through payload; neither the start byte nor the RSSI bytes are covered.
        if (ByteStream::sum16Of(p + 1, 5 + payloadLength) != word(p + frameSize - 2))
        {
            if (!peek)
                frameFailed(start, frameSize, DropCounter::badChecksum, p[2]);
            return parsePacketResult_badChecksum;
        }
        flags = DeliveryStopFlags::fromByte(static_cast<uint8_t>(~p[1] & 0x0F));
        address = word(p + 3);
        nodeRssi = static_cast<int8_t>(p[payloadAt + payloadLength]);
        baseRssi = static_cast<int8_t>(p[payloadAt + payloadLength + 1]);
    }
    else
    {
        version = p[0] == startByte_v2 ? WirelessPacket::aspp_v2 : WirelessPacket::aspp_v3;
        const uint32_t minimum = version == WirelessPacket::aspp_v2 ? minimumSize_v2 : minimumSize_v3;
        if (available < minimum)
            return parsePacketResult_notEnoughData;
        payloadLength = word(p + 7);
        payloadAt = 9;
        frameSize = payloadLength + minimum;
        if (available < frameSize)
            return parsePacketResult_notEnoughData;
        const uint32_t checked = payloadAt + payloadLength + 2; // through the base RSSI byte
        const bool good = version == WirelessPacket::aspp_v2 ? ByteStream::fletcherOf(p, checked) == word(p + checked)
                                                             : ByteStream::crc32Of(p, checked) == longWord(p + checked);
        if (!good)
        {
            if (!peek)
                frameFailed(start, frameSize, DropCounter::badChecksum, p[2]);
            return parsePacketResult_badChecksum;
        }
        flags = DeliveryStopFlags::fromByte(p[1]);
        address = longWord(p + 3);
        nodeRssi = static_cast<int16_t>(p[payloadAt + payloadLength] - rssiOffset);
        baseRssi = static_cast<int16_t>(p[payloadAt + payloadLength + 1] - rssiOffset);
    }

    packet.asppVersion(version);
    packet.deliveryStopFlags(flags);
    packet.type(static_cast<WirelessPacket::PacketType>(p[2]));
    packet.nodeAddress(address);
    packet.payloadBytes().data().assign(p + payloadAt, p + payloadAt + payloadLength);
    packet.nodeRssi(nodeRssi);
    packet.baseRssi(baseRssi);
    packet.frequency(frequency);
    if (version != WirelessPacket::aspp_v3)
        packet.normalizeType();

    if (!WirelessPacketRegistry::isValid(packet))
    {
        if (!peek)
            frameFailed(start, frameSize, DropCounter::failedCheck, packet.type());
        return parsePacketResult_invalidPacket;
    }
    if (!peek)
        frameFound(start, frameSize);
    data.setReadPosition(start + frameSize);
    return !peek && isDuplicate(packet) ? parsePacketResult_duplicate : parsePacketResult_completePacket;
}

uint32_t WirelessParser::nextFrameAt(DataBuffer& data, int32_t frequency)
{
    const uint32_t origin = data.readPosition();
    WirelessPacket scratch;
    uint32_t at = origin;
    for (; at < data.appendPosition(); ++at)
    {
        data.setReadPosition(at);
        if (isStartByte(data.peekByte()) &&
            readFrame(data, scratch, frequency, true) == parsePacketResult_completePacket)
            break;
    }
    data.setReadPosition(origin);
    return at;
}

int32_t WirelessParser::findPacketInBytes(DataBuffer& data, int32_t frequency)
{
    const uint32_t origin = data.readPosition();
    if (data.bytesRemaining() <= rescanMinimum)
        return noPacketFound;
    uint32_t next = origin;
    while (data.appendPosition() - next > rescanMinimum)
    {
        ++next;
        data.setReadPosition(next);
        if (isStartByte(data.peekByte()) &&
            parseAsPacket(data, m_packet, frequency) == parsePacketResult_completePacket && route(m_packet, next))
            return m_packet.type();
    }
    data.setReadPosition(origin);
    return noPacketFound;
}

bool WirelessParser::processPacket(const WirelessPacket& packet, uint32_t packetStart)
{
    if (WirelessPacket::isDataPacket(packet.type()))
    {
        m_packetCollector.addDataPacket(packet);
        return true;
    }
    if (WirelessPacket::isDiscoveryPacket(packet.type()))
    {
        m_packetCollector.addNodeDiscovery(packet);
        return true;
    }
    const std::shared_ptr<ResponseCollector> collector = m_responseCollector.lock();
    if (collector && collector->waitingForResponse())
        return collector->matchExpected(packet, packetStart);
    return false;
}

bool WirelessParser::route(const WirelessPacket& packet, uint32_t packetStart)
{
    try
    {
        return processPacket(packet, packetStart);
    }
    catch (const std::exception& error)
    {
        // The frame is whole and checked: parsing it again would fail again on every chunk.
        m_packetCollector.dropCounter().count(DropCounter::decodeError,
                                              packetDescription(packet) + ": " + error.what());
        return true;
    }
}

bool WirelessParser::isDuplicate(const WirelessPacket& packet)
{
    const std::optional<uint16_t> id = WirelessPacketRegistry::uniqueId(packet);
    if (!id)
        return false;
    const auto [entry, added] = m_lastUniqueIds.try_emplace({packet.nodeAddress(), packet.type()}, *id);
    if (added)
        return false;
    if (entry->second == *id)
        return true;
    entry->second = *id;
    return false;
}

bool WirelessParser::findMatchingResponse(DataBuffer& data, uint32_t before)
{
    const std::shared_ptr<ResponseCollector> collector = m_responseCollector.lock();
    return collector && collector->waitingForResponse() && collector->matchExpected(data, before);
}

bool WirelessParser::repliesWaiting() const
{
    const std::shared_ptr<ResponseCollector> collector = m_responseCollector.lock();
    return collector && collector->waitingForResponse();
}

void WirelessParser::handOn(const DataBuffer& data, uint32_t from, uint32_t to, RawBytePacketType type)
{
    const uint8_t* bytes = data.data().data().data();
    m_rawBytePacketCollector.addRawBytePacket(
        RawBytePacket{type, FROM_READ, ByteStream(Bytes(bytes + from, bytes + to))});
}

void WirelessParser::handOnSkipped(Bytes& skipped, RawBytePacketType type)
{
    if (skipped.empty())
        return;
    m_rawBytePacketCollector.addRawBytePacket(RawBytePacket{type, FROM_READ, ByteStream(std::move(skipped))});
    skipped.clear();
}

} // namespace vexa
