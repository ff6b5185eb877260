/*
 * Checks which requests the shell answers itself and what it does with keys, links, pop-ups, dead
 * renderers and load errors. HookTest passes URLs to the static hook and looks at the handler it
 * returns or the route that a recording router notes down. PolicyTest calls the handler's
 * callbacks directly against a fake browser that records what is asked of it. The tests with
 * InChromium in their names start a headless runtime and follow the same rules through console
 * lines, window bounds and titles. The API router and the external opener are global to the
 * program, so a test that sets one must clear it before the objects its lambda captured are gone.
 */
#include "shell/ClientHandlerStd.h"
#include "Backend/support/RouteTesting.h"
#include "runtime/support/HeadlessRuntime.h"
#include "shell/DirectoryResource.h"
#include "shell/ExternalOpener.h"
#include "shell/ResourceHandlers.h"
#include "shell/ServiceOrigin.h"
#include "shell/ShellUtil.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <fstream>

using namespace testing_support;

namespace
{

// The three arguments of one router call, in the order the router receives them.
struct RecordedRoute
{
    std::string route, query, path;
};

// A page folder beside a pretend program, registered once for the whole test program.
class HookTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The pretend program has its pages two folders down, in res/web, with secret.txt at its
        // root. From the page folder "../../secret.txt" therefore names a file that exists, so a
        // refusal in the tests cannot be mistaken for a plain miss.
        program_ = new TempFolder;
        std::filesystem::create_directories(program_->path / "res/web/sub dir");
        std::ofstream(program_->path / "res/web/index.html") << "<html>fixture</html>";
        // Both the folder and the file have a blank in their names, so only a decoded path finds
        // them.
        std::ofstream(program_->path / "res/web/sub dir/a b.js") << "blank";
        std::filesystem::create_directories(program_->path / "res/img/sub");
        std::ofstream(program_->path / "res/img/logo.png") << "png";
        std::ofstream(program_->path / "res/img/blank_node.png") << "blank node";
        std::filesystem::create_directories(program_->path / "res/configurations/4201");
        std::ofstream(program_->path / "res/configurations/4201/node.png") << "node 4201";
        std::ofstream(program_->path / "secret.txt") << "secret";
        // Later tests write further pages, such as api.html and keys.html, into res/web after this
        // call and expect them to be served, so registration must not take a fixed list of the
        // files.
        client::registerUrlHandlers(program_->path.string());
    }
    // The handlers stay registered (the list never shrinks); they then match nothing.
    static void TearDownTestSuite()
    {
        delete program_;
        program_ = nullptr;
    }
    void SetUp() override
    {
        // The lambda captures this test's fixture, so TearDown has to take the router out again
        // before the fixture is destroyed.
        client::ClientHandlerStd::setApiRouter(
            [this](const std::string& route, const std::string& query, const std::string& path)
            {
                // This route stands for a failing router. It throws before anything is recorded,
                // so such a call leaves no entry in routes_.
                if (route == "throws")
                    throw std::out_of_range("No ApiFunc corresponding to URI path: throws");
                routes_.push_back({route, query, path});
                // StaticHandler doubles as a marker: a test that casts the hook's result to it
                // learns whether the answer came from this router.
                return std::make_shared<StaticHandler>(200, "application/json", "api");
            });
    }
    void TearDown() override { client::ClientHandlerStd::setApiRouter(nullptr); }

    // Takes a GET for the URL through the whole decision of the hook. A null result means that
    // nothing in the program claims the request and the network gets it.
    client::ResourceHandlerPtr hook(const std::string& url)
    {
        return client::ClientHandlerStd::handlerForUrl(std::make_shared<client::PlainRequest>("GET", url));
    }

    // Static because googletest builds a new fixture object for each test while the folder has to
    // last for the whole suite. routes_ is an ordinary member for the same reason: each test
    // starts with an empty record.
    static TempFolder* program_;
    std::vector<RecordedRoute> routes_;
};
TempFolder* HookTest::program_ = nullptr;

