// The cloud stand-in as a program: sign-in with and without the second factor, sessions, faults, the request log
// and its certificate.
#include "support/DevsimProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/json.hpp>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace http = boost::beast::http;
namespace cloudjson = boost::json;
using tcp = boost::asio::ip::tcp;

struct Reply
{
    unsigned status = 0;
    std::string body;
    std::string cookie; // the session of Set-Cookie, "" when none
};

// One request on a connection of its own; nothing when the stand-in closes without an answer.
std::optional<Reply> send(std::uint16_t port, http::verb method, const std::string& target, const std::string& cookie,
                          const std::string& body = "", const std::string& type = "application/x-www-form-urlencoded")
{
    boost::asio::io_context context;
    tcp::socket socket(context);
    socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    http::request<http::string_body> request{method, target, 11};
    request.set(http::field::host, "127.0.0.1");
    if (!cookie.empty())
        request.set(http::field::cookie, "sessionid=" + cookie);
    if (!body.empty())
        request.set(http::field::content_type, type);
    request.body() = body;
    request.prepare_payload();
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    boost::system::error_code error;
    http::read(socket, buffer, response, error);
    if (error)
        return std::nullopt;
    Reply reply{response.result_int(), response.body(), ""};
    const std::string setCookie(response[http::field::set_cookie]);
    if (setCookie.starts_with("sessionid="))
        reply.cookie = setCookie.substr(10, setCookie.find(';') - 10);
    return reply;
}

std::vector<cloudjson::object> logLines(const std::filesystem::path& file)
{
    std::vector<cloudjson::object> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(cloudjson::parse(line).as_object());
    return lines;
}

TEST(CloudSimulatorTest, SignsInWithTheSecondFactorAndServesTheAccountToTheSessionOnly)
{
    testsupport::TempFolder folder{"cloud"};
    const auto log = folder.path / "requests.log";
    testsupport::DevsimProcess cloud(
        {"cloud", "--port", "0", "--http", "--two-factor", "4321", "--password", "secret", "--log", log.string()});
    const auto port = cloud.port();
    const auto post = [&](const std::string& target, const std::string& body, const std::string& cookie = "")
    { return send(port, http::verb::post, target, cookie, body).value(); };

    struct Case
    {
        const char* body;
        const char* says;
    };
    for (const Case& each :
         {Case{"user=user%40example.com&password=wrong", "incorrect"},
          Case{"user=other%40example.com&password=secret", "incorrect"}, Case{"password=secret", "incorrect"}})
    {
        SCOPED_TRACE(each.body);
        const Reply reply = post("/Cumulix/login/?", each.body);
        EXPECT_NE(reply.body.find(each.says), std::string::npos) << reply.body;
        EXPECT_EQ(reply.cookie, "");
    }
    const Reply first = post("/Cumulix/login/?", "user=user%40example.com&password=secret");
    EXPECT_NE(first.body.find("Two-Factor Authentication"), std::string::npos);
    ASSERT_NE(first.cookie, "");
    // Half signed in: no access yet; a wrong PIN ends the attempt.
    EXPECT_EQ(send(port, http::verb::get, "/Cumulix/dashboard/devices/?version=2", first.cookie)->status, 401u);
    EXPECT_NE(post("/Cumulix/2fa/login/?", "pinCode=0000", first.cookie).body.find("incorrect"), std::string::npos);
    EXPECT_NE(post("/Cumulix/2fa/login/?", "pinCode=4321", first.cookie).body.find("incorrect"), std::string::npos);

    const Reply again = post("/Cumulix/login/?", "user=user%40example.com&password=secret");
    const Reply signedIn = post("/Cumulix/2fa/login/?", "pinCode=4321", again.cookie);
    EXPECT_EQ(signedIn.body.find("incorrect"), std::string::npos);
    ASSERT_NE(signedIn.cookie, "");
    EXPECT_NE(signedIn.cookie, again.cookie);

    const auto devices =
        cloudjson::parse(send(port, http::verb::get, "/Cumulix/dashboard/devices/?version=2", signedIn.cookie)->body)
            .as_array();
    std::map<std::string, int> permissions;
    int kivo = 0;
    for (const auto& device : devices)
    {
        ++permissions[std::string(device.at("permission").as_string())];
        kivo += device.at("type").as_string() == "kivo";
        EXPECT_FALSE(device.as_object().contains("sensors"));
    }
    EXPECT_EQ(kivo, 2);
    for (const char* permission : {"owner", "manage", "view", "demo"})
        EXPECT_GE(permissions[permission], 1) << permission;
    const auto channels =
        cloudjson::parse(send(port, http::verb::get,
                              "/Cumulix/dashboard/devices/OWN-1001/sensors/sensor1/channels/?version=1",
                              signedIn.cookie)
                             ->body)
            .as_array();
    ASSERT_EQ(channels.size(), 4u);
    EXPECT_EQ(channels[0].at("dataStreams").at(0).at("type").as_string(), "TS_V1");
    EXPECT_EQ(channels[3].at("dataStreams").at(0).at("type").as_string(), "HIST_V1");

    // A change shows in later reads.
    EXPECT_EQ(
        post("/Cumulix/admin/device/?version=1", R"({"serial":"VIEW-1003","label":"Renamed"})", signedIn.cookie).status,
        200u);
    EXPECT_NE(
        send(port, http::verb::get, "/Cumulix/dashboard/devices/?version=2", signedIn.cookie)->body.find("Renamed"),
        std::string::npos);

    EXPECT_EQ(send(port, http::verb::get, "/Cumulix/logout/?", signedIn.cookie)->status, 200u);
    EXPECT_EQ(send(port, http::verb::get, "/Cumulix/dashboard/devices/?version=2", signedIn.cookie)->status, 401u);

    const auto lines = logLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().at("method").as_string(), "POST");
    EXPECT_EQ(lines.front().at("path").as_string(), "/Cumulix/login/?");
    EXPECT_EQ(lines.front().at("body").at("password").as_string(), "wrong");
    EXPECT_TRUE(lines.front().at("session").is_null());
    int issued = 0;
    for (const auto& line : lines)
        issued += !line.at("issued").is_null();
    EXPECT_EQ(issued, 3);
}

