/*
 * Exercises the API call handler as the browser would use it: ProcessRequest first, then a wait
 * for Continue, then headers and body. The helpers answer and readReply run that sequence for
 * tests that need only the finished reply; the others drive the handler themselves to watch worker
 * threads, limits or lifetime. Route handlers are small lambdas that may run on a worker thread,
 * so what they share with a test is atomic or guarded by a mutex. Waits are bounded, so a broken
 * handler fails a test instead of hanging it.
 */
#include "Backend/ApiCallHandler.h"
#include "Backend/RequestParams.h"

#include "Backend/support/RuntimeDoubles.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <atomic>
#include <condition_variable>
#include <thread>

using Quennix::ApiCallHandler;
using QuennixTest::WaitableCallback;

namespace
{

// One finished reply, copied out of the handler so that tests can compare it after the handler has
// gone.
struct Reply
{
    int status = 0;
    std::string statusText;
    std::string mimeType;
    std::string body;
};

// Reads headers and body the way the browser does, in slices of `readSize` bytes.
Reply readReply(ApiCallHandler& handler, int readSize = 4096)
{
    Reply reply;
    client::Response response;
    // Starts at -1, which no body size equals, so a handler that never sets the length fails the
    // comparison below.
    std::int64_t length = -1;
    std::string redirect;
    handler.GetResponseHeaders(response, length, redirect);
    reply.status = response.GetStatus();
    reply.statusText = response.GetStatusText();
    reply.mimeType = response.GetMimeType();
    EXPECT_TRUE(redirect.empty());
    std::vector<char> slice(static_cast<std::size_t>(readSize));
    int read = 0;
    while (handler.ReadResponse(slice.data(), readSize, read, nullptr))
        reply.body.append(slice.data(), static_cast<std::size_t>(read));
    // The call that ends the body must also report zero bytes, not leave the count of the slice
    // before it.
    EXPECT_EQ(read, 0);
    EXPECT_EQ(static_cast<std::int64_t>(reply.body.size()), length);
    return reply;
}

// Runs one request through a handler and returns the reply once the worker has called Continue.
Reply answer(const std::string& method, ApiCallHandler::Handler routeHandler, client::PostData body = {})
{
    auto handler = std::make_shared<ApiCallHandler>(std::move(routeHandler));
    auto callback = std::make_shared<WaitableCallback>();
    // The version parameter is read back by the test of body and query.
    auto request = std::make_shared<client::PlainRequest>(method, "https://host/Quennix/x?version=1", body);
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // a Reply does not allow.
    EXPECT_TRUE(handler->ProcessRequest(request, callback));
    EXPECT_TRUE(callback->waitForContinue());
    return readReply(*handler);
}

} // namespace

// The same four-byte reply is expected for each method, even with the 204 of DELETE: the method
// changes the status line, not the body.
TEST(ApiCallHandler, StatusFollowsTheMethod)
{
    const std::tuple<const char*, int, const char*> cases[] = {
        {"GET", 200, "OK"},
        {"POST", 201, "Created"},
        {"PUT", 201, "Created"},
        {"DELETE", 204, "No Content"},
    };
    for (const auto& [method, status, text] : cases)
    {
        const Reply reply = answer(method, [](const client::Request&, ApiCallHandler::ResponseBody& body)
                                   { body.writeUint(std::uint32_t{7}); });
        EXPECT_EQ(reply.status, status) << method;
        EXPECT_EQ(reply.statusText, text) << method;
        EXPECT_EQ(reply.mimeType, "application/json") << method;
        // The number 7 is written as four bytes, highest first. The explicit length is needed
        // because the literal would otherwise end at its first zero byte.
        EXPECT_EQ(reply.body, std::string("\0\0\0\x07", 4)) << method;
    }
    // A handler that writes nothing is still a success, with an empty body.
    const Reply empty = answer("GET", [](const client::Request&, ApiCallHandler::ResponseBody&) {});
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(empty.body.empty());
}

