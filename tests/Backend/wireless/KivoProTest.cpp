// The web-socket gateway of a network data aggregator against the base-station simulator's web-socket
// faces: the base station added under the gateway's serial, connected again later, refused while
// connected, and nothing kept of one that does not answer or whose certificate is not trusted.
#include "Backend/repository/DeviceTesting.h"
#include "Backend/wireless/BaseStation.h"
#include "support/DevsimProcess.h"
#include "vexa/core/support/TestCertificates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

class KivoProTest : public DevicesTest
{
protected:
    static constexpr const char* gateway = "KIVO-7";
    static std::string gatewayPath() { return std::string("devices/") + gateway + "/webSocketDevice"; }

    static Xdr addressOf(const std::string& url, std::uint32_t port)
    {
        Xdr request;
        request.writeString(url);
        request.writeUint(port);
        return request;
    }
    // The name the gateway replies, after its device type 0.
    static std::string connectThrough(const std::string& url, std::uint32_t port)
    {
        Xdr reply = call("POST", gatewayPath(), addressOf(url, port));
        EXPECT_EQ(reply.readUint(), 0u);
        std::string name = reply.readString();
        EXPECT_TRUE(reply.empty());
        return name;
    }
    static std::string rows()
    {
        return query("SELECT wirelessBaseStations.name, wirelessBaseStations.parentDeviceSerial, connections.type "
                     "FROM wirelessBaseStations JOIN connections USING (connection_id);");
    }
};

} // namespace

TEST_F(KivoProTest, ConnectsTheAggregatorsBaseStationOverAPlainWebSocket)
{
    repo().addWebSocketBaseStation(gateway);
    DevsimProcess simulator({"basestation", "--ws", "0"});
    const std::string name = connectThrough("ws://127.0.0.1", simulator.port());
    ASSERT_TRUE(repo().hasBaseStation(name));
    const std::shared_ptr<BaseStation> baseStation = repo().findBaseStation(name);
    EXPECT_TRUE(baseStation->isConnected());
    EXPECT_EQ(baseStation->parentDeviceId(), gateway);
    EXPECT_EQ(rows(), name + "," + gateway + ",4");
    EXPECT_EQ(activity()[Activity::newBaseStations].size(), 1u);

    // Taken off line, then asked for again: the stored one connects, no second row.
    call("DELETE", "devices/local/basestations/" + name + "/connection");
    EXPECT_FALSE(baseStation->isConnected());
    EXPECT_EQ(connectThrough("ws://127.0.0.1", simulator.port()), name);
    EXPECT_TRUE(baseStation->isConnected());
    EXPECT_EQ(rows(), name + "," + gateway + ",4");
    EXPECT_TRUE(baseStation->vexaBaseStation()->ping());

    // Connected already: refused with its name. Asked through a second simulator of the same serial, as
    // this one serves one session at a time.
    DevsimProcess twin({"basestation", "--ws", "0"});
    EXPECT_EQ(errorOf("POST", gatewayPath(), addressOf("ws://127.0.0.1", twin.port())),
              "503-003 A device is already connected on " + name + ".");
    EXPECT_TRUE(baseStation->isConnected());

    EXPECT_EQ(errorOf("GET", gatewayPath()), "405-001 Method (GET) Not Allowed.");
    EXPECT_EQ(errorOf("POST", gatewayPath(), addressOf("ws://127.0.0.1", 70000)).substr(0, 7), "400-001");
}

TEST_F(KivoProTest, ABaseStationThatDoesNotAnswerIsNotAdded)
{
    repo().addWebSocketBaseStation(gateway);
    DevsimProcess simulator({"basestation", "--ws", "0", "--silent"});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf("POST", gatewayPath(), addressOf("ws://127.0.0.1", simulator.port())),
              "500-004 Failed to communicate with the device.");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));
    EXPECT_EQ(rows(), "");
    EXPECT_TRUE(repo().copyBaseStations().empty());
}

TEST_F(KivoProTest, ASecureWebSocketNeedsATrustedCertificate)
{
    repo().addWebSocketBaseStation(gateway);
    const TestCertificates certificates("IP:127.0.0.1");
    const fs::path certificate = home() / (name + "-server.pem");
    const fs::path key = home() / (name + "-server.key");
    std::ofstream(certificate.string()) << certificates.serverCertificatePem;
    std::ofstream(key.string()) << certificates.serverKeyPem;
    DevsimProcess simulator(
        {"basestation", "--wss", "0", "--tls-cert", certificate.string(), "--tls-key", key.string()});

    EXPECT_NE(errorOf("POST", gatewayPath(), addressOf("wss://127.0.0.1", simulator.port())), "no error");
    EXPECT_EQ(rows(), "");

    // Trusted as the README says: the authority in the program's trusted-certificates file.
    const fs::path trusted =
        fs::path(std::getenv("XDG_DATA_HOME")) / "Tessaly" / "Quennix" / "trusted-certificates.pem";
    fs::create_directories(trusted.parent_path());
    std::ofstream(trusted.string()) << certificates.caPem;
    const std::string name = connectThrough("wss://127.0.0.1", simulator.port());
    EXPECT_TRUE(repo().findBaseStation(name)->isConnected());
    EXPECT_EQ(rows(), name + "," + gateway + ",5");
    fs::remove(trusted);
}
