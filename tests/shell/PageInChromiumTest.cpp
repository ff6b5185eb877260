// The page as compiled into the program, loaded in headless Chromium through the runtime: every file it
// names is answered from the resource table, only files of later work are missing, and the frame is there.
#include "runtime/support/HeadlessRuntime.h"
#include "support/BuildPaths.h"
#include "shell/CompiledResources.h"
#include "shell/DirectoryResource.h"
#include "shell/ResourceTable.h"
#include "shell/ServiceOrigin.h"
#include "support/Eventually.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace testing_support;

namespace
{

struct Message
{
    client::LogSeverity level;
    std::string text, source;
};

// Answers from the program's own handlers only; nothing reaches the network.
class PageClient : public client::Client
{
public:
    PageClient()
    {
        const std::filesystem::path res = std::filesystem::path(testsupport::binaryDir()) / "res";
        handlers_.push_back(std::make_shared<client::CompiledResources>());
        for (const char* media : {"img", "fonts"})
            handlers_.push_back(std::make_shared<client::DirectoryResource>(client::serviceOrigin() + "/" + media + "/",
                                                                            (res / media).string()));
    }
    client::ResourceHandlerPtr GetResourceHandler(client::BrowserPtr, client::FramePtr,
                                                  client::RequestPtr request) override
    {
        {
            std::lock_guard lock(mutex_);
            requests_.insert(request->GetURL().substr(0, request->GetURL().find('?')));
        }
        for (const auto& handler : handlers_)
            if (handler->matches(request->GetURL()))
                return handler->createHandler(request);
        return std::make_shared<StaticHandler>(404, "text/plain", "not here");
    }
    bool OnConsoleMessage(client::BrowserPtr, client::LogSeverity level, const std::string& message,
                          const std::string& source, int) override
    {
        {
            std::lock_guard lock(mutex_);
            messages_.push_back({level, message, source});
        }
        changed_.notify_all();
        return false;
    }
    // The text after `prefix` of the first message that starts with it, waiting up to `limit`.
    std::string waitForMessage(const std::string& prefix, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        std::string found;
        changed_.wait_for(lock, limit,
                          [&]
                          {
                              for (const auto& m : messages_)
                                  if (m.text.rfind(prefix, 0) == 0)
                                      found = m.text.substr(prefix.size());
                              return !found.empty();
                          });
        return found;
    }
    std::vector<Message> messages()
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // The addresses asked for, without their queries.
    std::set<std::string> requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void forget()
    {
        std::lock_guard lock(mutex_);
        messages_.clear();
        requests_.clear();
    }

private:
    std::vector<std::shared_ptr<client::UrlHandler>> handlers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
    std::set<std::string> requests_;
};

// Reports the frame once the page has loaded; sent repeatedly until it has.
const char* const frameReport = R"(
if (document.readyState === 'complete' && !window.frameReported) {
    window.frameReported = true;
    const text = (selector) => (document.querySelector(selector) || { textContent: null }).textContent.trim();
    console.log('frame ' + JSON.stringify({
        title: document.title,
        tabs: Array.from(document.querySelectorAll('header.header .main-nav-tabs a'), (a) => a.id + ' ' + a.textContent),
        panes: Array.from(document.querySelectorAll('.tab-content.wrapper > section'), (s) => s.id),
        splash: text('#splash-screen #splashScreenDetail'),
        home: text('#new-data-repo-btn'),
        files: [...Array.from(document.querySelectorAll('link[rel="stylesheet"]'), (l) => l.getAttribute('href')),
                ...Array.from(document.querySelectorAll('script[src]'), (s) => s.getAttribute('src'))],
        utilities: [typeof Utils, typeof ApiRequest, typeof NerimTimestamp, typeof SampleRate, typeof KeyHandler,
                    typeof jQuery, typeof Tipped, typeof THREE, typeof numeric, typeof FFTR],
    }));
})";

// The frame report of the page once it has loaded; empty when it did not within a minute.
std::string loadedFrame(client::BrowserPtr browser, PageClient& page)
{
    std::string report;
    for (int attempt = 0; attempt < 240 && report.empty(); ++attempt) // up to a minute on a loaded machine
    {
        browser->GetMainFrame()->ExecuteJavaScript(frameReport, "", 0);
        report = page.waitForMessage("frame ", std::chrono::milliseconds(250));
    }
    return report;
}

