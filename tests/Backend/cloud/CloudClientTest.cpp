// The backend's cloud client against the cloud stand-in: the session kept by the program and tied to its
// address, sign-out, and each transport failure with the text the page shows.
#include "Backend/cloud/CloudClient.h"

#include "Backend/SecretStore.h"

#include "support/DevsimProcess.h"
#include "support/LogRecorder.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Quennix::CloudClient;
using Quennix::SecretStore;

// A file that cannot be opened gives empty text rather than an error, so a search for text that
// must be absent also passes for a missing file.
std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A home without a session bus: secrets in files under the program's folder, certificates trusted from its file.
class CloudClientTest : public ::testing::Test
{
protected:
    // Members are built in this order and the later ones depend on it: the paths need the folder,
    // and the secret store comes last so that the environment is already set when it is
    // constructed.
    testsupport::TempFolder home{"cloud-client"};
    testsupport::ScopedEnv dataHome{"XDG_DATA_HOME", home.path.c_str()};
    testsupport::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    testsupport::ScopedEnv noRuntime{"XDG_RUNTIME_DIR", nullptr};
    std::filesystem::path program = home.path / "Tessaly" / "Quennix";
    std::filesystem::path certificate = home.path / "cloud.pem";
    std::filesystem::path requests = home.path / "requests.log";
    SecretStore secrets{program};

    void trustCloud()
    {
        std::filesystem::create_directories(program);
        std::ofstream(program / "trusted-certificates.pem") << fileText(certificate);
    }
    // Uses one origin for both the sign-in address and the API server. Plain HTTP is allowed
    // exactly when the origin starts with "http:", which "https:" does not, as its fifth character
    // is an s.
    static CloudClient::Settings settingsFor(const std::string& origin,
                                             std::chrono::seconds timeout = std::chrono::seconds(30))
    {
        return {origin + "/Cumulix", origin + "/Cumulix", origin.starts_with("http:"), timeout, "", ""};
    }
    // The password goes into the form body as given, so one with reserved characters has to be
    // percent-encoded by the caller, as the @ in the user name is (%40).
    static CloudClient::Request signIn(const std::string& base, const std::string& password = "password")
    {
        return {"POST",
                base + "/login/?",
                {{"Content-Type", "application/x-www-form-urlencoded"}},
                "user=user%40example.com&password=" + password};
    }
    // Reads the whole log again on each call, one JSON object per line in the order the requests
    // came, so at(1) is the second request and back() the latest.
    std::vector<boost::json::object> logLines() const
    {
        std::vector<boost::json::object> lines;
        std::ifstream in(requests);
        for (std::string line; std::getline(in, line);)
            lines.push_back(boost::json::parse(line).as_object());
        return lines;
    }
};

