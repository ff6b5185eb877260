// Base64 for the protocol's binary fields (request and response bodies, data URLs).
#pragma once

#include <boost/beast/core/detail/base64.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace client
{

inline std::string Base64Encode(const void* data, std::size_t size)
{
    std::string out(boost::beast::detail::base64::encoded_size(size), '\0');
    out.resize(boost::beast::detail::base64::encode(out.data(), data, size));
    return out;
}

inline std::string Base64Encode(std::string_view data)
{
    return Base64Encode(data.data(), data.size());
}

// Decoding stops at the first character outside the alphabet.
inline std::vector<std::uint8_t> Base64Decode(std::string_view text)
{
    std::vector<std::uint8_t> out(boost::beast::detail::base64::decoded_size(text.size()) + 3);
    out.resize(boost::beast::detail::base64::decode(out.data(), text.data(), text.size()).first);
    return out;
}

} // namespace client
