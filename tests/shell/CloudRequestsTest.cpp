// The request hook's cloud path against the cloud stand-in: calls of the program's page go through with CORS for
// its origin and no cookie, other pages' are refused, transport failures come back marked, switches are checked.
#include "shell/CloudRequests.h"

#include "Backend/support/RuntimeDoubles.h"
#include "shell/ClientHandlerStd.h"
#include "shell/ServiceOrigin.h"
#include "support/DevsimProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

// The headers are a multimap because a name such as Set-Cookie may occur more than once. Status 0
// marks a reply that never came.
struct CloudReply
{
    int status = 0;
    std::string mimeType;
    std::multimap<std::string, std::string> headers;
    std::string body;
};

// `bodyDropped`: the runtime could not carry the body, as with a message too long for it.
CloudReply sendThroughHook(const std::string& method, const std::string& url, const std::string& body,
                           std::multimap<std::string, std::string> headers, bool bodyDropped = false)
{
    // An empty body gives no post element at all, not one of length zero.
    client::PostData post;
    if (!body.empty())
        post.emplace_back(body.begin(), body.end());
    const auto request = std::make_shared<client::PlainRequest>(method, url, post, std::move(headers), bodyDropped);
    const client::ResourceHandlerPtr handler = client::ClientHandlerStd::handlerForUrl(request);
    CloudReply reply;
    // Null means the hook left the call to the network. The failure is recorded and the empty
    // reply returned, so the caller's checks go on without a null dereference.
    if (!handler)
    {
        ADD_FAILURE() << url << ": no handler";
        return reply;
    }
    const auto callback = std::make_shared<QuennixTest::WaitableCallback>();
    EXPECT_TRUE(handler->ProcessRequest(request, callback));
    // The handler answers later, so the headers may be read only after it has called Continue. The
    // minute is an upper limit for a handler that never does.
    if (!callback->waitForContinue(std::chrono::seconds(60)))
    {
        ADD_FAILURE() << url << ": no reply within a minute";
        return reply;
    }
    client::Response response;
    std::int64_t length = 0;
    std::string redirect;
    handler->GetResponseHeaders(response, length, redirect);
    reply.status = response.GetStatus();
    reply.mimeType = response.GetMimeType();
    reply.headers = response.GetHeaderMap();
    char slice[4096];
    int read = 0;
    // Joins the slices until the handler reports the end, so a reply may be longer than the 4096
    // bytes of the buffer.
    while (handler->ReadResponse(slice, sizeof slice, read, nullptr))
        reply.body.append(slice, static_cast<std::size_t>(read));
    return reply;
}

std::string headerOf(const CloudReply& reply, const std::string& name)
{
    // The name must match in case as well. A missing header and one with an empty value both give
    // an empty string.
    const auto found = reply.headers.find(name);
    return found == reply.headers.end() ? std::string() : found->second;
}

// The hook's cloud handler outlives a test; without addresses it takes nothing from the other tests.
class CloudRequestsTest : public ::testing::Test
{
protected:
    void TearDown() override { client::registerCloudRequests({}); }
};

