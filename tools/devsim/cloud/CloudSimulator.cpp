#include "tools/devsim/cloud/CloudSimulator.h"

#include "tools/devsim/cloud/CloudDeviceSettings.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/json.hpp>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace devsim
{

namespace
{

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Besides being the prefix that route demands of a path, this is the Path of the session cookie
// and part of the storage addresses handed out. Fault prefixes are compared with the whole target,
// so they include it too.
constexpr const char* base = "/Cumulix";
constexpr const char* cookieName = "sessionid";
// The longest time a slow answer is held. A "clear" line or the end of input ends the wait sooner,
// and after either the request is routed as usual.
constexpr auto slowAnswer = std::chrono::seconds(120);

// The settings of one run, filled by parseCloudOptions. CloudService works on its own copy, where
// the account calls change user, password and PIN, so the copy in runCloudSimulator keeps the
// values from the start.
struct CloudOptions
{
    // 0 lets the system pick a free port; runCloudSimulator prints the one really in use.
    std::uint16_t port = 0;
    // The file that the certificate made at start is written to; nothing is read from it.
    std::string certificate;
    bool http = false;
    std::string user = "user@example.com";
    std::string password = "password";
    // Empty means that the password alone signs in. Otherwise login leaves the session waiting
    // until secondFactor has seen this PIN.
    std::string twoFactorPin;
    // A JSON object with a "devices" member, in the shape that defaultAccount builds; empty
    // selects that built-in account.
    std::string accountFile;
    std::string logFile;
    // PREFIX=KIND lines in the order given. The order counts, because the last matching fault
    // wins.
    std::vector<std::string> faults;
};

// The built-in account: a labelled device of each permission, two base stations; all but the demo device have
// one sensor with three time-series channels (ch1-ch3, with a unit) and a histogram channel.
json::value defaultAccount()
{
    json::array channels;
    // name + 2 skips the two letters "ch", so "ch2" gets the label "Channel 2". A name added here
    // needs a prefix of the same length.
    for (const char* name : {"ch1", "ch2", "ch3"})
        channels.push_back(json::object{
            {"name", name},
            {"label", std::string("Channel ") + (name + 2)},
            {"description", ""},
            {"hidden", false},
            {"lowLimit", nullptr},
            {"highLimit", nullptr},
            {"dataStreams", json::array{json::object{{"type", "TS_V1"},
                                                     {"units", json::array{json::object{{"storedUnitId", 1},
                                                                                        {"preferredUnitId", 1},
                                                                                        {"timestamp", 0},
                                                                                        {"slope", 1},
                                                                                        {"offset", 0}}}}}}}});
    // Unlike the time-series channels, the histogram's data stream has no "units" list, so code
    // that reads units has to cope with the member being absent.
    channels.push_back(json::object{{"name", "hist"},
                                    {"label", "Histogram"},
                                    {"description", ""},
                                    {"hidden", false},
                                    {"lowLimit", nullptr},
                                    {"highLimit", nullptr},
                                    {"dataStreams", json::array{json::object{{"type", "HIST_V1"}}}}});
    // Built once and copied into each device below. JSON values copy deeply, so a label or flag
    // changed on one device does not show on the others.
    const json::array sensors{json::object{{"name", "sensor1"},
                                           {"type", "node"},
                                           {"label", "Sensor 1"},
                                           {"description", ""},
                                           {"dataType", json::array{"TS_V1", "HIST_V1"}},
                                           {"hidden", false},
                                           {"channels", channels}}};
    struct Entry
    {
        const char* serial;
        const char* label;
        const char* type;
        const char* permission;
    };
    json::array devices;
    for (const Entry& each :
         {Entry{"OWN-1001", "Owned node", "node", "owner"}, Entry{"MAN-1002", "Managed node", "node", "manage"},
          Entry{"VIEW-1003", "Viewed node", "node", "view"}, Entry{"DEMO-1004", "Demo node", "node", "demo"},
          Entry{"KIVO-1005", "Base station A", "kivo", "owner"},
          Entry{"KIVO-1006", "Base station B", "kivo", "manage"}})
    {
        json::object device{
            {"serial", each.serial},         {"label", each.label},  {"type", each.type},
            {"permission", each.permission}, {"public", false},      {"paymentPlanID", 1},
            {"uploadInterval", 60},          {"osVersion", "1.0.0"}, {"dataType", json::array{"TS_V1", "HIST_V1"}}};
        // The demo device gets an empty list rather than no member: the sensor list and dashboard
        // init read "sensors" with at(), which throws when the member is missing.
        device["sensors"] = std::string(each.permission) == "demo" ? json::array{} : sensors;
        devices.push_back(std::move(device));
    }
    // The same shape as an account file, so runCloudSimulator treats both alike from here on.
    return json::object{{"devices", std::move(devices)}};
}

// Returns 48 hexadecimal digits made of 24 random bytes. They serve whole as session tokens, and
// their first 12 digits as attachment ids. It throws when the random source fails, so a
// predictable token is not handed out.
std::string randomToken()
{
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no random bytes");
    static const char* digits = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes)
    {
        // The high half of the byte comes first: 0xAF gives digits[10] and digits[15], that is
        // "af".
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}

// The digest as 64 lower-case hexadecimal digits, two for each of its 32 bytes. Empty input also
// gives a full digest, so an uploaded empty file still has a non-empty sha256 and counts as
// uploaded.
std::string sha256Hex(std::string_view data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i)
    {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

// Decodes form encoding: '+' becomes a space and "%41" becomes "A". A '%' with fewer than two
// characters after it is kept as it stands. When the two characters do not start a hexadecimal
// number, std::stoi throws, and formFields relies on that to drop the pair.
std::string urlDecode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '+')
            out += ' ';
        else if (text[i] == '%' && i + 2 < text.size())
        {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            // Skips the two digits; the loop's own ++i then passes the '%'.
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

// Splits "a=1&b=2" into a map, for posted forms and for query strings alike. A name without '='
// gets an empty value, and of a repeated name the last value stays.
std::map<std::string, std::string> formFields(std::string_view body)
{
    std::map<std::string, std::string> fields;
    while (!body.empty())
    {
        const auto end = body.find('&');
        const auto pair = body.substr(0, end);
        const auto equals = pair.find('=');
        try
        {
            // The right side of the assignment is evaluated first, so a value that fails to decode
            // leaves no entry under its name. The remaining pairs are still read.
            fields[urlDecode(pair.substr(0, equals))] =
                equals == std::string_view::npos ? "" : urlDecode(pair.substr(equals + 1));
        }
        catch (const std::exception&)
        {
        }
        // substr(end + 1) drops the '&' as well. Without a further '&' the rest becomes empty,
        // which ends the loop.
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    }
    return fields;
}

// Multipart form data: the fields as text, the file as name, size and SHA-256 (its bytes into `file` when given).
json::object multipartFields(const std::string& contentType, std::string_view body, std::string* file = nullptr)
{
    json::object fields;
    const auto at = contentType.find("boundary=");
    if (at == std::string::npos)
        return fields;
    // The 9 is the length of "boundary=". In the body each delimiter carries two more dashes than
    // the header's value, so they are put in front here.
    std::string boundary = "--" + contentType.substr(at + 9);
    // A quoted boundary, as in boundary="abc", is cut down to the text between the quotes, giving
    // "--abc".
    if (boundary.size() > 2 && boundary[2] == '"')
        boundary = "--" + boundary.substr(3, boundary.find('"', 3) - 3);
    std::size_t position = body.find(boundary);
    while (position != std::string_view::npos)
    {
        position += boundary.size();
        // Two dashes right after the delimiter mark the end of the form.
        if (body.substr(position, 2) == "--")
            break;
        const auto headersEnd = body.find("\r\n\r\n", position);
        // The line end before the next delimiter belongs to the delimiter and not to the content,
        // so it is part of what is searched for. Otherwise each file would come out two bytes too
        // long and its hash would differ from the client's.
        const auto next = body.find("\r\n" + boundary, headersEnd);
        // A part without a blank line after its headers or without a closing delimiter ends the
        // reading; the parts read before it are still returned.
        if (headersEnd == std::string_view::npos || next == std::string_view::npos)
            break;
        const std::string headers(body.substr(position, headersEnd - position));
        const auto content = body.substr(headersEnd + 4, next - headersEnd - 4);
        const auto nameAt = headers.find("name=\"");
        if (nameAt != std::string::npos)
        {
            // The 6 is the length of name=" so the substring runs from just behind the opening
            // quote to the closing one.
            const std::string name = headers.substr(nameAt + 6, headers.find('"', nameAt + 6) - nameAt - 6);
            if (headers.find("filename=\"") != std::string::npos)
            {
                // Files become an object and plain fields a string. upload tells by this whether
                // "file" really came as a file.
                fields[name] = json::object{{"size", content.size()}, {"sha256", sha256Hex(content)}};
                if (file)
                    *file = content;
            }
            else
                fields[name] = std::string(content);
        }
        // Steps over the line end only, so that position stands on the delimiter itself, as it did
        // after the first search.
        position = next + 2;
    }
    return fields;
}

// A self-signed certificate for 127.0.0.1 and localhost, made at start.
struct Certificate
{
    std::string certificatePem;
    std::string keyPem;
};

// Makes a P-256 key and a certificate signed with it, and returns both as PEM text. The fields and
// extensions have to be complete before X509_sign, because the signature covers them.
Certificate makeCertificate()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (!key || !certificate)
        throw std::runtime_error("cannot make a certificate");
    // The time in seconds as serial number tells certificates of different runs apart, although
    // their subject and issuer names are the same.
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), static_cast<long>(std::time(nullptr)));
    // The stored version counts from zero: 2 stands for X.509 version 3, the one that allows
    // extensions.
    X509_set_version(certificate, 2);
    // Valid from an hour ago, so that a client whose clock runs slightly behind accepts it, and
    // for 30 days from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 30L * 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    // Issuer and subject are the same name, as a self-signed certificate requires.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    for (const auto& [nid, value] :
         {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
          std::pair{NID_basic_constraints, "critical,CA:TRUE"}, std::pair{NID_ext_key_usage, "serverAuth"}})
    {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        // X509_add_ext stores a copy, so the extension made here is still ours to free.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(certificate, key, EVP_sha256());
    const auto toPem = [](auto write)
    {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        // data points into the memory BIO, so the text has to be copied into pem before BIO_free.
        const long length = BIO_get_mem_data(bio, &data);
        std::string pem(data, static_cast<std::size_t>(length));
        BIO_free(bio);
        return pem;
    };
    Certificate result{
        toPem([&](BIO* bio) { PEM_write_bio_X509(bio, certificate); }),
        toPem([&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); })};
    // Freed only now, because the lambdas above still write from both. The certificate holds its
    // own reference to the key, so each is freed once.
    X509_free(certificate);
    EVP_PKEY_free(key);
    return result;
}

