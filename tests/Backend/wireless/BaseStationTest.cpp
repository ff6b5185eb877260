// The backend base station against the base-station simulator: its last communication time and what is
// stored of it, its list record, its route table and the checks every route makes first.
#include "Backend/wireless/BaseStation.h"
#include "Backend/repository/DeviceTesting.h"
#include "support/DevsimProcess.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

class BaseStationTest : public DevicesTest
{
protected:
    // A base station of the repository connected to the simulator over TCP.
    std::shared_ptr<BaseStation> connectedTo(const DevsimProcess& simulator, std::int32_t managed = 0)
    {
        vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
        device.timeout(5000);
        const std::string name = repo().newBaseStation(device.deviceName(), managed, device, "local",
                                                       TcpIpAddress{"127.0.0.1", simulator.port()});
        activity();
        return repo().findBaseStation(name);
    }
    // A stored base station that is not connected: rows only, loaded as at start-up.
    static std::shared_ptr<BaseStation> storedOnly(const std::string& name)
    {
        execute("INSERT INTO connections (connection_id, type, managed) VALUES (70, 3, 0);");
        execute("INSERT INTO wirelessBaseStations (name, parentDeviceSerial, connection_id) VALUES ('" + name +
                "', '', 70);");
        restart();
        return repo().findBaseStation(name);
    }
    static std::string storedTime(const BaseStation& baseStation)
    {
        return query("SELECT lastCommTime, lastCommTimeValid FROM wirelessBaseStations WHERE "
                     "wirelessBaseStation_id = " +
                     std::to_string(baseStation.id()) + ";");
    }
    static void store(const BaseStation& baseStation, std::uint64_t nanoseconds)
    {
        execute("UPDATE wirelessBaseStations SET lastCommTime = " + std::to_string(nanoseconds) +
                ", lastCommTimeValid = 1 WHERE wirelessBaseStation_id = " + std::to_string(baseStation.id()) + ";");
    }
};

std::uint64_t nanosecondsOf(const BaseStation::LastCommunication& last)
{
    return last.time.nanoseconds(last.time.epoch());
}

} // namespace

TEST_F(BaseStationTest, LastCommunicationIsTheLaterKnownTimeAndOnlyAKnownOneIsStored)
{
    // Nothing known: time 0, not valid, and nothing is written.
    const std::shared_ptr<BaseStation> quiet = storedOnly("base-quiet");
    BaseStation::LastCommunication none = quiet->lastCommunicationTime();
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(nanosecondsOf(none), 0u);
    EXPECT_EQ(none.deviceState, 255u);
    quiet->syncDb(repo().database());
    EXPECT_EQ(storedTime(*quiet), "NULL,0");

    // Stored only.
    store(*quiet, 1000);
    BaseStation::LastCommunication stored = quiet->lastCommunicationTime();
    EXPECT_TRUE(stored.valid);
    EXPECT_EQ(nanosecondsOf(stored), 1000u);

    // The library's only, then against stored times before, equal to and after it.
    DevsimProcess simulator({"basestation", "--tcp", "0"});
    const std::shared_ptr<BaseStation> heard = connectedTo(simulator);
    ASSERT_TRUE(heard->vexaBaseStation());
    const std::uint64_t library = heard->vexaBaseStation()->lastCommunicationTime().nanoseconds();
    ASSERT_GT(library, 0u);
    EXPECT_EQ(nanosecondsOf(heard->lastCommunicationTime()), library);
    EXPECT_TRUE(heard->lastCommunicationTime().valid);
    struct Case
    {
        std::uint64_t stored;
        std::uint64_t expected;
    };
    for (const Case& c : {Case{library - 1000, library}, Case{library, library}, Case{library + 1000, library + 1000}})
    {
        store(*heard, c.stored);
        EXPECT_EQ(nanosecondsOf(heard->lastCommunicationTime()), c.expected) << c.stored;
    }

    // syncDb writes the merged time: the stored one that is later stays, a later library time replaces it.
    store(*heard, library - 5000);
    heard->syncDb(repo().database());
    EXPECT_EQ(storedTime(*heard), std::to_string(library) + ",1");
    store(*heard, library + 5000);
    heard->syncDb(repo().database());
    EXPECT_EQ(storedTime(*heard), std::to_string(library + 5000) + ",1");
}

