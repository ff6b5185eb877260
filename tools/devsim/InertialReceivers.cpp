/*
 * Simulates GNSS receivers at the byte level: received bytes are buffered, cut into checked frames
 * and answered one by one. The flash image, the erased sectors and the lost and safe-mode flags
 * last between messages. An update erases a sector, writes to it and finally verifies the whole
 * image, which is what sets the version and brings lost firmware back. Safe mode is switched from
 * outside this byte stream, by a GYX command, and a receiver without firmware answers nothing
 * until it is on.
 */
#include "tools/devsim/InertialReceivers.h"

#include "tools/devsim/OptionNumber.h"

#include <algorithm>

namespace devsim
{

namespace
{

constexpr std::uint8_t ackClass = 0x05;
constexpr std::uint8_t loaderClass = 0x09;
constexpr std::uint8_t monitorClass = 0x0A;
// Lowest address that erase and write accept; it corresponds to offset 0 of m_flash.
constexpr std::uint32_t flashBase = 72;
constexpr std::size_t maxPayload = 16376;

// Wraps a payload in two sync bytes, class, id and a length with the low byte first, then two
// check bytes. The check covers everything after the sync bytes: a is the running sum and b the
// sum of all values of a. Class 05, id 01, payload 09 07 ends in 18 44. receive() uses the same
// function to check incoming frames.
Bytes frame(std::uint8_t messageClass, std::uint8_t id, const Bytes& payload)
{
    Bytes out{0xB5,
              0x62,
              messageClass,
              id,
              static_cast<std::uint8_t>(payload.size()),
              static_cast<std::uint8_t>(payload.size() >> 8)};
    out.insert(out.end(), payload.begin(), payload.end());
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (std::size_t i = 2; i < out.size(); ++i)
    {
        a = static_cast<std::uint8_t>(a + out[i]);
        b = static_cast<std::uint8_t>(b + a);
    }
    out.push_back(a);
    out.push_back(b);
    return out;
}

// Does not check bounds: the caller must make sure four bytes exist from this position.
std::uint32_t le32(const Bytes& bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16) |
           (std::uint32_t{bytes[at + 3]} << 24);
}

void addLe32(Bytes& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

const char* hardwareText(std::uint8_t generation)
{
    switch (generation)
    {
    case 50:
        return "00040005";
    case 51:
        return "00040006";
    case 60:
        return "00040007";
    case 70:
        return "00070000";
    case 90:
        return "00190000";
    // Covers generation 80 and every number not listed.
    default:
        return "00080000";
    }
}

// The version text the image names: header word 24 is its flash address, word 12 the image's start.
std::string imageVersion(const Bytes& image)
{
    // The word at 24 ends at byte 28, so a shorter image cannot name its version.
    if (image.size() < 28)
        return {};
    // A start of 1000 and an address of 1256 give offset 256. If the address lies before the
    // start, the unsigned result wraps to a huge offset and the text stays empty.
    const std::uint32_t at = le32(image, 24) - le32(image, 12);
    std::string text;
    // The limit of 29 characters leaves a terminating zero before the hardware text at byte 30 of
    // the version reply.
    for (std::size_t i = at; i < image.size() && image[i] != 0 && text.size() < 29; ++i)
        text.push_back(static_cast<char>(image[i]));
    return text;
}

} // namespace

bool parseReceiverOption(ReceiverOptions& options, const std::string& option,
                         const std::function<const std::string&()>& value)
{
    if (option == "--receiver-generation")
        options.generation = static_cast<std::uint8_t>(parseOptionNumber(value(), option, 99));
    else if (option == "--receiver-fis68")
        options.fis68 = true;
    else if (option == "--receiver-status0")
        options.status0 = static_cast<unsigned>(parseOptionNumber(value(), option, 1000000));
    else if (option == "--receiver-silent-packet")
        options.silentPacket = static_cast<unsigned>(parseOptionNumber(value(), option, 1000000));
    else if (option == "--receiver-cut-after")
        options.cutAfter = static_cast<unsigned>(parseOptionNumber(value(), option, 1000000));
    else
        return false;
    return true;
}

std::string receiverUsage()
{
    return "GNSS receiver options (behind communication modes 5 and 6):\n"
           "  --receiver-generation N   hardware generation reported (50, 51, 60, 70, 80, 90; 80)\n"
           "  --receiver-fis68          answer the flash information with 68 bytes\n"
           "  --receiver-status0 N      the first N flash erase/write replies carry status 0\n"
           "  --receiver-silent-packet K  never answer flash write K\n"
           "  --receiver-cut-after N    the firmware is lost after the N-th flash write\n";
}

// Takes input in pieces of any size; an unfinished frame waits in m_buffer for the next call.
std::vector<Bytes> SimulatedReceiver::receive(const std::uint8_t* bytes, std::size_t count)
{
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
    std::vector<Bytes> replies;
    std::size_t start = 0;
    // Eight bytes are the smallest frame: six of header and two of check.
    while (m_buffer.size() - start >= 8)
    {
        if (m_buffer[start] != 0xB5 || m_buffer[start + 1] != 0x62)
        {
            ++start;
            continue;
        }
        const std::size_t length = m_buffer[start + 4] | (m_buffer[start + 5] << 8);
        // An impossible length means the sync bytes were chance data. Waiting for that many bytes
        // would hold back the real frames behind them.
        if (length > maxPayload)
        {
            ++start;
            continue;
        }
        if (m_buffer.size() - start < length + 8)
            break;
        const Bytes payload(m_buffer.begin() + static_cast<std::ptrdiff_t>(start + 6),
                            m_buffer.begin() + static_cast<std::ptrdiff_t>(start + 6 + length));
        const Bytes check = frame(m_buffer[start + 2], m_buffer[start + 3], payload);
        if (check[length + 6] != m_buffer[start + 6 + length] || check[length + 7] != m_buffer[start + 7 + length])
        {
            // Moves on by one byte, not by the whole claimed frame, since a genuine frame may
            // begin inside it.
            ++start;
            continue;
        }
        const std::uint8_t messageClass = m_buffer[start + 2];
        const std::uint8_t id = m_buffer[start + 3];
        // Done before the silence test, so a lost receiver still consumes the frame and does not
        // answer it later.
        start += length + 8;
        // A receiver without firmware is silent until its safe mode lets the ROM answer.
        if (m_lost && !m_safeMode)
            continue;
        for (Bytes& reply : answer(messageClass, id, payload))
            replies.push_back(std::move(reply));
    }
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(start));
    return replies;
}

