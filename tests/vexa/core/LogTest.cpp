#include "vexa/core/Log.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{

using testsupport::eventually;

// A sink's owner destroys what it writes to once it has replaced it: a line still being written to the old
// sink then must have ended.
TEST(LogTest, ReplacingASinkWaitsForTheLineItIsWriting)
{
    std::atomic<int> held{0};
    std::atomic<int> probes{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> replaced{false};
    std::atomic<bool> replacedWhileWriting{false};
    vexa::log::setSink(
        [&](vexa::log::Severity, const std::string& text)
        {
            if (text == "probe")
            {
                ++probes;
                return;
            }
            ++held;
            released.wait();
            replacedWhileWriting = replaced.load();
        });

    std::thread writer([] { vexa::log::warning("held"); });
    ASSERT_TRUE(eventually([&] { return held == 1; }));
    std::thread replacer(
        [&]
        {
            vexa::log::setSink(nullptr);
            replaced = true;
        });
    // Once a line no longer reaches the old sink, it has been swapped out while its call still runs.
    ASSERT_TRUE(eventually(
        [&]
        {
            const int before = probes;
            vexa::log::debug("probe");
            return probes == before;
        }));
    release.set_value();
    writer.join();
    replacer.join();
    EXPECT_FALSE(replacedWhileWriting);
    EXPECT_TRUE(replaced);
}

// A sink may write a line of its own; the nested line reaches it and nothing waits on itself.
TEST(LogTest, ASinkMayLogFromWithinItself)
{
    std::vector<std::string> lines;
    vexa::log::setSink(
        [&](vexa::log::Severity, const std::string& text)
        {
            lines.push_back(text);
            if (text == "outer")
                vexa::log::info("inner");
        });
    vexa::log::info("outer");
    vexa::log::setSink(nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"outer", "inner"}));
}

} // namespace
