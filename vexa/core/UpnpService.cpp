/*
 * Searches the network for devices of one type and hands each readable description to a handler. A
 * single thread runs in short passes: it starts or ends a search under the mutex, then runs the
 * io_context on which the coroutines receive answers and fetch descriptions. An accepted answer
 * starts a fetch of its own, so a slow device does not hold up the others. Other threads only set
 * flags, which the next pass picks up. Every search has a number that travels with its coroutines,
 * so results that arrive after a restart are dropped.
 */
#include "vexa/core/UpnpService.h"

#include "vexa/core/Error.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <sstream>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using boost::asio::ip::tcp;
using boost::asio::ip::udp;

namespace vexa
{
namespace
{

// Also the longest that a stop or restart request waits for the event loop to return, handlers
// aside.
constexpr auto passLength = std::chrono::milliseconds(250);
// A description is a few kilobytes; anything slow or large is not a device we can use.
constexpr auto describeTimeout = std::chrono::seconds(5);
// A larger body makes the read fail, and the device is then not reported.
constexpr std::size_t describeLimit = 256 * 1024;

// The unsigned char parameter matters: std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Text made only of blanks gives an empty string. The carriage return that std::getline leaves at
// the end of each header line is removed here too.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The status line and the headers of an SSDP answer, names in lower case; nullopt unless it is a
// 200 answer.
std::optional<std::map<std::string, std::string>> readAnswer(const std::string& answer)
{
    std::istringstream lines(answer);
    std::string line;
    if (!std::getline(lines, line) || line.rfind("HTTP/1.", 0) != 0 || line.find(" 200") == std::string::npos)
        return std::nullopt;
    std::map<std::string, std::string> headers;
    while (std::getline(lines, line))
    {
        // Only the first colon separates, so the colons inside a LOCATION URL stay in the value.
        // Lines without a colon are skipped, and a repeated header keeps its last value.
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            headers[lowerCase(trimmed(line.substr(0, colon)))] = trimmed(line.substr(colon + 1));
    }
    return headers;
}

struct HttpUrl
{
    std::string authority; // for the Host field
    std::string host;
    std::string port;
    std::string target;
};

// Only plain http: that is how devices serve their descriptions.
HttpUrl splitHttpUrl(const std::string& url)
{
    const std::string scheme = "http://";
    if (lowerCase(url.substr(0, scheme.size())) != scheme)
        throw Error("Not an http URL: " + url);
    const auto pathStart = url.find_first_of("/?#", scheme.size());
    const std::string authority = url.substr(scheme.size(), pathStart - scheme.size());
    HttpUrl parts{authority, authority, "80", pathStart == std::string::npos ? "/" : url.substr(pathStart)};
    if (parts.target[0] != '/')
        parts.target.insert(0, "/");
    // A fragment is meant for the client and is not part of an HTTP request target.
    if (const auto hash = parts.target.find('#'); hash != std::string::npos)
        parts.target.erase(hash);

    // host, host:port, [v6], [v6]:port
    const auto close = authority.rfind(']');
    const auto colon = authority.rfind(':');
    // A colon counts as the port separator only after the closing bracket; in "[fe80::1]" the last
    // colon belongs to the address and the port stays 80.
    if (colon != std::string::npos && (close == std::string::npos || colon > close))
    {
        parts.host = authority.substr(0, colon);
        parts.port = authority.substr(colon + 1);
    }
    // The resolver wants the bare IPv6 address, while the Host field keeps the brackets through
    // authority.
    if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    if (parts.host.empty())
        throw Error("No host in " + url);
    return parts;
}

// Fetches one document over a connection of its own and throws on a network error, a time-out or a
// status other than 200. The URL is held by reference, so the caller must keep it alive until the
// coroutine has finished; describe does so by awaiting it.
asio::awaitable<std::string> httpGet(const std::string& url)
{
    const HttpUrl parts = splitHttpUrl(url);
    auto executor = co_await asio::this_coro::executor;

    tcp::resolver resolver(executor);
    const auto endpoints = co_await resolver.async_resolve(parts.host, parts.port, asio::use_awaitable);

    beast::tcp_stream stream(executor);
    // Set once and not renewed, so connecting, sending and reading share the same five seconds.
    stream.expires_after(describeTimeout);
    co_await stream.async_connect(endpoints, asio::use_awaitable);

    http::request<http::empty_body> request(http::verb::get, parts.target, 11);
    request.set(http::field::host, parts.authority);
    request.set(http::field::connection, "close");
    co_await http::async_write(stream, request, asio::use_awaitable);

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(describeLimit);
    co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
    if (parser.get().result() != http::status::ok)
        throw Error("Device description answered " + std::to_string(parser.get().result_int()));
    co_return parser.release().body();
}

using Tree = boost::property_tree::ptree;

// The device of the given type: the root device or one of its embedded devices.
const Tree* findDevice(const Tree& device, const std::string& deviceType)
{
    // Searches depth first and returns the first match. The pointer leads into the caller's tree
    // and is valid only as long as that tree.
    if (trimmed(device.get("deviceType", "")) == deviceType)
        return &device;
    if (const auto list = device.get_child_optional("deviceList"))
        for (const auto& [name, child] : *list)
            if (name == "device")
                if (const Tree* found = findDevice(child, deviceType))
                    return found;
    return nullptr;
}

// Where a relative URL of the description points, taking the description's location as base.
std::string absoluteUrl(const std::string& url, const std::string& base)
{
    if (url.empty() || url.find("://") != std::string::npos)
        return url;
    const auto authorityEnd = base.find_first_of("/?#", base.find("://") + 3);
    const std::string origin = base.substr(0, authorityEnd);
    if (url[0] == '/')
        return origin + url;
    const std::string path = authorityEnd == std::string::npos ? "/" : base.substr(authorityEnd);
    return origin + path.substr(0, path.rfind('/') + 1) + url;
}

} // namespace

UpnpService::UpnpService(std::string searchTarget, Settings settings, Handlers handlers)
    : m_searchTarget(std::move(searchTarget)), m_settings(std::move(settings)), m_handlers(std::move(handlers)),
      m_thread([this] { run(); })
{
}

// Blocks until the current pass is over. The handlers run on the thread joined here, so a handler
// must not destroy the service.
UpnpService::~UpnpService()
{
    m_stopRequested = true;
    m_thread.join();
}

// Only sets a flag, so it may be called from a handler or any other thread. Several requests
// before the next pass lead to a single restart.
void UpnpService::requestRestart()
{
    std::lock_guard lock(m_mutex);
    m_restartRequested = true;
}

// The thread's main loop. The mutex is held only while a search starts or ends, not while the
// handlers run, so requestRestart does not have to wait for a pass to finish.
void UpnpService::run()
{
    try
    {
        while (!m_stopRequested)
        {
            {
                std::lock_guard lock(m_mutex);
                if (!m_started)
                {
                    // A failed start ends the thread without a call to searchComplete.
                    if (!startSearch())
                        return;
                    m_started = true;
                }
                if (m_restartRequested)
                {
                    stopSearch();
                    continue;
                }
            }

            // Deliver the answers and descriptions that arrive during this pass; a pass with nothing
            // left to wait for (the receive failed) still takes its time.
            const auto passEnds = Clock::now() + passLength;
            // A context that ran out of work stays stopped, and run_until would return at once
            // without this reset.
            m_io.restart();
            m_io.run_until(passEnds);
            std::this_thread::sleep_until(passEnds);

            // Reported once per search, at the end of the first pass past the deadline. The socket
            // stays open afterwards, so late answers are still described until a restart or stop.
            if (!m_completeReported && Clock::now() >= m_searchEnds)
            {
                m_completeReported = true;
                if (m_handlers.searchComplete)
                    m_handlers.searchComplete();
            }
        }
    }
    catch (...)
    {
        // A failing search ends quietly; whoever reads the results keeps the last ones.
    }
    std::lock_guard lock(m_mutex);
    stopSearch();
}

// Called with the mutex held. It returns false for an address that does not parse or a socket that
// cannot be opened, and in both cases the state of the search is still untouched.
bool UpnpService::startSearch()
{
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(m_settings.searchAddress, ec);
    if (ec)
        return false;
    const udp::endpoint group(address, m_settings.searchPort);
    auto socket = std::make_shared<udp::socket>(m_io);
    socket->open(group.protocol(), ec);
    if (ec)
        return false;

    // From here on, descriptions still being fetched for the previous search carry an outdated
    // number and are discarded.
    ++m_search;
    m_socket = socket;
    m_locationsSeen.clear();
    m_completeReported = false;
    // The extra second leaves room for answers sent at the last moment: with mx at 3, the search
    // completes after 4 seconds.
    m_searchEnds = Clock::now() + std::chrono::seconds(m_settings.mx + 1);

    const std::string request = "M-SEARCH * HTTP/1.1\r\n"
                                "HOST: " +
                                (address.is_v6() ? "[" + m_settings.searchAddress + "]" : m_settings.searchAddress) +
                                ":" + std::to_string(m_settings.searchPort) +
                                "\r\n"
                                "MAN: \"ssdp:discover\"\r\n"
                                "MX: " +
                                std::to_string(m_settings.mx) + "\r\nST: " + m_searchTarget + "\r\n\r\n";
    // Sent twice because a lost datagram would drop every base station from the next list. Without a
    // network the search still runs its time and completes empty, as it would with no device around.
    for (int copy = 0; copy < 2; ++copy)
        socket->send_to(asio::buffer(request), group, 0, ec);

    // This only queues the coroutine; it begins to receive when run next drives the context.
    // Answers that arrive earlier wait in the socket's buffer.
    asio::co_spawn(m_io, receiveAnswers(socket, m_search), asio::detached);
    return true;
}

// Called with the mutex held. Clearing m_started makes the next pass begin a new search, and
// clearing the request keeps that search from being ended in turn.
void UpnpService::stopSearch()
{
    if (m_socket)
    {
        boost::system::error_code ignored;
        m_socket->close(ignored);
        m_socket.reset();
    }
    m_restartRequested = false;
    m_started = false;
}

// Runs until a receive fails, normally because stopSearch closed the socket; the exception then
// ends the coroutine and is dropped by the detached spawn. The shared pointer keeps the socket
// object alive until that happens, even though the service has already let go of it.
asio::awaitable<void> UpnpService::receiveAnswers(std::shared_ptr<udp::socket> socket, std::uint64_t search)
{
    std::array<char, 8192> buffer;
    udp::endpoint sender;
    for (;;)
    {
        const std::size_t size = co_await socket->async_receive_from(asio::buffer(buffer), sender, asio::use_awaitable);
        handleAnswer(std::string(buffer.data(), size), search);
    }
}

// Filters the answers before anything is fetched: the search must be the current one, the ST
// header must equal the search target exactly, and a LOCATION must be given.
void UpnpService::handleAnswer(const std::string& answer, std::uint64_t search)
{
    const auto headers = readAnswer(answer);
    if (!headers || search != m_search)
        return;
    const auto st = headers->find("st");
    const auto location = headers->find("location");
    if (st == headers->end() || st->second != m_searchTarget || location == headers->end() || location->second.empty())
        return;
    // Devices repeat their answers; one description per search is enough.
    if (!m_locationsSeen.insert(location->second).second)
        return;
    asio::co_spawn(m_io, describe(location->second, search), asio::detached);
}

// Takes the location by value because the headers it came from are gone by the time the coroutine
// resumes.
asio::awaitable<void> UpnpService::describe(std::string location, std::uint64_t search)
{
    try
    {
        const std::string xml = co_await httpGet(location);
        const UpnpDevice device = parseDescription(xml, location, m_searchTarget);
        // The number is checked again because a restart may have happened while the fetch was
        // suspended.
        if (search == m_search && m_handlers.deviceAdded)
            m_handlers.deviceAdded(device);
    }
    catch (const std::exception&)
    {
        // A device whose description cannot be read is not reported.
    }
}

UpnpDevice UpnpService::parseDescription(const std::string& xml, const std::string& location,
                                         const std::string& searchTarget)
{
    Tree document;
    try
    {
        std::istringstream in(xml);
        boost::property_tree::read_xml(in, document);
    }
    catch (const boost::property_tree::xml_parser_error& e)
    {
        throw Error(std::string("Unreadable device description: ") + e.what());
    }
    const auto root = document.get_child_optional("root.device");
    if (!root)
        throw Error("Unreadable device description: no device");
    // The result points into document, so the properties are copied out before the tree goes out
    // of scope.
    const Tree* device = findDevice(*root, searchTarget);
    if (!device)
        device = &*root;

    // A missing element reads as an empty string, so an incomplete description is still accepted.
    const auto text = [device](const char* name) { return trimmed(device->get(name, "")); };
    UpnpDevice result;
    result.description = text("modelDescription");
    result.friendlyName = text("friendlyName");
    result.manufacturer = text("manufacturer");
    result.manufacturerUrl = text("manufacturerURL");
    result.modelName = text("modelName");
    result.modelNumber = text("modelNumber");
    result.modelUrl = text("modelURL");
    result.presentationUrl = absoluteUrl(text("presentationURL"), location);
    result.serialNumber = text("serialNumber");
    result.deviceType = text("deviceType");
    result.uniqueDeviceName = text("UDN");
    result.upc = text("UPC");
    return result;
}

} // namespace vexa
