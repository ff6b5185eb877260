// The receive side of a connection, for the device fuzzers: bytes arrive in reads of at most `chunk`
// bytes, each followed by the parser, as on a connection's data thread.
#pragma once

#include "vexa/core/DataBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace fuzz
{

// Appends what fits of `bytes` as one read does, first emptying a buffer that its parser filled without
// consuming (what the connection does); returns how many bytes were taken.
inline std::size_t receive(vexa::DataBuffer& buffer, std::span<const std::uint8_t> bytes)
{
    if (buffer.appendPosition() >= buffer.capacity())
        buffer.reset();
    vexa::BufferWriter writer = buffer.getBufferWriter();
    const std::size_t count = std::min<std::size_t>(bytes.size(), writer.size());
    std::memcpy(writer.buffer(), bytes.data(), count);
    writer.commit(static_cast<std::uint32_t>(count));
    return count;
}

// Feeds `bytes` in reads of `chunk` bytes; `afterRead` runs after each one (the parser and its drains).
template <typename AfterRead>
void feed(vexa::DataBuffer& buffer, std::span<const std::uint8_t> bytes, std::size_t chunk, AfterRead afterRead)
{
    for (std::size_t at = 0; at < bytes.size();)
    {
        at += receive(buffer, bytes.subspan(at, std::min(chunk, bytes.size() - at)));
        afterRead();
    }
}

} // namespace fuzz
