/*
 * Checks that a message written on one thread is sent by another, the data thread that runs the
 * event loop. A helper starts that thread with a single read pending and keeps the text of the
 * exception that ends it. One test follows a message to the server; the other makes sure a writer
 * gets an error instead of waiting once the data thread has gone.
 */
#include "vexa/core/WebSocketStream.h"

#include "vexa/core/WebSocketLink.h"
#include "vexa/core/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using vexa::Bytes;
using Stream = vexa::WebSocketStream<vexa::WebSocketLink::PlainStream>;

namespace
{

// A data thread of its own: one read outstanding, its handler given by the test.
struct DataThread
{
    template <class Handler>
    DataThread(Stream& stream, boost::asio::io_context& io, std::array<char, 64>& buffer, Handler handler)
    {
        // The read must be queued before the thread starts: an event loop without work returns at
        // once.
        stream.async_read_some(boost::asio::buffer(buffer), handler);
        thread = std::thread(
            [&io, this]
            {
                try
                {
                    io.run();
                }
                catch (const std::exception& e)
                {
                    // An exception leaving a thread function would end the whole program. The text
                    // is written on that thread, so read it only after joining.
                    failure = e.what();
                }
            });
    }
    ~DataThread()
    {
        // The test may already have joined the thread itself, and joining twice is an error.
        if (thread.joinable())
            thread.join();
    }

    std::thread thread;
    std::string failure;
};

TEST(WebSocketStream, WritesOneBinaryMessageThroughTheDataThread)
{
    std::promise<std::pair<std::string, bool>> received;
    WebSocketTestServer server(
        [&](WebSocketTestServer::Session& session)
        {
            bool binary = false;
            const std::string message = session.read(&binary);
            received.set_value({message, binary});
            session.close();
        });
    boost::asio::io_context io;
    Stream stream(vexa::WebSocketLink::openPlain(io, {"127.0.0.1", "/"}, server.port()));
    std::array<char, 64> buffer;
    // Declared last, so its destructor joins the thread while the buffer, stream and event loop it
    // uses still exist.
    DataThread data(stream, io, buffer,
                    [](const boost::system::error_code& error, std::size_t)
                    {
                        if (error)
                            throw boost::system::system_error(error);
                    });

    stream.writeMessage({'\x01', '\x02', 'X'});
    // Waits until the server has the message. X is no hex digit, so the escape before it ends at
    // 02.
    EXPECT_EQ(received.get_future().get(), std::make_pair(std::string("\x01\x02X"), true));
}

TEST(WebSocketStream, WriterIsReleasedWhenTheDataThreadEnds)
{
    // Holds the server session open, so the write below fails because of the ended data thread and
    // not because the peer closed.
    std::promise<void> goOn;
    WebSocketTestServer server(
        [&](WebSocketTestServer::Session& session)
        {
            session.write("anything", 8);
            goOn.get_future().wait();
        });
    boost::asio::io_context io;
    Stream stream(vexa::WebSocketLink::openPlain(io, {"127.0.0.1", "/"}, server.port()));
    std::array<char, 64> buffer;
    {
        // The parser fails on the first bytes, which ends the data thread.
        DataThread data(stream, io, buffer,
                        [](const boost::system::error_code&, std::size_t)
                        { throw std::runtime_error("parser failed"); });
        // After this nobody runs the event loop, so a write handed to it would never be carried
        // out.
        data.thread.join();
        EXPECT_EQ(data.failure, "parser failed");
    }
    EXPECT_THROW(stream.writeMessage({'A'}), std::runtime_error);
    // Lets the session function return, so the server can finish.
    goOn.set_value();
}

} // namespace
