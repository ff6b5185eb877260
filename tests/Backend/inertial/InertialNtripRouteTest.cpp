// "ntripClient" and "ntripClientSettings" against the caster stub: status reads, the one-time error
// report, mountpoint lists and their missing parameters, a refused login, a correction port that is no
// terminal, and all of it while the device itself is disconnected or in its bootloader.
#include "Backend/Utils.h"
#include "Backend/support/PushRecorder.h"
#include "InertialRouteFixture.h"
#include "support/CasterStub.h"
#include "support/LogRecorder.h"
#include "support/ScopedEnv.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::CasterStub;

namespace
{

// The fields stand in the order in which the status reply carries them, which is also the order
// statusOf reads them in.
struct Status
{
    bool connected = false;
    bool paused = false;
    std::string text;
    bool error = false;
    float age = 0;
};

// Sends the request through the sensor's delegate and decodes the reply. A read has a side effect:
// it takes the error flag with it, so a test that waits for an error must keep the very status
// that carried it.
Status statusOf(InertialSensor& sensor)
{
    client::PlainRequest plain("GET", "https://host/Quennix/devices/local/sensors/x/ntripClient?requestType=status",
                               client::PostData{});
    ApiCallHandler::ResponseBody body;
    sensor.delegate("ntripClient", "requestType=status")(plain, body);
    Xdr in(std::vector<Xdr::Bytes>{Xdr::Bytes(body)});
    Status status;
    // The reply carries no field names, so these reads must follow its order exactly: two bools,
    // the text, a bool, the float. A swapped pair would decode into wrong values.
    status.connected = in.readBool();
    status.paused = in.readBool();
    status.text = in.readString();
    status.error = in.readBool();
    status.age = in.readFloat();
    in.readEnd();
    return status;
}

// Builds the body of a POST to "ntripClient": host, port, mountpoint, user, password, device port,
// and a last number. The order is the protocol. The defaults suit a start that should go through,
// so a test names only what it wants to be different.
Xdr startRequest(std::uint16_t port, const std::string& devicePort, const std::string& password = "secret",
                 const std::string& mountpoint = "MOUNT1")
{
    Xdr body;
    body.writeString("127.0.0.1");
    // The port is 16 bits wide here but travels as a 32-bit number, hence the widening.
    body.writeUint(std::uint32_t{port});
    body.writeString(mountpoint);
    body.writeString("user");
    body.writeString(password);
    body.writeString(devicePort);
    body.writeUint(std::uint32_t{115200});
    return body;
}

// The test's end of a pseudo-terminal, whose other end takes the corrections.
struct Terminal
{
    Terminal()
    {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal, and
        // O_NONBLOCK keeps a read on this end from waiting for corrections.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        // The other end can be opened only after grantpt and unlockpt have both succeeded, so path
        // is not handed out before that.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        // ptsname answers with a pointer to a static buffer that a later call overwrites.
        // Assigning it to the string copies the name at once.
        path = ptsname(master);
    }
    // Closing this end hangs up the other one, so a Terminal has to outlive the session writing to
    // its path. The tests therefore send DELETE before it leaves scope.
    ~Terminal() { close(master); }
    int master = -1;
    std::string path;
};

// Keeps the device and the environment the password store sees together for one test. Members are
// destroyed in reverse order, so the device goes before the two environment guards do.
class InertialNtripRouteTest : public InertialRouteTest
{
protected:
    // A device that is not usable: its routes of the device answer 503, the NTRIP ones still work.
    std::shared_ptr<InertialSensor> unusable(bool bootloader)
    {
        // Kept in the fixture, not in a local, so that the device lives on after this returns. A
        // second call replaces the first device, as the loop over both states does.
        device = connect(bootloader ? "ntrip-bootloader" : "ntrip-disconnected");
        if (bootloader)
            device.sensor->setInBootloader(true);
        else
            device.sensor->disconnect(true);
        // Proves the premise: were the device still usable, the tests would pass without showing
        // anything about an unusable one. It is an EXPECT because a function that returns a value
        // cannot use ASSERT.
        EXPECT_TRUE(errorOf(*device.sensor, "GET", "features").starts_with("503-001"));
        return device.sensor;
    }
    // The password's file store, whatever desktop the tests run on: the store is made on its first use.
    const testsupport::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    // With the bus address unset, D-Bus clients fall back to a socket in the runtime directory, so
    // unsetting the address alone would not keep the desktop's bus out.
    const testsupport::ScopedEnv noRuntime{"XDG_RUNTIME_DIR", nullptr};
    Device device;
};

TEST_F(InertialNtripRouteTest, StatusAndControlWithoutAUsableDevice)
{
    for (const bool bootloader : {false, true})
    {
        SCOPED_TRACE(bootloader ? "in the bootloader" : "disconnected");
        const std::shared_ptr<InertialSensor> sensor = unusable(bootloader);
        // No session was ever started on this sensor, so this is the initial status. Its age is
        // -1, which sets "no correction yet" apart from a correction that is 0 old.
        const Status never = statusOf(*sensor);
        EXPECT_FALSE(never.connected);
        EXPECT_FALSE(never.paused);
        EXPECT_EQ(never.text, "");
        EXPECT_FALSE(never.error);
        EXPECT_EQ(never.age, -1.0f);

        // Stopping without a session is no error; the answer is simply empty.
        EXPECT_TRUE(callRaw(*sensor, "GET", "ntripClient", "requestType=stop").empty());
        // Each of the two requests leaves out one parameter, so each message is tied to the
        // parameter that is really missing.
        EXPECT_TRUE(errorOf(*sensor, "GET", "ntripClient", "requestType=mountpoint&hostPort=2101")
                        .ends_with("=Host parameter not specified."));
        EXPECT_TRUE(errorOf(*sensor, "GET", "ntripClient", "requestType=mountpoint&host=127.0.0.1")
                        .ends_with("=Host port parameter not specified."));
        // Without a requestType there is nothing to choose a reply by, and the GET is refused as a
        // bad request.
        EXPECT_TRUE(errorOf(*sensor, "GET", "ntripClient").starts_with("400-001"));

        CasterStub caster;
        // The list starts with its count. Only that is checked here, because the entries are the
        // stub's default ones.
        Xdr list = callXdr(*sensor, "GET", "ntripClient",
                           "requestType=mountpoint&host=127.0.0.1&hostPort=" + std::to_string(caster.port()));
        EXPECT_GT(list.readUint(), 0u);

        Xdr pause;
        // The bool says whether the corrections should run, not whether to pause: false pauses and
        // true resumes.
        pause.writeBool(false);
        callRaw(*sensor, "PUT", "ntripClient", "", pause);
        EXPECT_TRUE(statusOf(*sensor).paused);
        Xdr resume;
        resume.writeBool(true);
        callRaw(*sensor, "PUT", "ntripClient", "", resume);
        EXPECT_FALSE(statusOf(*sensor).paused);
        callRaw(*sensor, "DELETE", "ntripClient");
        EXPECT_TRUE(errorOf(*sensor, "PATCH", "ntripClient").starts_with("405-001"));
    }
}

TEST_F(InertialNtripRouteTest, AnErrorIsReportedByOneStatusRead)
{
    const std::shared_ptr<InertialSensor> sensor = unusable(false);
    Terminal terminal;
    // A port nobody listens on: the caster stub's, once it is gone.
    std::uint16_t closedPort = 0;
    {
        CasterStub caster;
        closedPort = caster.port();
    }
    // The start itself is accepted although nobody listens on the port. The failed connection
    // shows up later, in the status.
    callRaw(*sensor, "POST", "ntripClient", "", startRequest(closedPort, terminal.path));
    Status first;
    // The lambda stores each read in first, so the read that carried the flag is kept. Reading
    // again after the wait would find the flag already cleared.
    ASSERT_TRUE(eventually([&] { return (first = statusOf(*sensor)).error; }));
    EXPECT_FALSE(first.text.empty());
    // Only the flag is used up by a read; the text stays, so a later reader can still see what
    // went wrong.
    const Status second = statusOf(*sensor);
    EXPECT_FALSE(second.error);
    EXPECT_EQ(second.text, first.text);
    callRaw(*sensor, "DELETE", "ntripClient");
}

TEST_F(InertialNtripRouteTest, ACasterThatRefusesTheLoginAndClosesAtOnceIsReportedWithItsStatus)
{
    const PushRecorder pushes;
    const std::shared_ptr<InertialSensor> sensor = unusable(false);
    // Closed right after the status line: no header line, no blank line.
    CasterStub caster(CasterStub::Options{.rawAnswer = "HTTP/1.0 401 Unauthorized\r\n"});
    const std::string list401 =
        errorOf(*sensor, "GET", "ntripClient",
                "requestType=mountpoint&host=127.0.0.1&hostPort=" + std::to_string(caster.port()));
    // The caster's status line is passed on word for word, although the connection closed before
    // the header was complete.
    EXPECT_TRUE(list401.starts_with("500-005")) << list401;
    EXPECT_TRUE(list401.ends_with("Error processing Sourcetable: HTTP/1.0 401 Unauthorized")) << list401;
    // A refused list belongs to the request that asked for it. It must not show up as an error of
    // the correction session, which has not been started yet.
    Status status = statusOf(*sensor);
    EXPECT_EQ(status.text, "");
    EXPECT_FALSE(status.error);

    Terminal terminal;
    callRaw(*sensor, "POST", "ntripClient", "", startRequest(caster.port(), terminal.path, "wrong"));
    // The last read stays in status, so the text and connected checks below look at the same reply
    // that had the error set.
    ASSERT_TRUE(eventually([&] { return (status = statusOf(*sensor)).error; }));
    const std::string refused = "Error processing correction data request response: HTTP/1.0 401 Unauthorized";
    EXPECT_EQ(status.text, refused);
    EXPECT_FALSE(status.connected);
    // The status read took the error flag; the page is told of the end all the same, once.
    const std::string told =
        "quennix.deviceMenu.ntripNotice(\"ended\", \"" + sensor->name() + "\", \"" + refused + "\")";
    EXPECT_TRUE(eventually([&] { return pushes.containing(told).size() == 1; }));
    callRaw(*sensor, "DELETE", "ntripClient");

    // A caster of one mountpoint lists it.
    CasterStub own(CasterStub::Options{
        .sourcetable = "STR;OWN;Own base;RTCM 3.2;1005(10);2;GPS;NONE;DEU;50.00;8.00;1;0;sNTRIP;none;B;N;0;\r\n"});
    Xdr list = callXdr(*sensor, "GET", "ntripClient",
                       "requestType=mountpoint&host=127.0.0.1&hostPort=" + std::to_string(own.port()));
    // The name comes from the second field of the STR line, OWN, and not from the "Own base" after
    // it. The reply is the count 1, that one string, and its end.
    ASSERT_EQ(list.readUint(), 1u);
    EXPECT_EQ(list.readString(), "OWN");
    list.readEnd();
}

// A reload answers why it brings no list, and leaves a running session and its status as they are.
TEST_F(InertialNtripRouteTest, AFailedReloadSaysWhyAndLeavesTheSessionAlone)
{
    const PushRecorder pushes;
    const std::shared_ptr<InertialSensor> sensor = unusable(false);
    // 60000 bytes in pieces of 100 make 600 pieces, 10 ms apart: about six seconds of stream. The
    // session has to be still connected at the checks below, so a much shorter payload would break
    // them.
    CasterStub streaming(
        CasterStub::Options{.payloadSize = 60000, .pieceSize = 100, .pieceInterval = std::chrono::milliseconds(10)});
    Terminal terminal;
    callRaw(*sensor, "POST", "ntripClient", "", startRequest(streaming.port(), terminal.path));
    // The failed reloads prove something only against a session that is really up, so the test
    // stops here if it does not connect.
    ASSERT_TRUE(eventually([&] { return statusOf(*sensor).connected; }));

    std::uint16_t closedPort = 0;
    {
        CasterStub gone;
        closedPort = gone.port();
    }
    // This caster does answer, but lists no mountpoint, which has a code of its own, 500-012. The
    // failed connection and the 404 share 500-005 and differ only in their text.
    CasterStub empty(CasterStub::Options{.sourcetable = ""});
    CasterStub notFound(CasterStub::Options{.rawAnswer = "HTTP/1.1 404 Not Found\r\n\r\n"});
    const struct
    {
        std::uint16_t port;
        std::string code;
        std::string why;
    } cases[] = {
        {closedPort, "500-005", "Error connecting to NTRIP server for Sourcetable request: Connection refused"},
        {notFound.port(), "500-005", "Error processing Sourcetable: HTTP/1.1 404 Not Found"},
        {empty.port(), "500-012", "The caster's sourcetable lists no mountpoint"},
    };
    for (const auto& c : cases)
    {
        // Each reload asks a different caster than the one the session runs on, so a client that
        // shared its state between the two would show it in the status below.
        const std::string error = errorOf(*sensor, "GET", "ntripClient",
                                          "requestType=mountpoint&host=127.0.0.1&hostPort=" + std::to_string(c.port));
        EXPECT_TRUE(error.starts_with(c.code)) << error;
        EXPECT_TRUE(error.ends_with(c.why)) << error;
    }
    // Read once, so that the three checks see one moment. The text must still be the session's own
    // success message and not one of the three reload failures.
    const Status status = statusOf(*sensor);
    EXPECT_TRUE(status.connected);
    EXPECT_FALSE(status.error);
    EXPECT_EQ(status.text, "Successfully processed correction data request response");

    // A start the client would refuse is answered with its cause, and the session runs on.
    const std::string refused =
        errorOf(*sensor, "POST", "ntripClient", "", startRequest(streaming.port(), terminal.path, "secret", "MOUNT 1"));
    // "MOUNT 1" has a space in it. The mountpoint becomes part of the request line sent to the
    // caster, where a space ends the path, so it is refused before anything is sent.
    EXPECT_TRUE(refused.starts_with("400-007")) << refused;
    EXPECT_NE(refused.find("The NTRIP mountpoint must not contain control characters or spaces"), std::string::npos)
        << refused;
    EXPECT_TRUE(statusOf(*sensor).connected);
    callRaw(*sensor, "DELETE", "ntripClient");
    // The stop completes in the background. Looking for notices before the client is idle could
    // miss one that the stop was still about to send.
    EXPECT_TRUE(eventually([&] { return sensor->ntripClient().state() == NTRIPClient::idle; }));
    EXPECT_TRUE(pushes.containing("ntripNotice(").empty()) << "a stop is no end to tell";
}

TEST_F(InertialNtripRouteTest, TheCorrectionPortMustBeATerminal)
{
    const std::shared_ptr<InertialSensor> sensor = unusable(false);
    const fs::path file = folder / "not-a-port";
    // The folder may not exist yet, and opening the file for writing would not create it.
    fs::create_directories(folder);
    {
        fs::ofstream(file) << "x";
    }
    CasterStub caster;
    for (const std::string& port : {file.string(), std::string("/dev/null"), std::string("")})
    {
        SCOPED_TRACE(port);
        // A regular file, a character device and an empty path are all refused. /dev/null is the
        // telling one: it opens and takes writes like a port, so being able to open the path is
        // not enough.
        EXPECT_TRUE(
            errorOf(*sensor, "POST", "ntripClient", "", startRequest(caster.port(), port)).starts_with("400-001"));
        EXPECT_EQ(sensor->ntripClient().state(), NTRIPClient::idle);
    }
    // The port is checked before the caster is contacted: after three refused starts it has not
    // seen a single connection.
    EXPECT_EQ(caster.connections(), 0u);
}

TEST_F(InertialNtripRouteTest, TheMountpointRequestsHostPortIsItsWholeTextInDecimal)
{
    const std::shared_ptr<InertialSensor> sensor = unusable(false);
    CasterStub caster;
    const std::string port = std::to_string(caster.port());
    // Each once read as the port of its first digits (7120, 0), or cut to 16 bits.
    for (const std::string& text : {port + ".9", port + "abc", "0x" + port, port + "e0", std::string("-") + port})
    {
        const std::string error =
            errorOf(*sensor, "GET", "ntripClient", "requestType=mountpoint&host=127.0.0.1&hostPort=" + text);
        EXPECT_TRUE(error.starts_with("400-001 Host port ")) << text << ": " << error;
    }
    // Cut to 16 bits, this number would be the caster's own port again: 7120 + 65536 = 72656,
    // which wraps to 7120. The request would then succeed, so the range has to be checked before
    // the number is narrowed.
    EXPECT_EQ(errorOf(*sensor, "GET", "ntripClient",
                      "requestType=mountpoint&host=127.0.0.1&hostPort=" + std::to_string(caster.port() + 65536)),
              "400-001 Host port parameter not specified.");
    // Counted before the good request below, which does connect. That request then shows that the
    // caster was reachable all along and that the refusals were due to the text.
    EXPECT_EQ(caster.connections(), 0u);
    Xdr list = callXdr(*sensor, "GET", "ntripClient", "requestType=mountpoint&host=127.0.0.1&hostPort=" + port);
    EXPECT_GT(list.readUint(), 0u);
}

TEST_F(InertialNtripRouteTest, SettingsTextIsStored)
{
    const std::shared_ptr<InertialSensor> sensor = unusable(true);
    Xdr save;
    save.writeString("{\"host\":\"caster\",\"hostPort\":2101}");
    callRaw(*sensor, "POST", "ntripClientSettings", "", save);
    // The stored text comes back with "passwordSet" added at its end, which the saved text did not
    // have.
    Xdr read = callXdr(*sensor, "GET", "ntripClientSettings");
    // Told whether a password is kept, never which.
    EXPECT_EQ(read.readString(), "{\"host\":\"caster\",\"hostPort\":2101,\"passwordSet\":false}");
    EXPECT_TRUE(errorOf(*sensor, "DELETE", "ntripClientSettings").starts_with("405-001"));

    // Only the settings' own members, each of its kind: anything else is refused and the stored text stays.
    for (const char* text : {"host=caster;password=Plain-Secret-5521", "[1,2]", R"({"host":"caster","pass":"x"})",
                             R"({"host":7})", R"({"hostPort":"70000"})", R"({"hostPort":-1})",
                             R"({"deviceBaud":"fast"})", R"({"endpointList":"a"})", R"({"password":5})"})
    {
        SCOPED_TRACE(text);
        Xdr bad;
        bad.writeString(text);
        // The texts cover what is no JSON object, an unknown member, members of the wrong kind,
        // and the ports 70000 and -1, which lie outside 0 to 65535.
        EXPECT_TRUE(errorOf(*sensor, "POST", "ntripClientSettings", "", bad).starts_with("400-007"));
    }
    // Compared after the whole loop: one refused text that was stored anyway, even in part, would
    // show up here.
    EXPECT_EQ(callXdr(*sensor, "GET", "ntripClientSettings").readString(),
              "{\"host\":\"caster\",\"hostPort\":2101,\"passwordSet\":false}");
    // A text of another shape stored before is not answered.
    Preferences::instance().setNTRIPSettings("host=caster;password=Plain-Secret-5521");
    // The preference was set directly, past the route's checks. The answer is an empty string
    // instead of the old text, which would have shown its password.
    EXPECT_EQ(callXdr(*sensor, "GET", "ntripClientSettings").readString(), "");
}

TEST_F(InertialNtripRouteTest, ThePasswordIsKeptApartAndNeverShown)
{
    // Made before the sensor, so that the lines logged while connecting are recorded as well.
    const testsupport::LogRecorder log;
    const std::shared_ptr<InertialSensor> sensor = unusable(false);
    const std::string password = "Caster-Secret-7719";
    auto save = [&](const std::string& text)
    {
        Xdr body;
        body.writeString(text);
        callRaw(*sensor, "POST", "ntripClientSettings", "", body);
    };
    auto load = [&] { return callXdr(*sensor, "GET", "ntripClientSettings").readString(); };

    // The password is saved along with the other settings in one text; the route has to split it
    // off before storing the rest.
    save(R"({"host":"127.0.0.1","username":"user","password":")" + password + R"("})");
    std::string stored = load();
    EXPECT_EQ(stored.find(password), std::string::npos);
    EXPECT_EQ(stored.find("\"password\""), std::string::npos);
    EXPECT_NE(stored.find("\"passwordSet\":true"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"host\":\"127.0.0.1\""), std::string::npos) << stored;
    const fs::path file = fs::path(Preferences::instance().applicationDataPath().string()) / "ntrip-password.secret";
    // The word struct is needed: stat is also the name of the function called below, and the
    // function hides the type.
    struct stat status
    {
    };
    // An ASSERT, because without a file there would be no mode to check.
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file type bits, so 0100600 becomes 0600: the owner may read and write,
    // nobody else anything.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A start without a password sends the stored one to the caster.
    {
        CasterStub caster;
        Terminal terminal;
        callRaw(*sensor, "POST", "ntripClient", "", startRequest(caster.port(), terminal.path, ""));
        const std::string credentials = "user:" + password;
        // Basic authentication is the base64 text of user and password joined by a colon, here
        // "user:Caster-Secret-7719". The request body's password is empty, so this line can come
        // only from the store.
        const std::string expected =
            "Authorization: Basic " +
            base64Encode(reinterpret_cast<const unsigned char*>(credentials.data()), credentials.size());
        EXPECT_TRUE(eventually(
            [&]
            {
                // Copied into a local first, so that begin and end belong to the same vector and
                // not to two separate answers.
                const std::vector<std::string> lines = caster.headerLines();
                return std::find(lines.begin(), lines.end(), expected) != lines.end();
            }));
        callRaw(*sensor, "DELETE", "ntripClient");
        EXPECT_EQ(statusOf(*sensor).text.find(password), std::string::npos);
    }

    // Saved without a password, the stored one stays; an empty one removes it.
    save(R"({"host":"caster"})");
    // Leaving the password out and sending it empty mean different things: the first keeps what is
    // stored, the second deletes it, together with its file.
    EXPECT_NE(load().find("\"passwordSet\":true"), std::string::npos);
    save(R"({"host":"caster","password":""})");
    EXPECT_NE(load().find("\"passwordSet\":false"), std::string::npos);
    EXPECT_FALSE(fs::exists(file));

    // A text stored before passwords were kept apart gives its password up on the first read.
    Preferences::instance().setNTRIPSettings(R"({"host":"old","password":"Older-Secret-4411"})");
    // This read does the moving. It has to come before the checks of the preferences and the
    // database below, which would otherwise still find the old password.
    stored = load();
    EXPECT_EQ(stored.find("Older-Secret-4411"), std::string::npos);
    EXPECT_NE(stored.find("\"passwordSet\":true"), std::string::npos);
    EXPECT_EQ(Preferences::instance().getNTRIPSettings().find("Older-Secret-4411"), std::string::npos);

    // Searches the raw bytes of the file, because a value that the preferences no longer return
    // can still be present in it.
    const std::string database = fileText(Preferences::instance().applicationDataPath() / "preferences.db");
    EXPECT_EQ(database.find(password), std::string::npos);
    // The moved password leaves no copy in the file's freed pages.
    EXPECT_EQ(database.find("Older-Secret-4411"), std::string::npos);
    // The recorder has run since the start of the test, so this covers saving, the start, the
    // login and the move.
    for (const std::string& line : log.texts())
    {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find("Older-Secret-4411"), std::string::npos) << line;
    }
    // Removes the moved password by the empty-password rule shown above, so the store is not left
    // holding it when the test ends.
    save(R"({"password":""})");
}

} // namespace
