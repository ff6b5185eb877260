/*
 * Runs the runtime against a real headless browser and checks what pages, scripts, requests, keys,
 * links and downloads do end to end. Pages are served from memory by handlers that the recording
 * client returns for each request, and most results come back as console lines which the tests
 * wait for. A fixture test therefore sets the page first, waits until it has logged that it is
 * ready, and only then acts on it. The download tests build a runtime of their own for each case,
 * because the download folder is part of the settings.
 */
#include "runtime/devtools/Runtime.h"
#include "runtime/support/HeadlessRuntime.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>

using namespace testing_support;

namespace
{

const std::string origin = "https://pages.test";

// Echoes the method and the request body's bytes as lower-case hex.
class EchoHandler : public StaticHandler
{
public:
    // The base gets an empty body because the real one depends on the request and is built in
    // ProcessRequest.
    explicit EchoHandler(int status) : StaticHandler(status, "application/json", {}) {}
    bool ProcessRequest(client::RequestPtr request, client::CallbackPtr callback) override
    {
        static const char* digits = "0123456789abcdef";
        body_ = request->GetMethod() + ":";
        // Post data can come in several elements; their bytes are joined in order with no
        // separator. A byte of 255 becomes "ff" and 0 becomes "00", so two digits always stand for
        // one byte.
        for (const auto& element : request->GetPostData())
            for (auto byte : element)
            {
                body_ += digits[byte >> 4];
                body_ += digits[byte & 15];
            }
        // The body is finished before the request is told to continue, so no half-built reply can
        // be read.
        callback->Continue();
        return true;
    }
};

class RuntimeInChromium : public ::testing::Test
{
protected:
    // Loads `page` as the start page in a new browser. The page text is stored first, since
    // route() reads it when the browser asks for the address. The client's callback holds `this`,
    // so the runtime has to stop before the fixture goes away.
    void start(std::string page)
    {
        page_ = std::move(page);
        client_ =
            std::make_shared<RecordingClient>([this](const client::RequestPtr& request) { return route(request); });
        runtime_ = std::make_unique<client::Runtime>(headlessSettings(profile_));
        runtime_->Start();
        browser_ = runtime_->CreateBrowser(client_, origin + "/app/index.html");
    }

    // Matches by prefix, so an address with a query still finds its handler. The slow path must be
    // tested before the general one, whose prefix it shares. A null result leaves the request to
    // the network.
    virtual client::ResourceHandlerPtr route(const client::RequestPtr& request)
    {
        const std::string url = request->GetURL();
        if (url.rfind(origin + "/app/index.html", 0) == 0)
            return std::make_shared<StaticHandler>(200, "text/html", page_);
        if (url.rfind(origin + "/api/slow", 0) == 0)
            return std::make_shared<StaticHandler>(200, "application/json", "slow", std::chrono::seconds(1));
        if (url.rfind(origin + "/api/", 0) == 0)
            return std::make_shared<EchoHandler>(request->GetMethod() == "DELETE" ? 204 : 201);
        return nullptr;
    }

    // A test that failed before it made a runtime has nothing to stop.
    void TearDown() override
    {
        if (runtime_)
            runtime_->Stop();
    }

