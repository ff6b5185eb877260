// The base station's information and settings routes against the base-station simulator, over TCP and a
// pseudo-terminal: what they read and write on the device, and what they refuse before sending anything.
#include "Backend/repository/DeviceTesting.h"
#include "Backend/support/GoldenBytes.h"
#include "Backend/wireless/BaseStation.h"
#include "support/DevsimProcess.h"
#include "vexa/wireless/BaseStationEepromMap.h"
#include "vexa/wireless/BaseStation_Impl.h"

#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

class BaseStationRoutesTest : public DevicesTest
{
protected:
    enum class Link
    {
        tcp,
        pty,
    };

    // A simulator with the options, and its base station connected to the repository.
    struct Connected
    {
        std::unique_ptr<DevsimProcess> simulator;
        std::shared_ptr<BaseStation> baseStation;
        std::string path;
    };

    Connected connect(Link link, std::vector<std::string> options, std::int32_t managed = 0)
    {
        options.insert(options.begin(), {"basestation", link == Link::tcp ? "--tcp" : "--pty"});
        if (link == Link::tcp)
            options.insert(options.begin() + 2, "0");
        Connected connected;
        connected.simulator = std::make_unique<DevsimProcess>(options);
        const DevsimProcess& simulator = *connected.simulator;
        std::string name;
        if (link == Link::tcp)
        {
            vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
            device.timeout(5000);
            name = repo().newBaseStation(device.deviceName(), managed, device, "local",
                                         TcpIpAddress{"127.0.0.1", simulator.port()});
        }
        else
        {
            vexa::BaseStation device(vexa::Connection::Serial(simulator.address(), 921600));
            // the serial default is far shorter, and a loaded machine can miss it
            device.timeout(5000);
            name = repo().newBaseStation(device.deviceName(), managed, device, "local",
                                         SerialPortAddress{simulator.address(), 921600});
        }
        activity();
        connected.baseStation = repo().findBaseStation(name);
        connected.path = "devices/local/basestations/" + name + "/";
        return connected;
    }

    // The EEPROM word at `location` as the device holds it, past the cache.
    static std::uint32_t word(const Connected& connected, std::uint16_t location)
    {
        Xdr reply = call("GET", connected.path + "eeprom?format=1&location=" + std::to_string(location));
        EXPECT_EQ(reply.readUint(), location);
        EXPECT_EQ(reply.readUint(), 1u);
        return reply.readUint();
    }

    static std::string uints(Xdr reply)
    {
        std::string text;
        while (!reply.empty())
            text += (text.empty() ? "" : " ") + std::to_string(reply.readUint());
        return text;
    }
};

// A base station that knows its radio channel without asking the device: over a silent link, connected
// as the enumerator connects one (no time-out measured), it is never heard from.
class UnheardBaseStation : public vexa::BaseStation_Impl
{
public:
    using BaseStation_Impl::BaseStation_Impl;
    using BaseStation_Impl::readEeprom;
    vexa::Value readEeprom(const vexa::EepromLocation& location) override
    {
        if (location.location() == vexa::BaseStationEepromMap::FREQUENCY.location())
            return vexa::Value(std::uint16_t{15});
        return BaseStation_Impl::readEeprom(location);
    }
};

std::string linkName(int link)
{
    return link == 0 ? "tcp" : "pty";
}

} // namespace

