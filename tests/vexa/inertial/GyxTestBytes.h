// Byte helpers for the inertial tests: hex text to bytes and back, joined parts, and a framed packet from
// fields.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/inertial/GyxPacketBuilder.h"

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace gyxtest
{

// "75 65 01" -> {0x75, 0x65, 0x01}; blanks and commas are ignored.
inline vexa::Bytes hex(const std::string& text)
{
    vexa::Bytes bytes;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The parts one after the other.
inline vexa::Bytes join(std::initializer_list<vexa::Bytes> parts)
{
    vexa::Bytes out;
    for (const vexa::Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline vexa::ByteStream stream(const std::string& text)
{
    return vexa::ByteStream(hex(text));
}

inline vexa::Bytes packet(uint8_t descriptorSet, const std::vector<std::pair<uint8_t, std::string>>& fields)
{
    std::vector<vexa::GyxDataField> list;
    for (const auto& [descriptor, data] : fields)
        list.emplace_back(static_cast<uint16_t>((descriptorSet << 8) | descriptor), stream(data));
    return vexa::GyxPacketBuilder::buildPacket(descriptorSet, list).data();
}

// A GPS time field's data: time of week (double), week, flags.
inline vexa::Bytes gpsTime(double timeOfWeek, uint16_t week, uint16_t flags = 4)
{
    vexa::ByteStream out;
    out.append_double(timeOfWeek);
    out.append_uint16(week);
    out.append_uint16(flags);
    return out.data();
}

// The text of what the call throws, or "no error".
template <typename Call> std::string errorOf(Call call)
{
    try
    {
        call();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "no error";
}

inline std::string toHex(const vexa::Bytes& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes)
    {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

} // namespace gyxtest
