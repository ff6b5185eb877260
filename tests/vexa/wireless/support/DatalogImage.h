// Logged-data images written the plain way, byte by byte, from the layouts of the two logging formats:
// first-generation trigger headers with big-endian sweeps in 264-byte pages, and second-generation checked
// blocks (Fletcher sums stored low byte first) laid into a ring of flash that no block crosses a 65,536-
// byte flash block of. A fake source serves them to the readers, with answers it can drop.
#pragma once

#include "WirelessFrames.h"
#include "vexa/wireless/NodeMemory.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace datalogtest
{

using vexa::Bytes;

inline void le16(Bytes& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void le32(Bytes& out, uint32_t value)
{
    le16(out, value & 0xFFFF);
    le16(out, value >> 16);
}

inline void le64(Bytes& out, uint64_t value)
{
    le32(out, static_cast<uint32_t>(value));
    le32(out, static_cast<uint32_t>(value >> 32));
}

inline void leFloat(Bytes& out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    le32(out, bits);
}

struct Calibration
{
    uint8_t equation = 4;
    uint8_t unit = 2;
    float slope = 1.5f;
    float offset = -0.25f;
};

// ---- first generation ----------------------------------------------------------------------------------

struct HeaderV1
{
    uint8_t trigger = 1;
    uint8_t major = 2;
    uint8_t minor = 1;
    uint16_t sweeps = 3;
    uint16_t session = 7;
    uint16_t mask = 0x0003;
    uint16_t rateCode = 7; // 32 Hz
    uint8_t dataType = 3;
    std::string text = "run";
    uint16_t channelBlock = 10;
    uint16_t endSection = 8;
    uint32_t seconds = 1700000000;
    uint32_t nanoseconds = 0;
    std::vector<Calibration> calibrations{{}, {4, 0xAA, 2.0f, 0.5f}};
};

inline Bytes headerV1(const HeaderV1& h)
{
    Bytes out{0xFF, 0xFF, 0xFD, h.trigger, h.major, h.minor};
    const uint32_t n = static_cast<uint32_t>(h.text.size());
    wirelesstest::put16(out, 10 + (h.major >= 2 ? 2 : 0) + n);
    wirelesstest::put16(out, h.sweeps);
    wirelesstest::put16(out, h.session);
    wirelesstest::put16(out, h.mask);
    wirelesstest::put16(out, h.rateCode);
    if (h.major >= 2)
    {
        out.push_back(h.dataType);
        out.push_back(0);
    }
    wirelesstest::put16(out, n);
    out.insert(out.end(), h.text.begin(), h.text.end());
    if (n % 2)
        out.push_back(0x00);
    wirelesstest::put16(out, h.channelBlock);
    for (const Calibration& c : h.calibrations)
    {
        out.push_back(c.equation);
        out.push_back(c.unit);
        leFloat(out, c.slope);
        leFloat(out, c.offset);
        out.resize(out.size() + h.channelBlock - 10, 0);
    }
    wirelesstest::put16(out, h.endSection);
    wirelesstest::put32(out, h.seconds);
    wirelesstest::put32(out, h.nanoseconds);
    out.resize(out.size() + (h.endSection > 8 ? h.endSection - 8 : 0), 0);
    return out;
}

// Sweeps of 16-bit values c x 1000 + k, big-endian.
inline Bytes sweepsV1(uint16_t mask, uint32_t count, uint32_t firstK = 0)
{
    Bytes out;
    for (uint32_t k = firstK; k < firstK + count; ++k)
        for (uint32_t c = 1; c <= 16; ++c)
            if (mask & (1u << (c - 1)))
                wirelesstest::put16(out, (c * 1000 + k) & 0xFFFF);
    return out;
}

// ---- second generation ---------------------------------------------------------------------------------

inline void checksum(Bytes& block)
{
    uint8_t sum1 = 0;
    uint8_t sum2 = 0;
    for (uint8_t byte : block)
    {
        sum1 = static_cast<uint8_t>(sum1 + byte);
        sum2 = static_cast<uint8_t>(sum2 + sum1);
    }
    block.push_back(sum2);
    block.push_back(sum1);
}

struct SessionV2
{
    uint16_t session = 1;
    uint64_t start = 1700000000000000000ull;
    uint8_t rateCode = 108; // 32 Hz
    uint16_t mask = 0x0003;
    uint8_t dataType = 3;
    std::vector<Calibration> calibrations{{}, {4, 0xFF, 2.0f, 0.5f}};
    // Kind 1 only.
    bool kind1 = false;
    uint8_t derivedFlag = 0;
    uint32_t derivedRate = 0x80000001; // 1 Hz
    std::vector<std::pair<uint8_t, uint16_t>> derived;
};

// A session header (0xBB) carrying `count` sweeps of the given bytes, with its checksum.
inline Bytes headerV2(const SessionV2& s, uint8_t count, const Bytes& sweeps)
{
    Bytes out{0xBB, static_cast<uint8_t>(s.kind1 ? 1 : 0), 0, count};
    if (s.kind1)
        out.push_back(s.derivedFlag);
    out.push_back(0);
    out.push_back(0);
    le16(out, s.session);
    le64(out, s.start);
    out.push_back(s.rateCode);
    le16(out, s.mask);
    out.push_back(s.dataType);
    if (s.kind1)
    {
        out.push_back(static_cast<uint8_t>(s.derived.size()));
        le32(out, s.derivedRate);
    }
    for (const Calibration& c : s.calibrations)
    {
        out.push_back(c.equation);
        out.push_back(c.unit);
        leFloat(out, c.slope);
        leFloat(out, c.offset);
    }
    for (const auto& [category, mask] : s.derived)
    {
        out.push_back(category);
        le16(out, mask);
    }
    out[2] = static_cast<uint8_t>(out.size() - 3);
    out.insert(out.end(), sweeps.begin(), sweeps.end());
    checksum(out);
    return out;
}

inline Bytes plainBlockV2(uint8_t count, const Bytes& sweeps)
{
    Bytes out{0xBA, count};
    out.insert(out.end(), sweeps.begin(), sweeps.end());
    checksum(out);
    return out;
}

inline Bytes timedBlockV2(uint8_t count, uint64_t start, uint16_t session, const Bytes& sweeps,
                          std::optional<uint8_t> derivedFlag = std::nullopt)
{
    Bytes out{static_cast<uint8_t>(derivedFlag ? 0xBD : 0xBC), count};
    if (derivedFlag)
        out.push_back(*derivedFlag);
    le64(out, start);
    le16(out, session);
    out.insert(out.end(), sweeps.begin(), sweeps.end());
    checksum(out);
    return out;
}

// Little-endian 16-bit sweeps c x 1000 + k.
inline Bytes sweepsV2(uint16_t mask, uint32_t count, uint32_t firstK = 0)
{
    Bytes out;
    for (uint32_t k = firstK; k < firstK + count; ++k)
        for (uint32_t c = 1; c <= 16; ++c)
            if (mask & (1u << (c - 1)))
                le16(out, (c * 1000 + k) & 0xFFFF);
    return out;
}

// A ring of flash: blocks go one after the other from the start address; a block that would cross a flash
// block boundary starts on the next one (the rest stays 0xFF).
class Flash
{
public:
    Flash(uint32_t storage, uint32_t start, uint32_t flashBlock = 65536)
        : m_bytes(storage, 0xFF), m_start(start), m_cursor(start), m_flashBlock(flashBlock)
    {
    }

    // Returns the block's address.
    uint32_t add(const Bytes& block)
    {
        if (m_cursor % m_flashBlock + block.size() > m_flashBlock)
            advance(m_flashBlock - m_cursor % m_flashBlock);
        const uint32_t at = m_cursor;
        for (uint8_t byte : block)
        {
            m_bytes[m_cursor] = byte;
            advance(1);
        }
        return at;
    }

    uint32_t start() const { return m_start; }
    uint32_t logged() const { return m_logged; }
    Bytes& bytes() { return m_bytes; }

private:
    void advance(uint32_t count)
    {
        m_cursor = static_cast<uint32_t>((m_cursor + count) % m_bytes.size());
        m_logged += count;
    }

    Bytes m_bytes;
    uint32_t m_start;
    uint32_t m_cursor;
    uint32_t m_flashBlock;
    uint32_t m_logged = 0;
};

// Serves pages (from page 2) or flash reads of `chunk` bytes (never across the end of the ring); every
// `failEvery`th call fails.
class FakeSource : public vexa::NodeMemorySource
{
public:
    Bytes pages; // the logged bytes from page 2 on
    Bytes flash; // the whole ring
    uint32_t chunk = 1000;
    uint32_t failEvery = 0;
    uint32_t calls = 0;
    std::map<uint32_t, uint32_t> readsAt;

    uint32_t nodeAddress() const override { return 300; }

    bool downloadPage(uint16_t page, vexa::ByteStream& data) override
    {
        if (failing())
            return false;
        Bytes bytes(264, 0xFF);
        const std::size_t from = static_cast<std::size_t>(page - 2) * 264;
        for (std::size_t i = 0; i < 264 && from + i < pages.size(); ++i)
            bytes[i] = pages[from + i];
        data = vexa::ByteStream(bytes);
        return true;
    }

    bool getLoggedData(uint32_t address, vexa::ByteStream& data) override
    {
        if (failing())
            return false;
        ++readsAt[address];
        if (address >= flash.size())
            throw std::out_of_range("read outside the flash");
        const std::size_t end = std::min<std::size_t>(flash.size(), address + static_cast<std::size_t>(chunk));
        data.data().insert(data.data().end(), flash.begin() + address, flash.begin() + static_cast<long>(end));
        return true;
    }

private:
    bool failing()
    {
        ++calls;
        return failEvery != 0 && calls % failEvery == 0;
    }
};

} // namespace datalogtest
