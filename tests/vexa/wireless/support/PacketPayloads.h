// Payloads of the data packet types built field by field (big-endian), for the decoding and parser tests.
#pragma once

#include "WirelessFrames.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

namespace wirelesstest
{

// Within these three codes, one step down doubles the rate: 113 is 1 Hz, 112 is 2 Hz and 111 is 4
// Hz.
constexpr uint8_t rateCode1Hz = 113;
constexpr uint8_t rateCode2Hz = 112;
constexpr uint8_t rateCode4Hz = 111;
// Top bit of a 32-bit derived rate, combined with the number of hertz: 0x80000001 is 1 Hz.
constexpr uint32_t derivedHertz = 0x80000000u;

// Payload encoder: each call appends one big-endian field.
class Payload
{
public:
    // Takes an int so that literals and enumerators need no cast; only the low byte is kept.
    Payload& u8(int value)
    {
        m_bytes.push_back(static_cast<uint8_t>(value));
        return *this;
    }
    Payload& u16(uint32_t value)
    {
        put16(m_bytes, value);
        return *this;
    }
    Payload& u32(uint32_t value)
    {
        put32(m_bytes, value);
        return *this;
    }
    Payload& u64(uint64_t value)
    {
        // The high half goes first to keep all eight bytes big-endian.
        put32(m_bytes, static_cast<uint32_t>(value >> 32));
        put32(m_bytes, static_cast<uint32_t>(value));
        return *this;
    }
    Payload& f32(float value)
    {
        uint32_t bits = 0;
        // Copies the bit pattern instead of converting the number: 0.25f is appended as 3E 80 00
        // 00.
        std::memcpy(&bits, &value, sizeof bits);
        return u32(bits);
    }
    Payload& fill(std::size_t count, int value = 0)
    {
        m_bytes.insert(m_bytes.end(), count, static_cast<uint8_t>(value));
        return *this;
    }
    Bytes bytes() const { return m_bytes; }
    // Lets a finished chain be passed straight to code that takes Bytes.
    operator Bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// Math: rate, tick, entries (algorithm, mask), floats; `timeNs` only for the synchronised form.
inline Payload math(uint32_t rate, uint16_t tick, std::initializer_list<std::pair<int, int>> entries,
                    std::initializer_list<float> values, std::optional<uint64_t> timeNs = {}, std::size_t headerPad = 1)
{
    Payload p;
    p.fill(headerPad).u32(rate).u16(tick);
    if (timeNs)
        p.u64(*timeNs);
    // The count is one byte and each entry takes three. The floats follow as given; nothing here
    // checks that their number fits the masks.
    p.u8(static_cast<int>(entries.size()));
    for (const auto& [algorithm, mask] : entries)
        p.u8(algorithm).u16(static_cast<uint32_t>(mask));
    for (float value : values)
        p.f32(value);
    return p;
}

inline Payload sync3(uint16_t mask, uint8_t rate, uint8_t dataType, uint16_t tick, uint64_t time,
                     std::initializer_list<int> words)
{
    Payload p;
    // 18 bytes before the samples. The data type is only written, not applied: each word below
    // takes two bytes whatever it says.
    p.u8(0x00).u8(0x01).u8(rateCode2Hz).u8(0x03).u16(mask).u8(rate).u8(dataType).u16(tick).u64(time);
    for (int word : words)
        p.u16(static_cast<uint32_t>(word));
    return p;
}

inline Payload health2(uint8_t rate, uint8_t histogramRate, uint32_t counter, float degrees, float damage,
                       uint16_t start, uint16_t size, uint32_t bins)
{
    Payload p;
    p.u8(0).u8(rate).u8(histogramRate).u32(counter).f32(degrees).f32(damage).u16(start).u16(size);
    // Bins count up from 1000 so that a misplaced one is recognisable. Their number is separate
    // from the size argument, which is a bin size field of its own.
    for (uint32_t i = 0; i < bins; ++i)
        p.u32(1000 + i);
    return p;
}

inline Payload diagnostic(uint16_t interval, uint16_t tick, std::initializer_list<Bytes> items)
{
    Payload p;
    p.u16(interval).u16(tick);
    Bytes bytes = p;
    for (const Bytes& item : items)
    {
        // The one-byte length covers the item without itself, so an item can hold at most 255
        // bytes.
        bytes.push_back(static_cast<uint8_t>(item.size()));
        bytes.insert(bytes.end(), item.begin(), item.end());
    }
    Payload out;
    for (uint8_t b : bytes)
        out.u8(b);
    return out;
}

inline Payload health1(float radians, uint16_t size, uint16_t start, uint16_t tick, uint32_t counter)
{
    Payload p;
    // Size comes before start here, the reverse of health2. These 21 bytes and the 21 four-byte
    // bins below make 105.
    p.u8(0xA0).u16(0).u16(size).u16(start).u16(tick).u32(counter).f32(radians).f32(0.25f);
    for (uint32_t i = 0; i < 21; ++i)
        p.u32(i * 3);
    return p;
}

inline Payload bearingHeader(int layout, uint16_t tick)
{
    Payload p;
    // 13 bytes without any body; the returned Payload can be chained further to append one.
    p.u8(layout).u8(0).u8(rateCode1Hz).u16(tick).u32(100).u32(0);
    return p;
}

} // namespace wirelesstest
