/*
 * Exchanges JSON messages, each ended by a NUL byte, with the browser over two descriptors. Send
 * numbers a command, stores its completion under that number and queues the text; a writer thread
 * empties the queue, while a reader thread cuts the input into messages and hands each to
 * dispatch, which runs the matching completion or the event handler. The blocking calls are built
 * on Send with futures. One mutex guards the queue, the waiting completions and the closing flags,
 * and is released before callbacks run. Whichever side notices the end first fails the waiting
 * completions, exactly once.
 */
#include "runtime/devtools/DevToolsConnection.h"

#include "vexa/core/Log.h"

#include <cerrno>
#include <future>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace client
{

namespace
{

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code unit of the "\uXXXX" escape at `at`, or -1.
int escapedUnit(std::string_view text, std::size_t at)
{
    // An offset past the end of the text also lands here, so callers may probe for a following
    // escape without checking the length.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i)
    {
        if (!isHexDigit(text[i]))
            return -1;
        unit = unit * 16 + (text[i] <= '9' ? text[i] - '0' : (text[i] | 0x20) - 'a' + 10);
    }
    return unit;
}

// The browser writes a request body that is not UTF-8 into the paused request's "postData" text as lone
// UTF-16 surrogate escapes, which the JSON parser refuses, and the whole message with them. The body
// itself also arrives base64-encoded ("postDataEntries"), so those escapes become U+FFFD and the message
// is read whole. Backslashes only occur inside strings, so no string tracking is needed.
std::string withLoneSurrogatesReplaced(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
    {
        if (text[at] != '\\' || at + 1 >= text.size())
        {
            result += text[at++];
            continue;
        }
        const int unit = escapedUnit(text, at);
        if (unit < 0xD800 || unit > 0xDFFF)
        {
            result.append(text.substr(at, 2));
            at += 2;
            continue;
        }
        const int next = escapedUnit(text, at + 6);
        if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF)
        {
            result.append(text.substr(at, 12));
            at += 12;
            continue;
        }
        // The replacement is six characters long like the escape it stands for, so the result
        // keeps the length of the input and fits the reserved space.
        result += "\\uFFFD";
        at += 6;
    }
    return result;
}

boost::json::value parseMessage(std::string_view text, boost::system::error_code& ec)
{
    boost::json::parse_options options;
    options.allow_invalid_utf8 = true;
    boost::json::value value = boost::json::parse(text, ec, {}, options);
    // The repair copies the whole text, so it runs only after a failed parse, and only if there is
    // an escape that could be the cause. If the second parse fails as well, its error is the one
    // the caller sees.
    if (ec && text.find("\\u") != std::string_view::npos)
    {
        ec.clear();
        value = boost::json::parse(withLoneSurrogatesReplaced(text), ec, {}, options);
    }
    return value;
}

// The request id of a paused request whose message could not be read, found by its text; empty if none.
std::string unreadablePausedRequestId(std::string_view text)
{
    // Works on the raw text because no parsed value exists at this point. It takes the first
    // "requestId" written without spaces around the colon, and gives up on an id longer than 256
    // characters.
    if (text.find("\"Fetch.requestPaused\"") == std::string_view::npos)
        return {};
    const std::string_view key = "\"requestId\":\"";
    const std::size_t start = text.find(key);
    if (start == std::string_view::npos)
        return {};
    const std::size_t from = start + key.size();
    const std::size_t end = text.find('"', from);
    if (end == std::string_view::npos || end - from > 256)
        return {};
    return std::string(text.substr(from, end - from));
}

} // namespace

DevToolsConnection::DevToolsConnection(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) {}

DevToolsConnection::~DevToolsConnection()
{
    Close();
}

void DevToolsConnection::Start(EventHandler onEvent, std::function<void()> onClosed)
{
    // Both handlers are stored before the threads start, since the reader may need them at once.
    onEvent_ = std::move(onEvent);
    onClosed_ = std::move(onClosed);
    reader_ = std::thread([this] { readLoop(); });
    writer_ = std::thread([this] { writeLoop(); });
}