// The simulated service itself, shared by the threads of all connections. answer is the entry for
// requests, addFault and stop are called from the thread that reads standard input.
class CloudService
{
public:
    CloudService(CloudOptions options, json::value account, std::uint16_t port)
        : options_(std::move(options)), account_(std::move(account)), port_(port)
    {
        if (!options_.logFile.empty())
        {
            // Appends, so the log of an earlier run in the same file is kept.
            log_.open(options_.logFile, std::ios::app);
            if (!log_)
                throw std::runtime_error("cannot write " + options_.logFile);
        }
        for (const auto& fault : options_.faults)
            addFault(fault);
    }

    // A fault line: PREFIX=KIND, or "clear".
    void addFault(const std::string& line)
    {
        // A unique_lock, because the wait for "clear" below has to give up the mutex for a while.
        std::unique_lock lock(mutex_);
        if (line == "clear")
        {
            faults_.clear();
            // Slow answers held now are given and logged before "clear" is answered: logged later, they would
            // land among the requests of whatever the client does next.
            ++clears_;
            // Slow answers wait on stopped_ and see that clears_ has changed.
            stopped_.notify_all();
            // The wait releases mutex_, which the held threads need in order to wake, route their
            // request and lower held_. Since faults_ is already empty, no further answer can
            // become held meanwhile.
            released_.wait(lock, [&] { return held_ == 0; });
            return;
        }
        // The last '=' separates, so a prefix may contain a query: "/Cumulix/devices?a=1=503"
        // fails targets that start with "/Cumulix/devices?a=1" with status 503. An empty prefix is
        // refused, as it would match each request.
        const auto equals = line.rfind('=');
        if (equals == std::string::npos || equals == 0)
            throw std::invalid_argument("a fault is PREFIX=KIND: " + line);
        faults_.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }

