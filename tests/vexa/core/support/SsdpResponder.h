// A stand-in for network devices on 127.0.0.1: answers SSDP searches for one search target on a
// UDP port and serves each device's description from a small HTTP server.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// Runs two coroutines on one io_context in a background thread: one answers UDP searches, the
// other accepts HTTP connections and hands each to a coroutine of its own. The test thread edits
// the device map through publish() and withdraw(), and the coroutines read it under the same
// mutex, so a change shows in the next answer without a restart. A search answer carries
// location(), which leads the client back to the HTTP port for the description. Both sockets are
// bound to ephemeral ports during construction, so the ports can be read as soon as the object
// exists.
class SsdpResponder
{
public:
    explicit SsdpResponder(std::string searchTarget)
        : m_searchTarget(std::move(searchTarget)), m_udp(m_io, {boost::asio::ip::make_address("127.0.0.1"), 0}),
          m_acceptor(m_io, {boost::asio::ip::make_address("127.0.0.1"), 0})
    {
        // Both coroutines are queued before the thread starts, so run() finds work and does not
        // return at once.
        boost::asio::co_spawn(m_io, answerSearches(), boost::asio::detached);
        boost::asio::co_spawn(m_io, serveDescriptions(), boost::asio::detached);
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~SsdpResponder()
    {
        // Both loops wait for input without end, so run() returns only through stop(). The join
        // has to come before the members are destroyed, because the coroutines use the sockets,
        // the mutex and the map.
        m_io.stop();
        m_thread.join();
    }

    std::uint16_t ssdpPort() const { return m_udp.local_endpoint().port(); }
    std::uint16_t httpPort() const { return m_acceptor.local_endpoint().port(); }
    // The path is the id plus ".xml", the same form serve() compares with, so the two must change
    // together.
    std::string location(const std::string& id) const
    {
        return "http://127.0.0.1:" + std::to_string(httpPort()) + "/" + id + ".xml";
    }

    // Answers every search with a location for this id; the description is served when it is not empty.
    void publish(const std::string& id, const std::string& description, const std::string& st = "")
    {
        std::lock_guard lock(m_mutex);
        // Publishing an id again replaces its entry. A given st is sent as it is, even when it
        // differs from the target that was searched for.
        m_devices[id] = {description, st.empty() ? m_searchTarget : st};
    }
    void withdraw(const std::string& id)
    {
        std::lock_guard lock(m_mutex);
        m_devices.erase(id);
    }

    // Searches seen so far: each search comes from a socket (a sender port) of its own.
    std::size_t searches() const
    {
        std::lock_guard lock(m_mutex);
        return m_searchers.size();
    }

    // The values are inserted without XML escaping, so callers pass text that is already valid
    // inside an element.
    static std::string description(const std::string& udn, const std::string& modelName,
                                   const std::string& presentationUrl, const std::string& serialNumber,
                                   const std::string& deviceType)
    {
        return "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
               "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
               "<deviceType>" +
               deviceType + "</deviceType><friendlyName>Base " + serialNumber + "</friendlyName><modelName>" +
               modelName + "</modelName><serialNumber>" + serialNumber + "</serialNumber><UDN>" + udn +
               "</UDN><presentationURL>" + presentationUrl + "</presentationURL></device></root>";
    }

private:
    struct Device
    {
        std::string description;
        std::string st;
    };

    boost::asio::awaitable<void> answerSearches()
    {
        char buffer[2048];
        boost::asio::ip::udp::endpoint sender;
        for (;;)
        {
            const auto size =
                co_await m_udp.async_receive_from(boost::asio::buffer(buffer), sender, boost::asio::use_awaitable);
            const std::string request(buffer, size);
            // The search line must open the datagram, and the headers must match in exact case and
            // spacing. The line breaks on both sides of ST make it a whole-line match, so a longer
            // target that merely starts with this one is ignored. Ignored datagrams are not
            // counted as searches.
            if (request.rfind("M-SEARCH * HTTP/1.1\r\n", 0) != 0 ||
                request.find("\r\nST: " + m_searchTarget + "\r\n") == std::string::npos ||
                request.find("\r\nMAN: \"ssdp:discover\"\r\n") == std::string::npos)
                continue;
            // The map is copied so that the lock is released before the sends below suspend the
            // coroutine.
            std::map<std::string, Device> devices;
            {
                std::lock_guard lock(m_mutex);
                m_searchers.insert(sender.port());
                devices = m_devices;
            }
            for (const auto& [id, device] : devices)
            {
                const std::string answer =
                    "HTTP/1.1 200 OK\r\nCache-Control: max-age=1800\r\nLocation: " + location(id) +
                    "\r\nst: " + device.st + "\r\nUSN: uuid:" + id + "::" + device.st + "\r\n\r\n";
                // Real devices repeat themselves.
                for (int copy = 0; copy < 2; ++copy)
                    co_await m_udp.async_send_to(boost::asio::buffer(answer), sender, boost::asio::use_awaitable);
            }
        }
    }

    boost::asio::awaitable<void> serveDescriptions()
    {
        for (;;)
        {
            auto socket = co_await m_acceptor.async_accept(boost::asio::use_awaitable);
            boost::asio::co_spawn(m_io, serve(std::move(socket)), boost::asio::detached);
        }
    }

    // Handles one request per connection. The coroutine owns the socket, which closes when it
    // ends.
    boost::asio::awaitable<void> serve(boost::asio::ip::tcp::socket socket)
    {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buffer;
        http::request<http::string_body> request;
        co_await http::async_read(socket, buffer, request, boost::asio::use_awaitable);
        // The answer starts as 404 and turns into 200 only for a known id with a description. A
        // device published with an empty description is therefore found by a search but cannot be
        // described.
        http::response<http::string_body> response(http::status::not_found, 11);
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [id, device] : m_devices)
                if (request.target() == "/" + id + ".xml" && !device.description.empty())
                {
                    response.result(http::status::ok);
                    response.body() = device.description;
                }
        }
        response.set(http::field::content_type, "text/xml");
        // Sets Content-Length from the body, so it must follow the assignment above.
        response.prepare_payload();
        co_await http::async_write(socket, response, boost::asio::use_awaitable);
    }

    const std::string m_searchTarget;
    // Declared before the sockets, which are built on it and must be destroyed first.
    boost::asio::io_context m_io;
    boost::asio::ip::udp::socket m_udp;
    boost::asio::ip::tcp::acceptor m_acceptor;
    mutable std::mutex m_mutex;
    std::map<std::string, Device> m_devices;
    // A set of sender ports, so repeated searches from one port count once.
    std::set<std::uint16_t> m_searchers;
    std::thread m_thread;
};
