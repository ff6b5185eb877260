/*
 * Drives RecordFile against real files in a temporary folder, with a clock that the tests move by
 * hand. Blocks of connection traffic go in through write(), whose result is true when a rate
 * window has ended; the tests compare that, the rate, the size and the bytes on disk. Time stands
 * still unless a test adds to `now`, so the rates are exact and no test has to sleep.
 */
#include "Backend/repository/RecordFile.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <sys/stat.h>

using namespace Quennix;
namespace fs = boost::filesystem;

namespace
{

using namespace std::chrono_literals;

// Blocks with `fromRead` false stand for sent bytes, which the file must leave out.
vexa::ConnectionDebugData block(bool fromRead, std::vector<unsigned char> bytes)
{
    vexa::ConnectionDebugData data;
    data.fromRead = fromRead;
    data.data = std::move(bytes);
    return data;
}

// The values count up from `first` and wrap after 255, so a long run starts again at 0.
std::vector<unsigned char> bytesOf(std::size_t count, unsigned char first)
{
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(first + i);
    return bytes;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string fileBytes(const fs::path& path)
{
    fs::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class RecordFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each % becomes a random hexadecimal digit, so runs at the same time get different
        // folders.
        folder = fs::temp_directory_path() / fs::unique_path("record-%%%%-%%%%");
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
    // The clock reads `now` at each call, so adding to it moves the time for the file. `now` is
    // declared first and therefore has its value before the file is built.
    RecordFile file{[this] { return now; }};
};

TEST_F(RecordFileTest, HoldsExactlyTheReceivedBytesInOrder)
{
    const fs::path path = folder / "capture.bin";
    ASSERT_TRUE(file.open(path.string()));
    EXPECT_TRUE(file.recording());
    // Of the 20 bytes only the 10 and 6 received ones count. Their values, 0 to 9 and 10 to 15,
    // join into one run of 16. The clock has not moved, so no window ends.
    EXPECT_FALSE(file.write({block(true, bytesOf(10, 0)), block(false, bytesOf(4, 100)), block(true, bytesOf(6, 10))}));
    EXPECT_EQ(file.fileSize(), 16u);
    file.close();
    EXPECT_FALSE(file.recording());
    EXPECT_EQ(fileBytes(path), std::string(reinterpret_cast<const char*>(bytesOf(16, 0).data()), 16));
    // The page still shows where and how much.
    EXPECT_EQ(file.path(), path.string());
    EXPECT_EQ(file.fileSize(), 16u);
}

TEST_F(RecordFileTest, PausedBytesAreDroppedAndTheRateStartsOverOnResume)
{
    const fs::path path = folder / "paused.bin";
    ASSERT_TRUE(file.open(path.string()));
    file.write({block(true, {1, 2})});
    file.pause();
    EXPECT_TRUE(file.paused());
    EXPECT_EQ(file.writeRate(), 0u);
    now += 5s;
    // More than a second has passed, yet no window ends while the recording is paused.
    EXPECT_FALSE(file.write({block(true, {9, 9, 9})}));
    file.resume();
    EXPECT_FALSE(file.paused());
    // The window restarts at the resume: the five paused seconds do not count.
    now += 500ms;
    EXPECT_FALSE(file.write({block(true, {3})}));
    now += 500ms;
    // A write without blocks can end a window too: one byte in the 1000 ms since the resume gives
    // a rate of 1.
    EXPECT_TRUE(file.write({}));
    EXPECT_EQ(file.writeRate(), 1u);
    file.close();
    EXPECT_EQ(fileBytes(path), std::string("\x01\x02\x03"));
    EXPECT_EQ(file.fileSize(), 3u);
}

TEST_F(RecordFileTest, TheRateIsMeasuredOverWindowsOfAtLeastASecond)
{
    ASSERT_TRUE(file.open((folder / "rate.bin").string()));
    struct Step
    {
        std::chrono::milliseconds after;
        std::size_t bytes;
        bool windowEnds;
        std::uint32_t rate;
    };
    // Bytes of a window that has not ended carry over: the 1000 of the first step count in the
    // second, and 3000 * 1000 / 1500 gives 2000.
    const Step steps[] = {
        {999ms, 1000, false, 0},   // not yet a second
        {501ms, 2000, true, 2000}, // 3000 bytes in 1500 ms
        {1000ms, 0, true, 0},      // a second without bytes: the rate falls to 0
        {3s, 1000, true, 333},     // truncated, not rounded
    };
    for (const Step& step : steps)
    {
        // The clock moves before the write, so a step's bytes belong to the window that the same
        // write ends.
        now += step.after;
        EXPECT_EQ(file.write({block(true, bytesOf(step.bytes, 0))}), step.windowEnds) << step.after.count();
        EXPECT_EQ(file.writeRate(), step.rate) << step.after.count();
    }
    file.close();
    EXPECT_EQ(file.writeRate(), 0u);
}

TEST_F(RecordFileTest, ASecondOpenTruncatesAndCountsFromZero)
{
    const fs::path first = folder / "first.bin";
    const fs::path second = folder / "second.bin";
    fs::ofstream(second) << "old contents that must go";
    ASSERT_TRUE(file.open(first.string()));
    file.write({block(true, {1, 2, 3})});
    file.pause();
    // Opened without closing the first file: the pause and the count must not carry over.
    ASSERT_TRUE(file.open(second.string()));
    EXPECT_FALSE(file.paused());
    EXPECT_EQ(file.fileSize(), 0u);
    file.write({block(true, {7})});
    file.close();
    EXPECT_EQ(fileBytes(first), std::string("\x01\x02\x03"));
    EXPECT_EQ(fileBytes(second), std::string("\x07"));
}

TEST_F(RecordFileTest, OnlyARegularFileOrANewOneIsOpened)
{
    const fs::path target = folder / "target.bin";
    fs::ofstream(target) << "keep";
    fs::create_symlink(target, folder / "link.bin");
    ::mkfifo((folder / "fifo").c_str(), 0600);

    struct Case
    {
        fs::path path;
        const char* reason;
    };
    // The reasons are the system's own error texts. The first is what Linux gives for a link when
    // opening is told not to follow it, the second for a pipe without a reader opened for writing
    // without waiting.
    const Case cases[] = {
        {folder / "link.bin", "Too many levels of symbolic links"},
        {folder / "fifo", "No such device or address"}, // no reader: it would block
        {folder, "Is a directory"},
        {folder / "missing" / "x.bin", "No such file or directory"},
    };
    for (const Case& refused : cases)
    {
        EXPECT_FALSE(file.open(refused.path.string())) << refused.path;
        EXPECT_FALSE(file.recording());
        EXPECT_EQ(file.error(), refused.reason);
        // The refused path is kept, so it can be shown together with the reason.
        EXPECT_EQ(file.path(), refused.path.string());
        EXPECT_FALSE(file.write({block(true, {1})}));
    }
    // The link's target was neither followed nor truncated.
    EXPECT_EQ(fileBytes(target), "keep");
}

} // namespace