    // Members are destroyed in reverse order, so the profile folder, declared first, outlasts the
    // runtime that uses it.
    TempFolder profile_;
    std::string page_;
    std::shared_ptr<RecordingClient> client_;
    std::unique_ptr<client::Runtime> runtime_;
    client::BrowserPtr browser_;
};

TEST_F(RuntimeInChromium, ServesThePageAndCarriesBinaryBodiesBothWays)
{
    // The posted bytes include zeros and values above 127, which would be cut off or changed if
    // the body were handled as text on the way. The DELETE has no body, so its echo ends at the
    // colon.
    start(R"(<html><body><script>
fetch('/api/echo', {method: 'POST', body: new Uint8Array([0, 1, 2, 255, 0, 128])})
  .then(r => r.text().then(t => console.log('post ' + r.status + ' ' + t)));
fetch('/api/item', {method: 'DELETE'})
  .then(r => r.text().then(t => console.log('delete ' + r.status + ' ' + t)));
</script></body></html>)");
    EXPECT_TRUE(client_->sawConsole("post 201 POST:000102ff0080"));
    EXPECT_TRUE(client_->sawConsole("delete 204 DELETE:"));
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(client_->created.size(), 1u);
    EXPECT_EQ(client_->created[0], 1);
}

TEST_F(RuntimeInChromium, ConsoleMessagesCarrySourceAndLine)
{
    start("<html><body><script>\nconsole.log('first', 2, {a: 1});\nconsole.error('second');\n"
          "nosuchfunction();\n</script></body></html>");
    ASSERT_TRUE(client_->sawConsole("first 2 Object"));
    // The error and the exception arrive after the first line, and all three must be there before
    // they are indexed.
    ASSERT_TRUE(client_->waitFor([&] { return client_->console.size() >= 3; }));
    const auto lines = client_->consoleLines();
    EXPECT_EQ(lines[0].source, origin + "/app/index.html");
    EXPECT_EQ(lines[0].line, 2);
    EXPECT_EQ(lines[1].message, "second");
    EXPECT_EQ(lines[1].line, 3);
    EXPECT_NE(lines[2].message.find("nosuchfunction is not defined"), std::string::npos) << lines[2].message;
    EXPECT_EQ(lines[2].line, 4);
}

TEST_F(RuntimeInChromium, ScriptsRunInCallOrderFromManyThreads)
{
    // The array is made by the page itself, so the scripts pushed later only append to it and
    // their order can be read back from it.
    start("<html><body><script>window.seen = []; console.log('ready');</script></body></html>");
    ASSERT_TRUE(client_->sawConsole("ready"));
    // Four threads push 25 pairs of thread and counter each. How the threads interleave is left
    // open; only the order within each thread is promised.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 25; ++i)
                    browser_->GetMainFrame()->ExecuteJavaScript(
                        "seen.push([" + std::to_string(t) + "," + std::to_string(i) + "]);", "", 0);
            });
    for (auto& thread : threads)
        thread.join();
    // Sent after all threads have joined, so it runs behind their 100 scripts. It filters the
    // pairs by thread and checks that the counters of each are 0, 1, 2 and so on.
    browser_->GetMainFrame()->ExecuteJavaScript(
        "console.log('ordered ' + seen.length + ' ' + [0,1,2,3].every(t => seen.filter(s => s[0] === t)"
        ".every((s, i) => s[1] === i)));",
        "", 0);
    EXPECT_TRUE(client_->sawConsole("ordered 100 true"));
    // Every script that ran leaves the frame's backlog, or live data would stop for good after a busy spell.
    EXPECT_TRUE(client_->waitFor([&] {
        return browser_->GetMainFrame()->PendingScripts() == 0 && browser_->GetMainFrame()->PendingScriptBytes() == 0;
    }));
    // A push that tells when the page has run it tells once, also when it throws.
    const auto ran = std::make_shared<std::atomic<int>>(0);
    browser_->GetMainFrame()->ExecuteJavaScriptThen("seen.push('then');", [ran] { ++*ran; });
    browser_->GetMainFrame()->ExecuteJavaScriptThen("throw new Error('thrown');", [ran] { ++*ran; });
    EXPECT_TRUE(client_->waitFor([&] { return *ran == 2; }));
    // A statement that does not parse is reported like a page error.
    browser_->GetMainFrame()->ExecuteJavaScript("window.console.info('it's');", "", 0);
    EXPECT_TRUE(client_->waitFor(
        [&]
        {
            for (const auto& line : client_->console)
                if (line.message.find("SyntaxError") != std::string::npos)
                    return true;
            return false;
        }));
}

