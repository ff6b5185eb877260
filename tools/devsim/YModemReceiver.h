// The receiving side of a YModem-1K batch with CRC-16, for one file: asks with "C", takes block 0
// (name and size), data blocks of 128 or 1024 bytes, NAKs the first EOT and ACKs the second, and ends
// with the empty block 0. The file is the data cut to the announced size.
#pragma once

#include "tools/devsim/GyxFraming.h"

#include <cstdint>
#include <string>

namespace devsim
{

class YModemReceiver
{
public:
    enum class State
    {
        waitingForName,
        receiving,
        firstEot, // one EOT seen, NAKed
        closing,  // second EOT ACKed, waiting for the empty block 0
        done,
        cancelled
    };

    // cancelAtEnd: answer the closing block with CAN CAN.
    explicit YModemReceiver(bool cancelAtEnd = false) : m_cancelAtEnd(cancelAtEnd) {}

    // What to send when the transfer starts.
    static Bytes start() { return Bytes{'C'}; }
    // Bytes from the sender; returns the answer (may be empty while a packet is incomplete).
    Bytes receive(const std::uint8_t* bytes, std::size_t count);

    State state() const { return m_state; }
    const std::string& fileName() const { return m_fileName; }
    std::uint64_t announcedSize() const { return m_size; }
    // The data cut to the announced size.
    Bytes file() const;

    static std::uint16_t crc16(const std::uint8_t* bytes, std::size_t count);

private:
    Bytes packet(std::uint8_t number, const Bytes& data);

    bool m_cancelAtEnd;
    State m_state = State::waitingForName;
    Bytes m_pending;
    Bytes m_data;
    std::string m_fileName;
    std::uint64_t m_size = 0;
    std::uint8_t m_expected = 1;
};

} // namespace devsim
