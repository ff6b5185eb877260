/*
 * Runs the receiving end of a YModem transfer as a state machine fed with arbitrary chunks of
 * bytes. receive() queues the input, handles EOT and noise itself, and passes each packet with a
 * good block number and CRC to packet(), which stores it and picks the reply. The states run from
 * the name block through the data and two EOTs to the closing block. Once the state is done or
 * cancelled, further input is queued but not answered.
 */
#include "tools/devsim/YModemReceiver.h"

#include <algorithm>

namespace devsim
{

namespace
{

constexpr std::uint8_t SOH = 0x01;
constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t EOT = 0x04;
constexpr std::uint8_t ACK = 0x06;
constexpr std::uint8_t NAK = 0x15;
constexpr std::uint8_t CAN = 0x18;

} // namespace

// Each message bit is compared with the register's top bit, so no zero bytes need to be appended
// to the data. The text "123456789" gives 0x31C3.
std::uint16_t YModemReceiver::crc16(const std::uint8_t* bytes, std::size_t count)
{
    // Table-free, one bit at a time, polynomial 0x1021 from 0.
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i)
        for (int bit = 7; bit >= 0; --bit)
        {
            const bool top = (crc & 0x8000) != 0;
            const bool in = ((bytes[i] >> bit) & 1) != 0;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (top != in)
                crc ^= 0x1021;
        }
    return crc;
}

Bytes YModemReceiver::receive(const std::uint8_t* bytes, std::size_t count)
{
    m_pending.insert(m_pending.end(), bytes, bytes + count);
    Bytes answer;
    while (!m_pending.empty() && m_state != State::done && m_state != State::cancelled)
    {
        const std::uint8_t lead = m_pending.front();
        // Packets are removed whole, so this test sees only bytes between packets and an 0x04
        // inside the data does not end the file.
        if (lead == EOT)
        {
            m_pending.erase(m_pending.begin());
            if (m_state == State::receiving)
            {
                m_state = State::firstEot;
                answer.push_back(NAK);
            }
            else if (m_state == State::firstEot || m_state == State::closing)
            {
                m_state = State::closing;
                answer.push_back(ACK);
                answer.push_back('C');
            }
            else
                answer.push_back(NAK);
            continue;
        }
        if (lead != SOH && lead != STX)
        {
            m_pending.erase(m_pending.begin()); // line noise
            continue;
        }
        const std::size_t dataLength = lead == STX ? 1024 : 128;
        // A packet is the lead byte, number, complement, data and two CRC bytes: 133 or 1029 in
        // all. Until it is complete it stays queued.
        if (m_pending.size() < dataLength + 5)
            break;
        const std::uint8_t number = m_pending[1];
        const std::uint8_t complement = m_pending[2];
        const Bytes data(m_pending.begin() + 3, m_pending.begin() + 3 + static_cast<std::ptrdiff_t>(dataLength));
        const std::uint16_t crc =
            static_cast<std::uint16_t>((m_pending[3 + dataLength] << 8) | m_pending[4 + dataLength]);
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(dataLength + 5));
        if (static_cast<std::uint8_t>(number + complement) != 0xFF || crc16(data.data(), data.size()) != crc)
        {
            answer.push_back(NAK);
            continue;
        }
        const Bytes reply = packet(number, data);
        answer.insert(answer.end(), reply.begin(), reply.end());
    }
    return answer;
}

Bytes YModemReceiver::packet(std::uint8_t number, const Bytes& data)
{
    switch (m_state)
    {
    case State::waitingForName:
    {
        if (number != 0)
            return {NAK};
        // The name ends at the first zero byte and the size is the decimal digits right after it.
        // With no zero byte or no digits the size is 0, and file() then returns nothing.
        const auto nameEnd = std::find(data.begin(), data.end(), 0);
        m_fileName.assign(data.begin(), nameEnd);
        std::string digits;
        for (auto at = nameEnd == data.end() ? nameEnd : nameEnd + 1; at != data.end() && *at >= '0' && *at <= '9';
             ++at)
            digits += static_cast<char>(*at);
        m_size = digits.empty() ? 0 : std::stoull(digits);
        m_state = State::receiving;
        return {ACK, 'C'};
    }
    case State::receiving:
        // The cast makes the comparison wrap as block numbers do: when block 0 is expected after
        // 255, a repeated 255 is still recognised. It is ACKed but not stored twice.
        if (number == static_cast<std::uint8_t>(m_expected - 1))
            return {ACK}; // a repeat of the block just taken
        if (number != m_expected)
            return {NAK};
        m_data.insert(m_data.end(), data.begin(), data.end());
        ++m_expected;
        return {ACK};
    case State::closing:
        if (number != 0)
            return {NAK};
        if (m_cancelAtEnd)
        {
            m_state = State::cancelled;
            return {CAN, CAN};
        }
        m_state = State::done;
        return {ACK};
    default:
        return {NAK};
    }
}

Bytes YModemReceiver::file() const
{
    Bytes cut = m_data;
    // Blocks are padded to full length, so a 1500-byte file sent as two 1024-byte blocks is cut
    // from 2048 to 1500. A file shorter than announced is returned as it is.
    if (m_size < cut.size())
        cut.resize(m_size);
    return cut;
}

} // namespace devsim