TEST(CloudSimulatorTest, FaultsFromTheCommandLineAndInput)
{
    testsupport::DevsimProcess cloud({"cloud", "--port", "0", "--http", "--fault", "/Cumulix/versions=503"});
    const auto port = cloud.port();
    const auto versions = [&] { return send(port, http::verb::get, "/Cumulix/versions/", ""); };
    const auto reply = versions();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 503u);
    EXPECT_TRUE(cloudjson::parse(reply->body).as_object().contains("message"));

    EXPECT_EQ(cloud.command("/Cumulix/ver=malformed"), "ok");
    boost::system::error_code error;
    EXPECT_EQ(versions()->status, 200u);
    cloudjson::parse(versions()->body, error);
    EXPECT_TRUE(error);

    EXPECT_EQ(cloud.command("/Cumulix/=close"), "ok");
    EXPECT_FALSE(versions());
    EXPECT_EQ(cloud.command("no kind"), "error: a fault is PREFIX=KIND: no kind");
    EXPECT_EQ(cloud.command("clear"), "ok");
    EXPECT_NE(cloudjson::parse(versions()->body).at("Quennix").as_object().if_contains("major"), nullptr);
}

TEST(CloudSimulatorTest, ServesHttpsWithTheCertificateItWrote)
{
    testsupport::TempFolder folder{"cloud"};
    const auto certificate = folder.path / "cloud.pem";
    testsupport::DevsimProcess cloud({"cloud", "--port", "0", "--certificate", certificate.string()});
    for (const char* host : {"127.0.0.1", "localhost"})
    {
        SCOPED_TRACE(host);
        boost::asio::io_context context;
        boost::asio::ssl::context tls(boost::asio::ssl::context::tls_client);
        tls.load_verify_file(certificate.string());
        tls.set_verify_mode(boost::asio::ssl::verify_peer);
        boost::beast::ssl_stream<tcp::socket> stream(context, tls);
        stream.set_verify_callback(boost::asio::ssl::host_name_verification(host));
        stream.next_layer().connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), cloud.port()));
        stream.handshake(boost::asio::ssl::stream_base::client);
        http::request<http::string_body> request{http::verb::get, "/Cumulix/versions/", 11};
        request.set(http::field::host, host);
        http::write(stream, request);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        EXPECT_EQ(response.result_int(), 200u);
    }
}

} // namespace