TEST_F(HookTest, PageFilesComeFromTheFolderBesideTheProgram)
{
    const std::string page = client::serviceOrigin() + "/Quennix/";
    // The query must be cut off before the file is looked up, or no file would be called
    // "index.html?version=1". The cast tells a file answer from the router's StaticHandler.
    EXPECT_NE(std::dynamic_pointer_cast<client::FileResourceHandler>(hook(page + "index.html?version=1")), nullptr);
    // Decoded once: a blank in a file name is served, a climb out of the folder is not.
    EXPECT_NE(std::dynamic_pointer_cast<client::FileResourceHandler>(hook(page + "sub%20dir/a%20b.js")), nullptr);
    // Decoded, this is "../../secret.txt", which leads from res/web to the existing secret.txt.
    // The next URL decodes to an absolute path, which must not replace the folder either.
    EXPECT_EQ(std::dynamic_pointer_cast<client::FileResourceHandler>(hook(page + "..%2F..%2Fsecret.txt")), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<client::FileResourceHandler>(hook(page + "%2Fetc%2Fpasswd")), nullptr);
    // The two refused paths were not dropped: they went on to the router as API routes. The two
    // served files before them did not reach it.
    EXPECT_TRUE(routes_.size() == 2);
    // A folder matches and then answers 404.
    EXPECT_NE(std::dynamic_pointer_cast<client::FileResourceHandler>(hook(page + "sub%20dir")), nullptr);
    // A broken percent sequence names no file.
    const client::DirectoryResource folder(page, (program_->path / "res/web").string());
    // The good name comes first, to show that the folder object works; otherwise the nullopt
    // results below would prove nothing.
    EXPECT_NE(folder.fileFor(page + "sub%20dir/a%20b.js"), std::nullopt);
    // Three ways to break an escape: "%2e" decodes, but the "%/e" after it does not; "zz" is not
    // hexadecimal; and a lone "%" has no digits at all. One bad sequence rejects the whole name.
    for (const char* name : {"sub/%2e%/etc/passwd", "a%zz.js", "%"})
        EXPECT_EQ(folder.fileFor(page + name), std::nullopt) << name;
}

// The status and body a handler answers, read the way the browser reads them.
std::pair<int, std::string> answer(const client::ResourceHandlerPtr& handler)
{
    // The callback does nothing, because the handlers read through this helper have their answer
    // ready when ProcessRequest returns. A handler that finishes later would need a callback to
    // wait on.
    struct Now : client::Callback
    {
        void Continue() override {}
        void Cancel() override {}
    };
    handler->ProcessRequest(nullptr, std::make_shared<Now>());
    client::Response response;
    std::int64_t length = 0;
    std::string redirect;
    // Headers are asked for after ProcessRequest and before the body. The length is not used here;
    // the body is whatever the reads deliver.
    handler->GetResponseHeaders(response, length, redirect);
    std::string body;
    char chunk[256];
    int read = 0;
    // A body longer than 256 bytes arrives in several pieces. The read that returns false marks
    // the end, and its count is not appended.
    while (handler->ReadResponse(chunk, sizeof chunk, read, nullptr))
        body.append(chunk, static_cast<std::size_t>(read));
    return {response.GetStatus(), body};
}

// A miss under a media folder once fell through to the network, which cannot reach the service host.
TEST_F(HookTest, MissesUnderEveryMediaFolderAnswer404)
{
    const std::string origin = client::serviceOrigin();
    // Five folders times eight names make 40 URLs. Of the folders, fonts, textures and models do
    // not exist beside the pretend program and still have to answer. "sub" is a real folder under
    // img, and the empty name asks for the media folder itself; both count as misses.
    for (const char* folder : {"fonts", "img", "textures", "models", "configurations"})
        for (const std::string miss : {"none.png", "deep/er/none.svg", "a%20b.woff?version=1", "sub", "bad%zz.obj",
                                       "..%2F..%2Fsecret.txt", "%2Fetc%2Fpasswd", ""})
        {
            const std::string url = origin + "/" + folder + "/" + miss;
            const auto handler = hook(url);
            // This has to be an ASSERT, since answer() dereferences the handler.
            ASSERT_NE(handler, nullptr) << url;
            const auto [status, body] = answer(handler);
            EXPECT_EQ(status, 404) << url;
            EXPECT_TRUE(body.ends_with(" not found.")) << url << ": " << body;
        }
    // A miss must not be passed to the API router either, unlike a miss under the page folder.
    EXPECT_TRUE(routes_.empty());
    // What is there is still served.
    EXPECT_EQ(answer(hook(origin + "/img/logo.png?version=2")), std::make_pair(200, std::string("png")));
}

// A node options page shows the picture of its model, or the blank node when the program has none.
TEST_F(HookTest, NodePicturesOfModelsWithoutOneAreTheBlankNode)
{
    const std::string pictures = client::serviceOrigin() + "/configurations/";
    const struct
    {
        std::string path;
        int status;
        std::string body;
    } cases[] = {
        {"4201/node.png", 200, "node 4201"},
        {"20900008/node.png?version=1", 200, "blank node"},
        {"4201", 404, ""},            // a folder
        {"4201/other.png", 404, ""},  // only node pictures have a stand-in
        {"..%2F..%2Fnode.png", 404, ""},
    };
    for (const auto& c : cases)
    {
        const auto [status, body] = answer(hook(pictures + c.path));
        EXPECT_EQ(status, c.status) << c.path;
        // The text of a 404 is not compared, so the empty bodies in the table are mere fillers.
        if (c.status == 200)
        {
            EXPECT_EQ(body, c.body) << c.path;
        }
    }
    EXPECT_TRUE(routes_.empty());
}

