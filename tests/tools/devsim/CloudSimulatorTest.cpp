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

#include <algorithm>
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

// Plain values copied out of the response, so a caller can keep a reply after the connection that
// send opened for it has gone.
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
    // The socket calls below all block, so the context only serves to construct the socket and is
    // never run.
    boost::asio::io_context context;
    tcp::socket socket(context);
    // This overload throws: a refused connection ends the test with an exception and is not
    // reported as an empty result.
    socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    http::request<http::string_body> request{method, target, 11};
    request.set(http::field::host, "127.0.0.1");
    // An empty cookie or body means that its header is left out altogether, which is how the tests
    // make a request without a session.
    if (!cookie.empty())
        request.set(http::field::cookie, "sessionid=" + cookie);
    if (!body.empty())
        request.set(http::field::content_type, type);
    request.body() = body;
    // Has to follow the assignment of the body, because it derives Content-Length from it. A POST
    // with an empty body still gets a length of 0.
    request.prepare_payload();
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    boost::system::error_code error;
    // Only the read takes an error code, so that a connection closed in place of an answer becomes
    // nullopt. A response that breaks off halfway ends the same way.
    http::read(socket, buffer, response, error);
    if (error)
        return std::nullopt;
    Reply reply{response.result_int(), response.body(), ""};
    const std::string setCookie(response[http::field::set_cookie]);
    // The prefix "sessionid=" is 10 characters long, so the value starts at 10 and its length is
    // the position of the semicolon less 10. For "sessionid=abc; Path=/" the semicolon is at 13
    // and substr(10, 3) gives "abc". Without a semicolon the length is huge and substr stops at
    // the end of the text. A missing header reads as empty and leaves the cookie "".
    if (setCookie.starts_with("sessionid="))
        reply.cookie = setCookie.substr(10, setCookie.find(';') - 10);
    return reply;
}

// Expects one JSON object on each line. A file that cannot be opened gives an empty vector, while
// a line that is not a JSON object throws and so ends the test.
std::vector<cloudjson::object> logLines(const std::filesystem::path& file)
{
    std::vector<cloudjson::object> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(cloudjson::parse(line).as_object());
    return lines;
}

