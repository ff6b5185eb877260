/*
 * Checks that LazyValue leaves its reader function alone until the first get(), keeps a successful
 * result, and tries again after a reader that threw. Each test counts the reader's runs, which
 * shows whether a value was kept or read anew.
 */
#include "vexa/core/LazyValue.h"
#include "vexa/core/Error.h"
#include "vexa/core/Version.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

TEST(LazyValueTest, ReadsOnceOnFirstUseAndServesTheCopyAfterwards)
{
    int reads = 0;
    vexa::LazyValue<vexa::Version> firmware(
        [&]
        {
            ++reads;
            // The run count becomes the last version part, so a second read would show as 1.2.2.
            return vexa::Version(1, 2, reads);
        });
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(firmware.get().str(), "1.2.1");
    EXPECT_EQ(firmware.get().str(), "1.2.1");
    EXPECT_EQ(reads, 1);
}

TEST(LazyValueTest, AFailedReadIsTriedAgainOnTheNextUse)
{
    int reads = 0;
    vexa::LazyValue<int> value(
        [&]
        {
            if (++reads == 1)
                throw vexa::Error_Communication();
            return 7;
        });
    EXPECT_THROW(value.get(), vexa::Error_Communication);
    EXPECT_EQ(value.get(), 7);
    EXPECT_EQ(value.get(), 7);
    EXPECT_EQ(reads, 2);
}

TEST(LazyValueTest, ThreadsThatAskAtOnceShareOneRead)
{
    std::atomic<int> reads{0};
    vexa::LazyValue<int> value(
        [&]
        {
            ++reads;
            // Keeps the first read running long enough for other threads to ask meanwhile; a
            // reader without the delay could finish before they start.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return 42;
        });
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(
            [&]
            {
                if (value.get() != 42)
                    ++wrong;
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(wrong, 0);
}

} // namespace