TEST_F(HookTest, ApiPathsReachTheRouteTableDecodedOnce)
{
    // The bare host is needed here because the route must be recognized under https as well as
    // http.
    const std::string host = client::serviceHost();
    // The slashes written as %2F become real ones in the route, but the query has to stay raw. In
    // "a=1%262" the escape stands for an ampersand inside the value "1&2"; decoded too early, it
    // would split the value into two parameters.
    EXPECT_NE(hook("https://" + host + "/Quennix/devices%2Flocal%2Finit?a=1%262&b=x%3Dy"), nullptr);
    // The bare prefix goes to the router with an empty route, not to the page folder, although
    // that folder exists.
    EXPECT_NE(hook("http://" + host + "/Quennix/"), nullptr);
    ASSERT_EQ(routes_.size(), 2u);
    EXPECT_EQ(routes_[0].route, "devices/local/init");
    EXPECT_EQ(routes_[0].query, "a=1%262&b=x%3Dy");
    // The path argument is decoded like the route but keeps the prefix.
    EXPECT_EQ(routes_[0].path, "/Quennix/devices/local/init");
    EXPECT_EQ(routes_[1].route, "");
}

// The hook once matched API paths with std::regex, whose recursion a path of some tens of thousands of
// characters took past the end of the stack; a line break in the route also sent the request to the network.
TEST_F(HookTest, LongAndOddApiPathsAreAnsweredInTheProgram)
{
    const std::string page = client::serviceOrigin() + "/Quennix/";
    // The route is 8 + 2,097,152 + 2 characters long, far beyond what matching by recursion for
    // each character could bear. The query adds another 1,048,576.
    const std::string longRoute = "devices/" + std::string(2 * 1024 * 1024, 'n') + "/x";
    EXPECT_NE(hook(page + longRoute + "?q=" + std::string(1024 * 1024, 'q')), nullptr);
    // %0A decodes to a line break, which has to arrive inside the route and not end the match.
    EXPECT_NE(hook(page + "activity%0Ax"), nullptr);
    ASSERT_EQ(routes_.size(), 2u);
    EXPECT_EQ(routes_[0].route, longRoute);
    EXPECT_EQ(routes_[1].route, "activity\nx");

    // The program's own router gives such a path no route: an error reply, not a crash.
    EXPECT_NE(client::routeApiRequest(longRoute, "", "/Quennix/" + longRoute), nullptr);
}

TEST_F(HookTest, OtherRequestsGoToTheNetwork)
{
    const std::string host = client::serviceHost();
    // Near misses, each wrong in one respect: a blob URL that merely contains the page's address,
    // the right host with another first folder, another host with the right folder, and a longer
    // host name that begins with the service host. Matching by search or by prefix alone would let
    // some of them in.
    const std::vector<std::string> urls{"blob:https://" + host + "/Quennix/0a1b", "https://" + host + "/Cumulix/api/x",
                                        "https://elsewhere.test/Quennix/index.html",
                                        "https://" + host + ".evil/Quennix/x", "data:text/plain,hello"};
    for (const auto& url : urls)
        EXPECT_EQ(hook(url), nullptr) << url;
    // A null handler is not enough: the router must not have been asked either.
    EXPECT_TRUE(routes_.empty());
}

TEST_F(HookTest, FailuresOnPagePathsAreAnsweredInTheProgram)
{
    const std::string page = client::serviceOrigin() + "/Quennix/";
    // The three fail at different points: the router throws, the escape cannot be decoded, and the
    // last URL holds a blank that was never escaped. A null result would send a page's own request
    // to the network.
    for (const auto& url : std::vector<std::string>{page + "throws", page + "bad%zzescape", page + "x y"})
    {
        auto handler = hook(url);
        ASSERT_NE(handler, nullptr) << url;
        // The recording router returns nothing but StaticHandler, so another type shows that the
        // answer was not the router's.
        EXPECT_EQ(std::dynamic_pointer_cast<StaticHandler>(handler), nullptr) << url;
    }
}

TEST(FileResourceHandler, MissingFileShowsItsQuotedPath)
{
    TempFolder folder;
    // The folder name holds an ampersand and quotes, the characters the message has to escape.
    const auto path = folder.path / "a&b \"c\"" / "missing.js";
    client::FileResourceHandler handler(path.string());
    struct Now : client::Callback
    {
        void Continue() override {}
        void Cancel() override {}
    };
    handler.ProcessRequest(nullptr, std::make_shared<Now>());
    client::Response response;
    std::int64_t length = 0;
    std::string redirect;
    handler.GetResponseHeaders(response, length, redirect);
    // The buffer takes its size from the announced length, so the comparison below checks that
    // too: a length larger than the text would leave zero bytes at the end.
    std::string body(static_cast<std::size_t>(length), '\0');
    int read = 0;
    ASSERT_TRUE(handler.ReadResponse(body.data(), static_cast<int>(body.size()) + 10, read, nullptr));
    EXPECT_EQ(response.GetStatus(), 404);
    EXPECT_EQ(response.GetMimeType(), "text/plain");
    // The ampersand is the escape character of the quoted path. It doubles itself and stands
    // before each inner quote, so a&b "c" becomes a&&b &"c&".
    EXPECT_EQ(body, "file:\"" + (folder.path / "a&&b &\"c&\"" / "missing.js").string() + "\" not found.");
}