void DevToolsConnection::Send(const std::string& method, boost::json::object params, const std::string& sessionId,
                              Completion done)
{
    std::unique_lock lock(mutex_);
    if (closed_ || stopping_)
    {
        // The completion runs on the caller's own thread, before Send returns. The lock is
        // released first so that the completion may call Send again.
        lock.unlock();
        if (done)
            done({}, Closed().what());
        return;
    }
    const std::int64_t id = nextId_++;
    boost::json::object message{{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!sessionId.empty())
        message["sessionId"] = sessionId;
    // Registered under the same lock that queues the message, so a reply always finds its
    // completion. A command without one leaves no entry, and its reply is ignored by dispatch.
    if (done)
        pending_.emplace(id, std::move(done));
    outgoing_.push_back(boost::json::serialize(message));
    wake_.notify_all();
}

std::future<boost::json::object> DevToolsConnection::sendForReply(const std::string& method,
                                                                  boost::json::object params,
                                                                  const std::string& sessionId)
{
    // Shared with the completion, so a reply that comes after the caller has timed out still has a
    // promise to fill.
    auto promise = std::make_shared<std::promise<boost::json::object>>();
    auto future = promise->get_future();
    Send(method, std::move(params), sessionId,
         [promise](const boost::json::object& result, const std::string& error)
         {
             if (error.empty())
                 promise->set_value(result);
             else if (error == Closed().what())
                 promise->set_exception(std::make_exception_ptr(Closed()));
             else
                 promise->set_exception(std::make_exception_ptr(CommandFailed(error)));
         });
    return future;
}

boost::json::object DevToolsConnection::Call(const std::string& method, boost::json::object params,
                                             const std::string& sessionId, std::chrono::milliseconds timeout)
{
    // The reply is delivered by the reader thread. Calling this from an event handler or
    // completion on that thread blocks the delivery it waits for, and ends in the timeout.
    auto future = sendForReply(method, std::move(params), sessionId);
    if (future.wait_for(timeout) != std::future_status::ready)
        throw std::runtime_error("no reply from the browser to " + method);
    // Rethrows Closed or CommandFailed if the completion reported an error.
    return future.get();
}

std::vector<boost::json::object> DevToolsConnection::CallAll(std::vector<Command> commands,
                                                             std::chrono::milliseconds timeout)
{
    std::vector<std::future<boost::json::object>> replies;
    replies.reserve(commands.size());
    // All commands are queued before the first wait, so they do not cost one round trip each. Only
    // the parameters are moved out; the method name is still needed for the timeout message.
    for (auto& command : commands)
        replies.push_back(sendForReply(command.method, std::move(command.params), {}));
    // One deadline covers the whole batch: with a timeout of 5 s, a first reply after 4 s leaves 1
    // s for all the others. Results keep the order of the commands, and the first failure or
    // timeout throws away the rest.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<boost::json::object> results;
    results.reserve(replies.size());
    for (std::size_t i = 0; i < replies.size(); ++i)
    {
        if (replies[i].wait_until(deadline) != std::future_status::ready)
            throw std::runtime_error("no reply from the browser to " + commands[i].method);
        results.push_back(replies[i].get());
    }
    return results;
}

void DevToolsConnection::Close()
{
    {
        std::lock_guard lock(mutex_);
        // Refuses new commands from here on, but the writer still sends what is already queued.
        stopping_ = true;
        wake_.notify_all();
    }
    // Closing our ends ends both loops: the reader sees end of file or an error, the writer wakes.
    if (writeFd_ >= 0 && writer_.joinable())
        writer_.join();
    // Closed only after the writer has been joined, so no write can hit a descriptor number that
    // has been reused.
    if (writeFd_ >= 0)
    {
        ::close(writeFd_);
        writeFd_ = -1;
    }
    // A callback on the reader thread may get here, and a thread cannot join itself.
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id())
        reader_.join();
    if (readFd_ >= 0)
    {
        ::close(readFd_);
        readFd_ = -1;
    }
    // Fails what is still waiting if neither loop has done so, as when the threads were never
    // started.
    markClosed();
}

void DevToolsConnection::writeLoop()
{
    for (;;)
    {
        std::string message;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || closed_ || !outgoing_.empty(); });
            // A stop request alone does not end the loop: the queue is emptied first. A closed
            // connection ends it at once.
            if (outgoing_.empty() || closed_)
                return;
            message = std::move(outgoing_.front());
            outgoing_.pop_front();
        }
        // Writing happens outside the lock, so Send never waits for a browser that is slow to
        // read.
        message.push_back('\0');
        std::size_t written = 0;
        while (written < message.size())
        {
            const ssize_t n = ::write(writeFd_, message.data() + written, message.size() - written);
            // A pipe may take only part of a long message, so the loop goes on from the last byte
            // written.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                markClosed();
                return;
            }
            written += static_cast<std::size_t>(n);
        }
    }
}