// Follows one token through its life: issued at sign-in, found in the store's file, sent by a
// second client, kept from another server, and gone after sign-out. The steps build on each other
// and cannot be reordered.
TEST_F(CloudClientTest, KeepsTheSessionForItsAddressAcrossRestartsAndDeletesItAtSignOut)
{
    testsupport::DevsimProcess cloud(
        {"cloud", "--port", "0", "--certificate", certificate.string(), "--log", requests.string()});
    testsupport::DevsimProcess other({"cloud", "--port", "0", "--http"});
    trustCloud();
    const std::string base = "https://127.0.0.1:" + cloud.address() + "/Cumulix";
    const std::string devices = base + "/dashboard/devices/?version=2";
    // Starts recording before the first client exists, so the check at the end covers the sign-in
    // as well.
    testsupport::LogRecorder log;
    std::string token;
    {
        CloudClient client(settingsFor("https://127.0.0.1:" + cloud.address()), secrets);
        // Refused before sign-in, which shows that the later 200 is due to the session. It is also
        // log entry 0, which makes the sign-in entry 1.
        EXPECT_EQ(client.send({"GET", devices, {}, ""}).status, 401u);
        const auto answer = client.send(signIn(base));
        EXPECT_EQ(answer.status, 200u);
        // The status alone is not taken as proof of a sign-in; the page that comes back must not
        // call the login incorrect either.
        EXPECT_EQ(answer.body.find("incorrect"), std::string::npos);
        EXPECT_EQ(client.send({"GET", devices, {{"Accept", "application/json"}}, ""}).status, 200u);
        token = std::string(logLines().at(1).at("issued").as_string());
    }
    // The session is in the program's 0600 file, and a restarted client uses it without signing in again.
    const auto files = std::vector<std::filesystem::directory_entry>(std::filesystem::directory_iterator(program),
                                                                     std::filesystem::directory_iterator());
    int sessionFiles = 0;
    // The folder also holds the trusted certificates, so the files are picked by extension.
    for (const auto& file : files)
        if (file.path().extension() == ".secret")
        {
            ++sessionFiles;
            EXPECT_NE(fileText(file.path()).find(token), std::string::npos);
            // Compared for equality, so a permission for the group or for others fails as well as
            // a missing one for the owner.
            EXPECT_EQ(file.status().permissions(),
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
    EXPECT_EQ(sessionFiles, 1);
    CloudClient restarted(settingsFor("https://127.0.0.1:" + cloud.address()), secrets);
    EXPECT_EQ(restarted.send({"GET", devices, {}, ""}).status, 200u);
    // The log shows what was really sent: the very token issued to the first client, not one from
    // a fresh sign-in.
    EXPECT_EQ(logLines().back().at("session").as_string(), token);

    // Another address configured as the API server never sees it.
    CloudClient split(
        {base, "http://127.0.0.1:" + other.address() + "/Cumulix", true, std::chrono::seconds(30), "", ""}, secrets);
    // The stored session belongs to the sign-in address, so the device list on the other server is
    // asked for without it and answered 401.
    EXPECT_EQ(
        split.send({"GET", "http://127.0.0.1:" + other.address() + "/Cumulix/dashboard/devices/?version=2", {}, ""})
            .status,
        401u);
    EXPECT_FALSE(split.handles("https://127.0.0.1:1/Cumulix/login/"));
    // The host is neither of the two configured addresses. The name is also reserved and does not
    // resolve.
    EXPECT_THROW(split.send({"GET", "https://example.invalid/Cumulix/versions/", {}, ""}), CloudClient::TransportError);

    // Sign-out deletes the session even when the service fails it.
    cloud.command("/Cumulix/logout=close");
    EXPECT_THROW(restarted.send({"GET", base + "/logout/?", {}, ""}), CloudClient::TransportError);
    // The fault has to be lifted first, or it would still be in force for the requests that
    // follow.
    cloud.command("clear");
    EXPECT_EQ(restarted.send({"GET", devices, {}, ""}).status, 401u);
    // The 401 alone could mean that the service had ended the session. The null shows that the
    // client sent no token at all.
    EXPECT_TRUE(logLines().back().at("session").is_null());
    // Looks in every file of the folder, whatever its extension, so a copy left under another name
    // is found too.
    for (const auto& file : std::filesystem::directory_iterator(program))
        EXPECT_EQ(fileText(file.path()).find(token), std::string::npos) << file.path();
    for (const auto& text : log.texts())
        EXPECT_EQ(text.find(token), std::string::npos) << text;
}

TEST_F(CloudClientTest, EachTransportFailureSaysWhyWithinTheTimeout)
{
    testsupport::DevsimProcess secure({"cloud", "--port", "0", "--certificate", certificate.string()});
    testsupport::DevsimProcess plain({"cloud", "--port", "0", "--http"});
    const std::string secureOrigin = "https://127.0.0.1:" + secure.address();
    const std::string plainOrigin = "http://127.0.0.1:" + plain.address();
    // Short, so that the slow case ends quickly. The expected text for that case names the same 2
    // s and has to change with it.
    const auto timeout = std::chrono::seconds(2);

    struct Case
    {
        const char* what;
        const char* fault; // on the plain stand-in's versions document
        bool secure;
        bool allowHttp;
        // Compared as the start of the message, so the two texts that end inside a bracket leave
        // the variable detail open.
        std::string says; // "" : an answer with status 500 and the service's message
    };
    const Case cases[] = {
        {"500", "500", false, true, ""},
        {"slow", "slow", false, true, "The cloud service did not answer within 2 s."},
        {"malformed", "malformed", false, true, "The cloud service's answer could not be read."},
        {"close", "close", false, true, "The cloud service's answer could not be read."},
        {"untrusted certificate", nullptr, true, false, "The cloud service's certificate is not trusted ("},
        {"http:// without the switch", nullptr, false, false, "The cloud service could not be reached (http://"},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.what);
        // Clears the previous case's fault; the last two cases set none of their own.
        plain.command("clear");
        if (each.fault)
            plain.command(std::string("/Cumulix/versions=") + each.fault);
        const std::string origin = each.secure ? secureOrigin : plainOrigin;
        CloudClient::Settings settings = settingsFor(origin, timeout);
        settings.allowHttp = each.allowHttp;
        CloudClient client(settings, secrets);
        const auto start = std::chrono::steady_clock::now();
        try
        {
            const auto answer = client.send({"GET", origin + "/Cumulix/versions/", {}, ""});
            // Reaching this line means an answer came, which is wrong for each case that names an
            // error text.
            EXPECT_EQ(each.says, "") << "answered " << answer.status;
            EXPECT_EQ(answer.status, 500u);
            EXPECT_NE(answer.body.find("\"message\""), std::string::npos);
        }
        catch (const CloudClient::TransportError& error)
        {
            // Needed beside the next check, because every message starts with the empty text and
            // an unexpected error in the "500" case would pass there.
            EXPECT_NE(each.says, "") << error.what();
            EXPECT_TRUE(std::string(error.what()).starts_with(each.says)) << error.what();
        }
        // The ten seconds on top leave room for a busy machine, so the limit is 12 s; it catches a
        // call that hangs, not one that is a little late.
        EXPECT_LT(std::chrono::steady_clock::now() - start, timeout + std::chrono::seconds(10));
    }
    // Trusted, the same certificate serves.
    trustCloud();
    // A new client, made after the certificate was put in the trust file.
    CloudClient client(settingsFor(secureOrigin), secrets);
    EXPECT_EQ(client.send({"GET", secureOrigin + "/Cumulix/versions/", {}, ""}).status, 200u);
}

TEST_F(CloudClientTest, SixteenCallsAtOnce)
{
    testsupport::DevsimProcess cloud({"cloud", "--port", "0", "--certificate", certificate.string()});
    trustCloud();
    const std::string origin = "https://127.0.0.1:" + cloud.address();
    CloudClient client(settingsFor(origin), secrets);
    // Signed in once before the threads start, so all sixteen calls share one session. An
    // assertion, since without it each of them would fail for the same reason.
    ASSERT_EQ(client.send(signIn(origin + "/Cumulix")).status, 200u);
    // Starts as zeros, so a call that throws leaves a 0 and fails the check at the end. The size
    // stays fixed while the threads run, and each writes its own element, so no lock is needed.
    std::vector<unsigned> statuses(16);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < statuses.size(); ++i)
        threads.emplace_back(
            [&, i]
            {
                // Odd numbers ask for the device list and even ones for one device's sensors,
                // eight of each, so two kinds of request overlap.
                const std::string target = i % 2 ? "/Cumulix/dashboard/devices/?version=2"
                                                 : "/Cumulix/dashboard/devices/OWN-1001/sensors/?version=1";
                // An exception that leaves a thread's function ends the whole process, so it is
                // caught here and shows up as the status 0.
                try
                {
                    statuses[i] = client.send({"GET", origin + target, {}, ""}).status;
                }
                catch (const CloudClient::TransportError&)
                {
                }
            });
    // All threads are joined before the statuses are read; a std::thread destroyed while still
    // joinable would end the process.
    for (auto& thread : threads)
        thread.join();
    for (unsigned status : statuses)
        EXPECT_EQ(status, 200u);
}

} // namespace
