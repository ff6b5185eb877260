/*
 * Holds the waiting patterns in one list under a mutex, each with the lowest buffer position it
 * may match at. The matchExpected overloads walk that list and stop at the first pattern that
 * accepts; a fully matched one is erased, while one that got a mere notice stays for the real
 * reply. Patterns are held as raw pointers, so each must be unregistered before it is destroyed.
 */
#include "vexa/core/ResponseCollector.h"

#include "vexa/core/ResponsePattern.h"

namespace vexa
{

ResponseCollector::ResponseCollector(const Connection& connection) : m_connection(connection) {}

void ResponseCollector::setConnection(const Connection& connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connection = connection;
}

void ResponseCollector::registerResponse(ResponsePattern* pattern)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without a connection the position is 0, which lets the pattern match from the start of the
    // buffer.
    const uint32_t position = m_connection ? m_connection->byteAppendPos() : 0;
    m_entries.push_back({pattern, position});
}

void ResponseCollector::unregisterResponse(ResponsePattern* pattern)
{
    // The match functions hold this mutex throughout, so this call waits for a running match to
    // end before the pattern may be destroyed.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    {
        if (it->pattern == pattern)
        {
            m_entries.erase(it);
            return;
        }
    }
}

void ResponseCollector::adjustMinBytePositions(uint32_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Clamped at 0 because unsigned subtraction would wrap: with count 10, position 25 becomes 15
    // and position 4 becomes 0.
    for (auto& entry : m_entries)
        entry.minBytePosition = entry.minBytePosition < count ? 0 : entry.minBytePosition - count;
}

bool ResponseCollector::waitingForResponse() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_entries.empty();
}

void ResponseCollector::endWaits()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry& entry : m_entries)
        entry.pattern->endWait();
}

bool ResponseCollector::matchExpected(DataBuffer& data, uint32_t before)
{
    ReadPositionRestorer restorer(data);
    std::lock_guard<std::mutex> lock(m_mutex);

    while (data.moreToRead() && data.readPosition() < before)
    {
        bool moved = false;
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        {
            if (it->minBytePosition > data.readPosition())
                continue;
            const uint32_t remaining = data.bytesRemaining();
            if (it->pattern->match(data))
            {
                // The waiter may be awake by now, but its deactivate() blocks on m_mutex, so the
                // pattern is still alive for the fullyMatched() call.
                restorer.setSavedPosition(data.readPosition());
                if (it->pattern->fullyMatched())
                    m_entries.erase(it);
                return true;
            }
            // A pattern may consume bytes without reporting a match. They stay consumed, and the
            // next pattern reads from behind them.
            if (data.bytesRemaining() != remaining)
            {
                restorer.setSavedPosition(data.readPosition());
                moved = true;
            }
            if (!data.moreToRead())
                break;
        }
        // Nobody used the byte at this position, so the search moves on by one: a reply at
        // position 3 behind three stray bytes is found on the fourth pass.
        if (!moved && data.moreToRead())
            data.skipBytes(1);
    }
    return false;
}

bool ResponseCollector::matchExpected(const WirelessPacket& packet, uint32_t packetStart)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    {
        if (it->minBytePosition > packetStart)
            continue;
        if (it->pattern->match(packet))
        {
            if (it->pattern->fullyMatched())
                m_entries.erase(it);
            return true;
        }
    }
    return false;
}

bool ResponseCollector::matchExpected(const GyxDataField& field)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A field comes without a buffer position, so minBytePosition plays no part here.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    {
        if (it->pattern->match(field))
        {
            if (it->pattern->fullyMatched())
                m_entries.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace vexa