TEST_F(BaseStationRoutesTest, InformationRoutesOverEachLink)
{
    for (const Link link : {Link::tcp, Link::pty})
    {
        SCOPED_TRACE(linkName(static_cast<int>(link)));
        const fs::path log = home() / (name + "-" + linkName(static_cast<int>(link)) + ".log");
        Connected plain = connect(link, {"--model", "kivoBase_200", "--firmware", "5.39166.0", "--eeprom", "120=0x0203",
                                         "--log", log.string()});

        // A connect over the network reads the record first (its architecture word, 122, is read past the
        // cache); one over a serial line does not.
        EXPECT_EQ(fileText(log).find(" 00 73 00 7A ") != std::string::npos, link == Link::tcp);

        // The record; an unset architecture word reads 0.
        Xdr info = call("GET", plain.path + "vexaInfo");
        const std::uint32_t model = info.readUint();
        EXPECT_EQ(model, static_cast<std::uint32_t>(vexa::WirelessModels::kivoBase_200));
        EXPECT_EQ(info.readUint(), 5u);
        EXPECT_EQ(info.readUint(), 39166u);
        EXPECT_EQ(info.readString(), plain.baseStation->vexaBaseStation()->serial());
        EXPECT_EQ(info.readUint(), 0x0203u);
        EXPECT_EQ(info.readUint(), 0u);
        EXPECT_TRUE(info.empty());

        // Cached words are not read again, unless the caches are cleared.
        const auto logLines = [&] { return fileText(log).size(); };
        std::size_t before = logLines();
        call("GET", plain.path + "vexaInfo?resetCache=false");
        EXPECT_EQ(logLines(), before);
        call("GET", plain.path + "vexaInfo?resetCache=true");
        EXPECT_GT(logLines(), before);
        EXPECT_EQ(errorOf("GET", plain.path + "vexaInfo?resetCache=TRUE"),
                  "400-001 resetCache = <true|false> cound not be parsed parameter not specified.");
        EXPECT_EQ(errorOf("GET", plain.path + "vexaInfo?resetCache=true&resetCache=false"),
                  "400-001 too many: resetCache=<true|false> parameter not specified.");

        // Features of a base station without buttons or ports: ZYNT and ZYNT+ with the same powers.
        EXPECT_EQ(uints(call("GET", plain.path + "features")), "0 0 5 20 16 10 5 0 5 20 16 10 5 0 2 0 1 1 1 1");

        // The ping, then the checks before it.
        EXPECT_TRUE(call("GET", plain.path + "ping").readBool());
        EXPECT_EQ(errorOf("HEAD", plain.path + "ping"), "405-001 Method (HEAD) Not Allowed.");

        // The last communication: now, by the library's clock.
        Xdr last = call("GET", plain.path + "lastCommunication");
        EXPECT_TRUE(last.readBool());
        const std::uint64_t heard = last.readHyper();
        EXPECT_GT(heard, 0u);
        EXPECT_LE(heard, plain.baseStation->lastCommunicationTime().time.nanoseconds());
        EXPECT_EQ(last.readUint(), 255u);

        plain.baseStation->disconnect(false);
        for (const char* route : {"ping", "vexaInfo", "features", "lastCommunication"})
            EXPECT_EQ(errorOf("HEAD", plain.path + route),
                      "503-001 The device (" + plain.baseStation->name() + ") is not connected.")
                << route;
        repo().removeBaseStation(plain.baseStation->name());
    }

    // A microcontroller word the base station refuses and an architecture word of its own.
    {
        Connected refusing = connect(Link::tcp, {"--eeprom-error", "120=1", "--eeprom", "122=0x0102"});
        Xdr info = call("GET", refusing.path + "vexaInfo");
        for (int item = 0; item < 3; ++item)
            info.readUint();
        info.readString();
        EXPECT_EQ(info.readUint(), 0u);
        EXPECT_EQ(info.readUint(), 0x0102u);
        repo().removeBaseStation(refusing.baseStation->name());
    }

    // Buttons and ports; RF sweeps from 5.39166.0 on.
    {
        Connected analog = connect(Link::tcp, {"--model", "kivoBase_101_analog"});
        expectGolden(callRaw("GET", analog.path + "features"), "basestation/features-analog.hex");
        Xdr features = call("GET", analog.path + "features");
        EXPECT_TRUE(features.readBool());
        EXPECT_EQ(features.readUint(), 2u);
        EXPECT_TRUE(features.readBool());
        EXPECT_EQ(features.readUint(), 8u);
        repo().removeBaseStation(analog.baseStation->name());
    }
    {
        Connected older = connect(Link::tcp, {"--model", "kivoBase_200", "--firmware", "5.39165.0"});
        EXPECT_EQ(uints(call("GET", older.path + "features")), "0 0 5 20 16 10 5 0 5 20 16 10 5 0 2 0 1 1 0 0");
        repo().removeBaseStation(older.baseStation->name());
    }
}