    // Answers one request; nothing when the connection is to be closed without an answer.
    std::optional<Response> answer(const Request& request, const std::atomic<bool>& stopping)
    {
        // The target is the path with its query, as sent; both the fault lookup and the log use it
        // in this form.
        const std::string target(request.target());
        const std::optional<std::string> carried = cookie(request);
        std::optional<std::string> issued;
        // Taken before routing, so the log shows the body as it arrived, whatever becomes of the
        // request.
        json::value body = loggedBody(request);
        std::optional<std::string> fault = faultFor(target);
        Response response;
        if (fault == "close")
        {
            // A request that gets no answer is still logged, so a test can see that it arrived.
            writeLog(request, carried, issued, body);
            return std::nullopt;
        }
        // Declared outside the block below so that it lives until the function returns. It is
        // thereby released only after writeLog, which is what "clear" waits for.
        std::optional<HeldAnswer> held;
        if (fault == "slow")
        {
            std::unique_lock lock(mutex_);
            // A "clear" since the lookup has released this answer already.
            if (faultLocked(target) == "slow")
            {
                held.emplace(*this);
                // The count is compared and not a flag, so a "clear" followed at once by a new
                // fault still releases this answer.
                const std::uint64_t clears = clears_;
                // mutex_ is free during the wait, so other connections go on being served.
                stopped_.wait_for(lock, slowAnswer, [&] { return stopping.load() || clears_ != clears; });
            }
            // With the fault gone the request is routed below like any other; a slow call
            // therefore takes full effect on the account, only later.
            fault.reset();
        }
        if (fault == "malformed")
        {
            // JSON cut off in the middle under status 200. The content length fits the cut text,
            // so the client reads a complete response and fails in its JSON parser.
            response = make(http::status::ok, "{\"devices\": [{\"serial\": \"OWN-", "application/json");
        }
        else if (fault)
        {
            // A kind that is not a number ends up as 500. A request failed this way never reaches
            // route, so it leaves account and sessions as they were.
            int status = 500;
            try
            {
                status = std::stoi(*fault);
            }
            catch (const std::exception&)
            {
            }
            response = makeJson(static_cast<http::status>(status),
                                json::object{{"message", "Simulated failure " + std::to_string(status)},
                                             {"description", "The stand-in was told to fail " + target}});
        }
        else
        {
            response = route(request, carried, issued);
        }
        // issued is set by login and secondFactor only. Over plain HTTP the Secure attribute is
        // left out, since a client would otherwise not send the cookie back.
        if (issued)
            response.set(http::field::set_cookie, std::string(cookieName) + "=" + *issued + "; Path=" + base +
                                                      "; HttpOnly; SameSite=Lax" + (options_.http ? "" : "; Secure"));
        writeLog(request, carried, issued, body);
        response.version(request.version());
        response.keep_alive(request.keep_alive());
        // Sets the content length from the body, so it has to come after the body, the version and
        // the keep-alive choice are final.
        response.prepare_payload();
        return response;
    }

    // Wakes the held slow answers at the end. The caller must set `stopping` first; taking the
    // mutex then keeps a thread that has just checked its condition from falling asleep after the
    // notification.
    void stop()
    {
        std::lock_guard lock(mutex_);
        stopped_.notify_all();
    }

private:
    // Counts a slow answer as held until it has been answered and logged.
    class HeldAnswer
    {
    public:
        // Made while mutex_ is held.
        explicit HeldAnswer(CloudService& service) : service_(service) { ++service_.held_; }
        // Locks mutex_, so an instance must not end while its own thread holds that lock. Its two
        // uses of the mutex in answer, the constructor's and this one, therefore lie in different
        // scopes.
        ~HeldAnswer()
        {
            std::lock_guard lock(service_.mutex_);
            --service_.held_;
            service_.released_.notify_all();
        }
        // A copy would lower held_ twice for one answer.
        HeldAnswer(const HeldAnswer&) = delete;
        HeldAnswer& operator=(const HeldAnswer&) = delete;

    private:
        CloudService& service_;
    };

    // One entry per issued token. An entry that still waits for the PIN counts as not signed in
    // for all calls but the second sign-in step.
    struct Session
    {
        bool signedIn = false; // false: waiting for the second factor
    };

    // The 11 is HTTP version 1.1; answer later replaces it with the version of the request.
    static Response make(http::status status, std::string body, const char* type)
    {
        Response response{status, 11};
        response.set(http::field::content_type, type);
        response.body() = std::move(body);
        return response;
    }
    static Response makeJson(http::status status, const json::value& body)
    {
        return make(status, json::serialize(body), "application/json");
    }
    static Response notFound(const std::string& what)
    {
        return makeJson(http::status::not_found, json::object{{"message", "Not found"}, {"description", what}});
    }

