/*
 * Checks how scripts and live data reach the page through carriers that can be swapped: one that
 * only takes the script, one that also gets a completion to call once the page has run it, and one
 * that takes live items as plain data. Live data comes from sources that hand over everything
 * waiting when a push is made, and only one such push is on its way until its completion runs. The
 * carriers are shared by all tests and refer to a test's own objects, so they have to be removed
 * before those objects go.
 */
#include "Backend/PagePush.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <numeric>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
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
                // The carrier runs on whichever thread pushes, and several do so at once in the
                // test with many threads.
                std::lock_guard lock(mutex);
                pushed.push_back(code);
            });
    }
    // The installed function holds this fixture's address, so it must be gone before the fixture
    // is destroyed.
    void TearDown() override { setPagePush(nullptr); }

    std::mutex mutex;
    std::vector<std::string> pushed;
};

} // namespace

TEST(JavaScriptString, EveryTextReadsBackUnchangedAndStaysOneLiteral)
{
    // The fourth text would close the literal early if its quote weren't escaped. The last is
    // built with its length, because a plain C string would end at the NUL.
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
    // U+2028 is a line separator, which older JavaScript engines took as a line end inside a
    // string literal, so it has to be escaped.
    EXPECT_EQ(javaScriptString("\xe2\x80\xa8"), R"("\u2028")");
    EXPECT_EQ(javaScriptString("\xf0\x9f\x98\x80"), R"("\ud83d\ude00")");
}

TEST(JavaScriptString, BytesThatAreNoUtf8BecomeReplacementCharacters)
{
    EXPECT_EQ(javaScriptString("a\xff"
                               "b"),
              R"("a\ufffdb")");
    // A lead byte whose continuation is missing gives one replacement character.
    EXPECT_EQ(javaScriptString("\xc3"), R"("\ufffd")");
    // In UTF-8, 0xED may be followed only by 0x80 to 0x9F, so 0xA0 doesn't continue it and each of
    // the three bytes is replaced on its own.
    EXPECT_EQ(javaScriptString("\xed\xa0\x80"), R"("\ufffd\ufffd\ufffd")"); // an encoded surrogate
    EXPECT_EQ(javaScriptString("\xc0\xaf"), R"("\ufffd\ufffd")");           // an overlong "/"
}

TEST(PagePushWithoutPage, PushesAreDroppedUntilAPushIsInstalledAndAfterItIsRemoved)
{
    pushJavaScript("before();");
    std::vector<std::string> pushed;
    setPagePush([&](const std::string& code) { pushed.push_back(code); });
    pushJavaScript("during();");
    // The installed function refers to the local vector, so it has to be removed before the test
    // ends.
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
    // With no carrier, or one that can't report back, nothing would ever call the completion
    // later, so it must have run by the time the push returns. Only the third carrier delays it: 0
    // runs after the push, 1 after the report.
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
                    // Kept and not called, which leaves the push unfinished until the loop below
                    // runs it.
                    unfinished.push_back(std::move(done));
                });
        int runs = 0;
        pushJavaScript("live();", [&runs] { ++runs; });
        EXPECT_EQ(runs, c.afterPush) << static_cast<int>(c.carrier);
        for (const auto& done : unfinished)
            done();
        EXPECT_EQ(runs, c.afterRun) << static_cast<int>(c.carrier);
        // With no carrier the script is dropped, yet its completion has still run, so a caller
        // waiting for it isn't left hanging.
        EXPECT_EQ(pushed.size(), c.carrier == Carrier::none ? 0u : 1u);
        // Follows both kinds of carrier, which refer to this round's vectors. It also gives the
        // next round a clean start.
        setPagePush(nullptr);
    }
}

