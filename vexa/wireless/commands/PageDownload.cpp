/*
 * Fetches one page of node memory as raw bytes that may arrive in pieces. match() first takes the
 * acknowledgement byte, then lets match_success gather bytes in m_page, and notifies the waiter
 * only when the page and its sum are whole. data() and ackReceived() lock the same mutex as
 * match(), so they must not be called from inside it.
 */
#include "vexa/wireless/commands/PageDownload.h"

#include "vexa/wireless/WirelessFraming.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace vexa
{

namespace
{

constexpr uint8_t pageCommandByte = 0x05;
constexpr uint8_t refusalByte = '!';
constexpr uint32_t checksumSize = 2;
constexpr uint32_t pageWithChecksum = PageDownload::pageSize + checksumSize;

} // namespace

ByteStream ReadPage::buildCommand(uint32_t nodeAddress, uint16_t pageIndex)
{
    ByteStream command;
    command.append_uint8(pageCommandByte);
    command.append_uint16(WirelessFraming::firstFramingAddress(nodeAddress));
    command.append_uint16(pageIndex);
    return command;
}

PageDownload::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : WirelessResponsePattern(std::move(collector), commandId, 0)
{
}

PageDownload::Response::~Response()
{
    deactivate();
}

bool PageDownload::Response::match(DataBuffer& data)
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    // Page bytes behind the acknowledgement in the same buffer are left for the next call.
    if (!m_ackReceived)
        return matchAck(data); // the page is still to come: no signal yet
    if (!match_success(data))
        return false;
    m_fullyMatched = true;
    m_success = true;
    m_event.notify();
    return true;
}

bool PageDownload::Response::matchAck(DataBuffer& data)
{
    if (!data.moreToRead() || data.peekByte() != pageCommandByte)
        return false;
    data.read_uint8();
    m_ackReceived = true;
    return true;
}

bool PageDownload::Response::match_success(DataBuffer& data)
{
    // With 100 bytes held, 166 are still wanted; bytes beyond that stay in the buffer. A false
    // return may therefore still have consumed data.
    const uint32_t wanted = pageWithChecksum - m_page.size();
    const uint32_t taken = std::min(wanted, data.bytesRemaining());
    for (uint32_t i = 0; i < taken; ++i)
        m_page.append_uint8(data.read_uint8());
    if (m_page.size() < pageWithChecksum)
        return false;

    // The sum is read before the resize cuts it off, leaving data() with exactly 264 bytes.
    const uint16_t checksum = m_page.read_uint16(pageSize);
    m_page.data().resize(pageSize);
    if (m_page.checksum16(0, pageSize - 1) == checksum)
        return true;
    // m_ackReceived stays set, so a fresh page is collected without a second 0x05.
    m_page.clear();
    return false;
}

bool PageDownload::Response::match_fail(DataBuffer& data)
{
    if (data.bytesRemaining() != 1 || data.peekByte() != refusalByte)
        return false;
    data.read_uint8();
    m_success = false;
    return true;
}

ByteStream PageDownload::Response::data() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_page;
}

bool PageDownload::Response::ackReceived() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_ackReceived;
}

} // namespace vexa
