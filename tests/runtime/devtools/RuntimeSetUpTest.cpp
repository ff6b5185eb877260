// Every page, frame, worker and pop-up is set up before anything of it runs, whatever the browser's
// timing: a scripted stand-in for the browser holds back the replies to the set-up commands and fails
// other commands meanwhile, and the runtime must still navigate and let targets run only afterwards.
#include "runtime/devtools/Runtime.h"
#include "runtime/support/HeadlessRuntime.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace testing_support;

namespace
{

class ScriptedBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(profile());
        std::ofstream(profile() / "scenario.json") << R"({"holdSetUpMs": 300})";
        settings_ = headlessSettings(folder_);
        settings_.executable = std::string(testsupport::sourceDir()) + "/tests/runtime/support/scripted-browser.mjs";
    }

    std::filesystem::path profile() const { return folder_.path / "profile"; }

    std::vector<std::string> transcript() const
    {
        std::ifstream in(profile() / "transcript.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Waits until every line is in the transcript; false after the deadline.
    bool waitForLines(const std::vector<std::string>& wanted)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;)
        {
            const auto lines = transcript();
            if (std::all_of(wanted.begin(), wanted.end(),
                            [&](const std::string& line)
                            { return std::find(lines.begin(), lines.end(), line) != lines.end(); }))
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // True when `first` is in the transcript before `second`.
    ::testing::AssertionResult before(const std::string& first, const std::string& second)
    {
        const auto lines = transcript();
        const auto a = std::find(lines.begin(), lines.end(), first);
        const auto b = std::find(lines.begin(), lines.end(), second);
        if (a != lines.end() && b != lines.end() && a < b)
            return ::testing::AssertionSuccess();
        std::string all;
        for (const auto& line : lines)
            all += "\n  " + line;
        return ::testing::AssertionFailure() << "\"" << first << "\" is not before \"" << second << "\":" << all;
    }

    TempFolder folder_;
    client::RuntimeSettings settings_;
};

TEST_F(ScriptedBrowser, NothingNavigatesOrRunsBeforeItsPageScriptIsInPlace)
{
    auto client = std::make_shared<RecordingClient>(nullptr);
    client::Runtime runtime(settings_);
    runtime.Start();
    const std::string url = "https://pages.test/app/index.html";
    auto browser = runtime.CreateBrowser(client, url);

    // S1 is the window the browser opened with; S2 an inner frame, S3 a worker, S4 a pop-up of the page.
    ASSERT_TRUE(waitForLines({"recv Page.navigate S1"}));
    ASSERT_TRUE(before("reply Page.addScriptToEvaluateOnNewDocument S1", "recv Page.navigate S1"));
    EXPECT_TRUE(before("reply Runtime.addBinding S1", "recv Page.navigate S1"));
    ASSERT_TRUE(waitForLines({"recv Runtime.runIfWaitingForDebugger S2", "recv Runtime.runIfWaitingForDebugger S3",
                              "recv Runtime.runIfWaitingForDebugger S4"}));
    for (const char* page : {"S2", "S4"})
        EXPECT_TRUE(before(std::string("reply Page.addScriptToEvaluateOnNewDocument ") + page,
                           std::string("recv Runtime.runIfWaitingForDebugger ") + page));
    EXPECT_TRUE(before("reply Target.setAutoAttach S3", "recv Runtime.runIfWaitingForDebugger S3"));
    EXPECT_TRUE(before("reply Runtime.enable S3", "recv Runtime.runIfWaitingForDebugger S3"));

    // The address comes from the target's own reports; no frame navigation is reported here.
    EXPECT_TRUE(client->waitFor([&] { return browser->GetMainFrame()->GetURL() == url; }))
        << browser->GetMainFrame()->GetURL();

    // A window opened later waits, and is navigated only once set up.
    auto second = runtime.CreateBrowser(client, url + "?second");
    ASSERT_TRUE(waitForLines({"recv Page.navigate S5", "recv Runtime.runIfWaitingForDebugger S5"}));
    EXPECT_TRUE(before("reply Page.addScriptToEvaluateOnNewDocument S5", "recv Runtime.runIfWaitingForDebugger S5"));
    EXPECT_TRUE(before("reply Page.addScriptToEvaluateOnNewDocument S5", "recv Page.navigate S5"));
    runtime.Stop();
}

// A browser still starting answers nothing; the start's browser-wide commands must not each wait for the reply
// to the one before, or every start pays a round trip for each. Interception still comes first.
TEST_F(ScriptedBrowser, TheStartCommandsGoTogetherInterceptionFirst)
{
    std::ofstream(profile() / "scenario.json", std::ios::trunc) << R"({"holdStartReplies": true})";
    settings_.downloadFolder = (folder_.path / "downloads").string();
    auto client = std::make_shared<RecordingClient>(nullptr);
    client::Runtime runtime(settings_);
    runtime.Start();
    EXPECT_TRUE(before("recv Target.setAutoAttach -", "reply Fetch.enable -"));
    for (const char* command : {"Target.setDiscoverTargets", "Browser.setDownloadBehavior", "Target.setAutoAttach"})
        EXPECT_TRUE(before("recv Fetch.enable -", std::string("recv ") + command + " -")) << command;

    // The start still ends with its window set up and navigated.
    auto browser = runtime.CreateBrowser(client, "https://pages.test/app/index.html");
    ASSERT_TRUE(waitForLines({"recv Page.navigate S1"}));
    EXPECT_TRUE(before("reply Page.addScriptToEvaluateOnNewDocument S1", "recv Page.navigate S1"));
    runtime.Stop();
}

} // namespace
