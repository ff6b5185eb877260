// An open web socket as the data thread sees it: reads deliver message payload bytes as they
// arrive (frame and message boundaries are not kept), and each write goes out as one binary message.
//
// A web socket stream runs one operation of a kind at a time, on one thread: its reads also answer
// pings and close frames. So writes are not made on the caller's thread; they are handed to the data
// thread's I/O context, and the caller waits until the message is out. Should the data thread end
// first (read failure, parser error), waiting writers are released with an error.
#pragma once

#include "vexa/core/ByteStream.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vexa
{

template <class WebSocket> class WebSocketStream
{
public:
    explicit WebSocketStream(std::unique_ptr<WebSocket> webSocket) : m_webSocket(std::move(webSocket)) {}

    WebSocket& webSocket() { return *m_webSocket; }

    // The data thread's read. The handler runs on the data thread; when it ends the thread (by
    // throwing), writers stop waiting. The exception leaves from a handler of its own: the read may complete
    // inside the web socket's own operations (the TLS shutdown after a close), which let none through.
    template <class Buffers, class Handler> void async_read_some(const Buffers& buffers, Handler&& handler)
    {
        m_webSocket->async_read_some(buffers,
                                     [this, handler = std::forward<Handler>(handler)](
                                         const boost::system::error_code& error, std::size_t count) mutable
                                     {
                                         try
                                         {
                                             handler(error, count);
                                         }
                                         catch (...)
                                         {
                                             ended();
                                             boost::asio::post(m_webSocket->get_executor(),
                                                               [failure = std::current_exception()]
                                                               { std::rethrow_exception(failure); });
                                         }
                                     });
    }

    // Sends the bytes as one binary message; returns once it is written. Throws a system error when
    // the write fails and std::runtime_error when the data thread has ended.
    void writeMessage(const Bytes& bytes)
    {
        auto write = std::make_shared<Write>();
        write->bytes = bytes;
        boost::asio::post(m_webSocket->get_executor(),
                          [this, write]
                          {
                              m_webSocket->async_write(
                                  boost::asio::buffer(write->bytes),
                                  [this, write](const boost::system::error_code& error, std::size_t)
                                  {
                                      std::lock_guard lock(m_mutex);
                                      write->done = true;
                                      write->error = error;
                                      m_changed.notify_all();
                                  });
                          });

        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return write->done || m_ended; });
        if (!write->done)
            throw std::runtime_error("The connection's data thread has ended.");
        if (write->error)
            throw boost::system::system_error(write->error);
    }

private:
    struct Write
    {
        Bytes bytes;
        bool done = false;
        boost::system::error_code error;
    };

    void ended()
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }

    std::unique_ptr<WebSocket> m_webSocket;
    std::mutex m_mutex; // guards m_ended and the state of each write
    std::condition_variable m_changed;
    bool m_ended = false;
};

} // namespace vexa