TEST(PageInChromium, TheCompiledPageLoadsItsFilesAndShowsItsFrame)
{
    std::set<std::string> absent; // listed in the table, but not written yet
    for (const auto& resource : client::resourceList())
        if (resource.missing || resource.data == nullptr)
            absent.insert(resource.path);

    TempFolder profile;
    client::Runtime runtime(headlessSettings(profile));
    runtime.Start();
    auto page = std::make_shared<PageClient>();
    auto browser = runtime.CreateBrowser(page, client::serviceOrigin() + "/Quennix/index.html");
    const std::string report = loadedFrame(browser, *page);
    ASSERT_FALSE(report.empty()) << "the page did not finish loading";
    const auto frame = boost::json::parse(report).as_object();

    EXPECT_EQ(frame.at("title").as_string(), "Quennix");
    EXPECT_EQ(boost::json::serialize(frame.at("tabs")),
              R"(["home-link Home","devices-link Devices","data-link Data"])");
    EXPECT_EQ(boost::json::serialize(frame.at("panes")), R"(["section_home","section_devices","section_data"])");
    EXPECT_EQ(frame.at("splash").as_string(), "Loading...");
    EXPECT_EQ(frame.at("home").as_string(), "Create New Repo");
    EXPECT_EQ(
        boost::json::serialize(frame.at("utilities")),
        R"(["function","function","function","function","function","function","object","object","function","function"])");

    // Every file the page names is in the table; those not written yet answer 404, and nothing else fails.
    std::set<std::string> expectedFailures;
    int missing = 0;
    for (const auto& file : frame.at("files").as_array())
    {
        const std::string path(file.as_string());
        const auto key = client::CompiledResources::normalise(client::serviceOrigin() + "/Quennix/" + path);
        EXPECT_NE(client::CompiledResources::idFor(key), 0) << path << " is not in the resource table";
        if (absent.count(path))
        {
            expectedFailures.insert(client::serviceOrigin() + "/Quennix/" + path);
            ++missing;
        }
    }
    std::cout << "[ page     ] " << missing << " of " << frame.at("files").as_array().size()
              << " files of the page are not written yet" << std::endl;
    // The page's start-up calls the backend's routes, which nothing serves here: those calls fail (404) and the
    // application object says that it could not start. Page files are never among them.
    std::set<std::string> pageFiles;
    for (const auto& resource : client::resourceList())
        pageFiles.insert(client::serviceOrigin() + "/Quennix/" + resource.path);
    const std::string applicationScript = client::serviceOrigin() + "/Quennix/Scripts/Quennix.js";
    for (const auto& message : page->messages())
    {
        if (message.level != client::LogSeverity::Error)
            continue;
        const std::string url = message.source.substr(0, message.source.find('?'));
        const bool isRoute = url.rfind(client::serviceOrigin() + "/Quennix/", 0) == 0 && !pageFiles.count(url);
        const bool expected404 = (expectedFailures.count(message.source) || isRoute) &&
                                 message.text.find("404") != std::string::npos;
        const bool startFailed = message.source == applicationScript;
        EXPECT_TRUE(expected404 || startFailed) << message.text << " (" << message.source << ")";
    }
    runtime.Stop();
}

// A reload runs the same files in the same order, but takes the compiled ones from the browser's cache instead of
// asking the program again; the page itself, files that answered 404 and the backend's routes are asked again.
TEST(PageInChromium, AReloadAsksOnlyForWhatTheBrowserMayNotKeep)
{
    TempFolder profile;
    client::Runtime runtime(headlessSettings(profile));
    runtime.Start();
    auto page = std::make_shared<PageClient>();
    const std::string root = client::serviceOrigin() + "/Quennix/";
    auto browser = runtime.CreateBrowser(page, root + "index.html");
    const std::string first = loadedFrame(browser, *page);
    ASSERT_FALSE(first.empty()) << "the page did not finish loading";
    const auto firstRequests = page->requests();

    page->forget();
    browser->Reload();
    const std::string again = loadedFrame(browser, *page);
    ASSERT_FALSE(again.empty()) << "the page did not finish loading again";
    EXPECT_EQ(again, first);

    std::set<std::string> compiled, absent;
    for (const auto& resource : client::resourceList())
        (resource.data ? compiled : absent).insert(root + resource.path);
    const auto kept = [&](const std::string& url) { return compiled.count(url) && url != root + "index.html"; };
    // The frame can be reported before the page's handlers have called their routes: wait until what the
    // first load asked for, and the browser may not keep, is asked again.
    testsupport::eventually(
        [&]
        {
            const auto asked = page->requests();
            return std::all_of(firstRequests.begin(), firstRequests.end(),
                               [&](const std::string& url)
                               { return !url.starts_with(root) || kept(url) || asked.count(url); });
        },
        std::chrono::seconds(60));
    const auto requests = page->requests();
    int routes = 0;
    for (const auto& url : firstRequests)
    {
        if (!url.starts_with(root))
            continue;
        EXPECT_EQ(requests.count(url), kept(url) ? 0u : 1u) << url;
        routes += !compiled.count(url) && !absent.count(url);
    }
    EXPECT_GT(routes, 0) << "the page's start-up called no route";
    EXPECT_TRUE(requests.count(root + "index.html"));
    runtime.Stop();
}

} // namespace
