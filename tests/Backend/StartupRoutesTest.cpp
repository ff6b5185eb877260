/*
 * Calls the start-up routes directly, without a server, and checks the bytes they write, the
 * methods they accept and what they log. A request goes through route(), which returns a handler
 * that fills the response body or throws an API error. Text answers are XDR strings: a 4-byte
 * length, the text, then zero bytes up to a multiple of four.
 */
#include "Backend/StartupRoutes.h"
#include "Backend/Backend.h"
#include "Backend/Utils.h"
#include "Backend/constants/FrontendConstants.h"
#include "Backend/support/RuntimeDoubles.h"
#include "support/LogRecorder.h"

#include <boost/filesystem/operations.hpp>
#include <fstream>

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <set>
#include <string>

namespace Quennix
{
namespace
{

// Errors from the handler are not caught, so they fail the calling test.
ApiCallHandler::ResponseBody answer(const std::string& method)
{
    ApiCallHandler::ResponseBody body;
    route("windowLoad", "")(client::PlainRequest(method, "https://host/Quennix/windowLoad?version=1"), body);
    return body;
}

TEST(WindowLoad, AnswersTheConstantsDocumentAsOneXdrString)
{
    const auto body = answer("POST");
    ASSERT_GE(body.size(), 4u);
    // The length is big-endian, highest byte first.
    const std::size_t length = (std::size_t{body[0]} << 24) | (std::size_t{body[1]} << 16) |
                               (std::size_t{body[2]} << 8) | std::size_t{body[3]};
    // Rounds the length up to a multiple of four: 5 bytes of text take 8, for a body of 12. It
    // must hold before the text is cut out below, or the range could run past the end.
    ASSERT_EQ(body.size(), 4 + (length + 3) / 4 * 4) << "one string and nothing after it";
    for (std::size_t i = 4 + length; i < body.size(); ++i)
    {
        EXPECT_EQ(body[i], 0) << "padding byte " << i;
    }
    const std::string text(body.begin() + 4, body.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(text, buildFrontendConstants());

    // Strict UTF-8 and JSON, as the page reads it.
    const auto document = boost::json::parse(text).as_object();
    std::set<std::string> roots;
    for (const auto& member : document)
    {
        EXPECT_TRUE(member.value().is_object()) << member.key();
        roots.insert(member.key());
    }
    // Compares the whole set, so an added root fails as much as a missing one.
    EXPECT_EQ(roots, (std::set<std::string>{"QN", "VEXA", "VEXA_LABELS"}));
}

TEST(WindowLoad, AnswersTheSameTwice)
{
    EXPECT_EQ(answer("POST"), answer("POST"));
}

// The start-up routes once answered any method alike.
TEST(StartupRoutes, OtherMethodsAre405)
{
    struct Case
    {
        const char* route;
        const char* allowed;
    };
    for (const Case& c : {Case{"documentReady", "POST"}, Case{"windowLoad", "POST"}, Case{"frontendContinue", "POST"},
                          Case{"licenses", "GET"}})
        for (const char* method : {"GET", "POST", "PUT", "DELETE"})
        {
            // Skipping the allowed method leaves three refused methods for each of the four
            // routes.
            if (std::string(method) == c.allowed)
                continue;
            ApiCallHandler::ResponseBody body;
            client::PlainRequest request(method, std::string("https://host/Quennix/") + c.route);
            try
            {
                route(c.route, "")(request, body);
                // Reached when the route did not throw; the failure is recorded and the remaining
                // cases still run.
                ADD_FAILURE() << c.route << " answered " << method;
            }
            catch (const ApiCallHandler::Error& error)
            {
                EXPECT_EQ(error.errorCode(), "405-001") << c.route << " " << method;
            }
        }
}

TEST(DocumentReady, LogsTheRuntimeVersionsEachTime)
{
    testsupport::LogRecorder log;
    setRuntimeVersions("Chrome/156.0.8078.149", "156.0.8078.149");
    // Two calls must give four lines, so logging the versions once per process would fail.
    for (const char* method : {"POST", "POST"})
    {
        ApiCallHandler::ResponseBody body;
        route("documentReady", "")(client::PlainRequest(method, "https://host/Quennix/documentReady"), body);
        EXPECT_EQ(body.size(), 0u);
    }
    const auto lines = log.lines();
    // Stops the test before the indexing below could run past the end.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              testsupport::LogRecorder::Line(vexa::log::Severity::info, "CEF Version: Chrome/156.0.8078.149"));
    EXPECT_EQ(lines[1], testsupport::LogRecorder::Line(vexa::log::Severity::info, "Chromium Version: 156.0.8078.149"));
    EXPECT_EQ(lines[2], lines[0]);
    EXPECT_EQ(lines[3], lines[1]);
}

TEST(Licenses, TheFileBesideTheProgramWholeOrAnError)
{
    const auto folder = modulePath() / "res" / "licenses";
    const auto file = folder / "licenses.json";
    // Clears a file left by an earlier run, so the first request really meets a missing one.
    boost::filesystem::remove(file);
    ApiCallHandler::ResponseBody body;
    const client::PlainRequest request("GET", "https://host/Quennix/licenses");
    EXPECT_THROW(route("licenses", "")(request, body), std::exception);

    // The file appears after the failed request and must be served by the next, so the failure may
    // not be remembered.
    boost::filesystem::create_directories(folder);
    std::ofstream(file.string()) << R"({"licenses":[]})";
    route("licenses", "")(request, body);
    // Cleans up before the checks, so a failed one leaves no file behind.
    boost::filesystem::remove_all(modulePath() / "res");
    // The text has 15 characters and one padding byte, 16 in all, after the 4-byte length. The
    // failed request must have added nothing to this body.
    ASSERT_EQ(body.size(), 4u + 16u);
    EXPECT_EQ(std::string(body.begin() + 4, body.begin() + 19), R"({"licenses":[]})");
}

} // namespace
} // namespace Quennix
