// The NTRIP client against the caster stub, with a pseudo-terminal pair as the correction port: the
// sourcetable, sessions in every answer form (payload byte for byte, NMEA back, pause, stop, refusals),
// casters that close right after their answer, and the time limits, during which every call returns at once.
#include "Backend/inertial/NTRIPClient.h"

#include "support/CasterStub.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

using namespace Quennix;
using testsupport::CasterStub;
using testsupport::eventually;

namespace
{

using Clock = std::chrono::steady_clock;

// The test's end of a pseudo-terminal; the client opens the other end as its serial port.
class Terminal
{
public:
    Terminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        path_ = ptsname(master_);
    }
    ~Terminal() { close(master_); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const std::string& path() const { return path_; }

    // What the client wrote so far, added to everything read before.
    const std::string& read()
    {
        char buffer[4096];
        for (;;)
        {
            const ssize_t count = ::read(master_, buffer, sizeof buffer);
            if (count <= 0)
                break;
            received_.append(buffer, static_cast<std::size_t>(count));
        }
        return received_;
    }
    void write(const std::string& text)
    {
        ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

private:
    int master_ = -1;
    std::string path_;
    std::string received_;
};

// Open descriptors of this process that are sockets, or that lead to `path`.
std::size_t openDescriptors(const std::string& what)
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && (what == "socket" ? target.rfind("socket:", 0) == 0 : target == what))
            ++count;
    }
    return count;
}

// Limits a test provokes; a test about anything else keeps the defaults, which a loaded machine does not reach.
NTRIPClient::Limits shortLimits()
{
    NTRIPClient::Limits limits;
    limits.step = std::chrono::milliseconds(400);
    limits.header = std::chrono::milliseconds(600);
    limits.sourcetable = std::chrono::milliseconds(700);
    return limits;
}

NTRIPClient::Settings settingsFor(std::uint16_t port, const std::string& terminal,
                                  const std::string& mountpoint = "MOUNT1")
{
    return NTRIPClient::Settings{"127.0.0.1", port, "user", "secret", mountpoint, terminal, 115200};
}

} // namespace

TEST(NTRIPClient, SourcetableListsRtcmMountpointsAndLeavesNoSocketOpen)
{
    const std::size_t socketsBefore = openDescriptors("socket");
    {
        CasterStub caster(CasterStub::Options{.sourcetable = CasterStub::defaultSourcetable() +
                                                             "STR;BROKEN;x;RTCM 3;;two;GPS;N;DEU;0;0;1;x\r\n"
                                                             "STR;;x;RTCM 3;\r\n"
                                                             "STR;MOUNT4;Last;RTCM 3.3;;2;GPS;N;DEU;0;0;0;x\r\n"});
        NTRIPClient patient{NTRIPClient::Limits{}};
        std::vector<std::string> mountpoints{"stale"};
        std::string why = "stale";
        ASSERT_TRUE(patient.requestSourcetable("127.0.0.1", caster.port(), mountpoints, &why)) << why;
        // Format RTCM only, table order; a record with a mountpoint is listed whatever else it lacks.
        EXPECT_EQ(mountpoints, (std::vector<std::string>{"MOUNT1", "MOUNT2", "BROKEN", "MOUNT4"}));
        EXPECT_EQ(why, "");
        // The table has no part in a session's status.
        EXPECT_EQ(patient.statusText(), "");
        EXPECT_FALSE(patient.statusError());
        EXPECT_EQ(patient.sourcetable().at(1).format, "RTCM 3.3");
        EXPECT_EQ(caster.requestLines(), std::vector<std::string>{"GET / HTTP/1.1"});
        EXPECT_EQ(caster.headerLines(),
                  (std::vector<std::string>{"Host: 127.0.0.1", "Ntrip-Version: Ntrip/2.0",
                                            "User-Agent: NTRIP QuennixClient/2.0", "Connection: close"}));
        EXPECT_TRUE(eventually([&] { return openDescriptors("socket") == socketsBefore + 1; }))
            << "only the stub's listening socket";

        // A table that never ends fails at the time limit.
        NTRIPClient client(shortLimits());
        CasterStub trickling(CasterStub::Options{.trickleTable = true, .pieceInterval = std::chrono::milliseconds(20)});
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(client.requestSourcetable("127.0.0.1", trickling.port(), mountpoints, &why));
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(700));
        EXPECT_EQ(why, "Error processing Sourcetable: no complete sourcetable within 700 ms");
        EXPECT_FALSE(client.statusError());
        EXPECT_TRUE(mountpoints.empty());

        // Nobody listens; a caster that refuses.
        EXPECT_FALSE(client.requestSourcetable("127.0.0.1", 1, mountpoints, &why));
        EXPECT_EQ(why, "Error connecting to NTRIP server for Sourcetable request: Connection refused");
        EXPECT_FALSE(client.requestSourcetable("bad\r\nhost", caster.port(), mountpoints, &why));
        EXPECT_EQ(why, "The NTRIP host must not contain control characters");
        EXPECT_EQ(caster.connections(), 1u);
        EXPECT_EQ(client.statusText(), "");

        EXPECT_TRUE(eventually([&] { return openDescriptors("socket") == socketsBefore + 2; }))
            << "only the two stubs' listening sockets";
    }
    EXPECT_EQ(openDescriptors("socket"), socketsBefore);
}

