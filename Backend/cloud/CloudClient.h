// The program's side of the cloud service: the page's cloud calls reach it through the request hook, and it sends
// them on with the service's session, which the program keeps (SecretStore) instead of the browser. The page sees
// status, content type and body, never the cookies.
//
// Invariants:
//   1. Only addresses under the configured authentication and API bases are sent; each call's session is the one
//      its origin (scheme, host, port) issued, so a session never goes to another address.
//   2. https:// only, verified as the secure web socket links verify (system trust store plus the program's
//      trusted-certificates file, host name or address checked); http:// only with allowHttp.
//   3. Each call ends within the time-out; its failure says why in the texts of TransportError.
//   4. Sign-out ("/logout/" under the authentication base) deletes the session whatever the service answers.
//   5. Nothing here logs a cookie, a password, a PIN or a body.
//
// Calls may come from many threads at once: each has a connection of its own; the session jar has one lock.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quennix
{

class SecretStore;

class CloudClient
{
public:
    struct Settings
    {
        std::string authUrl; // e.g. "https://host/Cumulix"
        std::string apiUrl;
        bool allowHttp = false;
        std::chrono::seconds timeout{30};
        // The bases the page's configuration names; its calls to them go to authUrl and apiUrl instead.
        std::string pageAuthUrl;
        std::string pageApiUrl;
    };

    struct Request
    {
        std::string method = "GET";
        std::string url;
        std::vector<std::pair<std::string, std::string>> headers; // Cookie and Host are the client's own
        std::string body;
    };

    struct Response
    {
        unsigned status = 0;
        std::string contentType;
        std::string body;
    };

    // The call did not get a usable answer; what() is the text the page shows.
    class TransportError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // Largest answer taken; a longer one "could not be read".
    static constexpr std::size_t answerLimit = 32 * 1024 * 1024;

    CloudClient(Settings settings, SecretStore& secrets);

    // True when the address lies under one of the bases: the request hook hands such requests here.
    bool handles(const std::string& url) const;
    // The address a call to the URL goes to: a page base replaced by its configured one.
    std::string destination(const std::string& url) const;
    // Sends the call on and returns the answer; throws TransportError.
    Response send(const Request& request);

    const Settings& settings() const { return settings_; }

private:
    struct Origin
    {
        std::string scheme;
        std::string host;
        std::string port;
        std::string target;
        std::string key() const;
    };

    Origin originOf(const std::string& url) const;
    Response exchange(const Origin& origin, const Request& request, const std::string& cookies,
                      std::vector<std::string>& setCookies);
    std::string cookiesFor(const Origin& origin);
    void keepCookies(const Origin& origin, const std::vector<std::string>& setCookies);
    void forget(const Origin& origin);
    bool isSignOut(const std::string& url) const;

    Settings settings_;
    SecretStore& secrets_;
    std::mutex mutex_;                                               // the jars
    std::map<std::string, std::map<std::string, std::string>> jars_; // origin key -> cookie name -> value
};

} // namespace Quennix
