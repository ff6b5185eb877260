/*
 * Tests the DevTools connection over two real pipes, with the test playing the browser. Messages
 * are JSON texts that each end in a zero byte: commands are read from one pipe, and replies and
 * events are written to the other. Callbacks run on the connection's reader thread and put what
 * they saw into a locked record, which the test waits on before it compares. The cases cover
 * matching replies to commands, a closed pipe, bodies that are not UTF-8, unreadable messages and
 * commands sent as a batch.
 */
#include "runtime/devtools/DevToolsConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{

// The far end of the pipe pair, played by the test: reads our commands, writes replies and events.
class FakeBrowser
{
public:
    FakeBrowser()
    {
        int toBrowser[2], fromBrowser[2];
        EXPECT_EQ(::pipe(toBrowser), 0);
        EXPECT_EQ(::pipe(fromBrowser), 0);
        commandsIn = toBrowser[0];
        // The connection gets the read end of one pipe and the write end of the other; the two
        // opposite ends stay with this class.
        connection = std::make_unique<client::DevToolsConnection>(fromBrowser[0], toBrowser[1]);
        messagesOut = fromBrowser[1];
    }
    ~FakeBrowser()
    {
        // Closing the browser's ends first lets the connection's reader meet the end of its input
        // before the connection is destroyed.
        closeBrowserEnd();
        connection.reset();
    }
    // The next zero-terminated command text.
    std::string readCommand()
    {
        std::string text;
        char c;
        // Also stops when the pipe ends or fails, returning what has come so far, so an empty text
        // can mean a closed pipe. Otherwise it blocks until a whole command is there.
        while (::read(commandsIn, &c, 1) == 1 && c != '\0')
            text += c;
        return text;
    }
    void write(const std::string& bytes)
    {
        EXPECT_EQ(::write(messagesOut, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void closeBrowserEnd()
    {
        if (messagesOut >= 0)
            ::close(messagesOut);
        if (commandsIn >= 0)
            ::close(commandsIn);
        // Marks both ends as closed, so the destructor's second call does nothing after a test has
        // closed them itself.
        messagesOut = commandsIn = -1;
    }

    int commandsIn = -1, messagesOut = -1;
    std::unique_ptr<client::DevToolsConnection> connection;
};

// What the connection reported, waited for with a generous limit.
struct Record
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> items;
    std::atomic<int> closed{0}; // counted on the connection's reader thread, read by the test
    void add(std::string item)
    {
        std::lock_guard lock(mutex);
        items.push_back(std::move(item));
        changed.notify_all();
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        // Returns false if fewer than count items have come after ten seconds. Items recorded
        // before the call count too, since the condition is tested before waiting.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return items.size() >= count; });
    }
};

TEST(DevToolsConnection, RepliesMeetTheirCommandsAndEventsArriveWhateverTheReadSizes)
{
    FakeBrowser browser;
    Record record;
    browser.connection->Start(
        [&](const std::string& method, const boost::json::object& params, const std::string& session)
        { record.add("event " + method + " " + session + " " + boost::json::serialize(params)); },
        [&] { ++record.closed; });
    auto completion = [&](const std::string& name)
    {
        // The name is captured by value because the reply arrives after this outer lambda has
        // returned and its parameter is gone.
        return [&, name](const boost::json::object& result, const std::string& error)
        { record.add(name + " " + boost::json::serialize(result) + " " + error); };
    };
    // The empty session must leave "sessionId" out of the message altogether, as checked below.
    browser.connection->Send("Target.getTargets", {}, {}, completion("first"));
    browser.connection->Send("Runtime.evaluate", {{"expression", "1"}}, "S1", completion("second"));

    const auto first = boost::json::parse(browser.readCommand()).as_object();
    const auto second = boost::json::parse(browser.readCommand()).as_object();
    EXPECT_EQ(first.at("method").as_string(), "Target.getTargets");
    EXPECT_FALSE(first.contains("sessionId"));
    EXPECT_EQ(second.at("sessionId").as_string(), "S1");
    EXPECT_EQ(second.at("params").as_object().at("expression").as_string(), "1");

    // An event, a message that is no JSON, and both replies out of order, cut at awkward places.
    const std::string stream = std::string(R"({"method":"Page.loadEventFired","params":{"t":1},"sessionId":"S1"})") +
                               '\0' + "not json" + '\0' + R"({"id":)" + std::to_string(second.at("id").as_int64()) +
                               R"(,"error":{"message":"No such thing"}})" + '\0' + R"({"id":)" +
                               std::to_string(first.at("id").as_int64()) + R"(,"result":{"ok":true}})" + '\0';
    // Seven-byte pieces fall across message boundaries, and the pause gives the reader a chance to
    // see them one by one, so it has to join partial messages and split those that share a read.
    for (std::size_t i = 0; i < stream.size(); i += 7)
    {
        browser.write(stream.substr(i, 7));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(record.waitFor(3));
    // Items follow the order on the pipe, not the order of sending: the second command's reply was
    // written first. "not json" leaves no item and does not stop the messages after it.
    EXPECT_EQ(record.items[0], "event Page.loadEventFired S1 {\"t\":1}");
    EXPECT_EQ(record.items[1], "second {} No such thing");
    // The trailing space is the separator before an empty error text.
    EXPECT_EQ(record.items[2], "first {\"ok\":true} ");
    EXPECT_EQ(record.closed, 0);
}

TEST(DevToolsConnection, AClosedPipeFailsWhatIsPendingAndWhatFollows)
{
    FakeBrowser browser;
    Record record;
    browser.connection->Start([](const std::string&, const boost::json::object&, const std::string&) {},
                              [&] { record.add("closed"); });
    browser.connection->Send("Browser.getVersion", {}, {},
                             [&](const boost::json::object&, const std::string& error) { record.add(error); });
    // Taking the command off the pipe first proves it was sent, so the close finds it waiting for
    // a reply.
    browser.readCommand();
    browser.closeBrowserEnd();
    ASSERT_TRUE(record.waitFor(2));
    // The pending command fails before the close is reported, and with the same text that the
    // Closed exception carries.
    EXPECT_EQ(record.items[0], client::DevToolsConnection::Closed().what());
    EXPECT_EQ(record.items[1], "closed");
    EXPECT_TRUE(browser.connection->IsClosed());
    EXPECT_THROW(browser.connection->Call("Browser.getVersion"), client::DevToolsConnection::Closed);
}

// A paused request whose body is not UTF-8 arrives with lone surrogate escapes (and raw bytes) in its
// "postData" text; the parser once refused the whole message, and the request stayed paused for ever.
TEST(DevToolsConnection, PausedRequestsWithBodiesThatAreNotUtf8AreReadWhole)
{
    FakeBrowser browser;
    Record record;
    browser.connection->Start([&](const std::string& method, const boost::json::object& params, const std::string&)
                              { record.add(method + " " + std::string(params.at("requestId").as_string())); },
                              [] {});
    const std::string postData[] = {
        R"(\udfff)",    R"(\ud800)", R"(a\ud800b)",     R"(\ud800\ud800)", R"(\udc00\ud800)", R"(\\ud800)",
        "\xED\xA0\x80", "\xFF\xFE",  R"(\ud83d\ude00)", R"(\ud800\u0041)", R"(\u00e9\udbff)", R"(x\\\ud800)",
    };
    for (std::size_t i = 0; i < std::size(postData); ++i)
        browser.write(R"({"method":"Fetch.requestPaused","params":{"requestId":"interception-)" + std::to_string(i) +
                      R"(","request":{"url":"https://h/Quennix/x","method":"POST","postData":")" + postData[i] +
                      R"(","postDataEntries":[{"bytes":"7aCA"}]}}})" + '\0');
    ASSERT_TRUE(record.waitFor(std::size(postData)));
    // Only the method and request id are compared, so the test does not fix what an unreadable
    // body turns into.
    for (std::size_t i = 0; i < std::size(postData); ++i)
        EXPECT_EQ(record.items[i], "Fetch.requestPaused interception-" + std::to_string(i)) << postData[i];
}

