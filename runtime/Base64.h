// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks) for the protocol's binary fields:
// request and response bodies and data URLs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace client
{

std::string Base64Encode(const void* data, std::size_t size);

inline std::string Base64Encode(std::string_view data)
{
    return Base64Encode(data.data(), data.size());
}

// Decoding stops at the first character outside the alphabet ("=" included); a last group of one
// character carries no whole byte and is dropped.
std::vector<std::uint8_t> Base64Decode(std::string_view text);

} // namespace client