    // Finds the session token among the cookies, of which a request may carry several, even in
    // several header fields. From "a=1; sessionid=ab" it returns "ab".
    static std::optional<std::string> cookie(const Request& request)
    {
        const auto [first, last] = request.equal_range(http::field::cookie);
        for (auto field = first; field != last; ++field)
        {
            std::string_view text = field->value();
            while (!text.empty())
            {
                const auto end = text.find(';');
                std::string_view pair = text.substr(0, end);
                while (!pair.empty() && pair.front() == ' ')
                    pair.remove_prefix(1);
                // The '=' is part of the comparison, so a cookie whose name merely begins with
                // "sessionid" does not match.
                if (pair.substr(0, std::string_view(cookieName).size() + 1) == std::string(cookieName) + "=")
                    return std::string(pair.substr(std::string_view(cookieName).size() + 1));
                text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            }
        }
        return std::nullopt;
    }

    // The body in a form that a test can compare: forms as objects, files as size and hash, JSON
    // as it is. An empty body gives null, and text that is not JSON is logged as a string.
    static json::value loggedBody(const Request& request)
    {
        const std::string& body = request.body();
        if (body.empty())
            return nullptr;
        const std::string type(request[http::field::content_type]);
        if (type.starts_with("multipart/form-data"))
            return multipartFields(type, body);
        if (type.starts_with("application/x-www-form-urlencoded"))
        {
            json::object fields;
            for (const auto& [name, value] : formFields(body))
                fields[name] = value;
            return fields;
        }
        boost::system::error_code error;
        json::value parsed = json::parse(body, error);
        return error ? json::value(body) : parsed;
    }

    // For callers that do not hold mutex_; with the lock already taken it would block, so those
    // use faultLocked.
    std::optional<std::string> faultFor(const std::string& target)
    {
        std::lock_guard lock(mutex_);
        return faultLocked(target);
    }

    // With mutex_ held.
    std::optional<std::string> faultLocked(const std::string& target) const
    {
        // Searched from the newest to the oldest: after "/Cumulix=500" and then
        // "/Cumulix/devices=slow", the device calls are slow and the others fail.
        for (auto fault = faults_.rbegin(); fault != faults_.rend(); ++fault)
            if (target.starts_with(fault->first))
                return fault->second;
        return std::nullopt;
    }

    // Writes one JSON object per line. logMutex_ keeps lines of different connections from mixing,
    // and the flush after each is needed because the process ends with std::_Exit, which does not
    // flush streams.
    void writeLog(const Request& request, const std::optional<std::string>& carried,
                  const std::optional<std::string>& issued, const json::value& body)
    {
        if (!log_.is_open())
            return;
        json::object line{{"method", std::string(request.method_string())},
                          {"path", std::string(request.target())},
                          {"session", carried ? json::value(*carried) : json::value(nullptr)},
                          {"issued", issued ? json::value(*issued) : json::value(nullptr)},
                          {"body", body}};
        std::lock_guard lock(logMutex_);
        log_ << json::serialize(line) << std::endl;
    }

    // Uses the port that was really opened, which differs from the option when that was 0.
    std::string origin() const
    {
        return std::string(options_.http ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_);
    }

    // Returns a pointer into account_, as device and sensor do below, so callers need mutex_ for
    // as long as they use it. Changes made through it are what later list calls report.
    json::array* devices() { return &account_.as_object()["devices"].as_array(); }
    json::object* device(std::string_view serial)
    {
        for (auto& each : *devices())
            if (each.as_object().at("serial").as_string() == serial)
                return &each.as_object();
        return nullptr;
    }
    static json::object* sensor(json::object& device, std::string_view name)
    {
        if (auto* sensors = device.if_contains("sensors"))
            for (auto& each : sensors->as_array())
                if (each.as_object().at("name").as_string() == name)
                    return &each.as_object();
        return nullptr;
    }
    // A copy of the entry without the nested lists, as the list calls answer.
    static json::object without(json::object entry, const char* member)
    {
        // entry came in by value, so the member is erased from the copy and the account keeps it.
        entry.erase(member);
        return entry;
    }

    // Empty segments are dropped: "/devices//A/" gives "devices" and "A", so doubled or trailing
    // slashes do not change which call matches.
    static std::vector<std::string> pathParts(std::string_view path)
    {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start < path.size())
        {
            const auto end = path.find('/', start);
            if (end != start)
                parts.emplace_back(path.substr(start, end - start));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        return parts;
    }

    Response route(const Request& request, const std::optional<std::string>& carried,
                   std::optional<std::string>& issued)
    {
        std::string target(request.target());
        // Calls are matched without the query. When there is no '?', find returns npos and substr
        // keeps the whole target.
        const std::string path = target.substr(0, target.find('?'));
        if (!path.starts_with(std::string(base) + "/"))
            return notFound(path);
        const std::vector<std::string> parts = pathParts(std::string_view(path).substr(std::string_view(base).size()));
        const auto method = request.method();
        // Compares the method and then segment by segment. The counts must agree and "*" stands
        // for exactly one segment, so a handler may use parts[i] for each position in its pattern.
        const auto is = [&](http::verb verb, std::initializer_list<const char*> want)
        {
            if (verb != method || want.size() != parts.size())
                return false;
            std::size_t i = 0;
            for (const char* each : want)
            {
                if (std::string_view(each) != "*" && parts[i] != each)
                    return false;
                ++i;
            }
            return true;
        };

        // Held for the whole call, so handlers see and change the account undisturbed. The mutex
        // is not recursive: nothing called from here may lock it again, which rules out faultFor
        // and addFault.
        std::lock_guard lock(mutex_);
        if (is(http::verb::post, {"login"}))
            return login(request, issued);
        if (is(http::verb::post, {"2fa", "login"}))
            return secondFactor(request, carried, issued);
        if (is(http::verb::get, {"logout"}))
        {
            // Without a cookie, or with an unknown one, logging out succeeds just the same.
            if (carried)
                sessions_.erase(*carried);
            return make(http::status::ok, "Logged out", "text/html");
        }
        if (is(http::verb::get, {"versions"}))
            return makeJson(http::status::ok,
                            json::object{{"Quennix", json::object{{"major", 1}, {"minor", 0}, {"patch", 0}}}});
        // Storage calls stand before the session check, as the id in their path is what identifies
        // the file.
        if (is(http::verb::post, {"storage", "*"}))
            return upload(request, parts[1]);
        if (is(http::verb::get, {"storage", "*"}))
            return download(parts[1]);

        // A session that waits for its PIN is treated like none at all and gets 401.
        const auto session = carried ? sessions_.find(*carried) : sessions_.end();
        if (session == sessions_.end() || !session->second.signedIn)
            return makeJson(http::status::unauthorized,
                            json::object{{"message", "Not signed in"}, {"description", "Sign in first."}});
        return signedInRoute(request, parts, is);
    }