// Every method no route takes is answered, as JSON, without starting a worker: a request the bridge
// refused once failed in the page without any reply.
TEST(ApiCallHandler, MethodsNoRouteTakesAreAnswered405AtOnce)
{
    // The lower-case "get" is in the list because method names are case-sensitive, and the empty
    // string checks that a missing name is answered too.
    for (const char* method : {"HEAD", "OPTIONS", "TRACE", "PATCH", "CONNECT", "get", ""})
    {
        std::atomic<bool> ran = false;
        auto handler = std::make_shared<ApiCallHandler>([&](const client::Request&, ApiCallHandler::ResponseBody&)
                                                        { ran = true; });
        auto callback = std::make_shared<WaitableCallback>();
        // Taken just before the request, so that a worker started for it would show as a higher
        // count.
        const int before = ApiCallHandler::liveWorkers();
        EXPECT_TRUE(
            handler->ProcessRequest(std::make_shared<client::PlainRequest>(method, "https://host/Quennix/x"), callback))
            << method;
        EXPECT_EQ(ApiCallHandler::liveWorkers(), before);
        ASSERT_TRUE(callback->waitForContinue()) << method;
        const Reply reply = readReply(*handler);
        EXPECT_EQ(reply.status, 405) << method;
        EXPECT_EQ(reply.mimeType, "application/json");
        const auto json = boost::json::parse(reply.body).as_object();
        EXPECT_EQ(json.at("errorcode").as_string(), "405-001") << method;
        // The method is repeated as it came: HEAD gives "Method (HEAD) Not Allowed." and the empty
        // name gives "Method () Not Allowed."
        EXPECT_EQ(json.at("message").as_string(), "Method (" + std::string(method) + ") Not Allowed.");
        EXPECT_FALSE(ran);
    }
}

// A body longer than its route family takes is refused before the route runs; one at the limit runs.
TEST(ApiCallHandler, BodiesOverTheirFamilysLimitAreRefusedBeforeTheRoute)
{
    // One request and its expected end: status 201 means that the route ran, 400 that the body was
    // refused first.
    struct Case
    {
        const char* route;
        std::size_t length;
        bool dropped;
        int status;
    };
    const std::size_t small = ApiCallHandler::bodyLimit;
    const std::size_t document = ApiCallHandler::documentBodyLimit;
    const std::size_t firmware = ApiCallHandler::firmwareBodyLimit;
    // Limits are tested in pairs, at the exact size and one byte above, or by a size that only the
    // larger limit admits. The rows with the dropped flag have length 0, so only the flag can
    // cause their refusal.
    const Case cases[] = {
        {"devices/local/addNode", small, false, 201},
        {"devices/local/addNode", small + 1, false, 400},
        {"dataRepo", small + 1, false, 400},
        {"dashboardState", document, false, 201},
        {"dashboardState", document + 1, false, 400},
        {"frontendSettings", small + 1, false, 201},
        {"exportNotes", document + 1, false, 400},
        // Firmware images, on every device family's upgrade route; a look-alike name is not one.
        {"devices/GX-1/firmwareUpgrade", firmware, false, 201},
        {"devices/GX-1/firmwareUpgrade", firmware + 1, false, 400},
        {"baseStations/B1/baseFirmwareUpgrade", document + 1, false, 201},
        {"baseStations/B1/nodeFirmwareUpgrade", firmware + 1, false, 400},
        {"devices/GX-1/firmwareUpgradeX", small + 1, false, 400},
        // The runtime dropped a body too long to carry: refused whatever its route.
        {"dashboardState", 0, true, 400},
        {"unknownRoute", 0, true, 400},
    };
    for (const Case& c : cases)
    {
        std::atomic<bool> ran = false;
        auto handler = std::make_shared<ApiCallHandler>([&](const client::Request&, ApiCallHandler::ResponseBody&)
                                                        { ran = true; });
        auto callback = std::make_shared<WaitableCallback>();
        // The body comes in two parts, for example 2 and 3 bytes for a length of 5. At one byte
        // over a limit each part alone is still within it, so only a check of the sum refuses the
        // request.
        client::PostData body{client::PostDataElement(c.length / 2), client::PostDataElement(c.length - c.length / 2)};
        auto request = std::make_shared<client::PlainRequest>(
            "POST", std::string("https://host/Quennix/") + c.route + "?version=1", body,
            std::multimap<std::string, std::string>{}, c.dropped);
        // A refused body still makes ProcessRequest return true, because the refusal is itself a
        // reply.
        ASSERT_TRUE(handler->ProcessRequest(request, callback));
        ASSERT_TRUE(callback->waitForContinue());
        const Reply reply = readReply(*handler);
        EXPECT_EQ(reply.status, c.status) << c.route << " " << c.length;
        // Checked both ways: a refused body must not reach the route, and an accepted one must.
        EXPECT_EQ(ran, c.status == 201) << c.route << " " << c.length;
        if (c.status == 400)
        {
            // The same code as for a body too short to decode, tested further down.
            EXPECT_EQ(boost::json::parse(reply.body).as_object().at("errorcode").as_string(), "400-007");
        }
    }
}