// Live data reaches the page as one new script text after another; the page must not keep them once run.
TEST_F(RuntimeInChromium, ScriptsThatRanAreNotKeptByThePage)
{
    start("<html><body><script>window.sink = {count: 0, handler(x) { this.count++; }}; console.log('ready');"
          "</script></body></html>");
    ASSERT_TRUE(client_->sawConsole("ready"));
    // 16 batches of 32 scripts with 128 KiB of filler each come to 512 scripts and a little over
    // 64 MiB.
    const std::size_t batches = 16, perBatch = 32, size = 128 * 1024;
    const std::string filler(size, '7');
    std::size_t pushed = 0;
    for (std::size_t batch = 0; batch < batches; ++batch)
    {
        for (std::size_t i = 0; i < perBatch; ++i)
        {
            // The running number makes every text different, so the page cannot reuse one it
            // already holds: batch 2, script 3 carries 67.
            const std::string code =
                "window.sink.handler([" + std::to_string(batch * perBatch + i) + ",\"" + filler + "\"]);";
            pushed += code.size();
            browser_->GetMainFrame()->ExecuteJavaScript(code, "", 0);
        }
        // The next batch waits for the page, as live data does.
        browser_->GetMainFrame()->ExecuteJavaScript("console.log('batch " + std::to_string(batch) + "');", "", 0);
        ASSERT_TRUE(client_->sawConsole("batch " + std::to_string(batch)));
    }
    browser_->GetMainFrame()->ExecuteJavaScript("console.log('ran ' + window.sink.count);", "", 0);
    // The count proves that all 512 scripts ran; otherwise a small heap could just mean that
    // scripts were lost.
    ASSERT_TRUE(client_->sawConsole("ran " + std::to_string(batches * perBatch)));
    const auto heap = runtime_->Call("Runtime.getHeapUsage", {}, runtime_->SessionId(browser_));
    const double total = heap.at("totalSize").to_number<double>();
    // Had the page kept the texts, the heap would be at least as large as what was pushed. Half of
    // that, about 32 MiB, leaves room for the page itself and for garbage not yet collected.
    EXPECT_LT(total, static_cast<double>(pushed) / 2) << "the page's script heap holds " << total / 1048576
                                                      << " MB after " << pushed / 1048576 << " MB of scripts";
}

