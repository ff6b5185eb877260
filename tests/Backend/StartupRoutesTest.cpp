#include "Backend/Backend.h"
#include "Backend/constants/FrontendConstants.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <set>
#include <string>

namespace Quennix
{
namespace
{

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
    const std::size_t length = (std::size_t{body[0]} << 24) | (std::size_t{body[1]} << 16) |
                               (std::size_t{body[2]} << 8) | std::size_t{body[3]};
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
    EXPECT_EQ(roots, (std::set<std::string>{"QN", "VEXA", "VEXA_LABELS"}));
}

TEST(WindowLoad, AnswersEveryMethodAlikeAndTheSameTwice)
{
    const auto first = answer("POST");
    for (const char* method : {"GET", "PUT", "DELETE", "POST"})
    {
        EXPECT_EQ(answer(method), first) << method;
    }
}

} // namespace
} // namespace Quennix