TEST(FileResourceHandler, EmptyFileAndOddSizes)
{
    TempFolder folder;
    // Opening the stream is enough to create the file with no bytes in it.
    std::ofstream(folder.path / "empty.txt");
    std::ofstream(folder.path / "odd.bin") << std::string(2500, 'x');
    struct Now : client::Callback
    {
        void Continue() override {}
        void Cancel() override {}
    };
    for (const auto& [name, size] : {std::pair{"empty.txt", 0}, std::pair{"odd.bin", 2500}})
    {
        client::FileResourceHandler handler((folder.path / name).string());
        handler.ProcessRequest(nullptr, std::make_shared<Now>());
        client::Response response;
        // Starts at -1 so that the 0 expected for the empty file must have been set by the
        // handler.
        std::int64_t length = -1;
        std::string redirect;
        handler.GetResponseHeaders(response, length, redirect);
        EXPECT_EQ(response.GetStatus(), 200);
        EXPECT_EQ(length, size);
        // 2500 is no multiple of 1000, so the last piece with data fills only part of the buffer,
        // as in 1000 + 1000 + 500.
        char chunk[1000];
        int read = 0, total = 0;
        while (handler.ReadResponse(chunk, sizeof chunk, read, nullptr))
            total += read;
        EXPECT_EQ(total, size);
        // The call that returns false must also set the count to 0; left alone, it would still
        // hold the size of the last piece.
        EXPECT_EQ(read, 0);
    }
}

// A browser that only counts what the policy asks of it.
class FakeFrame : public client::Frame
{
public:
    explicit FakeFrame(bool main) : main_(main) {}
    bool IsMain() const override { return main_; }
    std::string GetURL() const override { return url; }
    // Only notes the address. GetURL keeps returning url until a test changes it, so a load never
    // moves the fake to another page.
    void LoadURL(const std::string& to) override { loaded.push_back(to); }
    void ExecuteJavaScript(const std::string&, const std::string&, int) override {}
    // Public so that a test can put the frame on another page, or clear it to stand for a browser
    // that has loaded nothing.
    std::string url = "https://cumulix.tessaly.com/Quennix/index.html";
    std::vector<std::string> loaded;

private:
    bool main_;
};
class FakeBrowser : public client::Browser
{
public:
    int GetIdentifier() const override { return 1; }
    client::FramePtr GetMainFrame() override { return frame; }
    void Reload() override { ++reloads; }
    void CloseBrowser(bool) override {}
    void ShowDevTools() override { ++devTools; }
    void SetFullscreen(bool on) override { fullscreen.push_back(on); }
    void BringToFront() override {}
    // Held by its concrete type, so tests can read and change what the Frame interface does not
    // offer.
    std::shared_ptr<FakeFrame> frame = std::make_shared<FakeFrame>(true);
    int reloads = 0, devTools = 0;
    // Keeps the requests in order instead of the last state, so that switching on and then off can
    // be told from no request at all.
    std::vector<bool> fullscreen;
};

class PolicyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The opener is shared by the whole program and captures this fixture, hence the reset in
        // TearDown. It also keeps the tests from starting a real browser.
        client::setExternalOpener([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override { client::setExternalOpener(nullptr); }
    client::ClientHandlerStd handler{client::serviceOrigin() + "/Quennix/index.html"};
    std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
    std::vector<std::string> opened;
};

TEST_F(PolicyTest, KeysByTheExactModifierWord)
{
    using client::KeyEvent;
    using client::KeyEventType;
    // The modifier word must be equal, not merely contain the right bits: 82 is consumed with 6,
    // but not with 6 | 256 = 262, nor with 4. In the same way 68 is consumed with 6 and with 10,
    // but not with 14, which holds the bits of both.
    struct Case
    {
        int code;
        unsigned flags;
        bool consumed;
    } cases[] = {
        {18, 0, true},  {18, 2, true}, {116, 0, true}, {116, 4, true},  {82, 6, true},  {82, 6 | 256, false},
        {82, 4, false}, {68, 6, true}, {68, 10, true}, {68, 14, false}, {65, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handler.OnPreKeyEvent(browser, KeyEvent{KeyEventType::RawKeyDown, c.code, c.flags}), c.consumed)
            << c.code << " " << c.flags;
    // The key was consumed going down; its release is left alone, so one press cannot act twice.
    EXPECT_FALSE(handler.OnPreKeyEvent(browser, KeyEvent{KeyEventType::KeyUp, 116, 0}));
    // Seven of the eleven cases are consumed, yet they add up to one reload and one opening of the
    // developer tools. Consuming a key and acting on it are separate: some are only kept from the
    // page.
    EXPECT_EQ(browser->reloads, 1);
    EXPECT_EQ(browser->devTools, 1);

    EXPECT_TRUE(handler.OnPreKeyEvent(browser, KeyEvent{KeyEventType::RawKeyDown, 122, 0}));
    // The same key again has to undo the first press. The fake only records requests, and they
    // must read true, then false.
    EXPECT_TRUE(handler.OnPreKeyEvent(browser, KeyEvent{KeyEventType::RawKeyDown, 122, 0}));
    EXPECT_EQ(browser->fullscreen, (std::vector<bool>{true, false}));
    // In the developer tools' own page the same key is not consumed and stays with that page.
    browser->frame->url = "devtools://devtools/bundled/inspector.html";
    EXPECT_FALSE(handler.OnPreKeyEvent(browser, KeyEvent{KeyEventType::RawKeyDown, 122, 0}));
}

TEST_F(PolicyTest, OutsideLinksOpenInTheSystemBrowser)
{
    auto main = browser->frame;
    auto inner = std::make_shared<FakeFrame>(false);
    // Only the address varies between the cases; what differs otherwise is the frame and the
    // transition.
    auto link = [](const std::string& url) { return std::make_shared<client::PlainRequest>("GET", url); };
    // True stops the navigation inside the program, false lets it go on. A clicked link in the
    // main frame to another site is the basic case; each call after it changes one condition.
    EXPECT_TRUE(handler.OnBeforeBrowse(browser, main, link("https://elsewhere.test/"), client::TT_LINK, true, false));
    EXPECT_FALSE(handler.OnBeforeBrowse(browser, main, link("https://x.test/"), client::TT_RELOAD, true, false));
    // The transition is a type plus flag bits. Going back or forward to a page once reached by a
    // link still carries TT_LINK, so the flag has to be looked at as well.
    EXPECT_FALSE(handler.OnBeforeBrowse(browser, main, link("https://x.test/"),
                                        client::TT_LINK | client::TT_FORWARD_BACK_FLAG, true, false));
    EXPECT_FALSE(handler.OnBeforeBrowse(browser, inner, link("https://x.test/"), client::TT_LINK, true, false));
    EXPECT_FALSE(handler.OnBeforeBrowse(browser, main, link("blob:https://x.test/1"), client::TT_LINK, true, false));
    // A page with the name of a pop-out stays in the program, whatever its host.
    EXPECT_FALSE(handler.OnBeforeBrowse(browser, main, link("https://x.test/a/ByteMonitoringPopout.html"),
                                        client::TT_LINK, true, false));
    // Only http, https and mailto leave the program.
    EXPECT_TRUE(handler.OnBeforeBrowse(browser, main, link("file:///etc/passwd"), client::TT_LINK, true, false));
    EXPECT_TRUE(handler.OnBeforeBrowse(browser, main, link("mailto:a@b.test"), client::TT_LINK, true, false));
    // The file link is missing here although its call returned true: it is stopped without being
    // handed to the system.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://elsewhere.test/", "mailto:a@b.test"}));
}

TEST_F(PolicyTest, PopoutsGetTheirSizesAndOtherPopupsStayOut)
{
    // The size follows from the page's file name, while the window name is "dev" in all three
    // cases.
    struct Case
    {
        const char* page;
        int width, height;
    } cases[] = {{"ByteMonitoringPopout.html", 425, 500},
                 {"InertialQuickviewPopout.html", 1615, 1000},
                 {"InertialExtMeasurementsPopout.html", 800, 850}};
    for (const auto& c : cases)
    {
        // New for each case, so that a size left by the case before cannot pass for a fresh one.
        client::PopupFeatures features;
        client::ClientPtr client;
        // False lets the pop-up open in the program, with the features as the handler has filled
        // them in.
        EXPECT_FALSE(handler.OnBeforePopup(browser, browser->frame,
                                           client::serviceOrigin() + "/Quennix/Scripts/ui/windows/" + c.page, "dev",
                                           features, client));
        EXPECT_EQ(features.width, c.width);
        EXPECT_EQ(features.height, c.height);
        EXPECT_TRUE(features.widthSet && features.heightSet);
        EXPECT_FALSE(features.menuBarVisible || features.toolBarVisible || features.scrollbarsVisible);
    }
    client::PopupFeatures features;
    client::ClientPtr client;
    EXPECT_TRUE(handler.OnBeforePopup(browser, browser->frame, "https://elsewhere.test/", "", features, client));
    // A plain-HTTP page once opened inside the program, beside its pages and their API.
    EXPECT_TRUE(handler.OnBeforePopup(browser, browser->frame, "http://webglreport.com/?v=2", "", features, client));
    EXPECT_TRUE(handler.OnBeforeBrowse(browser, browser->frame,
                                       std::make_shared<client::PlainRequest>("GET", "http://webglreport.com/"),
                                       client::TT_LINK, true, false));
    // The order shows the two refused pop-ups and then the clicked link. The address is passed on
    // whole, with its query.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://elsewhere.test/", "http://webglreport.com/?v=2",
                                                "http://webglreport.com/"}));
}

