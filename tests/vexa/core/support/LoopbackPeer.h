// Test peers on 127.0.0.1: a TCP listener on an ephemeral port that accepts one client at a time,
// and helpers to wait for a condition without timing assertions.
#pragma once

#include <boost/asio.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace testsupport
{

// Polls until the condition holds or the (generous) limit passes; returns the condition's last value.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A listening socket on 127.0.0.1 whose accepted client the test drives with blocking calls.
class LoopbackPeer
{
public:
    LoopbackPeer()
        : m_acceptor(m_context, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0))
    {
    }

    uint16_t port() const { return m_acceptor.local_endpoint().port(); }
    boost::asio::ip::tcp::endpoint endpoint() const { return m_acceptor.local_endpoint(); }

    // Blocks until a client connects.
    boost::asio::ip::tcp::socket& accept()
    {
        m_client = std::make_unique<boost::asio::ip::tcp::socket>(m_context);
        m_acceptor.accept(*m_client);
        return *m_client;
    }

    boost::asio::ip::tcp::socket& client() { return *m_client; }

    void send(const std::vector<uint8_t>& bytes) { boost::asio::write(*m_client, boost::asio::buffer(bytes)); }

    std::vector<uint8_t> receive(size_t count)
    {
        std::vector<uint8_t> bytes(count);
        boost::asio::read(*m_client, boost::asio::buffer(bytes));
        return bytes;
    }

    void closeClient()
    {
        boost::system::error_code ignored;
        m_client->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        m_client->close(ignored);
    }

private:
    boost::asio::io_context m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::unique_ptr<boost::asio::ip::tcp::socket> m_client;
};

} // namespace testsupport