// Live data go as an attribute value that the page watches: every value arrives once and in order, by script while
// the element is looked up, without a script once it is known, and again after the page or a reload replaced the
// element.
TEST_F(RuntimeInChromium, AttributeValuesReachTheWatchingPageInOrderAcrossAReload)
{
    // The page takes its own reference to the element before it wraps getElementById, so byScript
    // counts only later lookups. The observer gets changes in batches, and each record holds the
    // value before its change. If v0, v1 and v2 arrive together, the records hold null, v0 and v1:
    // the loop adds v0 and v1, and the current attribute adds v2.
    start("<html><body><div id=\"box\"></div><script>"
          "const box = document.getElementById('box'); window.seen = []; window.byScript = 0;"
          "const byId = document.getElementById.bind(document);"
          "document.getElementById = (id) => { ++window.byScript; return byId(id); };"
          "new MutationObserver((records) => {"
          "  for (let i = 1; i < records.length; ++i) seen.push(records[i].oldValue);"
          "  seen.push(box.getAttribute('data-v'));"
          "}).observe(box, {attributes: true, attributeOldValue: true});"
          "console.log('ready');</script></body></html>");
    ASSERT_TRUE(client_->sawConsole("ready"));
    const client::FramePtr frame = browser_->GetMainFrame();
    const auto done = std::make_shared<std::atomic<int>>(0);
    // Counts the values sent since the page loaded and also numbers the next one, so it has to be
    // reset together with `done`.
    int sent = 0;
    // Quotes, a backslash and a letter outside ASCII come through as they are.
    const auto value = [](int i) { return "v" + std::to_string(i) + "\"\\\u00e9"; };
    // Sends `count` more values and waits until every value sent so far is reported done, not just
    // the new ones.
    const auto send = [&](int count)
    {
        for (int i = 0; i < count; ++i, ++sent)
            frame->SetElementAttribute("box", "data-v", value(sent), [done] { ++*done; });
        return testsupport::eventually([&] { return *done == sent; });
    };
    int asked = 0;
    // The page's answer to `expression`, through the console.
    const auto ask = [&](const std::string& expression)
    {
        // Each question has its own number, so an older answer is never taken for the new one. The
        // space at the end keeps "answer 1 " from matching "answer 10 ".
        const std::string label = "answer " + std::to_string(++asked) + " ";
        frame->ExecuteJavaScript("console.log('" + label + "' + (" + expression + "));", "", 0);
        std::string answer;
        client_->waitFor(
            [&]
            {
                // An empty answer counts as not yet arrived, so the wait goes on, and the caller
                // gets an empty string if nothing better comes.
                for (const auto& line : client_->console)
                    if (line.message.rfind(label, 0) == 0)
                        return !(answer = line.message.substr(label.size())).empty();
                return false;
            });
        return answer;
    };
    // The text is unescaped twice, by C++ and then by the page: four backslashes here are two in
    // the script and one in the compared value.
    const std::string inOrder = "seen.length + ' ' + seen.every((v, i) => v === 'v' + i + '\"\\\\\u00e9')";
    ASSERT_TRUE(send(20));
    EXPECT_EQ(ask(inOrder), "20 true");
    // Once the element is known, a value needs no script.
    EXPECT_TRUE(testsupport::eventually(
        [&]
        {
            const std::string before = ask("window.byScript");
            send(1);
            return ask("window.byScript") == before;
        }));
    EXPECT_EQ(ask(inOrder), std::to_string(sent) + " true");
    // The browser's own DOM editing would keep every value for its undo history as long as the page lives: an
    // undo on the page's session finds none of them to take back.
    try
    {
        // The command may fail when there is nothing to undo, so both outcomes are accepted; the
        // attribute's value afterwards decides.
        runtime_->Call("DOM.undo", {}, runtime_->SessionId(browser_));
    }
    catch (const std::exception&)
    {
    }
    EXPECT_EQ(ask("box.getAttribute('data-v')"), value(sent - 1));

    // An element the page puts in the place of the first gets the values from then on.
    frame->ExecuteJavaScript("window.fresh = document.createElement('div'); fresh.id = 'box'; box.replaceWith(fresh);",
                             "", 0);
    ASSERT_TRUE(send(3));
    EXPECT_EQ(ask("fresh.getAttribute('data-v')"), value(sent - 1));

    // A reload replaces the element: nothing is lost and the order holds.
    browser_->Reload();
    // The first load's line is still recorded, so the second "ready" is the one that shows the
    // reload is through.
    ASSERT_TRUE(client_->sawConsole("ready", 2));
    // The reloaded page starts with an empty list and expects v0 again. No callback is outstanding
    // here, because the last send waited for all of them, so resetting both counters loses
    // nothing.
    sent = 0;
    *done = 0;
    ASSERT_TRUE(send(20));
    EXPECT_EQ(ask(inOrder), "20 true");
}

// A page without the element drops the values, and still reports each one done: a pusher that waits for that
// would otherwise wait for ever.
TEST_F(RuntimeInChromium, AttributeValuesForAMissingElementAreDoneWithoutAnError)
{
    start("<html><body><script>console.log('ready');</script></body></html>");
    ASSERT_TRUE(client_->sawConsole("ready"));
    const client::FramePtr frame = browser_->GetMainFrame();
    const auto done = std::make_shared<std::atomic<int>>(0);
    // The values are sent without a wait in between, so several can be under way before the first
    // lookup has failed.
    for (int i = 0; i < 12; ++i)
        frame->SetElementAttribute("absent", "data-v", "v" + std::to_string(i), [done] { ++*done; });
    ASSERT_TRUE(testsupport::eventually([&] { return *done == 12; }));
    // A marker sent after the values: once its line is there, an error they caused would have been
    // logged before it.
    frame->ExecuteJavaScript("console.log('checked');", "", 0);
    ASSERT_TRUE(client_->sawConsole("checked"));
    // An error of the page would be a line between the two.
    std::vector<std::string> lines;
    for (const auto& line : client_->consoleLines())
        lines.push_back(line.message);
    EXPECT_EQ(lines, (std::vector<std::string>{"ready", "checked"}));
}

TEST_F(RuntimeInChromium, TwelveSlowRequestsRunAtOnce)
{
    // One after another, twelve replies of a second each need 12 seconds, and two at a time still
    // need 6. The page logs true only below 6000 ms, so more than two must have run together.
    start(R"(<html><body><script>
const started = Date.now();
Promise.all(Array.from({length: 12}, () => fetch('/api/slow').then(r => r.text())))
  .then(all => console.log('done ' + all.length + ' ' + (Date.now() - started < 6000)));
</script></body></html>)");
    EXPECT_TRUE(client_->sawConsole("done 12 true"));
}

