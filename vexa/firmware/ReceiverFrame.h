// The frames of the GNSS receivers' own protocol: 0xB5 0x62, class, id, 16-bit payload length, payload
// and a two-byte Fletcher checksum over class to payload (all values least significant byte first), and
// the reader that finds them in a stream of received bytes. Also what the version answer says about the
// receiver's hardware generation.
#pragma once

#include "vexa/core/ByteStream.h"

#include <cstdint>
#include <optional>

struct ReceiverFrame
{
    uint8_t messageClass = 0;
    uint8_t id = 0;
    vexa::Bytes payload;
};

namespace ReceiverMessage
{
inline constexpr uint8_t ackClass = 0x05;
inline constexpr uint8_t ackNak = 0x00;
inline constexpr uint8_t ackAck = 0x01;
inline constexpr uint8_t configClass = 0x06;
inline constexpr uint8_t configReset = 0x04;
inline constexpr uint8_t loaderClass = 0x09;
inline constexpr uint8_t loaderStart = 0x07;
inline constexpr uint8_t loaderIdentify = 0x06;
inline constexpr uint8_t romCrc = 0x25;
inline constexpr uint8_t fis = 0x19;
inline constexpr uint8_t chipErase = 0x16;
inline constexpr uint8_t sectorErase = 0x0B;
inline constexpr uint8_t flashWrite = 0x0C;
inline constexpr uint8_t flashVerify = 0x0D;
inline constexpr uint8_t monitorClass = 0x0A;
inline constexpr uint8_t monitorVersion = 0x04;
} // namespace ReceiverMessage

// A payload longer than this marks a corrupt frame.
inline constexpr uint16_t receiverMaxPayload = 16376;

vexa::Bytes buildReceiverFrame(uint8_t messageClass, uint8_t id, const vexa::Bytes& payload);

// Collects received bytes and hands out the frames in them: bytes before a frame start, and the start of
// a frame with an impossible length or a wrong checksum, are skipped (the latter two logged).
class ReceiverFrameReader
{
public:
    static constexpr std::size_t capacity = 65536;

    // Free room for received bytes; `commit` takes the count written there.
    uint8_t* space() { return m_buffer.data() + m_end; }
    std::size_t spaceLeft() const { return m_buffer.size() - m_end; }
    void commit(std::size_t count) { m_end += count; }
    void append(const uint8_t* bytes, std::size_t count);

    // The next whole frame; none while no whole frame is there yet. The frame and what came before it
    // leave the buffer.
    std::optional<ReceiverFrame> next();
    void clear() { m_end = 0; }

private:
    vexa::Bytes m_buffer = vexa::Bytes(capacity);
    std::size_t m_end = 0;
};

// From the version answer's hardware text: 50, 51, 60, 70, 80 or 90; 0 for an unknown hardware or a
// text without its terminating zero.
uint8_t parseReceiverVersion(const ReceiverFrame& versionAnswer);
