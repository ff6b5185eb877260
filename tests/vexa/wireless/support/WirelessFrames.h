// Received wireless frames built the slow, obvious way (byte by byte, checksums bit by bit), so the
// tests check the library's framing against a second reading of the layouts rather than against itself.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/DataBuffer.h"

#include <cstdint>
#include <initializer_list>

namespace wirelesstest
{

using vexa::Bytes;

inline Bytes bytesOf(std::initializer_list<int> values)
{
    Bytes out;
    for (int value : values)
        out.push_back(static_cast<uint8_t>(value));
    return out;
}

inline void put16(Bytes& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

inline void put32(Bytes& out, uint32_t value)
{
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

inline uint32_t bitwiseCrc32(const Bytes& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : bytes)
    {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// First framing as a base station sends it: the flags byte as it goes on the wire (low nibble
// complemented), RSSI bytes as signed dBm, the checksum over flags .. payload.
inline Bytes frame_v1(int wireFlags, int type, uint16_t address, const Bytes& payload, int nodeRssi = 0xCE,
                      int baseRssi = 0xCE)
{
    Bytes out{0xAA, static_cast<uint8_t>(wireFlags), static_cast<uint8_t>(type)};
    put16(out, address);
    out.push_back(static_cast<uint8_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    uint32_t sum = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
        sum += out[i];
    out.push_back(static_cast<uint8_t>(nodeRssi));
    out.push_back(static_cast<uint8_t>(baseRssi));
    put16(out, sum & 0xFFFF);
    return out;
}

// Second framing: canonical flags byte, RSSI bytes dBm + 205, running sums over everything before them.
inline Bytes frame_v2(int flags, int type, uint32_t address, const Bytes& payload, int nodeRssi = 0xCD,
                      int baseRssi = 0xCD)
{
    Bytes out{0xAB, static_cast<uint8_t>(flags), static_cast<uint8_t>(type)};
    put32(out, address);
    put16(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    out.push_back(static_cast<uint8_t>(nodeRssi));
    out.push_back(static_cast<uint8_t>(baseRssi));
    unsigned sum1 = 0;
    unsigned sum2 = 0;
    for (uint8_t byte : out)
    {
        sum1 = (sum1 + byte) % 256;
        sum2 = (sum2 + sum1) % 256;
    }
    out.push_back(static_cast<uint8_t>(sum1));
    out.push_back(static_cast<uint8_t>(sum2));
    return out;
}

// Third framing: as the second with a CRC-32.
inline Bytes frame_v3(int flags, int type, uint32_t address, const Bytes& payload, int nodeRssi = 0xCD,
                      int baseRssi = 0xCD)
{
    Bytes out{0xAC, static_cast<uint8_t>(flags), static_cast<uint8_t>(type)};
    put32(out, address);
    put16(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    out.push_back(static_cast<uint8_t>(nodeRssi));
    out.push_back(static_cast<uint8_t>(baseRssi));
    put32(out, bitwiseCrc32(out));
    return out;
}

// Low-duty-cycle payload (type 0x04) of 16-bit values: 0x02, mask, rate, data type, tick, values.
inline Bytes ldcPayload(uint8_t mask, uint8_t rate, uint8_t dataType, uint16_t tick, std::initializer_list<int> words)
{
    Bytes out{0x02, mask, rate, dataType};
    put16(out, tick);
    for (int value : words)
        put16(out, static_cast<uint32_t>(value));
    return out;
}

// Synchronised-sampling payload (type 0x0A): mode, mask, rate, data type, tick, seconds, nanoseconds, data.
inline Bytes syncPayload(uint8_t mode, uint8_t mask, uint8_t rate, uint8_t dataType, uint16_t tick, uint32_t seconds,
                         uint32_t nanoseconds, const Bytes& data)
{
    Bytes out{mode, mask, rate, dataType};
    put16(out, tick);
    put32(out, seconds);
    put32(out, nanoseconds);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Appends bytes to a receive buffer as the connection does.
inline void append(vexa::DataBuffer& buffer, const Bytes& bytes)
{
    vexa::BufferWriter writer = buffer.getBufferWriter();
    std::copy(bytes.begin(), bytes.end(), writer.buffer());
    writer.commit(static_cast<uint32_t>(bytes.size()));
}

} // namespace wirelesstest
