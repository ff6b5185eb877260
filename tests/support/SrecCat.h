// HEX images written by srec_cat, the reference the HEX reader is held to: data blocks in, HEX text out,
// and srec_cat's own reading of a HEX text back to binary.
#pragma once

#include "support/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{

using SrecBytes = std::vector<uint8_t>;

// Bytes that repeat no short pattern, so a misplaced byte shows.
inline SrecBytes scrambled(std::size_t count, uint32_t seed)
{
    SrecBytes out(count);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : out)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return out;
}

inline void writeFile(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void runSrecCat(const std::string& arguments)
{
    const std::string command = "srec_cat " + arguments + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("srec_cat failed (is the srecord package installed?): " + command);
}

struct SrecBlock
{
    uint32_t address;
    SrecBytes bytes;
};

// addressLength 4: extended linear address records; 3: extended segment address records.
inline std::string srecHex(const std::vector<SrecBlock>& blocks, int addressLength = 4, int recordBytes = 16)
{
    TempFolder folder("srec");
    std::string inputs;
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        const auto path = folder.path / ("block" + std::to_string(i) + ".bin");
        writeFile(path, std::string(blocks[i].bytes.begin(), blocks[i].bytes.end()));
        inputs += path.string() + " -binary -offset " + std::to_string(blocks[i].address) + " ";
    }
    const auto out = folder.path / "image.hex";
    runSrecCat(inputs + "-o " + out.string() + " -intel -address-length=" + std::to_string(addressLength) +
               " -obs=" + std::to_string(recordBytes));
    return readFile(out);
}

// srec_cat's own reading of `hex` from `start` to `start + size`, unfilled bytes 0xFF.
inline SrecBytes srecBinary(const std::string& hex, uint32_t start, uint32_t size)
{
    TempFolder folder("srec");
    const auto in = folder.path / "image.hex";
    const auto out = folder.path / "image.bin";
    writeFile(in, hex);
    runSrecCat(in.string() + " -intel -fill 0xFF " + std::to_string(start) + " " + std::to_string(start + size) +
               " -crop " + std::to_string(start) + " " + std::to_string(start + size) + " -offset -" +
               std::to_string(start) + " -o " + out.string() + " -binary");
    const std::string bytes = readFile(out);
    return SrecBytes(bytes.begin(), bytes.end());
}

// The same text with every line feed made `lineEnd`.
inline std::string withLineEnds(const std::string& text, const std::string& lineEnd)
{
    std::string out;
    for (char c : text)
        if (c == '\n')
            out += lineEnd;
        else
            out += c;
    return out;
}

} // namespace testsupport
