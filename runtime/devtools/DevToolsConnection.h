// The DevTools protocol over a pipe pair: JSON messages separated by a zero byte.
// One writer thread drains the outgoing queue; one reader thread splits, parses and dispatches.
//
// Replies are matched to their command by id and handed to the command's completion (on the reader
// thread, so completions must be short). Events go to the event handler, also on the reader thread.
// When the pipe closes (the browser ended or was killed), every pending command fails with
// DevToolsConnection::Closed and the closed handler runs once; later commands fail at once.
#pragma once

#include <boost/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace client
{

class DevToolsConnection
{
public:
    class Closed : public std::runtime_error
    {
    public:
        Closed() : std::runtime_error("the browser's DevTools pipe is closed") {}
    };
    // A command the browser answered with an error.
    class CommandFailed : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // result is the "result" object on success; error is non-empty on failure.
    using Completion = std::function<void(const boost::json::object& result, const std::string& error)>;
    using EventHandler =
        std::function<void(const std::string& method, const boost::json::object& params, const std::string& sessionId)>;

    // Takes ownership of both descriptors.
    DevToolsConnection(int readFd, int writeFd);
    ~DevToolsConnection();

    DevToolsConnection(const DevToolsConnection&) = delete;
    DevToolsConnection& operator=(const DevToolsConnection&) = delete;

    void Start(EventHandler onEvent, std::function<void()> onClosed);

    // A message that grows past maxMessageBytes without ending is offered, as far as it came, to this
    // handler (on the reader thread, before Start). When it takes the message (true), the rest of it is
    // skipped unread up to its end; otherwise the message is read whole as any other.
    using OversizeHandler = std::function<bool(std::string_view head)>;
    void SetOversizeHandler(OversizeHandler handler) { onOversize_ = std::move(handler); }
    // A paused request of the page carries its body twice (as text, escaped, and in base64): a body of a
    // megabyte makes a message of up to about 8 MB, so this carries a binary upload of about 5 MB.
    static constexpr std::size_t maxMessageBytes = 48u << 20;

    // Queues a command; commands on one session reach the browser in call order.
    void Send(const std::string& method, boost::json::object params = {}, const std::string& sessionId = {},
              Completion done = nullptr);

    // Sends and waits for the reply; throws Closed, CommandFailed, or std::runtime_error on time-out.
    boost::json::object Call(const std::string& method, boost::json::object params = {},
                             const std::string& sessionId = {},
                             std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Sends browser-wide commands at once, in their order, and waits for every reply (the results in the same
    // order); throws as Call does for the first that failed, or when the replies are not all in by the limit.
    // One round trip instead of one for each: the first replies come only once the browser is up.
    struct Command
    {
        std::string method;
        boost::json::object params;
    };
    std::vector<boost::json::object> CallAll(std::vector<Command> commands,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(30));

    bool IsClosed() const { return closed_; }

    // Stops both threads and closes the descriptors; pending commands fail.
    void Close();

private:
    // Queues a command whose reply (or failure, as an exception) the future gives.
    std::future<boost::json::object> sendForReply(const std::string& method, boost::json::object params,
                                                  const std::string& sessionId);
    void readLoop();
    void writeLoop();
    void dispatch(std::string_view text);
    void markClosed();

    int readFd_;
    int writeFd_;
    EventHandler onEvent_;
    std::function<void()> onClosed_;
    OversizeHandler onOversize_;

    std::mutex mutex_; // guards everything below
    std::condition_variable wake_;
    std::deque<std::string> outgoing_;
    std::map<std::int64_t, Completion> pending_;
    std::int64_t nextId_ = 1;
    bool stopping_ = false;

    std::atomic<bool> closed_{false};
    std::once_flag closedOnce_;
    std::thread reader_;
    std::thread writer_;
};

} // namespace client