TEST_F(PolicyTest, ARendererThatEndsBringsTheStartPageBack)
{
    // The fake does not move to the loaded address, so the single entry in loaded is the handler's
    // own request.
    handler.OnRenderProcessTerminated(browser);
    EXPECT_EQ(browser->frame->loaded, (std::vector<std::string>{handler.startUrl()}));
    browser->frame->url.clear(); // never loaded anything: no reload
    handler.OnRenderProcessTerminated(browser);
    // Still the one load from before.
    EXPECT_EQ(browser->frame->loaded.size(), 1u);
}

TEST(ShellUtil, DataUris)
{
    // Three bytes make exactly four base64 characters, so no padding appears here.
    EXPECT_EQ(client::MakeDataUri("abc", "text/html"), "data:text/html;base64,YWJj");
    EXPECT_EQ(client::MakeDataUri("", "text/html"), "data:text/html;base64,");
    // The bytes fb ff give "+/8=" in base64. The plus and the equals sign are percent-encoded, in
    // lower-case hexadecimal, while the slash stays as it is.
    EXPECT_EQ(client::MakeDataUri("\xfb\xff", "text/plain"), "data:text/plain;base64,%2b/8%3d");
}

} // namespace

namespace
{

// The shell's client with its console recorded; the life-span hooks of the whole program (main browser,
// shut-down of the backend) are left out, so that each test stands alone.
class ConsoleClient : public client::ClientHandlerStd
{
public:
    using ClientHandlerStd::ClientHandlerStd;
    void OnAfterCreated(client::BrowserPtr) override {}
    bool DoClose(client::BrowserPtr) override { return false; }
    void OnBeforeClose(client::BrowserPtr) override {}
    bool OnConsoleMessage(client::BrowserPtr, client::LogSeverity, const std::string& message, const std::string&,
                          int) override
    {
        {
            // Messages may arrive while the test's thread is searching the list, so both sides
            // take the lock. It is released before the notification, so that a woken waiter need
            // not wait for it again.
            std::lock_guard lock(mutex);
            lines.push_back(message);
        }
        changed.notify_all();
        return false;
    }
    bool saw(const std::string& line)
    {
        std::unique_lock lock(mutex);
        // The condition is tested before the first wait, so a line logged earlier counts at once.
        // It must match the whole message; after 30 seconds without it the result is false.
        return changed.wait_for(lock, std::chrono::seconds(30),
                                [&] { return std::find(lines.begin(), lines.end(), line) != lines.end(); });
    }
    bool waitForCount(const std::string& line, long count)
    {
        std::unique_lock lock(mutex);
        // At least as many as asked for: one more reload than expected still satisfies the wait.
        return changed.wait_for(lock, std::chrono::seconds(30),
                                [&] { return std::count(lines.begin(), lines.end(), line) >= count; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
};

TEST_F(HookTest, InChromiumApiErrorsAndPopoutsFollowThePolicy)
{
    client::ClientHandlerStd::setApiRouter(nullptr); // the program's own route table
    // Each fetch logs its own line, and the replies may come in any order, so the checks below
    // search the record instead of reading it in sequence.
    std::ofstream(program_->path / "res/web/api.html") << R"(<html><body><script>
fetch('/Quennix/nosuchroute?version=1').then(r => r.json().then(j =>
    console.log('api ' + r.status + ' ' + j.errorcode + ' ' + j.message)));
fetch('/Quennix/devices/local/sensors/abc/config?version=1').then(r => r.json().then(j =>
    console.log('locked ' + r.status + ' ' + j.errorcode + ' ' + j.message)));
for (const file of ['css/Missing.css', 'Scripts/none/Missing.js?version=1', 'gone.html', 'index.html'])
    fetch('/Quennix/' + file).then(r => r.text().then(t => console.log('file ' + file + ' ' + r.status + ' ' + t)));
fetch('/models/none.obj').then(r => console.log('media ' + r.status), e => console.log('media failed ' + e));
</script></body></html>)";
    std::ofstream(program_->path / "res/web/ByteMonitoringPopout.html")
        << "<html><head><title>dev byte monitoring</title></head><body>monitor</body></html>";

    // Declared before the runtime and so destroyed after it: the browser's profile must outlast
    // the browser.
    TempFolder profile;
    // The repository behind device paths is the program's singleton: it keeps its files in the folder the
    // repository tests of this program share, which lives as long as the singleton.
    struct SharedFolder : Quennix::testing::RepositoryTest
    {
        using RepositoryTest::SetUpTestSuite;
    };
    // The using declaration makes the fixture's set-up callable from outside its suite. It has to
    // run before the page asks for the device path.
    SharedFolder::SetUpTestSuite();
    client::Runtime runtime(headlessSettings(profile));
    runtime.Start();
    auto client = std::make_shared<ConsoleClient>(client::serviceOrigin() + "/Quennix/api.html");
    auto browser = runtime.CreateBrowser(client, client->startUrl());
    EXPECT_TRUE(client->saw("api 500 500-003 /Quennix/nosuchroute could not be found"));
    EXPECT_TRUE(client->saw("locked 503 503-002 The target of the command is locked."));
    // A page file the program does not have is missing, not a failed API call.
    const std::string origin = client::serviceOrigin();
    EXPECT_TRUE(client->saw("file css/Missing.css 404 resource for url: " + origin + "/Quennix/css/Missing.css not found."));
    // The query belongs to the request, not to the resource: the reported address ends at
    // Missing.js without "?version=1".
    EXPECT_TRUE(client->saw("file Scripts/none/Missing.js?version=1 404 resource for url: " + origin +
                            "/Quennix/Scripts/none/Missing.js not found."));
    EXPECT_TRUE(client->saw("file gone.html 404 resource for url: " + origin + "/Quennix/gone.html not found."));
    EXPECT_TRUE(client->saw("file index.html 200 <html>fixture</html>"));
    // A request that got past the program would fail in fetch and log "media failed", and this
    // wait would run out.
    EXPECT_TRUE(client->saw("media 404"));

    // A pop-out opens at its size.
    browser->GetMainFrame()->ExecuteJavaScript(
        "window.monitor = window.open('/Quennix/ByteMonitoringPopout.html', 'dev byte monitoring', 'status=0');"
        "monitor.addEventListener('load', () => console.log('popout ' + monitor.document.title));",
        "", 0);
    // The title is logged after the pop-out's load event, so the window is complete before it is
    // measured.
    ASSERT_TRUE(client->saw("popout dev byte monitoring"));
    // Must hold before the second entry is taken below.
    ASSERT_EQ(runtime.Browsers().size(), 2u);
    auto popout = runtime.Browsers()[1];
    // Asks Chromium for the real window bounds; PolicyTest only sees the numbers the handler
    // requests.
    const auto window = runtime.Call("Browser.getWindowForTarget", {{"targetId", runtime.TargetId(popout)}});
    const auto& bounds = window.at("bounds").as_object();
    EXPECT_EQ(bounds.at("width").as_int64(), 425);
    EXPECT_EQ(bounds.at("height").as_int64(), 500);

    // Asking for it again with "FOCUS" and its title opens nothing new.
    browser->GetMainFrame()->ExecuteJavaScript(
        "const w = window.open('/Quennix/ByteMonitoringPopout.html', 'FOCUSdev byte monitoring');"
        "console.log('again ' + (w === monitor));",
        "", 0);
    // A refused window.open returns null to the script, which is not the earlier window; hence
    // "false". The count below confirms that no third browser came of it.
    EXPECT_TRUE(client->saw("again false")) << ::testing::PrintToString(client->lines);
    EXPECT_EQ(runtime.Browsers().size(), 2u);

    runtime.Stop();
}

} // namespace

namespace
{

TEST_F(PolicyTest, LoadErrorPageNamesTheErrorAndEscapesItsTexts)
{
    // The address appears twice, as the link's target and as its text, and is escaped in both
    // places. The error's name is shown without its "net::" prefix, next to the code; the given
    // text follows unchanged.
    EXPECT_EQ(client::LoadErrorPage("http://a.test/?x=<b>&y=\"", -105, "net::ERR_NAME_NOT_RESOLVED"),
              "<html><head><title>Page failed to load</title></head><body bgcolor=\"white\"><h3>Page failed to "
              "load.</h3>URL: <a href=\"http://a.test/?x=&lt;b&gt;&amp;y=&quot;\">http://a.test/?x=&lt;b&gt;&amp;y="
              "&quot;</a><br/>Error: ERR_NAME_NOT_RESOLVED (-105)<br/>net::ERR_NAME_NOT_RESOLVED</body></html>");
    // Chromium reports a navigation that was cancelled as aborted. Stopping a link to open it
    // elsewhere is such a case, so no error page may replace the current one.
    handler.OnLoadError(browser, browser->frame, -3, "net::ERR_ABORTED", "http://a.test/");
    EXPECT_TRUE(browser->frame->loaded.empty());
    handler.OnLoadError(browser, browser->frame, -102, "net::ERR_CONNECTION_REFUSED", "http://a.test/");
    ASSERT_EQ(browser->frame->loaded.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(browser->frame->loaded[0].rfind("data:text/html;base64,", 0), 0u);
}

TEST(LoadErrorInChromium, AnUnreachablePageShowsTheErrorPage)
{
    // A port with nothing behind it.
    int port = 0;
    {
        boost::asio::io_context context;
        // Port 0 lets the system choose a free port. The acceptor closes at the end of the block,
        // and the connection made later finds no listener.
        boost::asio::ip::tcp::acceptor acceptor(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
        port = acceptor.local_endpoint().port();
    }
    TempFolder profile;
    client::Runtime runtime(headlessSettings(profile));
    runtime.Start();
    auto client = std::make_shared<ConsoleClient>(std::string());
    auto browser = runtime.CreateBrowser(client, "about:blank");
    browser->GetMainFrame()->LoadURL("http://127.0.0.1:" + std::to_string(port) + "/x");
    bool shown = false;
    // 300 rounds of 100 ms allow up to 30 seconds. The title searched for is the one LoadErrorPage
    // writes.
    for (int i = 0; i < 300 && !shown; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = runtime.FindBrowserByTitle("Page failed to load") != nullptr;
    }
    EXPECT_TRUE(shown);
    runtime.Stop();
}

} // namespace

namespace
{

TEST_F(HookTest, InChromiumKeysAndOutsideLinksFollowThePolicy)
{
    std::vector<std::string> opened;
    std::mutex mutex;
    // The opener uses the test's locals by reference and may run on another thread, hence the
    // mutex.
    client::setExternalOpener(
        [&](const std::string& url)
        {
            std::lock_guard lock(mutex);
            opened.push_back(url);
        });
    // The script stands after the link, so its console line tells that the link exists. It also
    // logs once for each load, which is how the reload is seen at the end.
    std::ofstream(program_->path / "res/web/keys.html")
        << "<html><body><a id=\"out\" href=\"https://elsewhere.test/\">out</a><script>"
           "window.marker = 1; console.log('keys ready');</script></body></html>";
    TempFolder profile;
    client::Runtime runtime(headlessSettings(profile));
    runtime.Start();
    auto client = std::make_shared<ConsoleClient>(client::serviceOrigin() + "/Quennix/keys.html");
    auto browser = runtime.CreateBrowser(client, client->startUrl());
    ASSERT_TRUE(client->saw("keys ready"));

    const std::string session = runtime.SessionId(browser);
    // A full press is a key-down and a key-up. Both go to the page's session, whereas the window
    // query below is addressed to the browser as a whole.
    auto press = [&](int code, int modifiers)
    {
        for (const char* type : {"rawKeyDown", "keyUp"})
            runtime.Call("Input.dispatchKeyEvent",
                         {{"type", type}, {"windowsVirtualKeyCode", code}, {"modifiers", modifiers}}, session);
    };
    auto windowState = [&]
    {
        const auto window = runtime.Call("Browser.getWindowForTarget", {{"targetId", runtime.TargetId(browser)}});
        return std::string(window.at("bounds").as_object().at("windowState").as_string());
    };
    auto waitForState = [&](const std::string& state)
    {
        // The window changes some time after the key call returns, so this looks again for up to
        // about 10 seconds. Returning the last state makes a failed check show what the window was
        // really in.
        for (int i = 0; i < 100 && windowState() != state; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return windowState();
    };
    press(122, 0); // F11
    EXPECT_EQ(waitForState("fullscreen"), "fullscreen");
    press(122, 0);
    EXPECT_EQ(waitForState("normal"), "normal");

    // Clicking the element makes a real link navigation, so the policy is reached through the
    // browser and not by a direct call.
    browser->GetMainFrame()->ExecuteJavaScript("document.getElementById('out').click();", "", 0);
    for (int i = 0; i < 100; ++i)
    {
        // Sleeps before taking the lock; holding it during the sleep would keep the opener from
        // storing its address.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard lock(mutex);
        if (!opened.empty())
            break;
    }
    {
        std::lock_guard lock(mutex);
        // Exactly one entry: the click must not be handed over twice.
        EXPECT_EQ(opened, (std::vector<std::string>{"https://elsewhere.test/"}));
    }

    // Ctrl+Shift+R reloads: the page runs again (the protocol's modifier bits: Ctrl 2, Shift 8).
    press(82, 2 | 8);
    // The first load has already logged the line once, so a second one proves that the page ran
    // again.
    EXPECT_TRUE(client->waitForCount("keys ready", 2));
    runtime.Stop();
    // After Stop, and before the captured list and mutex go out of scope. HookTest's TearDown
    // resets only the router.
    client::setExternalOpener(nullptr);
}

} // namespace