TEST(PagePushWithoutPage, TheBacklogIsWhatTheCarrierReportsAndNoneWithoutOne)
{
    using Counts = std::pair<std::size_t, std::size_t>;
    const auto backlog = [] { return Counts{pageBacklog().scripts, pageBacklog().bytes}; };
    EXPECT_EQ(backlog(), Counts(0, 0));
    PageBacklog queued{70, 4000};
    // The function reads the local by reference, so changing it below must show at once: the
    // carrier is asked each time and no earlier count is kept.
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

namespace
{

// A live-data source whose waiting numbers a push takes as the item ["name",[1,2]].
struct QueuedSource
{
    // The source calls back into this object through its address. It is the last member, so the
    // name, mutex and items it uses are already built when it is made.
    explicit QueuedSource(std::string sourceName)
        : name(std::move(sourceName)), source(std::make_shared<LivePushSource>([this] { return take(); }))
    {
    }
    // Others may still share the source after this object is gone, and its function would then use
    // a dead object. Closing it first prevents that.
    ~QueuedSource() { source->close(); }
    void add(int item)
    {
        {
            std::lock_guard lock(mutex);
            items.push_back(item);
        }
        // Called after the lock is released, because the push may call take() on this same thread,
        // and locking the mutex twice would hang.
        pushLiveDataSoon(source);
    }
    // Hands over all waiting numbers as one item, such as ["a",[2,3]], or "" when there are none.
    // Building and clearing happen under one lock, so a number added meanwhile is neither lost nor
    // sent twice.
    std::string take()
    {
        std::lock_guard lock(mutex);
        if (items.empty())
            return "";
        std::string item = "[\"" + name + "\",[";
        for (std::size_t i = 0; i < items.size(); ++i)
            item += (i == 0 ? "" : ",") + std::to_string(items[i]);
        items.clear();
        return item + "]]";
    }
    std::string name;
    std::mutex mutex;
    std::vector<int> items;
    std::shared_ptr<LivePushSource> source;
};

// Keeps each push's completion until the test runs it, as a page that has not run the push yet.
struct HeldPage
{
    HeldPage()
    {
        setPagePushThen(
            [this](const std::string& code, std::function<void()> done)
            {
                std::lock_guard lock(mutex);
                pushed.push_back(code);
                unfinished.push_back(std::move(done));
            });
    }
    ~HeldPage()
    {
        // The carrier goes first, so that finish() can't lead to another held push. The remaining
        // completions must still run, or a live push would count as on its way in the next test.
        setPagePush(nullptr);
        finish();
    }
    void finish()
    {
        std::vector<std::function<void()>> run;
        {
            // The completions are moved out under the lock but run without it: one may lead to a
            // new push, which enters the carrier and needs this mutex.
            std::lock_guard lock(mutex);
            run.swap(unfinished);
        }
        for (const auto& done : run)
            done();
    }
    std::vector<std::string> takePushed()
    {
        std::lock_guard lock(mutex);
        return std::exchange(pushed, {});
    }
    std::mutex mutex;
    std::vector<std::string> pushed;
    std::vector<std::function<void()>> unfinished;
};

} // namespace

TEST(LivePush, OnePushIsOnItsWayAndTheNextCarriesAllThatWaitedEachSourceOnItsOwn)
{
    // Declared before the sources and so destroyed after them: they are closed by the time the
    // page runs its last completions.
    HeldPage page;
    QueuedSource a("a");
    QueuedSource b("b");
    a.add(1);
    EXPECT_EQ(page.takePushed(), std::vector<std::string>{R"(LiveData.receive([["a",[1]]]);)"});

    // While it is on its way, nothing more goes, whoever asks.
    a.add(2);
    b.add(1);
    a.add(3);
    pushWaitingLiveData();
    EXPECT_TRUE(page.takePushed().empty());

    // Once the completion has run, a single script must carry everything that waited, grouped by
    // source: 2 and 3 from the first and 1 from the second.
    page.finish();
    pushWaitingLiveData();
    EXPECT_EQ(page.takePushed(), std::vector<std::string>{R"(LiveData.receive([["a",[2,3]],["b",[1]]]);)"});
    page.finish();

    // A source with nothing waiting, or one whose owner closed it, makes no push and holds none up.
    pushLiveDataSoon(a.source);
    EXPECT_TRUE(page.takePushed().empty());
    {
        QueuedSource gone("gone");
        {
            // The number is put in directly, since add() would push it at once. The source is then
            // closed with something still waiting.
            std::lock_guard lock(gone.mutex);
            gone.items.push_back(1);
        }
        gone.source->close();
        pushLiveDataSoon(gone.source);
    }
    EXPECT_TRUE(page.takePushed().empty());
    b.add(2);
    EXPECT_EQ(page.takePushed(), std::vector<std::string>{R"(LiveData.receive([["b",[2]]]);)"});
}

TEST(LivePush, ACarrierOfDataGetsTheItemsAndNoScriptGoes)
{
    // A page carrier is installed as well, so the empty check at the end proves that the data
    // carrier is used in its place.
    HeldPage page;
    std::vector<std::string> carried;
    std::function<void()> carriedDone;
    setLiveDataPush(
        [&](const std::string& items, std::function<void()> done)
        {
            carried.push_back(items);
            carriedDone = std::move(done);
        });
    QueuedSource a("a");
    QueuedSource b("b");
    a.add(1);
    b.add(2); // waits for the push on its way
    EXPECT_EQ(carried, std::vector<std::string>{R"([["a",[1]]])"});
    carriedDone();
    pushWaitingLiveData();
    EXPECT_EQ(carried, (std::vector<std::string>{R"([["a",[1]]])", R"([["b",[2]]])"}));
    // Without this the second push would stay on its way and hold up live data in later tests.
    carriedDone();
    setLiveDataPush(nullptr);
    EXPECT_TRUE(page.takePushed().empty());
}

TEST(LivePush, WithoutAPageNothingIsHeldUp)
{
    setPagePush(nullptr);
    QueuedSource a("a");
    // With no carrier the push completes immediately, so the second number isn't held back by the
    // first.
    a.add(1);
    a.add(2);
    EXPECT_EQ(a.take(), ""); // each taken and dropped at once
}

TEST(LivePush, SourcesOnManyThreadsLoseNothingAndKeepTheirOrderWhileThePageRunsPushesLate)
{
    HeldPage page;
    std::atomic<bool> adding{true};
    // Runs completions on a thread of its own, so that they overlap with sources adding numbers,
    // the moment at which a number could be left behind.
    std::thread pageThread(
        [&]
        {
            while (adding)
            {
                page.finish();
                std::this_thread::yield();
            }
        });
    constexpr int sources = 4;
    constexpr int items = 500;
    // A source holds a mutex and hands out its own address, so it can't be moved; the vector keeps
    // pointers instead.
    std::vector<std::unique_ptr<QueuedSource>> queued;
    for (int s = 0; s < sources; ++s)
        queued.push_back(std::make_unique<QueuedSource>("s" + std::to_string(s)));
    std::vector<std::thread> threads;
    for (int s = 0; s < sources; ++s)
        threads.emplace_back(
            [&, s]
            {
                for (int i = 0; i < items; ++i)
                    queued[static_cast<std::size_t>(s)]->add(i);
            });
    for (auto& thread : threads)
        thread.join();
    // Stopped only after all adding threads have ended, so from here on no new numbers arrive and
    // the remaining steps run on one thread.
    adding = false;
    pageThread.join();
    // What still waits goes once the last push has run.
    page.finish();
    pushWaitingLiveData();
    page.finish();

    std::string all;
    for (const std::string& script : page.takePushed())
        all += script;
    for (int s = 0; s < sources; ++s)
    {
        // The source's items in the pushes, in order.
        const std::string name = "[\"s" + std::to_string(s) + "\",[";
        std::vector<int> seen;
        // The searched text ends with the list's opening bracket, so the numbers start right after
        // it. In ["s1",[4,5]] it is 7 characters long, the closing bracket is at 10, and the list
        // is the 3 characters "4,5".
        for (std::size_t at = all.find(name); at != std::string::npos; at = all.find(name, at + 1))
        {
            const std::size_t end = all.find(']', at + name.size());
            std::string list = all.substr(at + name.size(), end - at - name.size());
            // For "4,5" the first round reads "4" and moves to 2; the second finds no comma, reads
            // the rest and moves to the list's end, which stops the loop.
            for (std::size_t from = 0; from < list.size();)
            {
                const std::size_t comma = list.find(',', from);
                seen.push_back(std::stoi(list.substr(from, comma - from)));
                from = comma == std::string::npos ? list.size() : comma + 1;
            }
        }
        std::vector<int> expected(items);
        std::iota(expected.begin(), expected.end(), 0);
        // Comparing with 0 to 499 in order catches a lost, repeated or misplaced number alike.
        EXPECT_EQ(seen, expected) << s;
    }
}
