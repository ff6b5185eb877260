/*
 * Builds outgoing receiver frames, cuts incoming bytes into frames and reads the hardware
 * generation from a version answer. Received bytes enter the reader's buffer by copying or by
 * writing into its free space and committing the count; each call for the next frame then takes
 * out at most one, so callers repeat it until none comes. Unread bytes start at the front of the
 * buffer between calls. Building and reading share one checksum routine.
 */
#include "vexa/firmware/ReceiverFrame.h"

#include "vexa/core/Log.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace
{

constexpr std::size_t headerLength = 6;
constexpr std::size_t frameOverhead = 8;
constexpr std::size_t softwareTextLength = 30;
constexpr std::size_t hardwareTextLength = 10;

// The second sum adds up the running first one, which makes it depend on order: 01 02 gives 3 and
// 4, 02 01 gives 3 and 5.
std::pair<uint8_t, uint8_t> checksum(const uint8_t* bytes, std::size_t count)
{
    uint8_t a = 0;
    uint8_t b = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        a = static_cast<uint8_t>(a + bytes[i]);
        b = static_cast<uint8_t>(b + a);
    }
    return {a, b};
}

std::string hex2(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// The zero-terminated text in [from, from + length), when its zero lies there.
std::optional<std::string> terminatedText(const vexa::Bytes& payload, std::size_t from, std::size_t length)
{
    // Keeps the begin iterator inside a payload that ends before the text starts.
    if (payload.size() < from)
        return std::nullopt;
    const auto begin = payload.begin() + static_cast<std::ptrdiff_t>(from);
    const auto end = payload.begin() + static_cast<std::ptrdiff_t>(std::min(payload.size(), from + length));
    const auto zero = std::find(begin, end, 0);
    if (zero == end)
        return std::nullopt;
    return std::string(begin, zero);
}

} // namespace

// The length field has 16 bits, so the payload must not exceed 65535 bytes; the reader here
// accepts only up to `receiverMaxPayload`.
vexa::Bytes buildReceiverFrame(uint8_t messageClass, uint8_t id, const vexa::Bytes& payload)
{
    vexa::Bytes frame(payload.size() + frameOverhead);
    frame[0] = 0xB5;
    frame[1] = 0x62;
    frame[2] = messageClass;
    frame[3] = id;
    frame[4] = static_cast<uint8_t>(payload.size());
    frame[5] = static_cast<uint8_t>(payload.size() >> 8);
    std::copy(payload.begin(), payload.end(), frame.begin() + headerLength);
    // Leaves out the two start bytes and covers class, id, length and payload. An empty payload
    // with class 0A and id 04 gives 0E 34.
    const auto [a, b] = checksum(frame.data() + 2, payload.size() + headerLength - 2);
    frame[frame.size() - 2] = a;
    frame[frame.size() - 1] = b;
    return frame;
}

void ReceiverFrameReader::append(const uint8_t* bytes, std::size_t count)
{
    // Bytes beyond the free room are dropped, so frames should be taken out before the buffer
    // fills.
    count = std::min(count, spaceLeft());
    std::memcpy(space(), bytes, count);
    commit(count);
}

std::optional<ReceiverFrame> ReceiverFrameReader::next()
{
    std::size_t start = 0;
    std::optional<ReceiverFrame> found;
    std::size_t consumed = 0;
    while (start < m_end)
    {
        // A 0xB5 as the last byte is kept, since its 0x62 may arrive with the next bytes.
        if (m_buffer[start] != 0xB5 || (start + 1 < m_end && m_buffer[start + 1] != 0x62))
        {
            ++start;
            continue;
        }
        // Also guarantees that both length bytes are there to be read.
        if (m_end - start < frameOverhead)
            break;
        const uint8_t* frame = m_buffer.data() + start;
        const std::size_t length = frame[4] | (frame[5] << 8);
        // Checked before waiting for the payload; otherwise a false start could hold back the
        // frames behind it for up to 65535 bytes.
        if (length > receiverMaxPayload)
        {
            vexa::log::warning("Corrupt Packet (0x" + hex2(frame[2]) + "-0x" + hex2(frame[3]) + "): msg-length " +
                               std::to_string(length) + " > 2*8192");
            ++start;
            continue;
        }
        if (m_end - start < length + frameOverhead)
            break;
        const auto [a, b] = checksum(frame + 2, length + headerLength - 2);
        if (frame[headerLength + length] != a || frame[headerLength + length + 1] != b)
        {
            vexa::log::warning("Packet (CLSID " + hex2(frame[2]) + "-" + hex2(frame[3]) + "): CRC-error");
            // Moves on by one byte, not by the claimed length, because a real frame may begin
            // inside the false one.
            ++start;
            continue;
        }
        // The payload is copied out here, before the move below overwrites the bytes `frame`
        // points to.
        found = ReceiverFrame{frame[2], frame[3], vexa::Bytes(frame + headerLength, frame + headerLength + length)};
        consumed = start + length + frameOverhead;
        break;
    }
    // Skipped bytes go even when no frame is whole yet; a partial frame start stays.
    if (!found)
        consumed = start;
    // Source and target may overlap, hence memmove. Moving the rest to the front makes the freed
    // room available to `space()` again.
    std::memmove(m_buffer.data(), m_buffer.data() + consumed, m_end - consumed);
    m_end -= consumed;
    return found;
}

uint8_t parseReceiverVersion(const ReceiverFrame& versionAnswer)
{
    const std::optional<std::string> software = terminatedText(versionAnswer.payload, 0, softwareTextLength);
    if (!software)
    {
        vexa::log::warning("SW Version information seems corrupt!");
        return 0;
    }
    // Starts right behind the 30-byte software field. A payload cut short still passes if the
    // terminating zero is in it.
    const std::optional<std::string> hardware =
        terminatedText(versionAnswer.payload, softwareTextLength, hardwareTextLength);
    if (!hardware)
    {
        vexa::log::warning("HW Version information seems corrupt!");
        return 0;
    }
    static const std::array<std::pair<const char*, uint8_t>, 6> generations{
        {{"00040005", 50}, {"00040006", 51}, {"00040007", 60}, {"00070000", 70}, {"00080000", 80}, {"00190000", 90}}};
    // The whole text must match: "00080000" gives 80, while a longer text with that beginning
    // gives 0.
    for (const auto& [text, generation] : generations)
        if (*hardware == text)
            return generation;
    return 0;
}