    // A template because `is` is a lambda from route, whose type has no name. It runs with mutex_
    // held by route.
    template <class Is>
    Response signedInRoute(const Request& request, const std::vector<std::string>& parts, const Is& is)
    {
        const auto ok = [](json::value body = json::object{{"success", true}})
        { return makeJson(http::status::ok, body); };
        boost::system::error_code error;
        // An empty body, broken JSON or JSON that is not an object all become an empty object, so
        // handlers need not tell these apart.
        json::value body = json::parse(request.body().empty() ? "{}" : request.body(), error);
        if (error || !body.is_object())
            body = json::object{};
        const json::object& fields = body.as_object();
        // A missing member and one that is not a string both read as "", which is why the checks
        // below test for empty text.
        const auto text = [&](const char* name)
        {
            const auto* value = fields.if_contains(name);
            return value && value->is_string() ? std::string(value->as_string()) : std::string();
        };
        const auto wrongPassword = []
        {
            return makeJson(http::status::bad_request,
                            json::object{{"message", "Incorrect password"}, {"description", "The password is wrong."}});
        };

        // The lists come level by level: devices without sensors, sensors without channels, then
        // the channels. A client has to ask for each level.
        if (is(http::verb::get, {"dashboard", "devices"}))
        {
            json::array list;
            for (const auto& each : *devices())
                list.push_back(without(each.as_object(), "sensors"));
            return ok(list);
        }
        if (is(http::verb::get, {"dashboard", "devices", "*", "sensors"}))
        {
            json::object* found = device(parts[2]);
            if (!found)
                return notFound(parts[2]);
            json::array list;
            for (const auto& each : found->at("sensors").as_array())
                list.push_back(without(each.as_object(), "channels"));
            return ok(list);
        }
        if (is(http::verb::get, {"dashboard", "devices", "*", "sensors", "*", "channels"}))
        {
            json::object* found = device(parts[2]);
            json::object* sensorFound = found ? sensor(*found, parts[4]) : nullptr;
            if (!sensorFound)
                return notFound(parts[2] + "/" + parts[4]);
            return ok(sensorFound->at("channels"));
        }
        // Answers several devices at once with sensors and channels nested. Only the keys of
        // "devices" are used; a serial that the account does not have is left out of the reply and
        // is no error.
        if (is(http::verb::post, {"dashboard", "init"}))
        {
            json::object reply;
            if (const auto* wanted = fields.if_contains("devices"); wanted && wanted->is_object())
                for (const auto& [serial, channels] : wanted->as_object())
                {
                    json::object* found = device(serial);
                    if (!found)
                        continue;
                    json::array sensors;
                    for (const auto& each : found->at("sensors").as_array())
                    {
                        json::object entry = each.as_object();
                        // Set on a copy, so the mark appears in this reply and not in the account
                        // or in the sensor list.
                        entry["channelsLoaded"] = true;
                        sensors.push_back(std::move(entry));
                    }
                    reply[serial] = json::object{{"sensors", std::move(sensors)}};
                }
            return ok(reply);
        }
        if (auto reply = attachmentCall(parts, is))
            return *reply;
        // The settings object changes the device entries in place through the array. Calls that it
        // answers do not reach the code below, so their order decides which handler wins.
        if (auto reply = settings_.answer(*devices(), std::string(request.method_string()), parts,
                                          formFields(queryOf(request.target())), fields))
            return makeJson(static_cast<http::status>(reply->status), reply->body);
        if (is(http::verb::post, {"devices", "*", "notes", "attachments"}))
        {
            if (!device(parts[1]))
                return notFound(parts[1]);
            // The entry starts without a hash, which keeps it out of the list and the downloads
            // until upload has filled it. The reply tells the client where to post the file and
            // which fields to send along.
            const std::string id = randomToken().substr(0, 12);
            Attachment handle;
            handle.device = parts[1];
            handle.name = text("name");
            attachments_[id] = std::move(handle);
            return ok(json::object{{"id", id},
                                   {"url", origin() + base + "/storage/" + id},
                                   {"fields", json::object{{"key", "attachments/" + id}, {"policy", "stand-in"}}}});
        }

        // The account pages' calls.
        if (is(http::verb::post, {"account", "changeEmail"}))
        {
            if (text("password") != options_.password)
                return wrongPassword();
            if (text("newEmail").empty() || text("newEmail") != text("confirmEmail"))
                return makeJson(http::status::bad_request,
                                json::object{{"message", "E-mail addresses differ"}, {"description", ""}});
            // Takes effect at the next login; sessions already open stay signed in.
            options_.user = text("newEmail");
            return ok();
        }
        if (is(http::verb::post, {"account", "changePassword"}))
        {
            if (text("currentPassword") != options_.password)
                return wrongPassword();
            if (text("newPassword1").empty() || text("newPassword1") != text("newPassword2"))
                return makeJson(http::status::bad_request,
                                json::object{{"message", "Passwords differ"}, {"description", ""}});
            // From here on the calls that ask for a password, such as adding a device, expect the
            // new one as well.
            options_.password = text("newPassword1");
            return ok();
        }
        if (is(http::verb::post, {"account", "2fa", "enable"}))
        {
            // A fixed PIN, so a test can complete the second step without an authenticator. The
            // present session stays signed in, and the next login has to give the PIN.
            options_.twoFactorPin = "123456";
            return ok(json::object{{"success", true}, {"image", "data:image/png;base64,"}});
        }
        if (is(http::verb::post, {"account", "2fa", "disable"}))
        {
            // The PIN must match before it is removed. When none is set, a missing "pin" reads as
            // "" and matches, so the call succeeds.
            if (text("pin") != options_.twoFactorPin)
                return makeJson(http::status::bad_request,
                                json::object{{"message", "Incorrect PIN"}, {"description", ""}});
            options_.twoFactorPin.clear();
            return ok();
        }
        if (is(http::verb::get, {"account", "info"}))
            return ok(json::object{{"username", options_.user}, {"two_factor", !options_.twoFactorPin.empty()}});
        if (is(http::verb::get, {"account", "billing", "paymentPlans"}))
            return ok(json::array{json::object{{"id", 1}, {"name", "basic"}, {"price", 0}}});
        if (is(http::verb::get, {"account", "billing", "formInfo"}))
            return ok(json::object{{"publicKey", nullptr}});
        if (is(http::verb::get, {"account", "billing", "history"}))
            return ok(json::array{});
        if (is(http::verb::get, {"devices"}))
        {
            json::array list;
            for (const auto& each : *devices())
                list.push_back(without(each.as_object(), "sensors"));
            return ok(list);
        }
        // A token that is not empty is accepted and is not kept.
        if (is(http::verb::post, {"account", "billing", "verifySignup"}) ||
            is(http::verb::post, {"account", "billing", "verifyBillingUpdate"}))
            return text("token").empty() ? makeJson(http::status::bad_request,
                                                    json::object{{"message", "No payment token"}, {"description", ""}})
                                         : ok();
        // These check the password and change nothing: the device list is the same after
        // "devices/add".
        if (is(http::verb::post, {"account", "billing", "calvex", "signup"}) ||
            is(http::verb::post, {"account", "billing", "calvex", "remove"}) ||
            is(http::verb::post, {"devices", "add"}))
            return text("password") == options_.password ? ok() : wrongPassword();
        if (is(http::verb::post, {"devices", "changePlan"}))
        {
            if (text("password") != options_.password)
                return wrongPassword();
            // The password is checked first, so a wrong one gives 400 even when the serial is
            // unknown. The plan is stored as sent, or as null when "planID" is missing.
            json::object* found = device(text("serial"));
            if (!found)
                return notFound(text("serial"));
            (*found)["paymentPlanID"] = fields.contains("planID") ? fields.at("planID") : json::value(nullptr);
            return ok();
        }
        if (is(http::verb::get, {"admin", "users"}))
            return ok(json::array{json::object{{"id", 1}, {"username", options_.user}}});
        if (is(http::verb::get, {"admin", "devices"}))
        {
            json::array list;
            for (const auto& each : *devices())
                list.push_back(without(each.as_object(), "sensors"));
            return ok(list);
        }
        if (is(http::verb::post, {"admin", "device"}))
        {
            json::object* found = device(text("serial"));
            if (!found)
                return notFound(text("serial"));
            // The label changes only when it is sent, so a call without it leaves the old one. An
            // empty string does clear it.
            if (fields.contains("label"))
                (*found)["label"] = text("label");
            return ok();
        }
        // Accepted without any effect: reading gives an empty list and posting gives success.
        if (is(http::verb::post, {"admin", "user"}) || is(http::verb::post, {"admin", "users"}) ||
            is(http::verb::post, {"admin", "devices"}) || is(http::verb::get, {"admin", "user", "*", "deviceAccess"}) ||
            is(http::verb::post, {"admin", "user", "*", "deviceAccess", "add"}) ||
            is(http::verb::post, {"admin", "user", "*", "deviceAccess", "remove"}) ||
            is(http::verb::get, {"admin", "device", "*", "userAccess"}) ||
            is(http::verb::post, {"admin", "device", "*", "userAccess", "add"}) ||
            is(http::verb::post, {"admin", "device", "*", "userAccess", "remove"}))
            return request.method() == http::verb::get ? ok(json::array{}) : ok();
        return notFound(std::string(request.target()));
    }