TEST_F(BaseStationRoutesTest, RadioSettingsReachTheDevice)
{
    Connected connected = connect(Link::tcp, {"--model", "kivoBase_200", "--frequency", "15", "--eeprom", "280=2",
                                              "--eeprom", "94=16", "--eeprom", "1024=0"});
    const std::string& path = connected.path;

    // A channel of 11..26 is written to the device (those outside are refused, see below).
    for (const std::uint32_t channel : {11u, 26u, 20u})
    {
        Xdr request;
        request.writeUint(channel);
        EXPECT_EQ(call("POST", path + "frequency", request).readUint(), channel);
        EXPECT_EQ(call("GET", path + "frequency").readUint(), channel);
        EXPECT_EQ(word(connected, 90), channel);
    }

    // Protocol and power in Japan, where ZYNT allows 16, 11, 5 and ZYNT+ 11, 5, 0.
    struct Protocol
    {
        std::uint32_t protocol;
        bool powerGiven;
        std::uint32_t power;
        const char* reply;
        const char* state; // protocol and power afterwards
    };
    for (const Protocol change : {
             Protocol{1, false, 0, "1 1 16 11", "1 11"}, // the current power is above ZYNT+'s most
             Protocol{0, false, 0, "0 0 11 11", "0 11"}, // allowed: kept
             Protocol{0, true, 20, "0 1 11 16", "0 16"}, // above the most: the most
             Protocol{0, true, 13, "0 1 16 11", "0 11"}, // between: the next lower
             Protocol{1, true, 1, "1 1 11 0", "1 0"},    // the next lower
         })
    {
        Xdr request;
        request.writeUint(change.protocol);
        request.writeBool(change.powerGiven);
        request.writeUint(change.power);
        EXPECT_EQ(uints(call("POST", path + "commProtocol", request)), change.reply) << change.reply;
        EXPECT_EQ(uints(call("GET", path + "commProtocol")), change.state);
        EXPECT_EQ(word(connected, 1024), change.protocol);
    }

    // From the USA at 20 dBm to the European Union: the power comes down to its most, and goes first.
    for (const auto& [location, value] : {std::pair{280, 0u}, std::pair{94, 20u}, std::pair{1024, 0u}})
    {
        Xdr request;
        request.writeUint(static_cast<std::uint32_t>(location));
        request.writeUint(1);
        request.writeUint(value);
        call("POST", path + "eeprom", request);
    }
    call("GET", path + "vexaInfo?resetCache=true");
    EXPECT_EQ(call("GET", path + "region").readUint(), 0u);
    Xdr europe;
    europe.writeUint(1);
    call("POST", path + "region", europe);
    EXPECT_EQ(word(connected, 94), 10u);
    EXPECT_EQ(word(connected, 280), 1u);
    EXPECT_EQ(call("GET", path + "region").readUint(), 1u);
    // The features follow the new region.
    Xdr features = call("GET", path + "features");
    features.readBool();
    features.readBool();
    EXPECT_EQ(features.readUint(), 3u);
    EXPECT_EQ(features.readUint(), 10u);
}