// The handler fails after it has already written something. Those bytes must not appear in front
// of the error, or the page could not parse the reply as JSON.
TEST(ApiCallHandler, AFailedHandlerAnswersWithTheJsonErrorAlone)
{
    const Reply reply = answer("GET",
                               [](const client::Request&, ApiCallHandler::ResponseBody& body)
                               {
                                   body.writeString("half a reply");
                                   throw ApiCallHandler::Error_MissingChannel();
                               });
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.statusText, "Not Found");
    EXPECT_EQ(reply.mimeType, "application/json");
    // Compared as raw text, so this also fixes the spacing and line breaks of the error, which the
    // tests that parse the JSON do not notice.
    EXPECT_EQ(reply.body, "{\n    \"errorcode\" : \"404-002\",\n"
                          "    \"message\" : \"A Channel name was used that doesn't exist.\"\n}");
}

// Covers failures that are not the handler's own error type: a standard exception adds its text to
// the message, a thrown int has none to add, and an empty handler fails when it is called. All of
// these give 500; only undecodable request data gives 400.
TEST(ApiCallHandler, OtherFailuresAreTranslated)
{
    struct Case
    {
        const char* method;
        ApiCallHandler::Handler handler;
        int status;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"DELETE", [](const client::Request&, ApiCallHandler::ResponseBody& body) { body.writeUint(-1); }, 500,
         "500-001", "Unknown Error Occurred: cannot write negative value."},
        {"POST", nullptr, 500, "500-001", "Unknown Error Occurred: bad_function_call."},
        {"PUT", [](const client::Request&, ApiCallHandler::ResponseBody&) { throw 1; }, 500, "500-001",
         "Unknown Error Occurred."},
        // The body is read from the request: too short a body is the client's fault.
        {"POST",
         [](const client::Request& request, ApiCallHandler::ResponseBody&) { Quennix::Xdr(request).readUint(); }, 400,
         "400-007", "Invalid XDR Data: Xdr::readUint required: 4 remaining: 2."},
    };
    for (const auto& c : cases)
    {
        // Every case sends the same two bytes, but only the last one reads them: it needs four for
        // a number, hence "required: 4 remaining: 2" in its message.
        const Reply reply = answer(c.method, c.handler, {{0, 1}});
        EXPECT_EQ(reply.status, c.status) << c.message;
        const auto json = boost::json::parse(reply.body).as_object();
        EXPECT_EQ(json.at("errorcode").as_string(), c.code);
        EXPECT_EQ(json.at("message").as_string(), c.message);
    }
}

// The request string is a four-byte length of 2, the letters "ok" and two bytes of padding to a
// multiple of four. It is split between the two letters, so the reader has to join the parts of
// the body.
TEST(ApiCallHandler, HandlersReadTheRequestBodyAndQuery)
{
    const Reply reply = answer(
        "POST",
        [](const client::Request& request, ApiCallHandler::ResponseBody& body)
        {
            Quennix::Xdr in(request);
            body.writeString(in.readString() + " " +
                             Quennix::getQueryParam<std::string>(Quennix::parseQueryParams(request), "version", "<v>"));
        },
        {{0, 0, 0, 2, 'o'}, {'k', 0, 0}});
    EXPECT_EQ(reply.status, 201);
    // "ok 1" has four characters, so the reply is the length 4 and the text, eight bytes without
    // padding.
    EXPECT_EQ(reply.body, std::string("\0\0\0\x04ok 1", 8));
}

