// GYX packet framing as the inertial simulator speaks it: checksum, packet encoding and a deframer
// that pulls whole, checked packets out of a byte stream. Kept apart from the device library on purpose,
// so that the simulator is a second, independent reading of the wire format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devsim
{

using Bytes = std::vector<std::uint8_t>;

// Two running 8-bit sums over the bytes; returned as sum1 in the high byte, sum2 in the low byte.
std::uint16_t gyxChecksum(const std::uint8_t* bytes, std::size_t count);

struct GyxField
{
    std::uint8_t descriptor = 0;
    Bytes data;
};

struct GyxPacket
{
    std::uint8_t descriptorSet = 0;
    std::vector<GyxField> fields;
};

// Sync bytes, descriptor set, payload length, fields (length, descriptor, data), checksum.
Bytes encodeGyx(const GyxPacket& packet);

// One line of a settings dump: the command id, the instance key ("-" for a setting kept once) and the
// stored bytes, all in lower-case hex.
std::string settingLine(std::uint16_t id, const std::optional<Bytes>& key, const Bytes& value);

// Collects received bytes and hands out every well-formed packet in arrival order. Bytes that cannot
// start a packet (no sync, bad checksum, field chain that does not fill the payload) are skipped one
// at a time; an incomplete candidate waits for more bytes unless a whole packet follows it.
class GyxDeframer
{
public:
    void feed(const std::uint8_t* bytes, std::size_t count);
    std::optional<GyxPacket> next();
    std::size_t skippedBytes() const { return m_skipped; }
    std::size_t pendingBytes() const { return m_buffer.size() - m_start; }

private:
    std::optional<GyxPacket> frameAtStart(bool& needMore) const;
    bool completePacketAhead() const;

    Bytes m_buffer;
    std::size_t m_start = 0;
    std::size_t m_skipped = 0;
};

// Big-endian writers used to fill field data.
void putU16(Bytes& out, std::uint16_t value);
void putU32(Bytes& out, std::uint32_t value);
void putU64(Bytes& out, std::uint64_t value);
void putFloat(Bytes& out, float value);
void putDouble(Bytes& out, double value);

} // namespace devsim