// Erase and write replies share one counter. With status0 at 2, the first two replies carry status
// 0 and the third carries 1.
Bytes SimulatedReceiver::flashReply(std::uint8_t id, std::uint32_t address)
{
    Bytes payload;
    addLe32(payload, address);
    payload.push_back(m_flashReplies++ < m_options.status0 ? 0 : 1);
    return frame(loaderClass, id, payload);
}

std::vector<Bytes> SimulatedReceiver::answer(std::uint8_t messageClass, std::uint8_t id, const Bytes& payload)
{
    const auto ack = [&](bool positive) { return frame(ackClass, positive ? 0x01 : 0x00, Bytes{messageClass, id}); };
    if (messageClass == monitorClass && id == 0x04)
    {
        // The version text starts at byte 0 and the hardware text at byte 30; the zeros between
        // and after them end both.
        Bytes version(40, 0);
        std::copy(m_version.begin(), m_version.end(), version.begin());
        const std::string hardware = hardwareText(m_options.generation);
        std::copy(hardware.begin(), hardware.end(), version.begin() + 30);
        return {frame(monitorClass, 0x04, version)};
    }
    if (messageClass == 0x06 && id == 0x04)
        return {};
    if (messageClass != loaderClass)
        return {ack(false)};
    switch (id)
    {
    case 0x25: // ROM CRC
    {
        Bytes rom(12, 0);
        rom[8] = romCrc & 0xFF;
        rom[9] = (romCrc >> 8) & 0xFF;
        rom[10] = (romCrc >> 16) & 0xFF;
        rom[11] = romCrc >> 24;
        return {frame(loaderClass, id, rom)};
    }
    case 0x07: // loader task start
        return {ack(payload == Bytes{0x01})};
    case 0x06: // loader identification: 2.1
        return {frame(loaderClass, id, Bytes{0x21})};
    case 0x19: // flash information: poll or write back
    {
        // A payload is taken as a write back: it is acknowledged by its size, and its contents are
        // not kept.
        if (!payload.empty())
            return {ack(payload.size() == 72)};
        Bytes fis(m_options.fis68 ? 68 : 72, 0x5A);
        std::fill(fis.begin() + 32, fis.begin() + 36, 0);
        return {frame(loaderClass, id, fis)};
    }
    case 0x16: // chip erase
        m_flash.clear();
        // Erasing the chip also forgets the sector erases, so each sector needs its own erase
        // again before a write.
        m_erasedSectors.clear();
        return {ack(payload.empty())};
    case 0x0B: // sector erase: 512-byte sectors from the flash base; any other address goes unanswered
        // The size test comes first because le32 reads four bytes, and the base test comes before
        // the subtraction, which would otherwise wrap. Accepted addresses are 72, 584, 1096 and so
        // on.
        if (payload.size() != 4 || le32(payload, 0) < flashBase || (le32(payload, 0) - flashBase) % 512 != 0)
            return {};
        m_erasedSectors.insert(le32(payload, 0));
        return {flashReply(id, le32(payload, 0))};
    case 0x0C: // flash write
    {
        // Eight bytes of address and length come before the data, and that length must match the
        // data received.
        if (payload.size() < 8 || le32(payload, 4) != payload.size() - 8 || le32(payload, 0) < flashBase)
            return {};
        const std::uint32_t address = le32(payload, 0);
        // Only an address that was itself erased is found here, so a write must begin at a sector
        // start. The entry stays, which lets a write be repeated without another erase.
        if (!m_erasedSectors.count(address)) // a write needs its sector erased first
            return {};
        const std::size_t offset = address - flashBase;
        // Numbered by address, not by arrival: address 1096 is packet 3. A silent packet therefore
        // stays unanswered however often it is sent again, and its data is not stored.
        const unsigned packet = static_cast<unsigned>(offset / 512) + 1;
        if (m_options.silentPacket && packet == *m_options.silentPacket)
            return {};
        // Gaps left by writes out of order read as 0xFF.
        if (m_flash.size() < offset + payload.size() - 8)
            m_flash.resize(offset + payload.size() - 8, 0xFF);
        std::copy(payload.begin() + 8, payload.end(), m_flash.begin() + static_cast<std::ptrdiff_t>(offset));
        // The data of this write is already stored, but its reply is withheld. Safe mode is
        // cleared too, so the receiver falls silent until it is switched on again.
        if (m_options.cutAfter && ++m_writes == *m_options.cutAfter)
        {
            m_lost = true;
            m_safeMode = false;
            return {};
        }
        return {flashReply(id, address)};
    }
    case 0x0D: // verify: word sum and running total over what was flashed
    {
        if (payload.size() != 18)
            return {};
        const std::uint32_t size = le32(payload, 6);
        // Checked before summing, so the loop cannot read past the flashed bytes.
        bool good = size <= m_flash.size();
        if (good)
        {
            std::uint32_t sum = 0;
            std::uint32_t total = 0;
            // Words 1, 2, 3 give sum 6 and total 1 + 3 + 6 = 10; the total depends on the order of
            // the words. Up to three bytes after the last whole word are not counted.
            for (std::size_t i = 0; i + 4 <= size; i += 4)
            {
                sum += le32(m_flash, i);
                total += sum;
            }
            good = sum == le32(payload, 10) && total == le32(payload, 14);
        }
        if (good)
        {
            m_version = imageVersion(Bytes(m_flash.begin(), m_flash.begin() + size));
            // From here on the receiver answers outside safe mode again.
            m_lost = false;
        }
        Bytes result;
        addLe32(result, le32(payload, 2));
        result.push_back(good ? 1 : 0);
        return {frame(loaderClass, id, result)};
    }
    default:
        return {ack(false)};
    }
}

