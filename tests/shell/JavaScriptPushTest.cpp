/*
 * Checks the way from a log call to the page and to the log file. A console call is written to the
 * file and, while a main browser is set, also becomes a script statement in that browser's main
 * frame, whereas pushJavaScript hands its text on as it is. The log and the main browser are
 * reached through free functions and shared by the whole process, so each test has to set them up
 * and clear them again.
 */
#include "shell/JavaScriptPush.h"

#include "Backend/Console.h"
#include "Backend/PagePush.h"
#include "Backend/support/RuntimeDoubles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

using namespace Quennix;
using QuennixTest::RecordingBrowser;

namespace
{

// The program's page log with a recording main browser, removed afterwards.
class PageLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installPageLog((folder.path / "debug_log_0.txt").string());
        setMainBrowser(browser);
    }
    void TearDown() override
    {
        clearMainBrowser();
        removePageLog();
    }
    // Reads the file while the log is still installed, so a line is found only if it has reached
    // the file by then.
    std::string debugLog() const
    {
        std::ifstream in(folder.path / "debug_log_0.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Members are destroyed after TearDown, so the log is removed before its folder goes away.
    testsupport::TempFolder folder;
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
};

} // namespace

TEST_F(PageLog, EveryLogLineBecomesItsConsoleStatementInTheMainFrame)
{
    // The text holds single backslashes, C:\data\x, and the statement must double them to stay a
    // valid script string. The apostrophe in the next line needs no escape because the statement
    // quotes with double quotes.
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

TEST_F(PageLog, DataPushesReachTheMainFrameUnchanged)
{
    pushJavaScript("quennix.shutdown();");
    EXPECT_EQ(browser->frame->scripts(), std::vector<std::string>{"quennix.shutdown();"});
}

TEST_F(PageLog, TheDebugLogKeepsEveryLineWithOrWithoutAMainBrowser)
{
    clearMainBrowser();
    consoleInfo("before the window");
    setMainBrowser(browser);
    // The line break goes into the file as it is, so this one entry covers two lines there.
    consoleError("line\nbreak");
    logIfDeveloperMode("dev");
    const std::string log = debugLog();
    // regex_match has to cover the whole file, so an extra, lost or reordered entry fails. Only
    // the bracketed prefix may vary.
    const std::regex lines(
        R"(\[[^\]]+\] info: before the window\n\[[^\]]+\] error: line\nbreak\n\[[^\]]+\] debug: dev\n)");
    EXPECT_TRUE(std::regex_match(log, lines)) << log;
    // Three lines are in the file, but the first was logged while no browser was set, which leaves
    // two scripts.
    EXPECT_EQ(browser->frame->scripts().size(), 2u);
}

TEST(PageLogWithoutBrowser, PushesAreDroppedBeforeAndAfterTheMainBrowser)
{
    installPageLog("");
    clearMainBrowser();
    consoleInfo("before");
    auto browser = std::make_shared<RecordingBrowser>();
    // Setting a browser does not replay what was logged earlier: "before" must not turn up among
    // its scripts.
    setMainBrowser(browser);
    consoleInfo("during");
    clearMainBrowser();
    consoleInfo("after");
    pushJavaScript("quennix.shutdown();");
    removePageLog();
    EXPECT_EQ(browser->frame->scripts(), std::vector<std::string>{R"(window.console.info("during");)"});
    EXPECT_EQ(mainBrowser(), nullptr);
}