    // A wrong address or password gets status 200 too, with a page that says so and no cookie. A
    // client has to tell from these and not from the status.
    Response login(const Request& request, std::optional<std::string>& issued)
    {
        const auto fields = formFields(request.body());
        const auto user = fields.find("user");
        const auto password = fields.find("password");
        if (user == fields.end() || password == fields.end() || user->second != options_.user ||
            password->second != options_.password)
            return make(http::status::ok, "Your e-mail address or password is incorrect.", "text/html");
        issued = randomToken();
        // Without a PIN the session is signed in at once. With one it is stored as waiting, and
        // the cookie issued now is what the second step has to carry.
        sessions_[*issued] = Session{options_.twoFactorPin.empty()};
        if (!options_.twoFactorPin.empty())
            return make(http::status::ok, "Two-Factor Authentication: enter the PIN of your authenticator.",
                        "text/html");
        return make(http::status::ok, "Welcome", "text/html");
    }

    Response secondFactor(const Request& request, const std::optional<std::string>& carried,
                          std::optional<std::string>& issued)
    {
        const auto fields = formFields(request.body());
        const auto pin = fields.find("pinCode");
        const auto pending = carried ? sessions_.find(*carried) : sessions_.end();
        if (pending == sessions_.end() || pending->second.signedIn || pin == fields.end() ||
            pin->second != options_.twoFactorPin)
        {
            // A wrong or missing PIN ends the waiting session, so the client has to begin again
            // with the password. A session that is already signed in is left alone.
            if (pending != sessions_.end() && !pending->second.signedIn)
                sessions_.erase(pending);
            return make(http::status::ok, "The PIN is incorrect.", "text/html");
        }
        // A fresh token once signed in: the one of the first step never grants access.
        sessions_.erase(pending);
        issued = randomToken();
        sessions_[*issued] = Session{true};
        return make(http::status::ok, "Welcome", "text/html");
    }

    // One file of a device's notes, made in two steps: the announcement sets device and name,
    // upload sets the rest. The content stays in memory until the attachment is removed.
    struct Attachment
    {
        std::string device;
        std::string name;
        std::string sha256; // empty until the file is uploaded
        std::uint64_t size = 0;
        std::string content;
        std::int64_t uploadTime = 0;
    };