void DevToolsConnection::readLoop()
{
    std::string message;   // the message read so far
    bool skipping = false; // the rest of a message its oversize handler took is dropped up to its end
    std::vector<char> chunk(1 << 16);
    for (;;)
    {
        // Poll so that Close() ends the reader even when a hung browser keeps its end open.
        pollfd ready{readFd_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 200);
        if (polled < 0 && errno != EINTR)
            break;
        // A timeout or an interrupted poll brings the loop here, the one place where it looks at
        // stopping_. Messages that keep arriving during Close are therefore still dispatched.
        if (polled <= 0)
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
            continue;
        }
        const ssize_t n = ::read(readFd_, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a read error; a message begun but not ended is dropped.
        if (n <= 0)
            break;
        // Only the bytes just read are searched for the end of a message: a message of hundreds of
        // megabytes is not searched again with every chunk.
        std::string_view data(chunk.data(), static_cast<std::size_t>(n));
        while (!data.empty())
        {
            const std::size_t end = data.find('\0');
            if (skipping)
            {
                // Without a NUL the whole chunk belongs to the dropped message; otherwise reading
                // resumes right behind it.
                skipping = end == std::string_view::npos;
                data.remove_prefix(skipping ? data.size() : end + 1);
                continue;
            }
            if (end == std::string_view::npos)
            {
                // A long message grows to the limit at most, not to twice that.
                if (message.size() + data.size() > (1u << 20) && message.capacity() < maxMessageBytes)
                    message.reserve(maxMessageBytes + chunk.size());
                message.append(data);
                data = {};
                // The handler sees the unfinished text. If it declines, the message goes on
                // growing and the handler is asked again with the next chunk.
                if (message.size() > maxMessageBytes && onOversize_ && onOversize_(message))
                {
                    skipping = true;
                    std::string().swap(message);
                }
                break;
            }
            // With "A" kept from before and the chunk "B", NUL, "C", this dispatches "AB" and
            // leaves "C" for the next round.
            message.append(data.substr(0, end));
            data.remove_prefix(end + 1);
            dispatch(message);
            // clear() would keep the capacity, so a large buffer is swapped away to give its
            // memory back.
            if (message.capacity() > (1u << 20))
                std::string().swap(message);
            else
                message.clear();
        }
    }
    markClosed();
}

void DevToolsConnection::dispatch(std::string_view text)
{
    boost::system::error_code ec;
    boost::json::value value = parseMessage(text, ec);
    if (ec || !value.is_object())
    {
        // A paused request nobody answers stays paused for ever, and its page waits with it.
        const std::string requestId = unreadablePausedRequestId(text);
        vexa::log::error("Unreadable message from the browser (" + ec.message() + ", " + std::to_string(text.size()) +
                         " bytes)" + (requestId.empty() ? "" : "; its request " + requestId + " is failed"));
        if (!requestId.empty())
            Send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "Failed"}});
        return;
    }
    const auto& message = value.get_object();
    // A numeric id marks a reply; anything else is treated as an event below.
    if (const auto* id = message.if_contains("id"); id && id->is_int64())
    {
        Completion done;
        {
            std::lock_guard lock(mutex_);
            auto it = pending_.find(id->as_int64());
            if (it == pending_.end())
                return;
            // Taken out under the lock but run after it, so the completion may send further
            // commands and cannot run a second time.
            done = std::move(it->second);
            pending_.erase(it);
        }
        if (const auto* error = message.if_contains("error"))
        {
            std::string text = "browser error";
            if (error->is_object())
                if (const auto* m = error->get_object().if_contains("message"); m && m->is_string())
                    text = std::string(m->get_string());
            // An empty error text means success to a completion, so an empty message from the
            // browser is replaced.
            done({}, text.empty() ? "browser error" : text);
        }
        else
        {
            const auto* result = message.if_contains("result");
            done(result && result->is_object() ? result->get_object() : boost::json::object{}, {});
        }
        return;
    }
    const auto* method = message.if_contains("method");
    if (!method || !method->is_string() || !onEvent_)
        return;
    const auto* params = message.if_contains("params");
    const auto* session = message.if_contains("sessionId");
    // Runs on the reader thread, so no further message is read until the handler returns.
    onEvent_(std::string(method->get_string()),
             params && params->is_object() ? params->get_object() : boost::json::object{},
             session && session->is_string() ? std::string(session->get_string()) : std::string());
}

void DevToolsConnection::markClosed()
{
    // May run on the reader, the writer or the thread that calls Close. The callbacks run inside
    // call_once, so they must not call Close, which would enter it again.
    std::call_once(closedOnce_,
                   [this]
                   {
                       std::map<std::int64_t, Completion> failed;
                       {
                           std::lock_guard lock(mutex_);
                           closed_ = true;
                           // Swapped out so that the completions run without the lock. One that
                           // calls Send finds closed_ set and is refused at once, so nothing new
                           // is added to pending_.
                           failed.swap(pending_);
                           outgoing_.clear();
                           wake_.notify_all();
                       }
                       for (auto& [id, done] : failed)
                           done({}, Closed().what());
                       if (onClosed_)
                           onClosed_();
                   });
}

} // namespace client