// A paused request whose message cannot be read at all is failed rather than left paused.
TEST(DevToolsConnection, AnUnreadablePausedRequestIsFailed)
{
    FakeBrowser browser;
    browser.connection->Start([](const std::string&, const boost::json::object&, const std::string&) {}, [] {});
    // The text breaks off being JSON after the url, but the request id stands before that point
    // and can still be found.
    browser.write(std::string(R"({"method":"Fetch.requestPaused","params":{"requestId":"interception-9",)") +
                  R"("request":{"url":"https://h/Quennix/x", broken)" + '\0');
    const auto command = boost::json::parse(browser.readCommand()).as_object();
    EXPECT_EQ(command.at("method").as_string(), "Fetch.failRequest");
    EXPECT_EQ(command.at("params").as_object().at("requestId").as_string(), "interception-9");
}

// Commands sent together are all on the pipe before any reply; each result lands with its own command, and a
// failed one fails the whole call.
TEST(DevToolsConnection, CommandsSentTogetherAreAllSentFirstAndAnsweredInTheirOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> replies; // in the order the browser writes them, for commands a, b, c
        const char* failure;              // what the call throws, or nullptr
    };
    // The ids are written out, so the replies rely on a new connection numbering its commands 1,
    // 2, 3 in the order given; each case therefore gets its own FakeBrowser.
    const Case cases[] = {
        {"in order", {R"("id":1,"result":{"n":1})", R"("id":2,"result":{"n":2})", R"("id":3,"result":{"n":3})"},
         nullptr},
        {"reversed", {R"("id":3,"result":{"n":3})", R"("id":2,"result":{"n":2})", R"("id":1,"result":{"n":1})"},
         nullptr},
        {"one refused",
         {R"("id":1,"result":{"n":1})", R"("id":2,"error":{"message":"Not allowed"})", R"("id":3,"result":{"n":3})"},
         "Not allowed"},
    };
    for (const auto& c : cases)
    {
        FakeBrowser browser;
        browser.connection->Start([](const std::string&, const boost::json::object&, const std::string&) {}, [] {});
        // The browser reads all three commands before it answers any.
        std::thread far(
            [&]
            {
                // CallAll blocks the test thread until it is answered, so the browser's side needs
                // a thread of its own. Had CallAll waited for the first reply before sending
                // "B.b", both sides would wait on each other here.
                for (const char* method : {"A.a", "B.b", "C.c"})
                    EXPECT_EQ(boost::json::parse(browser.readCommand()).as_object().at("method").as_string(), method);
                for (const auto& reply : c.replies)
                    browser.write("{" + reply + "}" + std::string(1, '\0'));
            });
        std::vector<boost::json::object> results;
        std::string thrown;
        try
        {
            results = browser.connection->CallAll({{"A.a", {}}, {"B.b", {{"x", 1}}}, {"C.c", {}}});
        }
        catch (const client::DevToolsConnection::CommandFailed& error)
        {
            thrown = error.what();
        }
        // The thread uses browser and the case by reference, so it has to end before this round of
        // the loop does.
        far.join();
        if (c.failure)
        {
            EXPECT_EQ(thrown, c.failure) << c.name;
            continue;
        }
        ASSERT_EQ(results.size(), 3u) << c.name << " " << thrown;
        // Results follow the commands, not the replies: in "reversed" the reply with id 3 arrives
        // first, yet results[0] still holds n = 1.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(results[i].at("n").as_int64(), std::int64_t(i + 1)) << c.name;
    }
}

} // namespace
