// The simulated microcontroller bootloader: which frames it takes, when the application starts, and the
// bootloader it stays in after a power cut. Frames are built here by hand from the frame format.
#include "tools/devsim/MicroBootloader.h"

#include <gtest/gtest.h>

#include <string>

using namespace devsim;

namespace
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The address goes high byte first and the checksum last. An erase of 0x40 is 00 00 40 01 01,
// which sums to 0x42, so 0xBE closes the frame.
Bytes frame(std::uint32_t address, std::uint8_t command, const Bytes& data)
{
    // The count includes the command byte: 1 for an erase without data, 65 for a row of 64 bytes.
    Bytes out{static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
              static_cast<std::uint8_t>(address), command, static_cast<std::uint8_t>(data.size() + 1)};
    out.insert(out.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (std::uint8_t byte : out)
        sum = static_cast<std::uint8_t>(sum + byte);
    // The negated sum makes the bytes of the whole frame add up to 0 modulo 256.
    out.push_back(static_cast<std::uint8_t>(-sum));
    return out;
}

Bytes erase(std::uint32_t address)
{
    return frame(address, 0x01, {});
}

// The default fill is not a jump, so a row written this way at address 0 does not let the
// application start.
Bytes row(std::uint32_t address, std::uint8_t fill = 0x5A)
{
    return frame(address, 0x02, Bytes(64, fill));
}

// The jump into a 64 KB part's bootloader (word 0x7F80) as the first row's start.
Bytes jumpRow()
{
    // Two words, low byte first: 0xEF80 holds the low eight bits of the target and 0xF07F the bits
    // above them. Word 0x7F80 is byte address 0xFF00, where the bootloader's rows begin.
    Bytes data(64, 0x11);
    data[0] = 0x80;
    data[1] = 0xEF;
    data[2] = 0x7F;
    data[3] = 0xF0;
    return frame(0, 0x02, data);
}

// A bootloader with its own clock, which moves only when a test adds to it, so time limits do not
// depend on how fast the test runs.
struct Bench
{
    // The cut is the number of rows taken before the power goes, and refusals is the number of
    // good frames answered with N first.
    explicit Bench(std::uint16_t code = 32, std::optional<unsigned> cut = std::nullopt, unsigned refusals = 0)
        : boot(code, 100, cut, refusals)
    {
        // Opens the window in which the wake byte counts. The clock member is declared after the
        // bootloader, but both are set before this body runs.
        boot.restarted(now);
    }

    // Returns the answer as text; the frames that receive hands back are not looked at.
    std::string send(const Bytes& bytes)
    {
        std::vector<Bytes> frames;
        const Bytes answer = boot.receive(bytes.data(), bytes.size(), now, frames);
        return std::string(answer.begin(), answer.end());
    }
    std::string wake() { return send({MicroBootloader::wake}); }

    MicroBootloader boot;
    Clock::time_point now = Clock::now();
};

} // namespace

TEST(DevsimMicroBootloader, EntersOnlyThroughTheWindowAtItsRate)
{
    Bench bench;
    const std::uint8_t wake = MicroBootloader::wake;
    EXPECT_TRUE(bench.boot.enters(&wake, 1, 115200, bench.now));
    // With no known rate the wake is still taken. The window is open at 999 ms and closed at 1000
    // ms.
    EXPECT_TRUE(bench.boot.enters(&wake, 1, std::nullopt, bench.now + milliseconds(999)));
    EXPECT_FALSE(bench.boot.enters(&wake, 1, 921600, bench.now));
    EXPECT_FALSE(bench.boot.enters(&wake, 1, 115200, bench.now + milliseconds(1000)));
    const std::uint8_t other = 0xAA;
    EXPECT_FALSE(bench.boot.enters(&other, 1, 115200, bench.now));
    EXPECT_EQ(bench.wake(), "M01K");
    EXPECT_TRUE(bench.boot.holdsPort(bench.now));
}

