/*
 * Checks how protocol event parameters, written as JSON text, become the values a client sees:
 * console text, severities, console lines and window features. The tests feed tables or single
 * JSON documents to plain functions of PageEvents and compare the results, so no browser is
 * started. They share no state and can run in any order.
 */
#include "runtime/devtools/PageEvents.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

using namespace client;
using namespace client::protocol;

namespace
{

// Parses JSON whose top level must be an object; broken text or another type throws and so fails
// the test. Returned by value, the object outlives the parsed temporary.
boost::json::object object(const char* text)
{
    return boost::json::parse(text).as_object();
}

TEST(PageEvents, ConsoleArgumentsReadAsTheConsoleShowsThem)
{
    // A number without a fraction prints none, so 2 gives "2", while 1e21 keeps its exponent.
    // Values JSON cannot hold, such as NaN or 12n, come from unserializableValue, and an object or
    // a function is shown by its description.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"type":"string","value":"plain text"})", "plain text"},
        {R"({"type":"number","value":2})", "2"},
        {R"({"type":"number","value":2.5})", "2.5"},
        {R"({"type":"number","value":-0.125,"description":"-0.125"})", "-0.125"},
        {R"({"type":"number","value":1e21})", "1e+21"},
        {R"({"type":"boolean","value":false})", "false"},
        {R"({"type":"object","subtype":"null","value":null})", "null"},
        {R"({"type":"undefined"})", "undefined"},
        {R"({"type":"number","unserializableValue":"NaN","description":"NaN"})", "NaN"},
        {R"({"type":"bigint","unserializableValue":"12n"})", "12n"},
        {R"({"type":"object","className":"Object","description":"Object"})", "Object"},
        {R"({"type":"function","description":"() => 1"})", "() => 1"},
    };
    for (const auto& [argument, shown] : cases)
        EXPECT_EQ(remoteObjectText(object(argument)), shown) << argument;
}

TEST(PageEvents, SeverityOfEveryLevelName)
{
    // An empty level is no error: it gives Info, as "table" does.
    const std::pair<const char*, LogSeverity> cases[] = {
        {"error", LogSeverity::Error},  {"assert", LogSeverity::Error},  {"warning", LogSeverity::Warning},
        {"warn", LogSeverity::Warning}, {"debug", LogSeverity::Verbose}, {"verbose", LogSeverity::Verbose},
        {"log", LogSeverity::Info},     {"info", LogSeverity::Info},     {"table", LogSeverity::Info},
        {"", LogSeverity::Info},
    };
    for (const auto& [level, severity] : cases)
        EXPECT_EQ(severityOf(level), severity) << level;
}

TEST(PageEvents, ConsoleLinesCarryTheFirstFrameOneBased)
{
    struct Case
    {
        // A plain function pointer lets the three event readers share one table and one loop.
        ConsoleLine (*read)(const boost::json::object&);
        const char* params;
        ConsoleLine expected;
    };
    // Protocol lines count from 0 and expected lines from 1: lineNumber 4 in the first frame gives
    // 5, and the second frame's 9 is ignored. A line of 0 therefore means that none was given. For
    // an exception the stack frame wins over the details' own line, so 7 gives 8 although the
    // details say 0.
    const Case cases[] = {
        {consoleCall,
         R"({"type":"warning","args":[{"type":"string","value":"first"},{"type":"number","value":2}],
             "stackTrace":{"callFrames":[{"url":"https://a.test/x.js","lineNumber":4},{"url":"other","lineNumber":9}]}})",
         {LogSeverity::Warning, "first 2", "https://a.test/x.js", 5}},
        {consoleCall, R"({"type":"log","args":[]})", {LogSeverity::Info, "", "", 0}},
        {thrownException,
         R"({"exceptionDetails":{"text":"Uncaught","lineNumber":3,"url":"https://a.test/y.js",
             "exception":{"description":"ReferenceError: x is not defined"}}})",
         {LogSeverity::Error, "Uncaught ReferenceError: x is not defined", "https://a.test/y.js", 4}},
        {thrownException,
         R"({"exceptionDetails":{"text":"Uncaught","lineNumber":0,
             "stackTrace":{"callFrames":[{"url":"https://a.test/z.js","lineNumber":7}]}}})",
         {LogSeverity::Error, "Uncaught", "https://a.test/z.js", 8}},
        {logEntry,
         R"({"entry":{"level":"error","text":"Failed to load","url":"https://a.test/img.png"}})",
         {LogSeverity::Error, "Failed to load", "https://a.test/img.png", 0}},
        {logEntry,
         R"({"entry":{"level":"verbose","text":"v","url":"u","lineNumber":1}})",
         {LogSeverity::Verbose, "v", "u", 2}},
    };
    for (const auto& c : cases)
    {
        const ConsoleLine line = c.read(object(c.params));
        EXPECT_EQ(line.level, c.expected.level) << c.params;
        EXPECT_EQ(line.message, c.expected.message) << c.params;
        EXPECT_EQ(line.source, c.expected.source) << c.params;
        EXPECT_EQ(line.line, c.expected.line) << c.params;
    }
}

TEST(PageEvents, WindowFeaturesAsThePageAskedForThem)
{
    // A bare name such as "toolbar" switches its feature on, "no" and "0" switch theirs off, and
    // the 3, being no string, is passed over. The parsed temporary lives until the call returns.
    const auto features = windowFeatures(
        boost::json::parse(R"(["width=425","height=500","left=10","top=x","menubar=no","toolbar","status=0",
                               "scrollbars=yes",3])")
            .as_array());
    EXPECT_TRUE(features.widthSet && features.heightSet && features.xSet);
    EXPECT_EQ(features.width, 425);
    EXPECT_EQ(features.height, 500);
    EXPECT_EQ(features.x, 10);
    EXPECT_FALSE(features.ySet); // not a number
    EXPECT_FALSE(features.menuBarVisible);
    EXPECT_TRUE(features.toolBarVisible);
    EXPECT_FALSE(features.statusBarVisible);
    EXPECT_TRUE(features.scrollbarsVisible);

    // Without any features no size or position counts as set, and the bars stay visible.
    const auto none = windowFeatures(boost::json::array());
    EXPECT_FALSE(none.widthSet || none.heightSet || none.xSet || none.ySet);
    EXPECT_TRUE(none.menuBarVisible && none.toolBarVisible && none.statusBarVisible && none.scrollbarsVisible);
}

} // namespace
