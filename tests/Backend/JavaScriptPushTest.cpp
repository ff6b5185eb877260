/*
 * Checks that JavaScript statements reach the installed main browser in order, and that text of
 * any content becomes one string literal. A recording browser takes the main browser's place;
 * tests push through free functions and then compare the scripts its frame has kept. The main
 * browser is shared by all tests in the process, so each test that installs one clears it again.
 * The literal tests need no browser.
 */
#include "Backend/JavaScriptPush.h"

#include "Backend/support/RuntimeDoubles.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <map>
#include <thread>

using namespace Quennix;
using QuennixTest::RecordingBrowser;

namespace
{

// Installs a recording main browser for one test and clears it afterwards.
class JavaScriptPush : public ::testing::Test
{
protected:
    void SetUp() override { setMainBrowser(browser); }
    void TearDown() override { clearMainBrowser(); }

    // The fixture keeps its own reference so that a test can read the recording. GoogleTest builds
    // a new fixture for each test, so each one starts with no scripts.
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
};

} // namespace

TEST_F(JavaScriptPush, ConsoleCallsBuildTheirStatements)
{
    // The text holds single backslashes, C:\data\x, and its literal doubles them. The apostrophe
    // in the next call stays as it is, since the literal is closed by double quotes.
    consoleInfo("C:\\data\\x");
    consoleWarn("it's");
    consoleError("");
    logIfDeveloperMode("enumeration retries left: 10");
    EXPECT_EQ(browser->frame->scripts(), (std::vector<std::string>{
                                             R"(window.console.info("C:\\data\\x");)",
                                             R"(window.console.warn("it's");)",
                                             R"(window.console.error("");)",
                                             R"(quennix.logIfDeveloperMode("enumeration retries left: 10");)",
                                         }));
    EXPECT_EQ(browser->frame->lastScriptUrl(), "");
    EXPECT_EQ(browser->frame->lastStartLine(), 0);
}

TEST(JavaScriptString, EveryTextReadsBackUnchangedAndStaysOneLiteral)
{
    // The fourth text would end the literal and start a call if its quote weren't escaped. The
    // last one needs its length, 3 + 1 + 6 = 10, or it would stop at the NUL.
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
    // U+1F600 doesn't fit 16 bits, so it becomes a surrogate pair: 0x1F600 - 0x10000 = 0xF600,
    // whose upper ten bits give 0xD83D and lower ten 0xDE00.
    EXPECT_EQ(javaScriptString("\xf0\x9f\x98\x80"), R"("\ud83d\ude00")");
}

TEST(JavaScriptString, BytesThatAreNoUtf8BecomeReplacementCharacters)
{
    // The literal is split because "\xffb" would be read as one hexadecimal escape.
    EXPECT_EQ(javaScriptString("a\xff"
                               "b"),
              R"("a\ufffdb")");
    EXPECT_EQ(javaScriptString("\xc3"), R"("\ufffd")");
    EXPECT_EQ(javaScriptString("\xed\xa0\x80"), R"("\ufffd\ufffd\ufffd")"); // an encoded surrogate
    EXPECT_EQ(javaScriptString("\xc0\xaf"), R"("\ufffd\ufffd")");           // an overlong "/"
}

TEST(JavaScriptPushWithoutBrowser, PushesAreDroppedBeforeAndAfterTheMainBrowser)
{
    // Makes the first push independent of what earlier tests left installed.
    clearMainBrowser();
    consoleInfo("before");
    auto browser = std::make_shared<RecordingBrowser>();
    setMainBrowser(browser);
    consoleInfo("during");
    clearMainBrowser();
    consoleInfo("after");
    pushJavaScript("quennix.shutdown();");
    EXPECT_EQ(browser->frame->scripts(), std::vector<std::string>{R"(window.console.info("during");)"});
    EXPECT_EQ(mainBrowser(), nullptr);
}

TEST_F(JavaScriptPush, PushesFromManyThreadsKeepTheirOrderPerThread)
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

    const auto scripts = browser->frame->scripts();
    ASSERT_EQ(scripts.size(), static_cast<std::size_t>(threads * pushes));
    // A thread's entry starts at 0 on first use, and each script must carry the next index of its
    // thread. Threads may mix freely: "3:0", "5:0", "3:1" passes, but "3:1" before "3:0" fails.
    std::map<int, int> next;
    for (const auto& script : scripts)
    {
        const int thread = std::stoi(script.substr(0, script.find(':')));
        const int index = std::stoi(script.substr(script.find(':') + 1));
        EXPECT_EQ(index, next[thread]++) << script;
    }
}