TEST_F(BaseStationRoutesTest, ValuesOutsideTheirRangeAreRefusedBeforeAnythingIsSent)
{
    const fs::path log = home() / (name + ".log");
    Connected connected = connect(Link::tcp, {"--model", "kivoBase_200", "--frequency", "15", "--eeprom", "280=0",
                                              "--log", log.string()});
    const std::string& path = connected.path;
    const std::uint64_t timeout = connected.baseStation->vexaBaseStation()->baseCommandsTimeout();
    struct Case
    {
        const char* route;
        std::vector<std::uint32_t> values; // a float where the route reads one: its bits
    };
    const std::uint32_t nan = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN());
    const std::uint32_t infinity = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
    for (const Case& c : {
             Case{"frequency", {0}},
             Case{"frequency", {10}},
             Case{"frequency", {27}},
             Case{"frequency", {0xFFFFFFFF}},
             Case{"region", {12}},
             Case{"region", {0xFFFF}},
             Case{"timeout", {0}},
             Case{"timeout", {60001}},
             Case{"timeout", {0xFFFFFFFF}},
             Case{"eeprom", {200, 4, nan}},
             Case{"eeprom", {200, 4, infinity}},
             Case{"customRfSweep", {2480000, 2400000, 1000, 0}},
             Case{"customRfSweep", {2400000, 2480000, 0, 0}},
             Case{"customRfSweep", {2400000, 2480000, 1000, 0x10000}},
             Case{"customRfSweep", {2400000, 2480000, 1000, 0xFFFFFFFF}},
         })
    {
        std::string text = c.route;
        Xdr request;
        for (const std::uint32_t value : c.values)
        {
            request.writeUint(value);
            text += " " + std::to_string(value);
        }
        const std::size_t before = fileText(log).size();
        EXPECT_EQ(errorOf("POST", path + c.route, request).substr(0, 7), "400-001") << text;
        EXPECT_EQ(fileText(log).size(), before) << text;
    }
    EXPECT_EQ(connected.baseStation->vexaBaseStation()->baseCommandsTimeout(), timeout);
    EXPECT_EQ(query("SELECT COUNT(*) FROM connections WHERE timeout > 0;"), "0");
    EXPECT_EQ(word(connected, 90), 15u);
    EXPECT_EQ(word(connected, 280), 0u);

}

TEST_F(BaseStationRoutesTest, ARegionWhosePowerCannotBeWrittenIsNotKept)
{
    // ZYNT allows 10, 5 and 0 dBm in the European Union, 16, 11 and 5 in Japan; the base station refuses to
    // write its power.
    struct Case
    {
        const char* what;
        std::uint32_t region;
        std::uint32_t power;
        std::uint32_t requested;
    };
    for (const Case c : {
             Case{"a lower power, written before the region", 2, 16, 1},
             Case{"a higher power, written after the region", 1, 0, 2},
         })
    {
        SCOPED_TRACE(c.what);
        Connected connected = connect(Link::tcp, {"--model", "kivoBase_200", "--eeprom", "1024=0", "--eeprom",
                                                  "280=" + std::to_string(c.region), "--eeprom",
                                                  "94=" + std::to_string(c.power), "--eeprom-write-error", "94=1"});
        Xdr request;
        request.writeUint(c.requested);
        EXPECT_EQ(errorOf("POST", connected.path + "region", request).substr(0, 4), "500-");
        EXPECT_EQ(word(connected, 280), c.region);
        EXPECT_EQ(word(connected, 94), c.power);
        EXPECT_EQ(call("GET", connected.path + "region").readUint(), c.region);
        repo().removeBaseStation(connected.baseStation->name());
    }
}