    // Takes the file for an id that was announced before; any other id gets 403. A second upload
    // to the same id replaces the first.
    Response upload(const Request& request, const std::string& id)
    {
        const auto found = attachments_.find(id);
        if (found == attachments_.end())
            return make(http::status::forbidden, "<Error>Unknown upload</Error>", "application/xml");
        std::string content;
        const json::object fields =
            multipartFields(std::string(request[http::field::content_type]), request.body(), &content);
        const auto* file = fields.if_contains("file");
        // "file" must have come with a file name, or it is a plain string here and is refused. Of
        // "key" only the presence counts, as the id is taken from the path.
        if (!file || !file->is_object() || fields.if_contains("key") == nullptr)
            return make(http::status::bad_request, "<Error>No file</Error>", "application/xml");
        found->second.sha256 = std::string(file->as_object().at("sha256").as_string());
        // multipartFields stored the size from a std::size_t, so the JSON value is of the unsigned
        // kind that as_uint64 demands.
        found->second.size = file->as_object().at("size").as_uint64();
        found->second.content = std::move(content);
        found->second.uploadTime = static_cast<std::int64_t>(std::time(nullptr));
        return make(http::status::no_content, "", "text/plain");
    }

    Response download(const std::string& id)
    {
        const auto found = attachments_.find(id);
        // An attachment that was announced but not uploaded is answered like one that does not
        // exist.
        if (found == attachments_.end() || found->second.sha256.empty())
            return make(http::status::not_found, "<Error>No such file</Error>", "application/xml");
        Response response = make(http::status::ok, found->second.content, "application/octet-stream");
        // The stored name, as a storage service gives it; quotes and line ends are left out.
        std::string name;
        // A quote would end the file name early and a line end would start a new header line:
        // a"b.txt is sent as ab.txt.
        for (char c : found->second.name)
            if (c != '"' && c != '\\' && c != '\r' && c != '\n')
                name += c;
        response.set(http::field::content_disposition, "attachment; filename=\"" + name + "\"");
        return response;
    }

    // The attachment list of the notes screen, an attachment's address and its removal.
    template <class Is> std::optional<Response> attachmentCall(const std::vector<std::string>& parts, const Is& is)
    {
        if (is(http::verb::get, {"devices", "*", "notes", "attachments"}))
        {
            if (!device(parts[1]))
                return notFound(parts[1]);
            json::array list;
            // Goes through the attachments of all devices, hence the test for the serial; the
            // order is that of the random ids and not of the upload times.
            for (const auto& [id, each] : attachments_)
                if (each.device == parts[1] && !each.sha256.empty())
                    list.push_back(json::object{{"id", id},
                                                {"name", each.name},
                                                {"uploadIp", "127.0.0.1"},
                                                {"uploadTime", each.uploadTime},
                                                {"size", each.size}});
            return makeJson(http::status::ok, json::object{{"attachments", std::move(list)}});
        }
        // Shorter paths have no parts[4], so the size is checked before the lookup. When something
        // is found, parts[1] exists as well.
        const auto found = parts.size() == 5 ? attachments_.find(parts[4]) : attachments_.end();
        // The attachment must belong to the device in the path; under another serial it is
        // answered as not found.
        const bool known = found != attachments_.end() && found->second.device == parts[1];
        if (is(http::verb::get, {"devices", "*", "notes", "attachments", "*"}))
            return known ? makeJson(http::status::ok,
                                    json::object{{"attachment_url", origin() + base + "/storage/" + parts[4]}})
                         : notFound(parts[4]);
        if (is(http::verb::delete_, {"devices", "*", "notes", "attachments", "*"}))
        {
            if (!known)
                return notFound(parts[4]);
            attachments_.erase(found);
            return makeJson(http::status::ok, json::object{{"success", true}});
        }
        return std::nullopt;
    }

    // Returns the text behind the first '?', or an empty string, from which formFields makes an
    // empty map.
    static std::string queryOf(std::string_view target)
    {
        const auto at = target.find('?');
        return at == std::string_view::npos ? std::string() : std::string(target.substr(at + 1));
    }

    // User, password and PIN change under mutex_. The http flag stays as given, which is why
    // answer and origin read it without regard to the lock.
    CloudOptions options_;
    json::value account_;
    std::uint16_t port_;
    std::mutex mutex_; // the account, sessions, attachments and faults
    // Wakes held slow answers, both for "clear" and at the end; the condition of the wait tells
    // whether it is time to go on.
    std::condition_variable stopped_;
    std::condition_variable released_; // a held slow answer has been logged
    int held_ = 0;                     // slow answers not yet logged
    std::uint64_t clears_ = 0;         // "clear" lines so far: each releases the slow answers held
    // By token, as the cookie carries it.
    std::map<std::string, Session> sessions_;
    std::map<std::string, Attachment> attachments_;
    CloudDeviceSettings settings_;
    // Prefix and kind, oldest first; faultLocked depends on this order.
    std::vector<std::pair<std::string, std::string>> faults_;
    std::mutex logMutex_;
    std::ofstream log_;
};

// One connection: read requests and answer them until the peer closes or the answer is to close.
template <class Stream> void serve(Stream& stream, CloudService& service, const std::atomic<bool>& stopping)
{
    // Kept across requests, because a read may already take in the beginning of the next request
    // on the same connection.
    beast::flat_buffer buffer;
    for (;;)
    {
        // A parser serves for one message, so each round makes a new one.
        http::request_parser<http::string_body> parser;
        // 64 MiB, well above the library's default of 1 MiB for requests, so that larger
        // attachments can be uploaded.
        parser.body_limit(64 * 1024 * 1024);
        boost::system::error_code error;
        http::read(stream, buffer, parser, error);
        // The peer closing the connection arrives here as an error too, and is the usual way out.
        if (error)
            return;
        const Request request = parser.release();
        std::optional<Response> response = service.answer(request, stopping);
        // After the end of input a released slow answer is dropped and not written.
        if (!response || stopping)
            return;
        http::write(stream, *response, error);
        if (error || !response->keep_alive())
            return;
    }
}