// One run in a fixed order: refused sign-ins, a failed second factor, a full sign-in, reads, a
// change, sign-out, and then the log of it all. The log checks at the end depend on which requests
// came before, so adding or moving a sign-in changes what they must expect.
TEST(CloudSimulatorTest, SignsInWithTheSecondFactorAndServesTheAccountToTheSessionOnly)
{
    // Declared before the process and therefore destroyed after it, so the folder outlives the
    // program that writes its log there.
    testsupport::TempFolder folder{"cloud"};
    const auto log = folder.path / "requests.log";
    // With port 0 the number is not known beforehand, so it is asked of the process afterwards.
    // The --http option matters because send speaks plain HTTP without TLS.
    testsupport::DevsimProcess cloud(
        {"cloud", "--port", "0", "--http", "--two-factor", "4321", "--password", "secret", "--log", log.string()});
    const auto port = cloud.port();
    // value() throws when the connection closed without an answer, so a missing reply cannot pass
    // for an empty page.
    const auto post = [&](const std::string& target, const std::string& body, const std::string& cookie = "")
    { return send(port, http::verb::post, target, cookie, body).value(); };

    struct Case
    {
        const char* body;
        const char* says;
    };
    // A wrong password, an unknown user and a missing user name must all get the same message and
    // no session, so the answer does not tell which part was wrong.
    for (const Case& each :
         {Case{"user=user%40example.com&password=wrong", "incorrect"},
          Case{"user=other%40example.com&password=secret", "incorrect"}, Case{"password=secret", "incorrect"}})
    {
        SCOPED_TRACE(each.body);
        const Reply reply = post("/Cumulix/login/?", each.body);
        EXPECT_NE(reply.body.find(each.says), std::string::npos) << reply.body;
        EXPECT_EQ(reply.cookie, "");
    }
    // The right password alone does yield a cookie, but the page asks for the second factor. The
    // cookie stands for the pending attempt and is what the PIN request must carry.
    const Reply first = post("/Cumulix/login/?", "user=user%40example.com&password=secret");
    EXPECT_NE(first.body.find("Two-Factor Authentication"), std::string::npos);
    ASSERT_NE(first.cookie, "");
    // Half signed in: no access yet; a wrong PIN ends the attempt.
    EXPECT_EQ(send(port, http::verb::get, "/Cumulix/dashboard/devices/?version=2", first.cookie)->status, 401u);
    EXPECT_NE(post("/Cumulix/2fa/login/?", "pinCode=0000", first.cookie).body.find("incorrect"), std::string::npos);
    // The right PIN on the same cookie is refused as well. That shows the attempt itself has
    // ended, since this time the PIN cannot be the reason.
    EXPECT_NE(post("/Cumulix/2fa/login/?", "pinCode=4321", first.cookie).body.find("incorrect"), std::string::npos);

    // A fresh sign-in is needed because the wrong PIN used up the first one.
    const Reply again = post("/Cumulix/login/?", "user=user%40example.com&password=secret");
    const Reply signedIn = post("/Cumulix/2fa/login/?", "pinCode=4321", again.cookie);
    EXPECT_EQ(signedIn.body.find("incorrect"), std::string::npos);
    ASSERT_NE(signedIn.cookie, "");
    // Passing the second factor issues a new session in place of promoting the half signed-in one,
    // so the two values must differ.
    EXPECT_NE(signedIn.cookie, again.cookie);

    const auto devices =
        cloudjson::parse(send(port, http::verb::get, "/Cumulix/dashboard/devices/?version=2", signedIn.cookie)->body)
            .as_array();
    // Counts devices by permission. Looking up a permission that never occurred inserts a 0, so
    // the check below fails with the permission's name and does not throw.
    std::map<std::string, int> permissions;
    int kivo = 0;
    for (const auto& device : devices)
    {
        ++permissions[std::string(device.at("permission").as_string())];
        // The comparison adds 1 or 0, which makes this a count of the devices of that type.
        kivo += device.at("type").as_string() == "kivo";
        // The device list leaves sensors out; they are read through paths of their own, as the
        // channels are below.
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
    // Stops the test on a wrong size, because the next lines index elements 0 and 3 without a
    // range check.
    ASSERT_EQ(channels.size(), 4u);
    EXPECT_EQ(channels[0].at("dataStreams").at(0).at("type").as_string(), "TS_V1");
    EXPECT_EQ(channels[3].at("dataStreams").at(0).at("type").as_string(), "HIST_V1");

    // A change shows in later reads.
    EXPECT_EQ(
        post("/Cumulix/admin/device/?version=1", R"({"serial":"VIEW-1003","label":"Renamed"})", signedIn.cookie).status,
        200u);
    // Looks for the new label anywhere in the text of the list, which is enough because the label
    // was posted just before and the position of the device does not matter.
    EXPECT_NE(
        send(port, http::verb::get, "/Cumulix/dashboard/devices/?version=2", signedIn.cookie)->body.find("Renamed"),
        std::string::npos);

    // Signing out must end the session on the server's side: the same cookie that was accepted a
    // moment ago now gets 401.
    EXPECT_EQ(send(port, http::verb::get, "/Cumulix/logout/?", signedIn.cookie)->status, 200u);
    EXPECT_EQ(send(port, http::verb::get, "/Cumulix/dashboard/devices/?version=2", signedIn.cookie)->status, 401u);

    // The simulator is still running here, so the test relies on an entry being readable in the
    // file once its request has been answered.
    const auto lines = logLines(log);
    ASSERT_FALSE(lines.empty());
    // The first entry belongs to the first row of the table above, the wrong password. Its form
    // body is logged as an object with named fields, and its session is null because that request
    // carried no cookie.
    EXPECT_EQ(lines.front().at("method").as_string(), "POST");
    EXPECT_EQ(lines.front().at("path").as_string(), "/Cumulix/login/?");
    EXPECT_EQ(lines.front().at("body").at("password").as_string(), "wrong");
    EXPECT_TRUE(lines.front().at("session").is_null());
    int issued = 0;
    for (const auto& line : lines)
        issued += !line.at("issued").is_null();
    // Three answers handed out a session: the first right password, the second right password and
    // the accepted PIN. The three refused sign-ins and the refused PINs handed out none.
    EXPECT_EQ(issued, 3);
}

// Puts one fault after another on the same path and checks what a client sees of each. Faults
// build up over the test until "clear", so the order of the steps matters.
TEST(CloudSimulatorTest, FaultsFromTheCommandLineAndInput)
{
    testsupport::DevsimProcess cloud({"cloud", "--port", "0", "--http", "--fault", "/Cumulix/versions=503"});
    const auto port = cloud.port();
    // Sends no cookie, because this path answers without a session. Each call is a new request on
    // a new connection and so meets the faults in force at that moment.
    const auto versions = [&] { return send(port, http::verb::get, "/Cumulix/versions/", ""); };
    const auto reply = versions();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 503u);
    EXPECT_TRUE(cloudjson::parse(reply->body).as_object().contains("message"));

    // The prefix is shorter than the one from the command line, /Cumulix/ver against
    // /Cumulix/versions, yet the new fault takes over: the status goes from 503 to 200 with a body
    // that does not parse.
    EXPECT_EQ(cloud.command("/Cumulix/ver=malformed"), "ok");
    boost::system::error_code error;
    EXPECT_EQ(versions()->status, 200u);
    // The overload with an error code reports the broken body through error; the plain one would
    // throw and end the test.
    cloudjson::parse(versions()->body, error);
    EXPECT_TRUE(error);

    EXPECT_EQ(cloud.command("/Cumulix/=close"), "ok");
    // A closed connection is an empty optional from send, not a reply with some error status.
    EXPECT_FALSE(versions());
    // A command without an equals sign is answered with an error that repeats the input, so a
    // typing mistake is visible to whoever drives the simulator.
    EXPECT_EQ(cloud.command("no kind"), "error: a fault is PREFIX=KIND: no kind");
    EXPECT_EQ(cloud.command("clear"), "ok");
    // Clearing removes the fault given on the command line too, not just those typed in later;
    // otherwise this would still be a 503. if_contains returns a null pointer for a missing key,
    // whereas at would throw.
    EXPECT_NE(cloudjson::parse(versions()->body).at("Quennix").as_object().if_contains("major"), nullptr);
}

