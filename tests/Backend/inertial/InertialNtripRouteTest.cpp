// "ntripClient" and "ntripClientSettings" against the caster stub: status reads, the one-time error
// report, mountpoint lists and their missing parameters, a correction port that is no terminal, and all
// of it while the device itself is disconnected or in its bootloader.
#include "InertialRouteFixture.h"
#include "support/CasterStub.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::CasterStub;

namespace
{

struct Status
{
    bool connected = false;
    bool paused = false;
    std::string text;
    bool error = false;
    float age = 0;
};

Status statusOf(InertialSensor& sensor)
{
    client::PlainRequest plain("GET", "https://host/Quennix/devices/local/sensors/x/ntripClient?requestType=status",
                               client::PostData{});
    ApiCallHandler::ResponseBody body;
    sensor.delegate("ntripClient", "requestType=status")(plain, body);
    Xdr in(std::vector<Xdr::Bytes>{Xdr::Bytes(body)});
    Status status;
    status.connected = in.readBool();
    status.paused = in.readBool();
    status.text = in.readString();
    status.error = in.readBool();
    status.age = in.readFloat();
    in.readEnd();
    return status;
}

Xdr startRequest(std::uint16_t port, const std::string& devicePort, const std::string& password = "secret")
{
    Xdr body;
    body.writeString("127.0.0.1");
    body.writeUint(std::uint32_t{port});
    body.writeString("MOUNT1");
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
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        path = ptsname(master);
    }
    ~Terminal() { close(master); }
    int master = -1;
    std::string path;
};

class InertialNtripRouteTest : public InertialRouteTest
{
protected:
    // A device that is not usable: its routes of the device answer 503, the NTRIP ones still work.
    std::shared_ptr<InertialSensor> unusable(bool bootloader)
    {
        device = connect(bootloader ? "ntrip-bootloader" : "ntrip-disconnected");
        if (bootloader)
            device.sensor->setInBootloader(true);
        else
            device.sensor->disconnect(true);
        EXPECT_TRUE(errorOf(*device.sensor, "GET", "features").starts_with("503-001"));
        return device.sensor;
    }
    Device device;
};

TEST_F(InertialNtripRouteTest, StatusAndControlWithoutAUsableDevice)
{
    for (const bool bootloader : {false, true})
    {
        SCOPED_TRACE(bootloader ? "in the bootloader" : "disconnected");
        const std::shared_ptr<InertialSensor> sensor = unusable(bootloader);
        const Status never = statusOf(*sensor);
        EXPECT_FALSE(never.connected);
        EXPECT_FALSE(never.paused);
        EXPECT_EQ(never.text, "");
        EXPECT_FALSE(never.error);
        EXPECT_EQ(never.age, -1.0f);

        EXPECT_TRUE(callRaw(*sensor, "GET", "ntripClient", "requestType=stop").empty());
        EXPECT_TRUE(errorOf(*sensor, "GET", "ntripClient", "requestType=mountpoint&hostPort=2101")
                        .ends_with("=Host parameter not specified."));
        EXPECT_TRUE(errorOf(*sensor, "GET", "ntripClient", "requestType=mountpoint&host=127.0.0.1")
                        .ends_with("=Host port parameter not specified."));
        EXPECT_TRUE(errorOf(*sensor, "GET", "ntripClient").starts_with("400-001"));

        CasterStub caster;
        Xdr list = callXdr(*sensor, "GET", "ntripClient",
                           "requestType=mountpoint&host=127.0.0.1&hostPort=" + std::to_string(caster.port()));
        EXPECT_GT(list.readUint(), 0u);

        Xdr pause;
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
    callRaw(*sensor, "POST", "ntripClient", "", startRequest(closedPort, terminal.path));
    Status first;
    ASSERT_TRUE(eventually([&] { return (first = statusOf(*sensor)).error; }));
    EXPECT_FALSE(first.text.empty());
    const Status second = statusOf(*sensor);
    EXPECT_FALSE(second.error);
    EXPECT_EQ(second.text, first.text);
    callRaw(*sensor, "DELETE", "ntripClient");
}

TEST_F(InertialNtripRouteTest, TheCorrectionPortMustBeATerminal)
{
    const std::shared_ptr<InertialSensor> sensor = unusable(false);
    const fs::path file = folder / "not-a-port";
    fs::create_directories(folder);
    {
        fs::ofstream(file) << "x";
    }
    CasterStub caster;
    for (const std::string& port : {file.string(), std::string("/dev/null"), std::string("")})
    {
        SCOPED_TRACE(port);
        EXPECT_TRUE(
            errorOf(*sensor, "POST", "ntripClient", "", startRequest(caster.port(), port)).starts_with("400-001"));
        EXPECT_EQ(sensor->ntripClient().state(), NTRIPClient::idle);
    }
    EXPECT_EQ(caster.connections(), 0u);
}

TEST_F(InertialNtripRouteTest, SettingsTextIsStored)
{
    const std::shared_ptr<InertialSensor> sensor = unusable(true);
    Xdr save;
    save.writeString("{\"host\":\"caster\",\"hostPort\":2101}");
    callRaw(*sensor, "POST", "ntripClientSettings", "", save);
    Xdr read = callXdr(*sensor, "GET", "ntripClientSettings");
    EXPECT_EQ(read.readString(), "{\"host\":\"caster\",\"hostPort\":2101}");
    EXPECT_TRUE(errorOf(*sensor, "DELETE", "ntripClientSettings").starts_with("405-001"));
}

} // namespace