// The reply is 4 length bytes and 1000 characters. With slices of 64 bytes that takes at least 16
// reads, since 15 full ones carry 960 bytes and leave 44, so a read position that is lost or
// repeated shows in the result.
TEST(ApiCallHandler, LargeBodiesAreReadInSlices)
{
    auto handler = std::make_shared<ApiCallHandler>([](const client::Request&, ApiCallHandler::ResponseBody& body)
                                                    { body.writeString(std::string(1000, 'x')); });
    auto callback = std::make_shared<WaitableCallback>();
    ASSERT_TRUE(
        handler->ProcessRequest(std::make_shared<client::PlainRequest>("GET", "https://host/Quennix/x"), callback));
    ASSERT_TRUE(callback->waitForContinue());
    const Reply reply = readReply(*handler, 64);
    EXPECT_EQ(reply.body.size(), 1004u);
    EXPECT_EQ(reply.body.substr(4), std::string(1000, 'x'));
}

// Each request runs on its own thread: two handlers that each wait for the other both finish.
TEST(ApiCallHandler, EveryRequestRunsOnItsOwnThread)
{
    std::mutex mutex;
    std::condition_variable arrived;
    int waiting = 0;
    const auto meetTheOther = [&](const client::Request&, ApiCallHandler::ResponseBody& body)
    {
        std::unique_lock lock(mutex);
        ++waiting;
        arrived.notify_all();
        // Waiting releases the mutex, which lets the other handler in to raise the count. Were the
        // requests run one after the other, the first would give up after 20 seconds and write
        // false.
        body.writeBool(arrived.wait_for(lock, std::chrono::seconds(20), [&] { return waiting >= 2; }));
    };
    std::vector<std::shared_ptr<ApiCallHandler>> handlers;
    std::vector<std::shared_ptr<WaitableCallback>> callbacks;
    // Both requests are started before either is waited for; otherwise the first could never meet
    // the second.
    for (int i = 0; i < 2; ++i)
    {
        handlers.push_back(std::make_shared<ApiCallHandler>(meetTheOther));
        callbacks.push_back(std::make_shared<WaitableCallback>());
        ASSERT_TRUE(handlers.back()->ProcessRequest(
            std::make_shared<client::PlainRequest>("GET", "https://host/Quennix/x"), callbacks.back()));
    }
    for (int i = 0; i < 2; ++i)
    {
        // Longer than the handlers' own 20 seconds, so a failed meeting arrives as a reply of
        // false and not as a missing one.
        ASSERT_TRUE(callbacks[static_cast<std::size_t>(i)]->waitForContinue(std::chrono::seconds(30)));
        // A true value takes four bytes, like the number 1.
        EXPECT_EQ(readReply(*handlers[static_cast<std::size_t>(i)]).body, std::string("\0\0\0\x01", 4));
    }
}

// The browser may drop its handler while the worker runs; the worker's reference keeps it alive, and
// shut-down can wait for the worker.
TEST(ApiCallHandler, WorkersKeepTheirHandlerAliveAndCanBeWaitedFor)
{
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    std::weak_ptr<ApiCallHandler> weak;
    auto callback = std::make_shared<WaitableCallback>();
    {
        auto handler = std::make_shared<ApiCallHandler>(
            [&](const client::Request&, ApiCallHandler::ResponseBody& body)
            {
                std::unique_lock lock(mutex);
                released.wait_for(lock, std::chrono::seconds(20), [&] { return go; });
                body.writeString("still here");
            });
        // Only a weak reference leaves this block, so after it the test itself no longer keeps the
        // handler alive.
        weak = handler;
        ASSERT_TRUE(
            handler->ProcessRequest(std::make_shared<client::PlainRequest>("GET", "https://host/Quennix/x"), callback));
    }
    EXPECT_FALSE(weak.expired());
    EXPECT_GE(ApiCallHandler::liveWorkers(), 1);
    // The worker is still blocked on go, so this short wait has to run out and report false.
    EXPECT_FALSE(ApiCallHandler::waitForWorkers(std::chrono::milliseconds(50)));
    {
        // Set under the mutex, so the change cannot fall between the worker's test of go and its
        // going to sleep, where the notification would be lost.
        std::lock_guard lock(mutex);
        go = true;
    }
    released.notify_all();
    EXPECT_TRUE(ApiCallHandler::waitForWorkers(std::chrono::seconds(20)));
    // Dropping the handler early must neither suppress the call to Continue nor repeat it.
    EXPECT_EQ(callback->continued(), 1);
    // Once the wait has succeeded, the worker's reference must be gone too: a worker may not count
    // as finished while it still holds its handler.
    EXPECT_TRUE(weak.expired());
}