// Leaves out --http, so the server speaks TLS, and trusts nothing but the certificate file that
// the server wrote.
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
        // Loaded once the process object exists, so the file must have been written by then. No
        // system certificates are added, which leaves this file as the only source of trust.
        tls.load_verify_file(certificate.string());
        // Without this setting a client accepts whatever certificate it is shown and the test
        // would prove nothing. Like the name check below, it must be in place before the
        // handshake.
        tls.set_verify_mode(boost::asio::ssl::verify_peer);
        boost::beast::ssl_stream<tcp::socket> stream(context, tls);
        stream.set_verify_callback(boost::asio::ssl::host_name_verification(host));
        stream.next_layer().connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), cloud.port()));
        // Throws when the chain or the host name does not verify, so reaching the request already
        // means that the certificate was accepted.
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

// The settings screens' calls change the account's state, and later reads show it.
TEST(CloudSimulatorTest, KeepsTheDeviceSettingsThatTheScreensPost)
{
    // Started without --two-factor, so the password alone gives a full session, and without
    // --password, in which case "password" is accepted.
    testsupport::DevsimProcess cloud({"cloud", "--port", "0", "--http"});
    const auto port = cloud.port();
    const std::string session =
        send(port, http::verb::post, "/Cumulix/login/?", "", "user=user%40example.com&password=password")->cookie;
    ASSERT_NE(session, "");
    // Returns the status with the parsed body, or with a JSON null when the body is empty. The
    // parse throws on anything else that is not JSON, so error answers have to be empty or JSON as
    // well.
    const auto call = [&](http::verb method, const std::string& path, const std::string& body = "")
    {
        const Reply reply = send(port, method, "/Cumulix/" + path, session, body, "application/json").value();
        return std::pair{reply.status, reply.body.empty() ? cloudjson::value() : cloudjson::parse(reply.body)};
    };
    const std::string device = "devices/OWN-1001/";
    const std::string channel = device + "sensors/sensor1/channels/ch2/";
    // Reads the channels anew on each call, so the checks before and after a change do not look at
    // the same old copy.
    const auto channels = [&]
    { return call(http::verb::get, "dashboard/devices/OWN-1001/sensors/sensor1/channels/?version=1").second; };

    struct Case
    {
        http::verb method;
        std::string path;
        std::string body;
        unsigned status;
    };
    // The rows run in order against one account and build on each other: highLimit is set, deleted
    // with 200, then deleted again with 404 because it is gone. The units entry refused with 400
    // leaves nothing behind, so deleting it gives 404. The info path is accepted with and without
    // its last slash.
    for (
        const Case& each : std::vector<Case>{
            {http::verb::post, device + "info/?version=1", R"({"label":"Roof"})", 200},
            {http::verb::post, device + "info?version=1", R"({"uploadInterval":240})", 200},
            {http::verb::post, device + "sensors/sensor1/?version=1", R"({"label":"Mast"})", 200},
            {http::verb::post, device + "sensors/sensor1/attributes/hidden/?version=1",
             R"({"type":"BOOL","value":true})", 200},
            {http::verb::post, device + "sensors/sensor1/attributes/hidden/?version=1", R"({"value":1})", 400},
            {http::verb::post, channel + "?version=1", R"({"label":"Wind"})", 200},
            {http::verb::post, channel + "attributes/lowLimit/?version=1", R"({"type":"NUMBER","value":-100})", 200},
            {http::verb::post, channel + "attributes/highLimit/?version=1", R"({"type":"NUMBER","value":5.5})", 200},
            {http::verb::delete_, channel + "attributes/highLimit/?version=1", "", 200},
            {http::verb::delete_, channel + "attributes/highLimit/?version=1", "", 404},
            {http::verb::post, channel + "streams/timeseries/units/1700000000123456789/?version=1",
             R"({"preferred":"Milli-g","stored":"g","slope":2,"offset":0.5,"effectiveTimestamp":"1700000000123456789"})",
             200},
            {http::verb::post, channel + "streams/timeseries/units/1700000060000000000/?version=1",
             R"({"preferred":"Nonsense","stored":"g","slope":1,"offset":0})", 400},
            {http::verb::delete_, channel + "streams/timeseries/units/1700000060000000000/?version=1", "", 404},
            {http::verb::post, "configure/OWN-1001/public/?version=1&publicAccess=enable", "", 200},
        })
    {
        SCOPED_TRACE(each.path + " " + each.body);
        EXPECT_EQ(call(each.method, each.path, each.body).first, each.status);
    }
    // Finds the device by its serial, so the test does not depend on the order of the list. The
    // end check must come before owned is dereferenced.
    const auto list = call(http::verb::get, "dashboard/devices/?version=2").second.as_array();
    const auto owned =
        std::find_if(list.begin(), list.end(),
                     [](const cloudjson::value& entry) { return entry.at("serial").as_string() == "OWN-1001"; });
    ASSERT_NE(owned, list.end());
    EXPECT_EQ(owned->at("label").as_string(), "Roof");
    EXPECT_EQ(owned->at("uploadInterval").as_int64(), 240);
    EXPECT_TRUE(owned->at("public").as_bool());
    const auto sensors = call(http::verb::get, "dashboard/devices/OWN-1001/sensors/?version=1").second;
    EXPECT_EQ(sensors.at(0).at("label").as_string(), "Mast");
    // Still true although a later request for the same attribute was refused, so a refused change
    // leaves the stored value alone.
    EXPECT_TRUE(sensors.at(0).at("hidden").as_bool());
    // Index 1 is ch2, counting from 0. The value is copied out, because the array that channels
    // returns is gone at the end of the statement.
    const auto ch2 = channels().at(1);
    EXPECT_EQ(ch2.at("label").as_string(), "Wind");
    // The limit was posted as the integer -100. to_number converts from whichever number kind the
    // parser chose, whereas as_double would throw on an integer.
    EXPECT_EQ(ch2.at("lowLimit").to_number<double>(), -100);
    // Deleting a limit sets it to null and keeps the key; at would throw if the key were missing.
    EXPECT_TRUE(ch2.at("highLimit").is_null());
    const auto units = ch2.at("dataStreams").at(0).at("units").as_array();
    // One entry was there from the start and the accepted one was added; the one with the unknown
    // unit was not. After the deletion further down a single entry is left.
    ASSERT_EQ(units.size(), 2u);
    // Units are posted by name and read back by number: "g" comes back as 4 and "Milli-g" as 34.
    EXPECT_EQ(units[1].at("storedUnitId").as_int64(), 4);
    EXPECT_EQ(units[1].at("preferredUnitId").as_int64(), 34);
    // Nanoseconds beyond a double's precision come as the two 32-bit words.
    const std::uint64_t start = (cloudjson::value_to<std::uint64_t>(units[1].at("timestamp").at("msw")) << 32) |
                                cloudjson::value_to<std::uint64_t>(units[1].at("timestamp").at("lsw"));
    // Near 1.7e18 neighbouring doubles are 256 apart, so the last digits would be lost in one.
    // Here the high word is 395812094 and the low word 1032178965. The high word has to be 64 bits
    // wide before the shift, since shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ(start, 1700000000123456789u);
    // The start time in the path identifies the entry, so it must be the same full number that was
    // posted.
    EXPECT_EQ(call(http::verb::delete_, channel + "streams/timeseries/units/1700000000123456789/?version=1").first,
              200u);
    EXPECT_EQ(channels().at(1).at("dataStreams").at(0).at("units").as_array().size(), 1u);

    // Users: add, manage, remove; the full key only in the answer that creates it.
    const std::string configure = "configure/OWN-1001/";
    // The user has to be added before the manage right is granted in the next call. Both pass
    // their arguments in the query and send no body.
    EXPECT_EQ(call(http::verb::post, configure + "userAccess/add/?version=1&username=viewer@example.com").first, 200u);
    EXPECT_EQ(
        call(http::verb::post, configure + "userAccess/manage/?version=1&username=viewer@example.com&action=add").first,
        200u);
    auto users = call(http::verb::get, configure + "userAccess/?version=1").second;
    EXPECT_TRUE(users.at("devicePermissions").at("viewer@example.com").at("manage").as_bool());
    EXPECT_EQ(call(http::verb::post, configure + "userAccess/remove/?version=1&username=viewer@example.com")
                  .second.at("result")
                  .as_string(),
              "success");
    // Read again, because users still holds the answer from before the removal.
    users = call(http::verb::get, configure + "userAccess/?version=1").second;
    EXPECT_FALSE(users.at("devicePermissions").as_object().contains("viewer@example.com"));

    const auto added = call(http::verb::post, configure + "openDataAPIKeys/add/?version=1", R"({"readonly":true})");
    const auto key = added.second.at("key");
    EXPECT_EQ(key.at("raw").as_string().size(), 64u);
    EXPECT_TRUE(key.at("readonly").as_bool());
    const auto keys = call(http::verb::get, configure + "openDataAPIKeys/?version=1").second.at("keys").as_array();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_FALSE(keys[0].as_object().contains("raw"));
    // Serializing gives the id as text for the query, whichever number kind holds it.
    const std::string keyId = cloudjson::serialize(key.at("id"));
    EXPECT_EQ(call(http::verb::post, configure + "openDataAPIKeys/remove/?version=1&keyId=" + keyId).first, 200u);
    // The same id a second time is 404, which shows that the first call really removed the key.
    EXPECT_EQ(call(http::verb::post, configure + "openDataAPIKeys/remove/?version=1&keyId=" + keyId).first, 404u);

    EXPECT_EQ(call(http::verb::post, device + "alerts/usage/?version=1", R"({"api":{"threshold":5000}})").first, 200u);
    // Sends only the part that changes. The threshold of 5000 from the request before must survive
    // it, and the "mdp" alert, which neither request names, stays disabled.
    EXPECT_EQ(call(http::verb::post, device + "alerts/usage/?version=1", R"({"api":{"disabled":false}})").first, 200u);
    const auto usage = call(http::verb::get, device + "alerts/usage/?version=1").second.at("alerts");
    EXPECT_EQ(usage.at("api").at("threshold").as_int64(), 5000);
    EXPECT_FALSE(usage.at("api").at("disabled").as_bool());
    EXPECT_TRUE(usage.at("mdp").at("disabled").as_bool());

    // Before the first post the notes are present but null. Afterwards the markup comes back
    // exactly as it was sent.
    EXPECT_TRUE(call(http::verb::get, device + "notes/?version=1").second.at("notes").is_null());
    EXPECT_EQ(call(http::verb::post, device + "notes/?version=1", R"({"notes":"<p>Mast 3</p>"})").first, 200u);
    EXPECT_EQ(call(http::verb::get, device + "notes/?version=1").second.at("notes").as_string(), "<p>Mast 3</p>");
}