TEST_F(BaseStationRoutesTest, RawEepromValuesRoundTripAndBadRequestsSendNothing)
{
    const fs::path log = home() / (name + ".log");
    Connected connected = connect(Link::pty, {"--log", log.string()});
    const std::string& path = connected.path;

    struct EepromValue
    {
        std::uint32_t format;
        std::uint16_t location;
        std::uint32_t bits; // as written and read back
        std::vector<std::uint32_t> words;
    };
    const float onePointFive = 1.5f;
    const std::uint32_t floatBits = std::bit_cast<std::uint32_t>(onePointFive);
    for (const EepromValue& value : {
             EepromValue{1, 200, 0x1234, {0x1234}},
             EepromValue{2, 204, 0x89ABCDEF, {0x89AB, 0xCDEF}},
             EepromValue{3, 210, 0xFFFFFFFE, {0xFFFE}},
             // The float's bytes exchanged within each word, its lower half first.
             EepromValue{4, 212, floatBits, {0x0000, 0xC03F}},
         })
    {
        SCOPED_TRACE(value.format);
        Xdr request;
        request.writeUint(value.location);
        request.writeUint(value.format);
        request.writeUint(value.bits);
        call("POST", path + "eeprom", request);
        Xdr reply = call("GET", path + "eeprom?format=" + std::to_string(value.format) +
                                    "&location=" + std::to_string(value.location));
        EXPECT_EQ(reply.readUint(), value.location);
        EXPECT_EQ(reply.readUint(), value.format);
        EXPECT_EQ(reply.readUint(), value.bits);
        EXPECT_TRUE(reply.empty());
        for (std::size_t i = 0; i < value.words.size(); ++i)
            EXPECT_EQ(word(connected, static_cast<std::uint16_t>(value.location + 2 * i)), value.words[i]) << i;
    }
    Xdr floatReply = call("GET", path + "eeprom?format=4&location=212");
    floatReply.readUint();
    floatReply.readUint();
    EXPECT_EQ(floatReply.readFloat(), 1.5f);

    // Refused before anything is sent.
    const std::size_t before = fileText(log).size();
    const char* const expected = "400-001";
    for (const auto& [format, location] : {std::pair{9u, 200u}, std::pair{1u, 0x10000u}, std::pair{1u, 201u},
                                           std::pair{2u, 0xFFFEu}, std::pair{4u, 0xFFFEu}})
    {
        SCOPED_TRACE(std::to_string(format) + " at " + std::to_string(location));
        Xdr request;
        request.writeUint(location);
        request.writeUint(format);
        request.writeUint(1);
        EXPECT_EQ(errorOf("POST", path + "eeprom", request).substr(0, 7), expected);
        EXPECT_EQ(
            errorOf("GET", path + "eeprom?format=" + std::to_string(format) + "&location=" + std::to_string(location))
                .substr(0, 7),
            expected);
    }
    EXPECT_EQ(fileText(log).size(), before);
    EXPECT_EQ(errorOf("GET", path + "eeprom?format=1"),
              "400-001 missing: location=<memory offset> parameter not specified.");

    // The cache is back on afterwards: a word read twice is asked once.
    std::optional<vexa::BaseStation> device = connected.baseStation->vexaBaseStation();
    device->readEeprom(std::uint16_t{200});
    const std::size_t cached = fileText(log).size();
    device->readEeprom(std::uint16_t{200});
    EXPECT_EQ(fileText(log).size(), cached);
}

TEST_F(BaseStationRoutesTest, TextsBeaconAndPower)
{
    Connected connected = connect(Link::tcp, {});
    const std::string& path = connected.path;

    // The texts: none yet, then stored, then a NULL label read as empty.
    Xdr none = call("GET", path + "sensorInfo");
    EXPECT_EQ(none.readUint(), 1u);
    for (int text = 0; text < 3; ++text)
        EXPECT_EQ(none.readString(), "") << text;
    Xdr texts;
    texts.writeUint(0);
    for (const char* text : {"type", "label", "description"})
        texts.writeString(text);
    call("POST", path + "sensorInfo", texts);
    execute("UPDATE wirelessBaseStations SET labelStr = NULL;");
    Xdr info = call("GET", path + "sensorInfo");
    EXPECT_EQ(info.readUint(), 1u);
    EXPECT_EQ(info.readString(), "type");
    EXPECT_EQ(info.readString(), "");
    EXPECT_EQ(info.readString(), "description");
    EXPECT_TRUE(info.empty());

    // The beacon on, read and off.
    EXPECT_TRUE(call("POST", path + "beacon").readBool());
    Xdr on = call("GET", path + "beacon");
    EXPECT_TRUE(on.readBool());
    EXPECT_GT(on.readHyper(), 1'700'000'000'000'000'000ull);
    EXPECT_FALSE(call("DELETE", path + "beacon").readBool());
    EXPECT_FALSE(call("GET", path + "beacon").readBool());

    // The power cycle returns once the base station answers again.
    EXPECT_EQ(callRaw("POST", path + "cyclePower").size(), 0u);
    EXPECT_TRUE(connected.baseStation->vexaBaseStation()->ping());
}