TEST(DevsimMicroBootloader, TakesGoodFramesOnly)
{
    struct Case
    {
        const char* name;
        std::uint16_t code;
        Bytes frame;
        const char* answer;
    };
    Bytes badSum = erase(0x40);
    // Flipping one bit of the checksum is enough to spoil the sum.
    badSum.back() ^= 1;
    // Code 32 takes an erase on 64-byte steps and code 34 on 128-byte steps, so 0x40 is good for
    // one and not for the other. The row at 0xFEC0 ends just below 0xFF00, the first address
    // refused.
    const Case cases[] = {
        {"erase", 32, erase(0x40), "K"},
        {"row", 32, row(0x40), "K"},
        {"bad sum", 32, badSum, "N"},
        {"row not on a row", 32, row(0x20), "N"},
        {"erase inside a 128-byte block", 34, erase(0x40), "N"},
        {"erase of a 128-byte block", 34, erase(0x80), "K"},
        {"the last row below the bootloader", 32, row(0xFEC0), "K"},
        {"the bootloader's rows", 32, row(0xFF00), "N"},
        {"past a 64 KB part", 32, erase(0x10000), "N"},
        {"the bootloader's rows of a 128 KB part", 34, erase(0x1FF00), "N"},
        {"unknown command, refused at its fourth byte", 32, Bytes{0x00, 0x00, 0x00, 0x07}, "N"},
        {"count that is not the command's", 32, Bytes{0x00, 0x00, 0x00, 0x02, 0x01}, "N"},
        {"a byte no frame starts with", 32, Bytes{0xAA}, "N"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new bench for each case, so an earlier frame cannot change the answer.
        Bench bench(c.code);
        ASSERT_EQ(bench.wake(), "M01K");
        EXPECT_EQ(bench.send(c.frame), c.answer);
        // The next frame starts afresh.
        EXPECT_EQ(bench.send(erase(0)), "K");
    }
}

TEST(DevsimMicroBootloader, StartsTheApplicationOnlyFromWholeBlocksAndTheJump)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> frames;
        bool starts;
    };
    // The last row before the bootloader at 0xFF00; the application does not start while it is
    // missing.
    const Bytes vectorRow = frame(0xFEC0, 0x02, Bytes(64, 0x22));
    // An erased block must be written again before the start: in the second case the erase of 0x40
    // has no row after it.
    const Case cases[] = {
        {"jump, vector, blocks whole", {erase(0), jumpRow(), erase(0xFEC0), vectorRow}, true},
        {"an erased block left empty", {erase(0), jumpRow(), erase(0xFEC0), vectorRow, erase(0x40)}, false},
        {"no jump at 0", {erase(0), row(0), erase(0xFEC0), vectorRow}, false},
        {"no vector below the bootloader", {erase(0), jumpRow()}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        ASSERT_EQ(bench.wake(), "M01K");
        for (const Bytes& f : c.frames)
            ASSERT_EQ(bench.send(f), "K");
        bench.now += milliseconds(499);
        EXPECT_FALSE(bench.boot.applicationStarted(bench.now));
        // Adding the full delay to the 499 ms already passed puts the clock beyond the moment of
        // the start.
        bench.now += MicroBootloader::startDelay;
        EXPECT_EQ(bench.boot.applicationStarted(bench.now), c.starts);
        EXPECT_EQ(bench.boot.holdsPort(bench.now), !c.starts);
        if (!c.starts)
        {
            // It stays: a frame before the wake is refused, the wake answered.
            EXPECT_EQ(bench.send(erase(0)), "N");
            EXPECT_EQ(bench.wake(), "M01K");
            EXPECT_EQ(bench.send(erase(0)), "K");
        }
    }
}

TEST(DevsimMicroBootloader, APowerCutLeavesItInTheBootloader)
{
    // The power goes after two rows; erases do not count towards it.
    Bench bench(32, 2);
    ASSERT_EQ(bench.wake(), "M01K");
    EXPECT_EQ(bench.send(erase(0)), "K");
    EXPECT_EQ(bench.send(jumpRow()), "K");
    EXPECT_EQ(bench.send(erase(0x40)), "K");
    // The second row is taken, then the power goes: the rest of the bytes are lost.
    Bytes both = row(0x40);
    const Bytes next = erase(0x80);
    both.insert(both.end(), next.begin(), next.end());
    // Both frames arrive in one call, yet only one K comes back: the row is answered and the erase
    // behind it is lost.
    EXPECT_EQ(bench.send(both), "K");
    // Without power there is no answer at all, not even an N.
    EXPECT_EQ(bench.send(erase(0x80)), "");
    bench.now += milliseconds(100);
    EXPECT_TRUE(bench.boot.holdsPort(bench.now));
    bench.now += std::chrono::seconds(5);
    EXPECT_FALSE(bench.boot.applicationStarted(bench.now));
    // The N shows that it has power again and waits for the wake byte.
    EXPECT_EQ(bench.send(erase(0x80)), "N");
    EXPECT_EQ(bench.wake(), "M01K");
    EXPECT_EQ(bench.send(erase(0x80)), "K");
}

TEST(DevsimMicroBootloader, RefusesGoodFramesWhenTold)
{
    Bench bench(32, std::nullopt, 2);
    ASSERT_EQ(bench.wake(), "M01K");
    std::string answers;
    for (int i = 0; i < 3; ++i)
        answers += bench.send(erase(0));
    // The wake is answered as usual and uses up no refusal. The three frames are identical, so
    // only the count decides the answer.
    EXPECT_EQ(answers, "NNK");
}
