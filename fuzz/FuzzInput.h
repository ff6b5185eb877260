// What the fuzzers share: the input read as a sequence of choices and byte runs, and the check that
// turns a broken property into a crash libFuzzer records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace fuzz
{

// Reads the input front to back; a read past the end gives zeros or fewer bytes, never fails.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_at >= m_size; }
    std::size_t remaining() const { return m_size - m_at; }

    std::uint8_t byte() { return empty() ? 0 : m_data[m_at++]; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() << 8 | byte()); }
    std::uint32_t longWord() { return static_cast<std::uint32_t>(word()) << 16 | word(); }
    bool flag() { return (byte() & 1) != 0; }

    // Up to `count` bytes.
    std::span<const std::uint8_t> take(std::size_t count)
    {
        count = std::min(count, remaining());
        const std::span<const std::uint8_t> run(m_data + m_at, count);
        m_at += count;
        return run;
    }
    std::span<const std::uint8_t> rest() { return take(remaining()); }
    std::vector<std::uint8_t> bytes(std::size_t count)
    {
        const auto run = take(count);
        return {run.begin(), run.end()};
    }
    std::string text(std::size_t count)
    {
        const auto run = take(count);
        return {run.begin(), run.end()};
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

} // namespace fuzz

// A property the code under test must keep for every input; a broken one is a finding.
#define FUZZ_CHECK(condition)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
        {                                                                                                              \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);                      \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