// Follows one threshold alert from creation through changes and contacts to its deletion. The
// later requests all use the id from the creating answer.
TEST(CloudSimulatorTest, KeepsAlertsWithTheirContactsAndMessages)
{
    testsupport::DevsimProcess cloud({"cloud", "--port", "0", "--http"});
    const auto port = cloud.port();
    const std::string session =
        send(port, http::verb::post, "/Cumulix/login/?", "", "user=user%40example.com&password=password")->cookie;
    const auto call = [&](http::verb method, const std::string& path, const std::string& body = "")
    {
        const Reply reply =
            send(port, method, "/Cumulix/devices/OWN-1001/alerts/" + path, session, body, "application/json").value();
        return std::pair{reply.status, reply.body.empty() ? cloudjson::value() : cloudjson::parse(reply.body)};
    };
    // A threshold without a sensor, channel and messages is not enough to create an alert.
    EXPECT_EQ(call(http::verb::post, "threshold?version=1", R"({"threshold":10})").first, 400u);
    const auto created =
        call(http::verb::post, "threshold?version=1",
             R"({"sensor":"sensor1","channel":"ch1","threshold":10,"messages":)"
             R"({"activation":{"subject":"A","message":"a"},"reminder":{"subject":"R","message":"r"}}})");
    // Everything after this needs the new id, so the test stops here if the alert was not created.
    ASSERT_EQ(created.first, 200u);
    const std::string alert = "threshold/" + cloudjson::serialize(created.second.at("id")) + "/";
    // Each request names only what it changes, and the changes add up: the read further down must
    // show all four. The third one replaces just the reminder's subject, so its message must
    // remain "r".
    for (const char* change : {R"({"label":"Gust"})", R"({"sensorName":"sensor1","channelName":"ch3"})",
                               R"({"messages":{"reminder":{"subject":"Again"}}})", R"({"disabled":true})"})
        EXPECT_EQ(call(http::verb::post, alert + "?version=1", change).first, 200u) << change;
    EXPECT_EQ(call(http::verb::post, alert + "actions/?version=1",
                   R"({"type":"sms","destination":"2025550123","smsCountryCode":"44"})")
                  .first,
              200u);
    // An unknown kind of contact is refused, so the text message contact stays the first in the
    // list.
    EXPECT_EQ(call(http::verb::post, alert + "actions/?version=1", R"({"type":"fax","destination":"1"})").first, 400u);
    const auto read = call(http::verb::get, alert + "?version=1").second;
    EXPECT_EQ(read.at("label").as_string(), "Gust");
    EXPECT_EQ(read.at("channel").as_string(), "ch3");
    // No request set the type, so "greater" is what a new alert gets by itself. The status in the
    // next line reads "disabled" because of the flag posted above.
    EXPECT_EQ(read.at("type").as_string(), "greater");
    EXPECT_EQ(read.at("status").as_string(), "disabled");
    EXPECT_EQ(read.at("messages").at("reminder").at("subject").as_string(), "Again");
    EXPECT_EQ(read.at("messages").at("reminder").at("message").as_string(), "r");
    EXPECT_EQ(read.at("actions").at(0).at("smsCountryCode").as_string(), "44");
    // Type and destination are enough to pick the contact to remove; the country code is not
    // repeated.
    EXPECT_EQ(
        call(http::verb::delete_, alert + "actions/?version=1", R"({"type":"sms","destination":"2025550123"})").first,
        200u);
    // Threshold and inactivity alerts are listed apart, so the one created here must not turn up
    // in the other list.
    EXPECT_EQ(call(http::verb::get, "threshold/?version=1").second.at("alerts").as_array().size(), 1u);
    EXPECT_EQ(call(http::verb::get, "inactivity/?version=1").second.at("alerts").as_array().size(), 0u);
    EXPECT_EQ(call(http::verb::delete_, alert + "?version=1").first, 200u);
    EXPECT_EQ(call(http::verb::get, alert + "?version=1").first, 404u);
}

} // namespace
