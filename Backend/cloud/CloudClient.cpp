/*
 * Forwards a page call to the cloud service over a new connection and keeps the session cookies on
 * this side. send maps the address to a configured base, splits it into an origin, fetches that
 * origin's cookies and calls exchange, which drives the coroutines run and talk on its own
 * io_context while the calling thread waits. The coroutines report network failures through a
 * shared Exchange record, which exchange turns into a TransportError. Cookie jars are shared
 * between calls under one mutex, which is not held during network traffic.
 */
#include "Backend/cloud/CloudClient.h"

#include "Backend/SecretStore.h"

#include "vexa/core/WebSocketLink.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/parse.hpp>
#include <boost/url/parse.hpp>

#include <openssl/x509v3.h>

#include <exception>
#include <set>
#include <utility>

namespace Quennix
{

namespace
{

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string unreachable(const std::string& cause)
{
    return "The cloud service could not be reached (" + cause + ").";
}
constexpr const char* unreadable = "The cloud service's answer could not be read.";

// The cookie pairs of a jar as the Cookie field sends them.
std::string cookieField(const std::map<std::string, std::string>& jar)
{
    std::string field;
    for (const auto& [name, value] : jar)
        field += (field.empty() ? "" : "; ") + name + "=" + value;
    return field;
}

// Reads back what cookieField wrote to the secret store: "a=1; b=2" gives a -> 1 and b -> 2.
// Pieces without "=" or with an empty name are skipped.
std::map<std::string, std::string> parseCookieField(const std::string& field)
{
    std::map<std::string, std::string> jar;
    std::size_t start = 0;
    while (start < field.size())
    {
        auto end = field.find(';', start);
        if (end == std::string::npos)
            end = field.size();
        std::string pair = field.substr(start, end - start);
        // For a piece of blanks alone the search gives npos, and erase then empties the piece, so
        // it is skipped below.
        pair.erase(0, pair.find_first_not_of(' '));
        // Splits at the first "=", so a value may contain more of them: "t=ab==" keeps "ab==".
        if (const auto equals = pair.find('='); equals != std::string::npos && equals > 0)
            jar[pair.substr(0, equals)] = pair.substr(equals + 1);
        start = end + 1;
    }
    return jar;
}

bool isUnder(const std::string& url, const std::string& base)
{
    return !base.empty() && url.starts_with(base) &&
           (url.size() == base.size() || url[base.size()] == '/' || url[base.size()] == '?');
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Filled by the coroutines and read by CloudClient::exchange once the io_context has stopped. It
// ends finished, with a failure text, or with neither, which means that the time ran out.
struct Exchange
{
    http::request<http::string_body> request;
    CloudClient::Response response;
    std::vector<std::string> setCookies;
    std::string failure; // the page's text when the call failed
    bool finished = false;
};

template <class Stream> asio::awaitable<void> talk(Stream& stream, Exchange& exchange)
{
    error_code ec;
    co_await http::async_write(stream, exchange.request, asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
    {
        exchange.failure = unreachable(ec.message());
        co_return;
    }
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Replaces Beast's smaller default limit. A longer body makes the read fail and ends as
    // unreadable.
    parser.body_limit(CloudClient::answerLimit);
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
    {
        exchange.failure = unreadable;
        co_return;
    }
    auto& answer = parser.get();
    exchange.response.status = answer.result_int();
    exchange.response.contentType = std::string(answer[http::field::content_type]);
    exchange.response.body = std::move(answer.body());
    // Set-Cookie may occur several times in one answer, so every occurrence is collected.
    const auto [first, last] = answer.equal_range(http::field::set_cookie);
    for (auto field = first; field != last; ++field)
        exchange.setCookies.emplace_back(field->value());
    // An answer that says it is JSON and is none fails here, with the same text as one that breaks off.
    if (lower(exchange.response.contentType).find("json") != std::string::npos && !exchange.response.body.empty())
    {
        error_code invalid;
        boost::json::parse(exchange.response.body, invalid);
        if (invalid)
        {
            exchange.failure = unreadable;
            co_return;
        }
    }
    // Set last, so each early return above leaves it false.
    exchange.finished = true;
}

// The strings are copied into the coroutine's frame, while tls and exchange are references that
// the caller must keep alive until that frame is destroyed.
asio::awaitable<void> run(std::string scheme, std::string host, std::string port, ssl::context& tls, Exchange& exchange)
{
    auto executor = co_await asio::this_coro::executor;
    error_code ec;
    tcp::resolver resolver(executor);
    const auto endpoints = co_await resolver.async_resolve(host, port, asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
    {
        exchange.failure = unreachable(ec.message());
        co_return;
    }
    tcp::socket socket(executor);
    // Tries the resolved endpoints in turn until one accepts; ec is set when none does.
    co_await asio::async_connect(socket, endpoints, asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
    {
        exchange.failure = unreachable(ec.message());
        co_return;
    }
    if (scheme == "http")
    {
        co_await talk(socket, exchange);
        co_return;
    }
    ssl::stream<tcp::socket> stream(std::move(socket), tls);
    // The certificate must name the host: as an address when the host is one, else as a DNS name (also sent as
    // the server name).
    X509_VERIFY_PARAM* param = SSL_get0_param(stream.native_handle());
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    error_code notAnAddress;
    asio::ip::make_address(host, notAnAddress);
    if (!notAnAddress)
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    else
    {
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
        SSL_set_tlsext_host_name(stream.native_handle(), host.c_str());
    }
    // The expected name has to be set before this point, because the certificate is checked during
    // the handshake.
    co_await stream.async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
    {
        // Separates a refused certificate from other handshake failures, such as a dropped
        // connection, so that the page gets the fitting text.
        const long verdict = SSL_get_verify_result(stream.native_handle());
        exchange.failure = verdict != X509_V_OK ? "The cloud service's certificate is not trusted (" +
                                                      std::string(X509_verify_cert_error_string(verdict)) + ")."
                                                : unreachable(ec.message());
        co_return;
    }
    co_await talk(stream, exchange);
}

} // namespace

// Gives "cloud-session_https_host_443" for https, host and 443. The target is left out, so all
// paths of one origin share a session. Other characters, such as the colons of an IPv6 address,
// become "_".
std::string CloudClient::Origin::key() const
{
    std::string key = "cloud-session_" + scheme + "_" + host + "_" + port;
    for (char& c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    return key;
}

CloudClient::CloudClient(Settings settings, SecretStore& secrets) : settings_(std::move(settings)), secrets_(secrets)
{
    // isUnder expects the "/" after the base, and destination and isSignOut append text that
    // starts with one, so a trailing slash kept here would break the matching.
    for (auto* base : {&settings_.authUrl, &settings_.apiUrl, &settings_.pageAuthUrl, &settings_.pageApiUrl})
        while (base->ends_with('/'))
            base->pop_back();
}

bool CloudClient::handles(const std::string& url) const
{
    for (const auto* base : {&settings_.authUrl, &settings_.apiUrl, &settings_.pageAuthUrl, &settings_.pageApiUrl})
        if (isUnder(url, *base))
            return true;
    return false;
}

std::string CloudClient::destination(const std::string& url) const
{
    // Addresses already under a configured base pass unchanged, even if a page base would match
    // them too.
    if (isUnder(url, settings_.authUrl) || isUnder(url, settings_.apiUrl))
        return url;
    // Only the base is exchanged; the rest, including the query, is carried over: page base +
    // "/login?x=1" becomes authUrl + "/login?x=1".
    if (isUnder(url, settings_.pageAuthUrl))
        return settings_.authUrl + url.substr(settings_.pageAuthUrl.size());
    if (isUnder(url, settings_.pageApiUrl))
        return settings_.apiUrl + url.substr(settings_.pageApiUrl.size());
    return url;
}

// Expects the address after destination has mapped it, since it compares with the configured base
// and not the page's.
bool CloudClient::isSignOut(const std::string& url) const
{
    return url.starts_with(settings_.authUrl + "/logout/");
}

CloudClient::Origin CloudClient::originOf(const std::string& url) const
{
    const auto parsed = boost::urls::parse_uri(url);
    if (!parsed)
        throw TransportError(unreachable("not an address: " + url));
    // The encoded target keeps percent escapes as they came, so the service receives the path and
    // query unchanged.
    Origin origin{std::string(parsed->scheme()), std::string(parsed->host_address()), std::string(parsed->port()),
                  std::string(parsed->encoded_target())};
    if (origin.scheme != "https" && origin.scheme != "http")
        throw TransportError(unreachable("only https:// addresses are used"));
    if (origin.port.empty())
        origin.port = origin.scheme == "https" ? "443" : "80";
    if (origin.target.empty())
        origin.target = "/";
    return origin;
}

CloudClient::Response CloudClient::send(const Request& call)
{
    if (!handles(call.url))
        throw TransportError(unreachable("not a cloud service address"));
    Request request = call;
    request.url = destination(call.url);
    const Origin origin = originOf(request.url);
    if (origin.scheme == "http" && !settings_.allowHttp)
        throw TransportError(unreachable("http:// addresses are refused unless the program is started with "
                                         "--cloud-allow-http"));
    // Worked out before the try block because both the normal and the failing way out need it.
    const bool signOut = isSignOut(request.url);
    std::vector<std::string> setCookies;
    try
    {
        // An HTTP error status is still an answer: it is returned to the caller and its cookies
        // are kept. Exceptions are for calls that got no usable answer.
        Response response = exchange(origin, request, cookiesFor(origin), setCookies);
        if (signOut)
            forget(origin);
        else
            keepCookies(origin, setCookies);
        return response;
    }
    catch (...)
    {
        // A failed sign-out still deletes the session; any other failed call leaves the jar as it
        // was.
        if (signOut)
            forget(origin);
        throw;
    }
}

CloudClient::Response CloudClient::exchange(const Origin& origin, const Request& request, const std::string& cookies,
                                            std::vector<std::string>& setCookies)
{
    Exchange exchange;
    auto& out = exchange.request;
    out.method(http::string_to_verb(request.method));
    if (out.method() == http::verb::unknown)
        throw TransportError(unreachable("unknown method " + request.method));
    out.target(origin.target);
    out.version(11);
    // The client's own fields, the page's origin and the fields of the browser's connection stay behind; the
    // answer must come back uncompressed, since the page gets it without its encoding.
    static const std::set<std::string> dropped{"cookie",     "host",    "content-length",  "connection",
                                               "origin",     "referer", "accept-encoding", "transfer-encoding",
                                               "keep-alive", "te",      "upgrade",         "proxy-authorization"};
    // set replaces an earlier field of the same name, so of duplicate headers the last one is
    // sent.
    for (const auto& [name, value] : request.headers)
        if (!dropped.contains(lower(name)))
            out.set(name, value);
    const bool defaultPort =
        (origin.scheme == "https" && origin.port == "443") || (origin.scheme == "http" && origin.port == "80");
    // The port is named only when it differs from the scheme's default: "host" for https on 443,
    // "host:8443" for 8443.
    out.set(http::field::host, defaultPort ? origin.host : origin.host + ":" + origin.port);
    out.set(http::field::connection, "close");
    if (!cookies.empty())
        out.set(http::field::cookie, cookies);
    out.body() = request.body;
    // Derives Content-Length from the body, so it must follow the assignment of the body.
    out.prepare_payload();

    // Declared before the io_context so that it outlives it: after a time-out, destroying the
    // io_context destroys the suspended coroutine, whose stream still uses this context.
    ssl::context tls = vexa::WebSocketLink::makeTlsContext();
    {
        asio::io_context io;
        asio::co_spawn(io, run(origin.scheme, origin.host, origin.port, tls, exchange), asio::detached);
        // Returns when the coroutine ends or the time is up. The one limit covers name lookup,
        // connection, handshake, request and answer together.
        io.run_for(settings_.timeout);
        if (!exchange.finished && exchange.failure.empty())
            throw TransportError("The cloud service did not answer within " +
                                 std::to_string(settings_.timeout.count()) + " s.");
    }
    if (!exchange.finished)
        throw TransportError(exchange.failure);
    setCookies = std::move(exchange.setCookies);
    return std::move(exchange.response);
}

// The first call for an origin loads its jar from the secret store. The jar is remembered even
// when empty, so later calls do not ask the store again.
std::string CloudClient::cookiesFor(const Origin& origin)
{
    std::lock_guard lock(mutex_);
    const std::string key = origin.key();
    auto jar = jars_.find(key);
    if (jar == jars_.end())
        jar = jars_.emplace(key, parseCookieField(secrets_.load(key).value_or(""))).first;
    return cookieField(jar->second);
}

void CloudClient::keepCookies(const Origin& origin, const std::vector<std::string>& setCookies)
{
    if (setCookies.empty())
        return;
    std::lock_guard lock(mutex_);
    // send has called cookiesFor before, so this finds the loaded jar; a fresh empty one would
    // overwrite the stored session. Changes go into the current jar, not the copy sent, so cookies
    // that a parallel call received meanwhile survive.
    auto& jar = jars_[origin.key()];
    for (const std::string& field : setCookies)
    {
        const std::string pair = field.substr(0, field.find(';'));
        const auto equals = pair.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        const std::string name = pair.substr(0, equals);
        const std::string value = pair.substr(equals + 1);
        // For "sid=abc; Path=/; Max-Age=0" the pair is "sid=abc" and this is "; path=/;
        // max-age=0", which removes sid. Lower case is needed because attribute names may come in
        // any case.
        const std::string attributes = lower(field.substr(pair.size()));
        if (value.empty() || attributes.find("max-age=0") != std::string::npos ||
            attributes.find("max-age=-") != std::string::npos)
            jar.erase(name);
        else
            jar[name] = value;
    }
    // A jar that has lost its last cookie removes the stored entry instead of storing an empty
    // text.
    if (jar.empty())
        secrets_.erase(origin.key());
    else
        secrets_.store(origin.key(), cookieField(jar));
}

void CloudClient::forget(const Origin& origin)
{
    std::lock_guard lock(mutex_);
    // The jar is emptied but stays in the map, so the next cookiesFor finds it and does not go
    // back to the store.
    jars_[origin.key()].clear();
    secrets_.erase(origin.key());
}

} // namespace Quennix
