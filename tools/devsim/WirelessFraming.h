// The wireless protocol's three framings as the base-station simulator speaks them: frames it sends to
// the computer (with the two signal-strength bytes), and a reader for what the computer sends (first-
// and third-framing command frames, and the bare bytes of legacy commands). Written from the protocol
// description, apart from the device library, so the two readings check each other.
//
//   first  0xAA flags' type addr(2) n(1) payload [nodeRssi baseRssi] sum16(flags..payload)
//   second 0xAB flags  type addr(4) n(2) payload nodeRssi+205 baseRssi+205 fletcher(start..baseRssi)
//   third  0xAC  as the second, with a CRC-32 (zlib's) instead of the two sums
// flags' is the canonical flags byte with its low nibble complemented.
#pragma once

#include "tools/devsim/GyxFraming.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace devsim
{

enum class Framing
{
    first = 1,
    second = 2,
    third = 3,
};

// Canonical delivery-stop flag bits.
constexpr std::uint8_t flag0 = 0x08;
constexpr std::uint8_t flag3 = 0x01;
constexpr std::uint32_t baseStationAddress = 0x1234;

struct WirelessFrame
{
    Framing framing = Framing::first;
    std::uint8_t flags = 0; // canonical byte
    std::uint8_t type = 0;
    std::uint32_t address = 0;
    Bytes payload;
    std::int16_t nodeRssi = 0; // dBm
    std::int16_t baseRssi = 0;
};

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count);

// A frame as the base station sends it to the computer.
Bytes encodeToComputer(const WirelessFrame& frame);
// A command frame as the computer sends it (first framing without signal bytes, third with 0x7F 0x7F).
Bytes encodeCommand(const WirelessFrame& frame);

// What the computer sent: a framed command or the bytes of one legacy command.
struct ComputerMessage
{
    std::optional<WirelessFrame> frame;
    Bytes raw;  // a legacy command's bytes
    Bytes wire; // every byte of the command as it arrived
};

// Pulls commands out of the byte stream from the computer. A start byte whose frame fails its checksum
// is skipped; an incomplete frame waits for more bytes. Bytes that start neither a frame nor a known
// legacy command are skipped one at a time.
class CommandReader
{
public:
    void feed(const std::uint8_t* bytes, std::size_t count);
    std::optional<ComputerMessage> next();
    std::size_t skippedBytes() const { return m_skipped; }
    // The bytes fed and not yet read as a message, taken out (a restarted device hands them on).
    Bytes takeRest();

private:
    Bytes m_buffer;
    std::size_t m_start = 0;
    std::size_t m_skipped = 0;
};

} // namespace devsim