// Mode 5 leads to the first receiver and mode 6 to the second. The pointer refers into this object
// and must not outlive it; other modes give null.
SimulatedReceiver* SimulatedReceivers::behindMode(std::uint8_t mode)
{
    if (mode == 5 || mode == 6)
        return &m_receivers[mode - 5];
    return nullptr;
}

// An empty optional means the packet is not the safe-mode command and is left to the caller.
// Otherwise the data is a receiver number from 1 and a switch: {2, 1} turns safe mode on for the
// second receiver. Anything out of range changes nothing and is answered with code 3.
std::optional<std::vector<GyxPacket>> SimulatedReceivers::handle(const GyxPacket& command)
{
    if (command.descriptorSet != 0x0E || command.fields.size() != 1 || command.fields[0].descriptor != 0x60)
        return std::nullopt;
    const Bytes& data = command.fields[0].data;
    std::uint8_t code = 0;
    if (data.size() != 2 || data[0] < 1 || data[0] > 2 || data[1] > 1)
        code = 3;
    else
        m_receivers[data[0] - 1].setSafeMode(data[1] == 1);
    return std::vector<GyxPacket>{GyxPacket{0x0E, {GyxField{0xF1, Bytes{0x60, code}}}}};
}

// Bit 0 stands for the first receiver and bit 1 for the second, so both lost gives 3.
std::uint8_t SimulatedReceivers::lostMask() const
{
    return static_cast<std::uint8_t>((m_receivers[0].lost() ? 1 : 0) | (m_receivers[1].lost() ? 2 : 0));
}

} // namespace devsim