TEST(NTRIPClient, ATableOfOneMountpointListsItAndAnEmptyTableSaysWhatItHeld)
{
    const std::string one = "STR;ONLY;Own base;RTCM 3.2;1005(10);2;GPS;NONE;DEU;50.00;8.00;1;0;sNTRIP;none;B;N;0;\r\n";
    struct Case
    {
        const char* name;
        CasterStub::Options options;
        std::vector<std::string> mountpoints;
        std::string why;
    };
    const Case cases[] = {
        {"one", {.sourcetable = one}, {"ONLY"}, ""},
        {"none", {.sourcetable = ""}, {}, "The caster's sourcetable lists no mountpoint"},
        {"none of RTCM",
         {.sourcetable = "STR;RAW1;Raw;RAW;;2;GPS;N;DEU;0;0;0;\r\nSTR;NAV;x;UBX;\r\n"},
         {},
         "The caster's sourcetable lists no mountpoint of RTCM corrections, only RAW1 (RAW), NAV (UBX)"},
        {"version 1", {.rawAnswer = "SOURCETABLE 200 OK\r\n" + one + "ENDSOURCETABLE\r\n"}, {"ONLY"}, ""},
        {"HTTP/1.0, ended by the close",
         {.rawAnswer = "HTTP/1.0 200 OK\r\nContent-Type: gnss/sourcetable\r\n\r\n" + one},
         {"ONLY"},
         ""},
        // A caster given no description lists its mountpoint by its name alone.
        {"name only, version 1, with header lines",
         {.rawAnswer = "SOURCETABLE 200 OK\r\nServer: caster\r\nContent-Type: text/plain\r\n\r\n"
                       "STR;MOUNT;\r\nENDSOURCETABLE\r\n"},
         {"MOUNT"},
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CasterStub caster(c.options);
        NTRIPClient client{NTRIPClient::Limits{}};
        std::vector<std::string> mountpoints{"stale"};
        std::string why;
        ASSERT_TRUE(client.requestSourcetable("127.0.0.1", caster.port(), mountpoints, &why)) << why;
        EXPECT_EQ(mountpoints, c.mountpoints);
        EXPECT_EQ(why, c.why);
    }
}

// A caster's own answer, after which it closes at once: a table request and a session both report what it
// answered, a refusal by its status line whether or not the header's blank line came.
TEST(NTRIPClient, ACasterThatAnswersAndClosesIsReportedWithItsStatusLine)
{
    struct Case
    {
        std::string answer;
        std::string failure;
    };
    const Case cases[] = {
        {"HTTP/1.0 401 Unauthorized\r\n", "HTTP/1.0 401 Unauthorized"},
        {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"NTRIP\"\r\n", "HTTP/1.1 401 Unauthorized"},
        {"HTTP/2 401\r\n", "HTTP/2 401"},
        {"HTTP/1.0 401 Unauthorized", "HTTP/1.0 401 Unauthorized"},
        {"HTTP/1.0 40", "the caster closed the connection within the status line \"HTTP/1.0 40\""},
        {"HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\n",
         "the caster closed the connection within the response header"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        CasterStub caster(CasterStub::Options{.rawAnswer = c.answer});
        Terminal terminal;
        NTRIPClient client{NTRIPClient::Limits{}};
        std::vector<std::string> mountpoints{"stale"};
        std::string why;
        EXPECT_FALSE(client.requestSourcetable("127.0.0.1", caster.port(), mountpoints, &why));
        EXPECT_EQ(why, "Error processing Sourcetable: " + c.failure);
        EXPECT_TRUE(mountpoints.empty());

        ASSERT_TRUE(client.start(settingsFor(caster.port(), terminal.path())));
        const std::string status = "Error processing correction data request response: " + c.failure;
        EXPECT_TRUE(eventually([&] { return client.statusText() == status; })) << client.statusText();
        EXPECT_TRUE(client.statusError());
        EXPECT_TRUE(eventually([&] { return client.state() == NTRIPClient::idle; }));
        EXPECT_EQ(openDescriptors(terminal.path()), 0u);
        EXPECT_EQ(caster.requestLines(), (std::vector<std::string>{"GET / HTTP/1.1", "GET /MOUNT1 HTTP/1.1"}));
    }
}

TEST(NTRIPClient, ASessionForwardsExactlyThePayloadAndSendsNmeaBackInEveryAnswerForm)
{
    struct Case
    {
        const char* name;
        CasterStub::Options options;
    };
    const std::string payload = CasterStub::payload(4000);
    const Case cases[] = {
        {"HTTP/1.1", {.answer = CasterStub::Answer::http}},
        {"HTTP/1.1, body after the header's segment", {.answer = CasterStub::Answer::http, .bodyWithHeader = false}},
        {"HTTP/1.1, split header", {.answer = CasterStub::Answer::http, .splitHeader = true}},
        {"chunked", {.answer = CasterStub::Answer::chunked}},
        {"chunked, split header", {.answer = CasterStub::Answer::chunked, .splitHeader = true, .pieceSize = 7}},
        {"ICY", {.answer = CasterStub::Answer::icy}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CasterStub caster(c.options);
        Terminal terminal;
        NTRIPClient client{NTRIPClient::Limits{}};
        ASSERT_TRUE(client.start(settingsFor(caster.port(), terminal.path())));
        EXPECT_EQ(client.snapshot().secondsSinceLastData, -1.0f);

        EXPECT_TRUE(eventually([&] { return terminal.read().size() >= payload.size(); }));
        // No header line, no chunk size, nothing lost at the start, nothing after the end.
        EXPECT_TRUE(eventually([&] { return caster.payloadSent() == payload.size(); }));
        EXPECT_EQ(terminal.read(), payload);
        const NTRIPClient::Snapshot receiving = client.snapshot();
        EXPECT_EQ(receiving.state, NTRIPClient::receiving);
        EXPECT_EQ(receiving.status, "Successfully processed correction data request response");
        EXPECT_FALSE(receiving.statusError);
        EXPECT_GE(receiving.secondsSinceLastData, 0.0f);
        EXPECT_EQ(caster.requestLines(), std::vector<std::string>{"GET /MOUNT1 HTTP/1.1"});
        EXPECT_EQ(caster.headerLines().at(3), "Authorization: Basic dXNlcjpzZWNyZXQ=");

        // Stray bytes before "$" are dropped, the complete sentence goes byte for byte, the rest waits.
        terminal.write("\x07\x7Fxx$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n$GPRMC,12");
        const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
        EXPECT_TRUE(eventually([&] { return caster.received() == gga; })) << caster.received();
        terminal.write("3519,A*6A\r\n");
        EXPECT_TRUE(eventually([&] { return caster.received() == gga + "$GPRMC,123519,A*6A\r\n"; }))
            << caster.received();
    }
}

TEST(NTRIPClient, PauseDropsBothDirectionsAndStopClosesSocketAndPortWithinACycle)
{
    CasterStub caster(
        CasterStub::Options{.payloadSize = 60000, .pieceSize = 100, .pieceInterval = std::chrono::milliseconds(10)});
    Terminal terminal;
    NTRIPClient client{NTRIPClient::Limits{}};
    ASSERT_TRUE(client.start(settingsFor(caster.port(), terminal.path())));
    ASSERT_TRUE(eventually([&] { return !terminal.read().empty(); }));

    client.pauseForwarding();
    EXPECT_TRUE(client.snapshot().paused);
    // Whatever was in flight when the pause came has landed; then nothing more.
    std::size_t forwarded = 0;
    ASSERT_TRUE(eventually(
        [&]
        {
            const std::size_t now = terminal.read().size();
            const bool settled = now == forwarded;
            forwarded = now;
            return settled && caster.payloadSent() > forwarded + 3000;
        },
        std::chrono::seconds(30)));
    terminal.write("$GPGGA,paused*00\r\n");
    // The caster keeps sending and the receive time keeps moving: the data age stays small.
    const Clock::time_point paused = Clock::now();
    EXPECT_TRUE(eventually(
        [&]
        {
            const float age = client.secondsSinceLastData();
            return Clock::now() - paused > std::chrono::milliseconds(1200) && age >= 0.0f && age < 0.5f;
        }));
    EXPECT_EQ(terminal.read().size(), forwarded);
    EXPECT_EQ(caster.received(), "");
    EXPECT_EQ(terminal.read(), CasterStub::payload(60000).substr(0, forwarded));

    client.resumeForwarding();
    EXPECT_TRUE(eventually([&] { return terminal.read().size() > forwarded; }));
    terminal.write("$GPGGA,resumed*00\r\n");
    EXPECT_TRUE(eventually([&] { return caster.received() == "$GPGGA,resumed*00\r\n"; }));

    // Stop: the socket and the terminal are closed, and the state is 0.
    ASSERT_EQ(openDescriptors(terminal.path()), 1u);
    client.stop();
    EXPECT_TRUE(eventually([&] { return caster.clientsClosed() == 1; }));
    EXPECT_TRUE(eventually([&] { return openDescriptors(terminal.path()) == 0; }));
    EXPECT_TRUE(eventually([&] { return client.state() == NTRIPClient::idle; }));
    EXPECT_EQ(client.secondsSinceLastData(), -1.0f);

    // The same port opens again for the next session.
    ASSERT_TRUE(client.start(settingsFor(caster.port(), terminal.path()))) << client.statusText();
    EXPECT_TRUE(eventually([&] { return client.state() == NTRIPClient::receiving; }));
    // A start on a running session closes it first.
    ASSERT_TRUE(client.start(settingsFor(caster.port(), terminal.path()))) << client.statusText();
    EXPECT_TRUE(eventually([&] { return caster.clientsClosed() == 2 && caster.connections() == 3; }));
    EXPECT_EQ(openDescriptors(terminal.path()), 1u);
}

TEST(NTRIPClient, RefusalsAndEndsOfTheStreamCloseTheSessionWithAnErrorStatus)
{
    struct Case
    {
        CasterStub::Answer answer;
        std::string status;
    };
    const Case cases[] = {
        {CasterStub::Answer::unauthorized,
         "Error processing correction data request response: HTTP/1.1 401 Unauthorized"},
        {CasterStub::Answer::notFound, "Error processing correction data request response: the caster does not offer "
                                       "the mountpoint \"MOUNT1\" (HTTP/1.1 404 Not Found)"},
        {CasterStub::Answer::dropped, "Error receiving/forwarding correction data: the caster ended the stream"},
        {CasterStub::Answer::silent, "Error processing correction data request response: no response header within "
                                     "600 ms"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        CasterStub caster(CasterStub::Options{.answer = c.answer});
        Terminal terminal;
        // only the silent caster waits for the header's limit
        NTRIPClient client(c.answer == CasterStub::Answer::silent ? shortLimits() : NTRIPClient::Limits{});
        ASSERT_TRUE(client.start(settingsFor(caster.port(), terminal.path())));
        EXPECT_TRUE(eventually([&] { return client.statusText() == c.status; })) << client.statusText();
        EXPECT_TRUE(client.statusError());
        EXPECT_TRUE(eventually([&] { return client.state() == NTRIPClient::idle; }));
        EXPECT_EQ(openDescriptors(terminal.path()), 0u);
        EXPECT_TRUE(eventually([&] { return caster.clientsClosed() == 1; }));
        if (c.answer == CasterStub::Answer::dropped)
        {
            EXPECT_EQ(terminal.read(), CasterStub::payload(4000).substr(0, 2000));
        }
        // The end stays counted after the status read has taken the error flag.
        client.resetStatusError();
        const NTRIPClient::Snapshot ended = client.snapshot();
        EXPECT_EQ(ended.failures, 1u);
        EXPECT_EQ(ended.lastFailure, c.status);
    }
}

// Casters answer a mountpoint they do not have with their table (in either version) or a page, with status 200:
// none of it reaches the device, and the session ends saying that the mountpoint is not offered.
TEST(NTRIPClient, AnAnswerThatIsNoDataStreamIsNeverForwardedAndTheMountpointIsNotOffered)
{
    const std::string table = CasterStub::defaultSourcetable() + "ENDSOURCETABLE\r\n";
    const std::string notOffered =
        "Error processing correction data request response: the caster does not offer the mountpoint \"MOUNT1\" ";
    struct Case
    {
        std::string answer;
        std::string status;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/sourcetable\r\nConnection: close\r\n\r\n" +
             table,
         notOffered + "(it answered with its sourcetable)"},
        {"SOURCETABLE 200 OK\r\nServer: caster\r\n\r\n" + table, notOffered + "(it answered with its sourcetable)"},
        {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>No such mountpoint</body></html>",
         notOffered + "(it answered with text/html, not a data stream)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer.substr(0, 40));
        CasterStub caster(CasterStub::Options{.rawAnswer = c.answer});
        Terminal terminal;
        NTRIPClient client{NTRIPClient::Limits{}};
        ASSERT_TRUE(client.start(settingsFor(caster.port(), terminal.path())));
        EXPECT_TRUE(eventually([&] { return client.statusText() == c.status; })) << client.statusText();
        EXPECT_TRUE(client.statusError());
        EXPECT_TRUE(eventually([&] { return client.state() == NTRIPClient::idle; }));
        EXPECT_EQ(openDescriptors(terminal.path()), 0u);
        EXPECT_EQ(terminal.read(), "");
        EXPECT_EQ(client.snapshot().failures, 1u);
    }
}

TEST(NTRIPClient, ACasterThatSendsNothingIsReportedWhileTheSessionGoesOn)
{
    CasterStub caster(CasterStub::Options{.bodyWithHeader = false,
                                          .holdPayload = true,
                                          .payloadSize = 60000,
                                          .pieceSize = 100,
                                          .pieceInterval = std::chrono::milliseconds(10)});
    Terminal terminal;
    NTRIPClient::Limits limits;
    limits.silence = std::chrono::milliseconds(300);
    NTRIPClient client(limits);
    ASSERT_TRUE(client.start(settingsFor(caster.port(), terminal.path())));
    ASSERT_TRUE(eventually([&] { return client.snapshot().silent; })) << client.statusText();
    const NTRIPClient::Snapshot silent = client.snapshot();
    EXPECT_EQ(silent.state, NTRIPClient::receiving);
    EXPECT_EQ(silent.status, "No correction data from the caster for 300 ms");
    EXPECT_FALSE(silent.statusError);
    EXPECT_EQ(silent.failures, 0u);
    EXPECT_EQ(terminal.read(), "");

    caster.release();
    EXPECT_TRUE(eventually([&] { return !terminal.read().empty(); }));
    EXPECT_TRUE(eventually(
        [&]
        {
            const NTRIPClient::Snapshot now = client.snapshot();
            return !now.silent && now.status == "Correction data from the caster resumed";
        }))
        << client.statusText();
    EXPECT_EQ(client.state(), NTRIPClient::receiving);
    const std::string forwarded = terminal.read();
    EXPECT_EQ(forwarded, CasterStub::payload(60000).substr(0, forwarded.size()));
    client.stop();
    EXPECT_TRUE(eventually([&] { return client.state() == NTRIPClient::idle; }));
    EXPECT_EQ(client.snapshot().failures, 0u) << "a stop is no failure";
    EXPECT_FALSE(client.snapshot().silent);
}

TEST(NTRIPClient, AFailedConnectClosesThePortToo)
{
    Terminal terminal;
    NTRIPClient client{NTRIPClient::Limits{}};
    // Nothing listens on port 1: the connect is refused.
    ASSERT_TRUE(client.start(settingsFor(1, terminal.path())));
    EXPECT_TRUE(eventually([&] { return client.statusText() == "Error connecting to TCP Host!"; }))
        << client.statusText();
    EXPECT_TRUE(client.statusError());
    EXPECT_TRUE(eventually([&] { return client.state() == NTRIPClient::idle; }));
    EXPECT_EQ(openDescriptors(terminal.path()), 0u);
}

TEST(NTRIPClient, TimeLimitsEndTheSessionWhileEveryCallReturnsAtOnce)
{
    // A resolver that answers only when the test makes it.
    std::mutex mutex;
    std::vector<NTRIPClient::ResolveHandler> pending;
    std::vector<std::string> asked;
    const auto resolver = [&](const std::string& host, const std::string& service, NTRIPClient::ResolveHandler handler)
    {
        std::lock_guard lock(mutex);
        asked.push_back(host + ":" + service);
        pending.push_back(std::move(handler));
    };
    const auto answer = [&](std::size_t request, std::uint16_t port)
    {
        std::lock_guard lock(mutex);
        pending.at(request)(boost::system::error_code(),
                            {boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port)});
    };
    const auto requests = [&]
    {
        std::lock_guard lock(mutex);
        return pending.size();
    };
    CasterStub caster;
    CasterStub silent(CasterStub::Options{.answer = CasterStub::Answer::silent});
    Terminal terminal;
    NTRIPClient::Settings unresolved = settingsFor(caster.port(), terminal.path());
    unresolved.host = "caster.invalid";

    // The resolve limit ends the session and closes the port; an answer after it is ignored.
    NTRIPClient client(shortLimits());
    client.setResolver(resolver);
    ASSERT_TRUE(client.start(unresolved));
    EXPECT_TRUE(eventually([&] { return client.statusText() == "Error Resolving TCP Host Timeout"; }));
    EXPECT_TRUE(client.statusError());
    EXPECT_TRUE(eventually([&] { return client.state() == NTRIPClient::idle; }));
    EXPECT_EQ(openDescriptors(terminal.path()), 0u) << "the port closes on a failed resolution too";
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(asked, std::vector<std::string>{"caster.invalid:" + std::to_string(caster.port())});
    }
    answer(0, caster.port());
    EXPECT_EQ(client.state(), NTRIPClient::idle);
    // The next session's answer is handled after anything the late one had set going: by the time the next
    // session receives, a connect of the old one would have reached the caster first.
    ASSERT_TRUE(client.start(unresolved));
    ASSERT_TRUE(eventually([&] { return requests() == 2; }));
    answer(1, caster.port());
    EXPECT_TRUE(eventually([&] { return client.state() == NTRIPClient::receiving; })) << client.statusText();
    EXPECT_EQ(caster.connections(), 1u);
    client.stop();

    // A caster that never answers: the header limit ends the wait.
    NTRIPClient waiting(shortLimits());
    ASSERT_TRUE(waiting.start(settingsFor(silent.port(), terminal.path())));
    EXPECT_TRUE(
        eventually([&] { return waiting.statusText().find("no response header within 600 ms") != std::string::npos; }));
    EXPECT_TRUE(eventually([&] { return waiting.state() == NTRIPClient::idle; }));

    // Every call returns while the session waits. The limits lie far beyond the test's own time, so the session
    // is still in its waiting state after each call unless the call waited for the resolver or the caster.
    NTRIPClient::Limits patient = shortLimits();
    patient.step = std::chrono::minutes(2);
    patient.header = std::chrono::minutes(2);
    NTRIPClient unanswered(patient);
    unanswered.setResolver(resolver);
    ASSERT_TRUE(unanswered.start(unresolved));
    ASSERT_TRUE(eventually([&] { return unanswered.state() == NTRIPClient::resolving; }));
    for (const auto& [name, call] :
         std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"pause", [&] { unanswered.pauseForwarding(); }},
             {"resume", [&] { unanswered.resumeForwarding(); }},
             {"snapshot", [&] { unanswered.snapshot(); }}})
    {
        call();
        EXPECT_EQ(unanswered.state(), NTRIPClient::resolving) << name;
    }
    unanswered.stop();
    EXPECT_TRUE(eventually([&] { return unanswered.state() == NTRIPClient::idle; }));

    NTRIPClient unheard(patient);
    ASSERT_TRUE(unheard.start(settingsFor(silent.port(), terminal.path())));
    ASSERT_TRUE(eventually([&] { return unheard.state() == NTRIPClient::requestSent; }));
    for (const auto& [name, call] :
         std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"snapshot", [&] { unheard.snapshot(); }}, {"pause", [&] { unheard.pauseForwarding(); }}})
    {
        call();
        EXPECT_EQ(unheard.state(), NTRIPClient::requestSent) << name;
    }
    // A start on the waiting session closes it (and its port) first, without waiting for the caster.
    ASSERT_TRUE(unheard.start(settingsFor(silent.port(), terminal.path())));
    ASSERT_TRUE(eventually([&] { return unheard.state() == NTRIPClient::requestSent && silent.clientsClosed() == 2; }))
        << silent.clientsClosed();
    EXPECT_EQ(silent.connections(), 3u);
    unheard.stop();
    EXPECT_TRUE(eventually([&] { return unheard.state() == NTRIPClient::idle && silent.clientsClosed() == 3; }));
    EXPECT_EQ(openDescriptors(terminal.path()), 0u);
}