TEST_F(CloudRequestsTest, ThePagesCallsGoThroughTheProgramsSession)
{
    testsupport::TempFolder home{"cloud-hook"};
    // XDG_DATA_HOME is the base folder for a user's data; pointing it at the temporary folder
    // keeps the test out of the real one.
    testsupport::ScopedEnv dataHome{"XDG_DATA_HOME", home.path.c_str()};
    testsupport::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    testsupport::ScopedEnv noRuntime{"XDG_RUNTIME_DIR", nullptr};
    testsupport::DevsimProcess cloud({"cloud", "--port", "0", "--http"});
    const std::string base = "http://127.0.0.1:" + cloud.address() + "/Cumulix";
    // The base is plain http, which the default settings do not allow. The timeout of 5 seconds
    // lies well below the minute the helper waits, so a stalled call ends as a reply from the
    // handler.
    client::registerCloudRequests(client::cloudSettings(
        {{"cloud-auth-url", base}, {"cloud-api-url", base}, {"cloud-allow-http", ""}, {"cloud-timeout", "5"}}));
    const std::multimap<std::string, std::string> page{{"Origin", client::serviceOrigin()}};

    const auto preflight =
        sendThroughHook("OPTIONS", base + "/dashboard/init/?version=1", "",
                        {{"Origin", client::serviceOrigin()}, {"Access-Control-Request-Headers", "content-type"}});
    // The preflight is answered with no content and allows the very header it asked about.
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(headerOf(preflight, "Access-Control-Allow-Headers"), "content-type");

    const auto signIn =
        sendThroughHook("POST", base + "/login/?", "user=user%40example.com&password=password",
                        {{"Origin", client::serviceOrigin()}, {"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(signIn.status, 200);
    // The status alone does not settle whether the sign-in worked, so the text is searched too.
    EXPECT_EQ(signIn.body.find("incorrect"), std::string::npos);
    EXPECT_EQ(headerOf(signIn, "Access-Control-Allow-Origin"), client::serviceOrigin());
    EXPECT_EQ(headerOf(signIn, "Access-Control-Allow-Credentials"), "true");
    // The page must not see the session's cookie, which stays with the program. The next call
    // proves the other half: it carries only an Origin and still gets the devices.
    for (const auto& [name, value] : signIn.headers)
        EXPECT_NE(name, "Set-Cookie");

    const auto devices = sendThroughHook("GET", base + "/dashboard/devices/?version=2", "", page);
    EXPECT_EQ(devices.status, 200);
    EXPECT_NE(devices.body.find("KIVO-1005"), std::string::npos);
    EXPECT_EQ(devices.mimeType, "application/json");

    // Another page in the program's browser is refused.
    EXPECT_EQ(sendThroughHook("GET", base + "/dashboard/devices/?version=2", "", {{"Origin", "null"}}).status, 403);
    // Without an Origin the Referer decides, and this one belongs to another site.
    EXPECT_EQ(sendThroughHook("GET", base + "/dashboard/devices/?version=2", "",
                              {{"Referer", "https://elsewhere.example/page"}})
                  .status,
              403);

    // The page's configuration names the production bases; its calls to them reach the configured ones.
    const auto pageCall = sendThroughHook("GET", "https://cumulix.tessaly.com/Cumulix/versions/", "",
                                          {{"Referer", client::serviceOrigin() + "/index.html"}});
    EXPECT_EQ(pageCall.status, 200);
    EXPECT_NE(pageCall.body.find("\"Quennix\""), std::string::npos);
    const auto pageApiCall =
        sendThroughHook("GET", "https://data.cumulix.tessaly.com/Cumulix/dashboard/devices/?version=2", "", page);
    EXPECT_NE(pageApiCall.body.find("KIVO-1005"), std::string::npos);

    cloud.command("/Cumulix/versions=close");
    const auto failed = sendThroughHook("GET", base + "/versions/", "", page);
    EXPECT_EQ(failed.status, 502);
    // The mark lets the page tell a failed transport from a 502 that the service itself sent.
    EXPECT_EQ(headerOf(failed, "X-Cloud-Failure"), "1");
    EXPECT_NE(failed.body.find("The cloud service's answer could not be read."), std::string::npos);
}

// An upload too long for the runtime reaches the hook without its body: sent on, the service would store an
// empty file as if it were the user's.
TEST_F(CloudRequestsTest, ACallWhoseBodyWasDroppedIsRefusedNotSentWithoutIt)
{
    testsupport::TempFolder home{"cloud-hook-dropped"};
    testsupport::ScopedEnv dataHome{"XDG_DATA_HOME", home.path.c_str()};
    testsupport::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    const std::string log = (home.path / "cloud.log").string();
    testsupport::DevsimProcess cloud({"cloud", "--port", "0", "--http", "--log", log});
    const std::string base = "http://127.0.0.1:" + cloud.address() + "/Cumulix";
    client::registerCloudRequests(
        client::cloudSettings({{"cloud-auth-url", base}, {"cloud-api-url", base}, {"cloud-allow-http", ""}}));
    const std::multimap<std::string, std::string> page{{"Origin", client::serviceOrigin()}};

    // The body is empty and the flag is set, which is all that tells this call from a POST that
    // really has no body.
    const auto dropped = sendThroughHook("POST", base + "/storage/abc", "", page, true);
    EXPECT_EQ(dropped.status, 502);
    EXPECT_EQ(headerOf(dropped, "X-Cloud-Failure"), "1");
    EXPECT_NE(dropped.body.find("too long"), std::string::npos);
    // The refusal needs the CORS header as well, or the browser would not let the page read the
    // reason.
    EXPECT_EQ(headerOf(dropped, "Access-Control-Allow-Origin"), client::serviceOrigin());

    // The next call is the first the service hears of.
    EXPECT_EQ(sendThroughHook("GET", base + "/versions/", "", page).status, 200);
    // Opened only after the second call has been answered, so the log is read when that call has
    // run its course.
    std::ifstream lines(log);
    std::string line;
    std::vector<std::string> logged;
    while (std::getline(lines, line))
        logged.push_back(line);
    // One line for two calls: the refused one never reached the service. The ASSERT also guards
    // the access to the first entry.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("/Cumulix/versions/"), std::string::npos);
}

TEST_F(CloudRequestsTest, SwitchesChooseTheAddressesAndTheTimeout)
{
    // With no switches at all the addresses are https, and plain http stays forbidden.
    const auto defaults = client::cloudSettings({});
    EXPECT_TRUE(defaults.authUrl.starts_with("https://"));
    EXPECT_TRUE(defaults.apiUrl.starts_with("https://"));
    EXPECT_FALSE(defaults.allowHttp);
    EXPECT_EQ(defaults.timeout, std::chrono::seconds(30));
    EXPECT_EQ(client::cloudSettings({{"cloud-timeout", "7"}}).timeout, std::chrono::seconds(7));
    // The timeout has to be a whole number of seconds, above zero and within a limit: 7 passes,
    // while nothing, zero, a negative number, a fraction, a word and 99999999 are refused with an
    // exception and not replaced by the default.
    for (const char* bad : {"", "0", "-1", "2.5", "ten", "99999999"})
    {
        // Names the value in the failure message, which the loop would otherwise hide.
        SCOPED_TRACE(bad);
        EXPECT_THROW(client::cloudSettings({{"cloud-timeout", bad}}), std::invalid_argument);
    }
}

} // namespace