TEST_F(BaseStationTest, ADisconnectedBaseStationIsListedWithoutRadioAndEmptyTexts)
{
    const std::shared_ptr<BaseStation> baseStation = storedOnly("base-listed");
    Xdr written;
    baseStation->writeNewBaseStationInfo(written);
    Xdr record = readBack(written);
    EXPECT_EQ(record.readString(), "base-listed");
    for (int text = 0; text < 4; ++text)
        EXPECT_EQ(record.readString(), "") << text;
    EXPECT_EQ(record.readUint(), 0u);
    EXPECT_EQ(record.readUint(), 0u);
    EXPECT_TRUE(record.empty());
}

TEST_F(BaseStationTest, RoutesNotServedYetAndNearMissesAreUnknownPaths)
{
    DevsimProcess simulator({"basestation", "--tcp", "0"});
    const std::shared_ptr<BaseStation> baseStation = connectedTo(simulator);
    const std::string base = "devices/local/basestations/" + baseStation->name() + "/";
    for (const std::string path : {"config/", "Config", "ping2", "xconnection", "vexaInfo/"})
        EXPECT_EQ(errorOf("GET", base + path),
                  "500-001 Unknown Error Occurred: No ApiFunc corresponding to URI path: " + path + ".")
            << path;
    // The connected device's route follows the base station's own.
    EXPECT_FALSE(call("GET", base + "recordBinary").readBool());
}

TEST_F(BaseStationTest, ThePrologueChecksTheConnectionBeforeTheMethod)
{
    DevsimProcess simulator({"basestation", "--tcp", "0"});
    const std::shared_ptr<BaseStation> baseStation = connectedTo(simulator);
    const auto prologue = [&](const char* method)
    {
        return bridgeErrorOf(
            [&]
            {
                client::PlainRequest request(method, "https://host/Quennix/x", {});
                baseStation->prologue(request, {HttpMethod::Get, HttpMethod::Post});
            });
    };
    EXPECT_EQ(prologue("GET"), "no error");
    EXPECT_EQ(prologue("POST"), "no error");
    EXPECT_EQ(prologue("HEAD"), "405-001 Method (HEAD) Not Allowed.");
    baseStation->disconnect(false);
    for (const char* method : {"GET", "HEAD"})
        EXPECT_EQ(prologue(method), "503-001 The device (" + baseStation->name() + ") is not connected.") << method;
}

namespace
{

// The command time-outs of a connected base station: base-station commands, node commands.
std::string timeoutsOf(const BaseStation& baseStation)
{
    const std::optional<vexa::BaseStation> device = baseStation.vexaBaseStation();
    if (!device)
        return "none";
    return std::to_string(device->baseCommandsTimeout()) + "/" + std::to_string(device->nodeCommandsTimeout());
}

// Framed pings of the base station in a simulator's command log.
int pingsIn(const fs::path& log)
{
    // Type 0x30 to the base station's address, a payload of the two bytes of command 1, in the first or
    // the third framing.
    static const std::regex ping(" 30 (00 00 )?12 34 (00 )?02 00 01 ");
    std::istringstream lines(fileText(log));
    int pings = 0;
    for (std::string line; std::getline(lines, line);)
        pings += std::regex_search(line, ping) ? 1 : 0;
    return pings;
}

} // namespace