TEST(NTRIPClient, StartRefusesFieldsThatWouldChangeTheRequestAndPortsThatDoNotOpen)
{
    CasterStub caster;
    Terminal terminal;
    NTRIPClient client(shortLimits());
    NTRIPClient::Settings settings = settingsFor(caster.port(), terminal.path(), "MOUNT1 HTTP/1.0\r\nX-Evil: 1");
    EXPECT_FALSE(client.start(settings));
    EXPECT_EQ(client.statusText(), "The NTRIP mountpoint must not contain control characters or spaces");
    settings = settingsFor(caster.port(), terminal.path());
    settings.password = "pass\nX-Evil: 1";
    EXPECT_FALSE(client.start(settings));
    EXPECT_EQ(client.statusText(), "The NTRIP password must not contain control characters");
    EXPECT_TRUE(client.statusError());

    settings = settingsFor(caster.port(), "/dev/no-such-terminal");
    EXPECT_FALSE(client.start(settings));
    EXPECT_EQ(client.statusText(), "Error connecting to serial port for NTRIP client");
    EXPECT_EQ(client.state(), NTRIPClient::idle);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(caster.connections(), 0u);
}

namespace
{

// A port of 127.0.0.1 free a moment ago.
std::uint16_t freePort()
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

// A program of the system with its arguments, ended (SIGTERM, then wait) when the object goes.
class Program
{
public:
    explicit Program(std::vector<std::string> argv)
    {
        std::vector<char*> args;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0)
        {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Program()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

private:
    pid_t pid_ = -1;
};

} // namespace

// The caster of a general GNSS tool, started as most people start it: no sourcetable description, so its table
// lists the mountpoint by name alone; a mountpoint it does not have brings no byte to the device.
TEST(NTRIPClient, TheStr2strCasterWhereItIsInstalled)
{
    if (std::system("command -v str2str > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "str2str is not installed: the stand-in casters answer as it does";
    const std::uint16_t input = freePort();
    const std::uint16_t casterPort = freePort();
    const Program caster({"str2str", "-in", "tcpsvr://:" + std::to_string(input), "-out",
                          "ntripc://:" + std::to_string(casterPort) + "/MOUNT"});

    // The corrections it passes on, fed to its input for as long as the test runs.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket feed(io);
    ASSERT_TRUE(eventually(
        [&]
        {
            boost::system::error_code error;
            feed.close(error);
            feed.connect({boost::asio::ip::make_address("127.0.0.1"), input}, error);
            return !error;
        }))
        << "str2str did not listen";
    std::atomic<bool> feeding{true};
    std::thread feeder(
        [&]
        {
            const std::string block = CasterStub::payload(64);
            while (feeding)
            {
                boost::system::error_code error;
                boost::asio::write(feed, boost::asio::buffer(block), error);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    // Joined however the test ends, a failed assertion too.
    const std::shared_ptr<void> stopFeeding(nullptr,
                                            [&](void*)
                                            {
                                                feeding = false;
                                                feeder.join();
                                            });

    NTRIPClient client{NTRIPClient::Limits{}};
    std::vector<std::string> mountpoints;
    std::string why;
    EXPECT_TRUE(eventually([&] { return client.requestSourcetable("127.0.0.1", casterPort, mountpoints, &why); }))
        << why;
    EXPECT_EQ(mountpoints, std::vector<std::string>{"MOUNT"});

    Terminal terminal;
    NTRIPClient::Settings settings{"127.0.0.1", casterPort, "", "", "MOUNT", terminal.path(), 115200};
    ASSERT_TRUE(client.start(settings));
    EXPECT_TRUE(eventually([&] { return terminal.read().size() >= 256; })) << client.statusText();
    EXPECT_EQ(client.state(), NTRIPClient::receiving);
    client.stop();
    ASSERT_TRUE(eventually([&] { return client.state() == NTRIPClient::idle; }));

    Terminal other;
    settings.mountpoint = "NOT_HERE";
    settings.serialPort = other.path();
    ASSERT_TRUE(client.start(settings));
    EXPECT_TRUE(eventually([&] { return client.state() == NTRIPClient::idle && client.statusError(); }))
        << client.statusText();
    EXPECT_EQ(other.read(), "") << client.statusText();
}
