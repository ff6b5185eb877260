// Replies compared with golden byte files under tests/fixtures, which the page's parse functions are tested
// on too (tests/web): a layout changed on one side only fails on both.
#pragma once

#include "Backend/RequestParams.h"
#include "Backend/Xdr.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace Quennix::testing
{

// The reply must be the file's bytes: hexadecimal bytes, "#" to the end of a line a comment. `name` is
// relative to tests/fixtures. QUENNIX_WRITE_FIXTURES=1 writes the file anew, a word to a line, instead.
inline void expectGolden(const Xdr::Bytes& reply, const std::string& name)
{
    const std::string path = testsupport::sourcePath("tests/fixtures/") + name;
    if (const char* write = std::getenv("QUENNIX_WRITE_FIXTURES"); write != nullptr && std::string(write) == "1")
    {
        std::ofstream file(path);
        for (std::size_t at = 0; at < reply.size(); ++at)
            file << (at % 4 ? " " : "") << hexByteText(reply[at]) << (at % 4 == 3 ? "\n" : "");
        return;
    }
    std::ifstream file(path);
    ASSERT_TRUE(file) << path;
    Xdr::Bytes bytes;
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream words(line.substr(0, line.find('#')));
        unsigned value = 0;
        while (words >> std::hex >> value)
            bytes.push_back(static_cast<unsigned char>(value));
    }
    EXPECT_EQ(reply, bytes) << "run the test with QUENNIX_WRITE_FIXTURES=1 to write " << path;
}

} // namespace Quennix::testing