TEST_F(BaseStationTest, TimeoutsSuitTheLinkAndTheModel)
{
    const auto storedTimeout = [](const BaseStation& baseStation)
    {
        return query("SELECT connections.timeout FROM connections JOIN wirelessBaseStations USING (connection_id) "
                     "WHERE wirelessBaseStation_id = " +
                     std::to_string(baseStation.id()) + ";");
    };
    const auto connectAgain =
        [](BaseStation& baseStation, const DevsimProcess& simulator, std::int32_t managed, const std::string& parent)
    {
        baseStation.disconnect(false);
        vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
        device.timeout(5000);
        baseStation.connectTcpIp(managed, device, parent, "127.0.0.1", simulator.port());
    };

    // Serial: the library's own time-out, nothing measured or stored.
    {
        DevsimProcess simulator({"basestation", "--pty", "--model", "kivoBase_200"});
        vexa::BaseStation device(vexa::Connection::Serial(simulator.address(), 921600));
        const std::string library = std::to_string(device.baseCommandsTimeout());
        const std::string name = repo().newBaseStation(device.deviceName(), 0, device, "local",
                                                       SerialPortAddress{simulator.address(), 921600});
        const std::shared_ptr<BaseStation> serial = repo().findBaseStation(name);
        EXPECT_EQ(library, "20");
        EXPECT_EQ(timeoutsOf(*serial), "20/80");
        EXPECT_EQ(storedTimeout(*serial), "NULL");
        repo().removeBaseStation(name);
    }

    // Found on the network by the enumerator: short, without reading the model or pinging.
    {
        const fs::path log = home() / (name + "-quick.log");
        DevsimProcess simulator({"basestation", "--tcp", "0", "--model", "kivo_1000", "--log", log.string()});
        const std::shared_ptr<BaseStation> quick = connectedTo(simulator, 1);
        EXPECT_EQ(timeoutsOf(*quick), "350/575");
        EXPECT_EQ(pingsIn(log), 0);
        EXPECT_EQ(storedTimeout(*quick), "NULL");
        repo().removeBaseStation(quick->name());
    }

    // A data aggregator without a stored time-out: three pings, their mean and a margin, stored; the next
    // connect takes the stored one; a new path measures again.
    {
        const fs::path log = home() / (name + "-measured.log");
        DevsimProcess simulator(
            {"basestation", "--tcp", "0", "--model", "kivo_1000", "--reply-delay", "40", "--log", log.string()});
        const std::shared_ptr<BaseStation> measured = connectedTo(simulator);
        EXPECT_EQ(pingsIn(log), 3);
        const std::uint64_t timeout = measured->vexaBaseStation()->baseCommandsTimeout();
        EXPECT_GE(timeout, 140u);
        EXPECT_LT(timeout, 5000u);
        EXPECT_EQ(storedTimeout(*measured), std::to_string(timeout));

        execute("UPDATE connections SET timeout = 250;");
        connectAgain(*measured, simulator, 0, "local");
        EXPECT_EQ(timeoutsOf(*measured), "250/425");
        EXPECT_EQ(storedTimeout(*measured), "250");
        EXPECT_EQ(pingsIn(log), 3);

        connectAgain(*measured, simulator, 0, "KIVO-2");
        EXPECT_EQ(query("SELECT parentDeviceSerial FROM wirelessBaseStations;"), "KIVO-2");
        EXPECT_EQ(pingsIn(log), 6);
        EXPECT_NE(storedTimeout(*measured), "250");
        EXPECT_EQ(storedTimeout(*measured), std::to_string(measured->vexaBaseStation()->baseCommandsTimeout()));
        repo().removeBaseStation(measured->name());
    }

    // Another model keeps the library's time-out.
    {
        DevsimProcess simulator({"basestation", "--tcp", "0", "--model", "kivoBase_200"});
        const std::shared_ptr<BaseStation> other = connectedTo(simulator);
        EXPECT_EQ(timeoutsOf(*other), "5000/7550");
        EXPECT_EQ(storedTimeout(*other), "NULL");
        repo().removeBaseStation(other->name());
    }
}

TEST_F(BaseStationTest, AnUnansweredLatencyPingLeavesThePatientTimeoutAndStoresNothing)
{
    DevsimProcess simulator({"basestation", "--tcp", "0", "--model", "kivo_1000", "--drop-pings", "1"});
    vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
    // Patient for the identification, short afterwards: the connect must set its own.
    device.timeout(5000);
    const std::string name = device.deviceName();
    device.timeout(1000);
    repo().newBaseStation(name, 0, device, "local", TcpIpAddress{"127.0.0.1", simulator.port()});
    const std::shared_ptr<BaseStation> baseStation = repo().findBaseStation(name);
    EXPECT_EQ(timeoutsOf(*baseStation), "5000/7550");
    EXPECT_EQ(query("SELECT timeout FROM connections;"), "NULL");
}

TEST_F(BaseStationTest, AConnectionEventIsPostedOnlyWhenItChanges)
{
    DevsimProcess simulator({"basestation", "--tcp", "0", "--frequency", "17"});
    const std::shared_ptr<BaseStation> baseStation = connectedTo(simulator);
    const std::string name = baseStation->name();
    baseStation->notifyConnected();
    baseStation->notifyConnected();
    EXPECT_TRUE(activity()[Activity::connectionEvents].empty());
    baseStation->vexaBaseStation()->changeFrequency(static_cast<vexa::WirelessTypes::Frequency>(20));
    baseStation->notifyConnected();
    baseStation->notifyConnected();
    EXPECT_EQ(activity()[Activity::connectionEvents], std::vector<std::string>{"1," + name + ",local,1,20"});
}