TEST_F(BaseStationRoutesTest, ADatabaseThatFailsUnderTheTextsEndsTheProgram)
{
    // Each case in a fresh process: a child forked while repository threads run could inherit a held lock.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Connected connected = connect(Link::tcp, {});
    Xdr texts;
    texts.writeUint(0);
    for (const char* text : {"type", "label", "description"})
        texts.writeString(text);
    for (const char* method : {"GET", "POST"})
        EXPECT_EXIT(
            {
                execute("DROP TABLE wirelessBaseStations;");
                callRaw(method, connected.path + "sensorInfo", std::string(method) == "POST" ? texts : Xdr());
            },
            ::testing::ExitedWithCode(1),
            std::string("Quennix Error: Database Failure in BaseStation::sensorInfo\\(") + method + "\\) : ")
            << method;
}

TEST_F(BaseStationRoutesTest, TimeoutsAreSetStoredAndMeasured)
{
    // A data aggregator: its time-out measured at the connect.
    Connected aggregator = connect(Link::tcp, {"--model", "kivo_1000", "--reply-delay", "40"});
    const std::string& path = aggregator.path;
    const std::uint32_t measured = call("GET", path + "timeout").readUint();
    EXPECT_GE(measured, 140u);
    EXPECT_LT(measured, 5000u);
    EXPECT_EQ(measured, aggregator.baseStation->vexaBaseStation()->baseCommandsTimeout());

    // Set, stored, and kept when the base station is connected again.
    Xdr request;
    request.writeUint(1000);
    EXPECT_EQ(call("POST", path + "timeout", request).readUint(), 1000u);
    EXPECT_EQ(aggregator.baseStation->vexaBaseStation()->nodeCommandsTimeout(), 1550u);
    EXPECT_EQ(query("SELECT timeout FROM connections;"), "1000");
    call("DELETE", path + "connection");
    call("POST", path + "connection");
    EXPECT_EQ(call("GET", path + "timeout").readUint(), 1000u);
    EXPECT_EQ(aggregator.baseStation->vexaBaseStation()->nodeCommandsTimeout(), 1550u);
}

TEST_F(BaseStationRoutesTest, ALatencyTestWaitsOnItsOwnWhileOtherRequestsKeepTheTimeout)
{
    Connected connected = connect(Link::tcp, {});
    const std::string& path = connected.path;
    Xdr shortWait;
    shortWait.writeUint(300);
    call("POST", path + "timeout", shortWait);
    const auto answered = call("GET", path + "testLatency");
    EXPECT_EQ(uints(answered).substr(0, 2), "1 ");

    // The base station falls silent.
    ASSERT_EQ(kill(connected.simulator->pid(), SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    std::future<std::string> latency =
        std::async(std::launch::async, [&] { return uints(call("GET", path + "testLatency")); });
    // A ping meanwhile gives up after the base station's own time-out, long before the test's.
    EXPECT_FALSE(call("GET", path + "ping").readBool());
    EXPECT_EQ(latency.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(latency.get(), "0 0");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5900));
    kill(connected.simulator->pid(), SIGCONT);
    EXPECT_EQ(call("GET", path + "timeout").readUint(), 300u);
}

TEST_F(BaseStationRoutesTest, ABaseStationNeverHeardFromHasNoLastCommunication)
{
    DevsimProcess simulator({"basestation", "--tcp", "0", "--silent"});
    vexa::BaseStation device(
        std::make_shared<UnheardBaseStation>(vexa::Connection::TcpIp("127.0.0.1", simulator.port())));
    repo().newBaseStation("base-unheard", 1, device, "local", TcpIpAddress{"127.0.0.1", simulator.port()});
    Xdr last = call("GET", "devices/local/basestations/base-unheard/lastCommunication");
    EXPECT_FALSE(last.readBool());
    EXPECT_EQ(last.readHyper(), 0u);
    EXPECT_EQ(last.readUint(), 255u);
    EXPECT_TRUE(last.empty());
}