// Throws on bad input; runCloudSimulator turns that into a message with the usage text and exit
// code 2.
CloudOptions parseCloudOptions(const std::vector<std::string>& args)
{
    CloudOptions options;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "--http")
        {
            options.http = true;
            continue;
        }
        if (arg == "--stop-at-eof")
            continue; // it always ends at the end of input
        // The options without a value are dealt with above, so they may stand last. From here on
        // each takes the next argument, even one that begins with dashes.
        if (i + 1 >= args.size())
            throw std::invalid_argument(arg + " needs a value (" + arg + ")");
        const std::string& value = args[++i];
        if (arg == "--port")
            options.port = static_cast<std::uint16_t>(std::stoul(value));
        else if (arg == "--certificate")
            options.certificate = value;
        else if (arg == "--user")
            options.user = value;
        else if (arg == "--password")
            options.password = value;
        else if (arg == "--two-factor")
            options.twoFactorPin = value;
        else if (arg == "--account")
            options.accountFile = value;
        else if (arg == "--log")
            options.logFile = value;
        else if (arg == "--fault")
            options.faults.push_back(value);
        else
            throw std::invalid_argument("unknown option " + arg);
    }
    // With HTTPS a client needs the certificate to trust the server, so the file to write it to is
    // required.
    if (!options.http && options.certificate.empty())
        throw std::invalid_argument("give --certificate FILE (the stand-in's certificate is written there) or --http");
    return options;
}

} // namespace

std::string cloudUsage()
{
    return "quennix-devsim cloud --port N [--certificate FILE | --http] [--user E-MAIL] [--password TEXT]\n"
           "    [--two-factor PIN] [--account FILE] [--log FILE] [--fault PREFIX=KIND]...\n"
           "  The cloud service on 127.0.0.1 under /Cumulix; prints its port, ends at the end of input.\n"
           "  KIND: a status number, slow, malformed or close; input lines PREFIX=KIND add faults, clear drops "
           "them.\n";
}

// Returns 2 when the options or the account cannot be read. Once the server runs it does not
// return, but ends the process at the end of input.
int runCloudSimulator(const std::vector<std::string>& args)
{
    CloudOptions options;
    json::value account;
    try
    {
        options = parseCloudOptions(args);
        if (options.accountFile.empty())
            account = defaultAccount();
        else
        {
            std::ifstream in(options.accountFile);
            std::stringstream text;
            text << in.rdbuf();
            account = json::parse(text.str());
            if (!account.is_object() || !account.as_object().contains("devices"))
                throw std::invalid_argument(options.accountFile + " holds no \"devices\"");
        }
    }
    catch (const std::exception& error)
    {
        std::cerr << "quennix-devsim: " << error.what() << "\n" << cloudUsage();
        return 2;
    }

    asio::io_context context;
    tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), options.port));
    // Asked of the open socket, since the option may have been 0. The acceptor listens from its
    // construction, so a client can connect as soon as the port is printed.
    const std::uint16_t port = acceptor.local_endpoint().port();
    asio::ssl::context tls(asio::ssl::context::tls_server);
    if (!options.http)
    {
        const Certificate certificate = makeCertificate();
        tls.use_certificate_chain(asio::buffer(certificate.certificatePem));
        tls.use_private_key(asio::buffer(certificate.keyPem), asio::ssl::context::pem);
        // The temporary stream is closed at the end of this statement. The file is thus complete
        // before the port is printed below, and a client that waits for the port can read it. The
        // key is not written.
        std::ofstream(options.certificate) << certificate.certificatePem;
    }
    // options is copied and not moved, because the connection threads still read options.http.
    CloudService service(options, std::move(account), port);
    std::atomic<bool> stopping{false};

    // The threads use this function's local objects by reference. They may be detached only
    // because the function does not return from here on.
    std::thread(
        [&]
        {
            for (;;)
            {
                boost::system::error_code error;
                tcp::socket socket(context);
                acceptor.accept(socket, error);
                // Checked before the error, so that the loop ends once the program is stopping,
                // whether or not the accept succeeded.
                if (stopping)
                    return;
                if (error)
                    continue;
                // A thread for each connection, so that a held slow answer does not keep the
                // others waiting.
                std::thread(
                    [&, socket = std::move(socket)]() mutable
                    {
                        if (options.http)
                        {
                            serve(socket, service, stopping);
                            return;
                        }
                        asio::ssl::stream<tcp::socket> stream(std::move(socket), tls);
                        boost::system::error_code handshakeError;
                        stream.handshake(asio::ssl::stream_base::server, handshakeError);
                        // A failed handshake, for example from a client that does not trust the
                        // certificate, ends this connection only.
                        if (!handshakeError)
                            serve(stream, service, stopping);
                    })
                    .detach();
            }
        })
        .detach();

    // The first line of output is the port. After it comes one line, "ok" or "error: ...", for
    // each input line that is not empty, so a test can wait for a fault to be in force before its
    // next request.
    std::cout << port << std::endl;
    std::string line;
    while (std::getline(std::cin, line))
    {
        if (line.empty())
            continue;
        try
        {
            // For "clear" this returns only when the held answers have been logged, so "ok" also
            // means that the log is complete for them.
            service.addFault(line);
            std::cout << "ok" << std::endl;
        }
        catch (const std::exception& error)
        {
            std::cout << "error: " << error.what() << std::endl;
        }
    }
    // The acceptor and the connections still open (a slow answer among them) end with the process.
    stopping = true;
    // After stopping is set, so that the woken answers find it true and end their wait.
    service.stop();
    std::cout.flush();
    // Ends without running destructors, which would take the service and the sockets from under
    // the detached threads. Streams are not flushed either, hence the flush above.
    std::_Exit(0);
}

} // namespace devsim
