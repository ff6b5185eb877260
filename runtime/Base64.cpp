/*
 * Converts between raw bytes and Base64 text, both ways through groups of up to 24 bits; decoding
 * looks characters up in a reverse table that is built from the encoding alphabet at compile time.
 */
#include "runtime/Base64.h"

#include <array>

namespace client
{

namespace
{

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each character, -1 for characters outside the alphabet.
constexpr std::array<std::int8_t, 256> decodingTable()
{
    std::array<std::int8_t, 256> table{};
    // Zero is a real value, that of 'A', so unused entries need a different mark.
    table.fill(-1);
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto values = decodingTable();

} // namespace

std::string Base64Encode(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3)
    {
        const std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out += alphabet[group >> 18];
        out += alphabet[(group >> 12) & 0x3F];
        out += alphabet[(group >> 6) & 0x3F];
        out += alphabet[group & 0x3F];
    }
    if (const std::size_t left = size - i; left > 0)
    {
        // The missing bytes count as zero bits: a lone 0x4D gives the group 0x4D0000, indexes 19
        // and 16, and the text "TQ==".
        const std::uint32_t group = bytes[i] << 16 | (left == 2 ? bytes[i + 1] << 8 : 0);
        out += alphabet[group >> 18];
        out += alphabet[(group >> 12) & 0x3F];
        out += left == 2 ? alphabet[(group >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

std::vector<std::uint8_t> Base64Decode(std::string_view text)
{
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t group = 0;
    int bits = 0;
    for (const char c : text)
    {
        const int value = values[static_cast<unsigned char>(c)];
        if (value < 0)
            break;
        // For "TQ" the values 19 and 16 make 1232 with 12 bits waiting; the top 8 give 0x4D and
        // the last 4 are never written. The mask drops only bits already written out.
        group = (group << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(group >> bits));
        }
    }
    return out;
}

} // namespace client
