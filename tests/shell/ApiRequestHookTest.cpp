// The request hook's answers to API requests it must not pass on: requests from pages of other origins
// (once answered like the program's own, so a data: page could overwrite stored documents) and addresses
// with malformed escapes (once 500 rather than 400).
#include "shell/ClientHandlerStd.h"
#include "shell/ServiceOrigin.h"

#include <gtest/gtest.h>

#include <future>

namespace
{

class PageFrame : public client::Frame
{
public:
    explicit PageFrame(std::string url) : url_(std::move(url)) {}
    bool IsMain() const override { return true; }
    std::string GetURL() const override { return url_; }
    void LoadURL(const std::string&) override {}
    void ExecuteJavaScript(const std::string&, const std::string&, int) override {}

private:
    std::string url_;
};

// The status the handler answers, once its worker has finished.
int statusOf(const client::ResourceHandlerPtr& handler, const client::RequestPtr& request)
{
    struct Done : client::Callback
    {
        std::promise<void> finished;
        void Continue() override { finished.set_value(); }
        void Cancel() override { finished.set_value(); }
    };
    auto done = std::make_shared<Done>();
    auto finished = done->finished.get_future();
    if (!handler->ProcessRequest(request, done))
        return -1;
    if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return -2;
    client::Response response;
    std::int64_t length = 0;
    std::string redirect;
    handler->GetResponseHeaders(response, length, redirect);
    return response.GetStatus();
}

class ApiRequestHook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        client::ClientHandlerStd::setApiRouter(
            [this](const std::string&, const std::string& query, const std::string&) -> client::ResourceHandlerPtr
            {
                ++routed;
                // As the program's router decodes the query; the route answers PUT with 405 and touches nothing.
                return client::routeApiRequest("licenses", query, "/Quennix/licenses");
            });
    }
    void TearDown() override { client::ClientHandlerStd::setApiRouter(nullptr); }

    // The status of a PUT of `url` with the headers, from a main frame showing `page` (none: no frame).
    int answer(const std::string& url, std::multimap<std::string, std::string> headers, const std::string& page = {})
    {
        auto request = std::make_shared<client::PlainRequest>("PUT", url, client::PostData{}, std::move(headers));
        client::ClientHandlerStd hook(client::serviceOrigin() + "/Quennix/index.html");
        client::FramePtr frame = page.empty() ? nullptr : std::make_shared<PageFrame>(page);
        client::ResourceHandlerPtr handler = hook.GetResourceHandler(nullptr, frame, request);
        if (!handler)
            return 0;
        return statusOf(handler, request);
    }

    int routed = 0;
};

TEST_F(ApiRequestHook, OnlyTheProgramsOwnPagesReachTheApi)
{
    const std::string api = client::serviceOrigin() + "/Quennix/licenses";
    const std::string ownPage = client::serviceOrigin() + "/Quennix/index.html";
    struct Case
    {
        std::multimap<std::string, std::string> headers;
        std::string page;
        int status;
    };
    const Case cases[] = {
        // The program's own requests: routed (PUT is not a method of the route: 405 from the route itself).
        {{}, "", 405},
        {{{"Origin", client::serviceOrigin()}}, ownPage, 405},
        {{{"Referer", ownPage}}, ownPage, 405},
        // A data: page: "Origin: null", or no header at all but its frame.
        {{{"Origin", "null"}}, "", 403},
        {{{"origin", "https://elsewhere.test"}}, "", 403},
        {{{"Referer", "https://elsewhere.test/page.html"}}, "", 403},
        {{{"Origin", client::serviceOrigin() + ".evil"}}, "", 403},
        {{}, "data:text/html,<script>fetch('x')</script>", 403},
        {{}, "https://elsewhere.test/", 403},
    };
    int expectedRoutes = 0;
    for (const Case& c : cases)
    {
        EXPECT_EQ(answer(api, c.headers, c.page), c.status) << c.page << " " << c.headers.size();
        expectedRoutes += c.status == 405 ? 1 : 0;
    }
    EXPECT_EQ(routed, expectedRoutes);
}

TEST_F(ApiRequestHook, MalformedEscapesAreTheRequestsFault)
{
    const std::string api = client::serviceOrigin() + "/Quennix/";
    EXPECT_EQ(answer(api + "lic%zzenses", {}), 400);
    EXPECT_EQ(answer(api + "licenses?a=%zz", {}), 400);
}

} // namespace
