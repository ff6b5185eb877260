#include "Backend/PagePush.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace Quennix;

namespace
{

// Records what reaches the page while it is installed.
class PagePushTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setPagePush(
            [this](const std::string& code)
            {
                std::lock_guard lock(mutex);
                pushed.push_back(code);
            });
    }
    void TearDown() override { setPagePush(nullptr); }

    std::mutex mutex;
    std::vector<std::string> pushed;
};

} // namespace

TEST(JavaScriptString, EveryTextReadsBackUnchangedAndStaysOneLiteral)
{
    const std::string texts[] = {
        "plain",
        "quote \" and ' and backslash \\ end",
        "line\nbreak\rtab\tbell\x07 del\x7f",
        "\");alert(1);(\"",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "separators \xe2\x80\xa8 and \xe2\x80\xa9",
        std::string("nul\0inside", 10),
    };
    for (const auto& text : texts)
    {
        const std::string literal = javaScriptString(text);
        // Printable ASCII only: nothing a transport or the parser could take as a line end or a quote end.
        for (const char c : literal)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << literal;
        // A JSON string literal is a JavaScript one; reading it back gives the text.
        EXPECT_EQ(boost::json::parse(literal).as_string(), text) << literal;
    }
    EXPECT_EQ(javaScriptString("\xe2\x80\xa8"), R"("\u2028")");
    EXPECT_EQ(javaScriptString("\xf0\x9f\x98\x80"), R"("\ud83d\ude00")");
}

TEST(JavaScriptString, BytesThatAreNoUtf8BecomeReplacementCharacters)
{
    EXPECT_EQ(javaScriptString("a\xff"
                               "b"),
              R"("a\ufffdb")");
    EXPECT_EQ(javaScriptString("\xc3"), R"("\ufffd")");
    EXPECT_EQ(javaScriptString("\xed\xa0\x80"), R"("\ufffd\ufffd\ufffd")"); // an encoded surrogate
    EXPECT_EQ(javaScriptString("\xc0\xaf"), R"("\ufffd\ufffd")");           // an overlong "/"
}

TEST(PagePushWithoutPage, PushesAreDroppedUntilAPushIsInstalledAndAfterItIsRemoved)
{
    pushJavaScript("before();");
    std::vector<std::string> pushed;
    setPagePush([&](const std::string& code) { pushed.push_back(code); });
    pushJavaScript("during();");
    setPagePush(nullptr);
    pushJavaScript("quennix.shutdown();");
    EXPECT_EQ(pushed, std::vector<std::string>{"during();"});
}

TEST(PagePushWithoutPage, CompletionRunsOnceWhenThePageHasRunThePushOrItIsDropped)
{
    // Which carrier is installed, and whether the completion has run right after the push and after the carrier
    // reported the push run.
    enum class Carrier { none, plain, withCompletion };
    struct Case
    {
        Carrier carrier;
        int afterPush;
        int afterRun;
    };
    const Case cases[] = {
        {Carrier::none, 1, 1},
        {Carrier::plain, 1, 1},
        {Carrier::withCompletion, 0, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> pushed;
        std::vector<std::function<void()>> unfinished;
        if (c.carrier == Carrier::plain)
            setPagePush([&](const std::string& code) { pushed.push_back(code); });
        else if (c.carrier == Carrier::withCompletion)
            setPagePushThen(
                [&](const std::string& code, std::function<void()> done)
                {
                    pushed.push_back(code);
                    unfinished.push_back(std::move(done));
                });
        int runs = 0;
        pushJavaScript("live();", [&runs] { ++runs; });
        EXPECT_EQ(runs, c.afterPush) << static_cast<int>(c.carrier);
        for (const auto& done : unfinished)
            done();
        EXPECT_EQ(runs, c.afterRun) << static_cast<int>(c.carrier);
        EXPECT_EQ(pushed.size(), c.carrier == Carrier::none ? 0u : 1u);
        setPagePush(nullptr);
    }
}

TEST(PagePushWithoutPage, TheBacklogIsWhatTheCarrierReportsAndNoneWithoutOne)
{
    using Counts = std::pair<std::size_t, std::size_t>;
    const auto backlog = [] { return Counts{pageBacklog().scripts, pageBacklog().bytes}; };
    EXPECT_EQ(backlog(), Counts(0, 0));
    PageBacklog queued{70, 4000};
    setPageBacklog([&] { return queued; });
    EXPECT_EQ(backlog(), Counts(70, 4000));
    queued = {};
    EXPECT_EQ(backlog(), Counts(0, 0));
    setPageBacklog(nullptr);
    EXPECT_EQ(backlog(), Counts(0, 0));
}

TEST_F(PagePushTest, PushesFromManyThreadsKeepTheirOrderPerThread)
{
    constexpr int threads = 8;
    constexpr int pushes = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back(
            [t]
            {
                for (int i = 0; i < pushes; ++i)
                    pushJavaScript(std::to_string(t) + ":" + std::to_string(i));
            });
    }
    for (auto& worker : workers)
        worker.join();

    std::lock_guard lock(mutex);
    ASSERT_EQ(pushed.size(), static_cast<std::size_t>(threads * pushes));
    std::map<int, int> next;
    for (const auto& script : pushed)
    {
        const int thread = std::stoi(script.substr(0, script.find(':')));
        const int index = std::stoi(script.substr(script.find(':') + 1));
        EXPECT_EQ(index, next[thread]++) << script;
    }
}