TEST_F(RuntimeInChromium, UnansweredRequestsGoToTheNetworkAndFailThere)
{
    // The address is outside the test origin, so route() returns null for it. Both outcomes are
    // logged, which makes a wrong one show up as a different line.
    start(R"(<html><body><script>
fetch('http://127.0.0.1:9/x').then(() => console.log('reached'), () => console.log('network error'));
</script></body></html>)");
    EXPECT_TRUE(client_->sawConsole("network error"));
}

TEST_F(RuntimeInChromium, RestartRendererBringsTheStartPageBack)
{
    // The inner frame checks that the function exists in child frames too, not just in the main
    // page.
    start("<html><body><script>console.log('loaded ' + typeof window.restartRenderer);</script>"
          "<iframe srcdoc=\"<script>console.log('frame ' + typeof window.restartRenderer)</script>\"></iframe>"
          "</body></html>");
    // Names the page to load after the renderer is gone; it has to be set before the restart is
    // asked for.
    client_->reloadOnCrash = [] { return origin + "/app/index.html"; };
    ASSERT_TRUE(client_->sawConsole("loaded function"));
    EXPECT_TRUE(client_->sawConsole("frame function"));
    browser_->GetMainFrame()->ExecuteJavaScript("restartRenderer();", "", 0);
    // The restart reaches the client as a crash, exactly one, and the second "loaded" line then
    // shows that the page is back.
    EXPECT_TRUE(client_->waitFor([&] { return client_->crashes == 1; }));
    EXPECT_TRUE(client_->sawConsole("loaded function", 2));
}

TEST_F(RuntimeInChromium, WatchedKeysGoToTheClientAndOthersReachThePage)
{
    start(R"(<html><body><script>
window.addEventListener('keydown', e => console.log('page ' + e.keyCode));
console.log('ready');
</script></body></html>)");
    ASSERT_TRUE(client_->sawConsole("ready"));
    const std::string session = runtime_->SessionId(browser_);
    // Sends a key down and a key up through the page's session, the way the browser would get them
    // from a keyboard.
    auto press = [&](int code, int modifiers, const std::string& key)
    {
        runtime_->Call(
            "Input.dispatchKeyEvent",
            {{"type", "rawKeyDown"}, {"windowsVirtualKeyCode", code}, {"modifiers", modifiers}, {"key", key}}, session);
        runtime_->Call("Input.dispatchKeyEvent",
                       {{"type", "keyUp"}, {"windowsVirtualKeyCode", code}, {"modifiers", modifiers}, {"key", key}},
                       session);
    };
    // The protocol's modifier bits: Alt 1, Ctrl 2, Meta 4, Shift 8.
    press(116, 0, "F5");
    press(82, 2 | 8, "R");
    // This key is pressed last, so its line in the page shows that the two before it have had
    // their turn. Only then does their absence from the console mean anything.
    press(65, 0, "a");
    ASSERT_TRUE(client_->sawConsole("page 65"));
    ASSERT_TRUE(client_->waitFor([&] { return client_->keys.size() == 2; }));
    EXPECT_EQ(client_->keys[0].windowsKeyCode, 116);
    EXPECT_EQ(client_->keys[1].windowsKeyCode, 82);
    // The client gets its own flags, not the protocol's bits: 2 and 8 arrive as the control and
    // shift flags.
    EXPECT_EQ(client_->keys[1].modifiers, client::EVENTFLAG_SHIFT_DOWN | client::EVENTFLAG_CONTROL_DOWN);
    for (const auto& line : client_->consoleLines())
    {
        EXPECT_NE(line.message, "page 116");
        EXPECT_NE(line.message, "page 82");
    }
}

TEST_F(RuntimeInChromium, ALinkToAnotherPageAsksTheClientFirst)
{
    // Links into the page's own document, "#" alone among them, move within it and are no navigation.
    start(R"(<html><body><a id="out" href="https://elsewhere.test/page">out</a>
<a id="top" href="#">top</a><a id="part" href="index.html#part">part</a>
<a id="in" href="#section">in</a><script>console.log('ready');</script></body></html>)");
    ASSERT_TRUE(client_->sawConsole("ready"));
    // The clicks within the document end at "#section", which the final line must show. The
    // outside link comes last, and the 300 ms give a navigation that was not held back time to
    // replace the page, in which case the line would never appear.
    browser_->GetMainFrame()->ExecuteJavaScript(
        "for (const id of ['top', 'part', 'top', 'in', 'out']) document.getElementById(id).click();"
        "setTimeout(() => console.log('still ' + location.pathname + location.hash), 300);",
        "", 0);
    EXPECT_TRUE(client_->sawConsole("still /app/index.html#section"));
    // Five clicks, but only the one that leaves the document is put to the client.
    ASSERT_EQ(client_->navigations.size(), 1u);
    EXPECT_EQ(client_->navigations[0], "https://elsewhere.test/page");
}

// Such a window answers its set-up only once it runs: the client decides first, at once, not after the set-up's
// limit.
TEST_F(RuntimeInChromium, ALinkThatOpensAWindowWithoutItsOpenerAsksTheClientAtOnce)
{
    // A link with a "_blank" target gives the new window no opener unless the link asks for one.
    start(R"(<html><body><a id="new" href="https://elsewhere.test/new" target="_blank">new</a>
<script>console.log('ready');</script></body></html>)");
    // Set before the click, since the client is asked as soon as the link is followed.
    client_->cancelPopups = true;
    ASSERT_TRUE(client_->sawConsole("ready"));
    browser_->GetMainFrame()->ExecuteJavaScript("document.getElementById('new').click();", "", 0);
    ASSERT_TRUE(client_->waitFor([&] { return !client_->popups.empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(client_->popups, std::vector<std::string>{"https://elsewhere.test/new"});
}

// A negative process id makes kill() reach the whole process group, so the browser's helper
// processes die with it.
TEST_F(RuntimeInChromium, ABrowserThatDiesIsReportedAndNothingHangs)
{
    std::mutex mutex;
    std::condition_variable ended;
    // No process ends with -100, so this value means that the exit has not been reported yet.
    int exitCode = -100;
    auto settings = headlessSettings(profile_);
    settings.onExit = [&](int code)
    {
        std::lock_guard lock(mutex);
        exitCode = code;
        ended.notify_all();
    };
    client_ = std::make_shared<RecordingClient>(nullptr);
    runtime_ = std::make_unique<client::Runtime>(settings);
    runtime_->Start();
    browser_ = runtime_->CreateBrowser(client_, "about:blank");
    // The version has the form of a product name, a slash and a number; it also shows that the
    // browser was answering before it was killed.
    EXPECT_NE(runtime_->Version().find('/'), std::string::npos);

    ::kill(-runtime_->ProcessId(), SIGKILL);
    // The exit may be reported before this lock is taken. The wait checks the condition before it
    // sleeps, so that report is not missed.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(30), [&] { return exitCode != -100; }));
    // A death by signal is reported the way a shell does it, as 128 plus the signal number: 137
    // for SIGKILL.
    EXPECT_EQ(exitCode, 128 + SIGKILL);
    lock.unlock();
    EXPECT_TRUE(client_->waitFor([&] { return client_->closed.size() == 1; }));
    EXPECT_FALSE(runtime_->IsRunning());
    // A call after the end throws at once instead of waiting for a reply that cannot come.
    EXPECT_THROW(runtime_->Call("Browser.getVersion"), std::exception);
    browser_->GetMainFrame()->ExecuteJavaScript("1;", "", 0); // dropped, no error
    // The script is dropped, but its callback still runs once, so a caller that waits for it is
    // not stuck.
    const auto dropped = std::make_shared<std::atomic<int>>(0);
    browser_->GetMainFrame()->ExecuteJavaScriptThen("1;", [dropped] { ++*dropped; });
    EXPECT_TRUE(client_->waitFor([&] { return *dropped == 1; }));
}

// The storage's answer names the file "a1b2c3.bin", as another origin's storage does.
class AttachmentHandler : public StaticHandler
{
public:
    AttachmentHandler() : StaticHandler(200, "application/octet-stream", "attached bytes") {}
    void GetResponseHeaders(client::Response& response, std::int64_t& length, std::string& redirect) override
    {
        // The base class fills in the response first; the header is added afterwards so that the
        // base cannot overwrite it.
        StaticHandler::GetResponseHeaders(response, length, redirect);
        response.SetHeaderMap({{"Content-Disposition", "attachment; filename=\"a1b2c3.bin\""}});
    }
};

// Clicks one download link in a fresh runtime and waits until `expected` in the folder holds `content`.
bool downloads(const std::string& link, const std::filesystem::path& folder, const std::string& expected,
               const std::string& content)
{
    TempFolder profile;
    auto settings = headlessSettings(profile);
    settings.downloadFolder = folder.string();
    const std::string page = "<html><body><script>\n" + link +
                             "\ndocument.body.appendChild(link);\nlink.click();\n"
                             "</script></body></html>";
    // The handler refers to the local page text, which is declared before the runtime and so
    // outlives it.
    auto client = std::make_shared<RecordingClient>(
        [&](const client::RequestPtr& request) -> client::ResourceHandlerPtr
        {
            if (request->GetURL() == origin + "/app/index.html")
                return std::make_shared<StaticHandler>(200, "text/html", page);
            if (request->GetURL() == "https://storage.test/objects/a1b2c3")
                return std::make_shared<AttachmentHandler>();
            return nullptr;
        });
    client::Runtime runtime(settings);
    runtime.Start();
    runtime.CreateBrowser(client, origin + "/app/index.html");
    bool saved = false;
    // 300 rounds of 100 ms. A file that is only partly written does not match yet and is read
    // again in the next round.
    for (int i = 0; i < 300 && !saved; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::ifstream in(folder / expected);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        saved = text == content;
    }
    // Stopped before returning, so the caller looks through a folder that the browser no longer
    // writes to.
    runtime.Stop();
    return saved;
}

TEST(DownloadsInChromium, GoToTheGivenFolderUnderTheNameTheLinkAsks)
{
    const std::string attachment = "const link = document.createElement('a');\n"
                                   "link.href = 'https://storage.test/objects/a1b2c3';\n";
    // The server names this file itself in its header, so the cases that use it also show which of
    // the two names wins.
    const struct
    {
        const char* what;
        std::string link;
        const char* existing; // a file already in the folder, kept as it is
        const char* expected;
        std::string content;
    } cases[] = {
        {"a page's own file",
         "const link = document.createElement('a');\n"
         "link.href = URL.createObjectURL(new Blob(['a,b\\n1,2\\n'], {type: 'text/csv'}));\n"
         "link.download = 'export.csv';",
         nullptr, "export.csv", "a,b\n1,2\n"},
        {"another origin's file", attachment + "link.download = 'Site report.pdf';", nullptr, "Site report.pdf",
         "attached bytes"},
        {"a name already taken", attachment + "link.download = 'Site report.pdf';", "Site report.pdf",
         "Site report (1).pdf", "attached bytes"},
        {"a name with a path", attachment + "link.download = '../../escape.txt';", nullptr, "escape.txt",
         "attached bytes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a new folder, so no name is taken except by the file the case puts there.
        TempFolder documents;
        const auto folder = documents.path / "Documents" / "inner";
        std::filesystem::create_directories(folder);
        // The content differs from every download, so an overwritten file is noticed below.
        if (c.existing)
            std::ofstream(folder / c.existing) << "mine";
        EXPECT_TRUE(downloads(c.link, folder, c.expected, c.content));
        if (c.existing)
        {
            std::ifstream in(folder / c.existing);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "mine");
        }
        EXPECT_FALSE(std::filesystem::exists(documents.path / "Documents" / "escape.txt"));
        // The name from the link's download attribute must win over the one in the server's
        // header.
        EXPECT_FALSE(std::filesystem::exists(folder / "a1b2c3.bin"));
        // Nothing is left under a download id.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            const auto name = entry.path().filename().string();
            EXPECT_TRUE(name == c.expected || (c.existing && name == c.existing)) << name;
        }
    }
}

} // namespace
