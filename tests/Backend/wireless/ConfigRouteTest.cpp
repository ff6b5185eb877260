// The "config" route of a base station against the simulated analog model: what GET reads for each key,
// how PUT and POST read their items, what verification answers and what an apply writes. The replies of
// GET and PUT are the golden bytes the page's parse functions are tested on (tests/fixtures/basestation).
#include "Backend/repository/DeviceTesting.h"
#include "Backend/support/GoldenBytes.h"
#include "Backend/wireless/BaseStation.h"
#include "vexa/wireless/BaseStationConfig.h"
#include "vexa/wireless/NoValueFloat.h"
#include "vexa/wireless/support/SimulatedBaseStation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

using namespace Quennix;
using namespace Quennix::testing;
using basetest::framedWrite;
using basetest::Link;
using basetest::SimulatedBase;

namespace
{

// Buttons: long press 1 sleeps node 100, short press 1 cycles the power. Port 2 holds one output (0 V: 1.5),
// port 1 none. Transmit power 16 dBm, or without `power16` the simulator's own.
std::vector<std::string> analogBase(bool power16 = true)
{
    // The options are alternating flags and values, and --eeprom is repeated once for each stored
    // word in the form "location=value". Callers append further pairs to the returned list before
    // handing it to connect.
    std::vector<std::string> options{"--model", "kivoBase_101_analog", "--restart-ms", "50"};
    // Tests that need a different word at 94, or the simulator's own, pass false; that one then
    // reads back as 5 dBm in the tests below.
    if (power16)
        options.insert(options.end(), {"--eeprom", "94=16"});
    // Words 232 and 234 are the long press of button 1 (function, node), 236 and 256 its short
    // press, 140 and 142 the node and channel of port 2. The float 1.5 is 0x3FC00000 and lies
    // least significant byte first as 00 00 C0 3F, hence 148=0 and 150=0xC03F.
    for (const char* word : {"232=0", "234=100", "236=7", "256=5", "140=300", "142=1", "148=0", "150=0xC03F"})
        options.insert(options.end(), {"--eeprom", word});
    return options;
}

// A body of items; each item a list of words (floats as their bits).
Xdr itemsOf(std::initializer_list<std::vector<std::uint32_t>> items, std::uint32_t count = 0)
{
    Xdr body;
    // A count of 0 means "as many as there are items", so itemsOf({}) writes a plain 0. A nonzero
    // count overrides the true number, which lets a test announce more items than the body
    // carries.
    body.writeUint(count ? count : static_cast<std::uint32_t>(items.size()));
    for (const std::vector<std::uint32_t>& item : items)
        for (const std::uint32_t word : item)
            body.writeRaw32(word);
    return body;
}

// Gives the 32 bits of a float, 0xBF800000 for -1.0f for example. It serves to put floats into
// item words, and to compare NaN values, which are never equal to themselves under ==.
std::uint32_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Makes a fresh body to read from the bytes of a written one. The test tables hold their bodies as
// const, while readConfigItems consumes what it reads and needs a modifiable object.
Xdr readable(const Xdr& written)
{
    return Xdr(std::vector<Xdr::Bytes>{Xdr::Bytes(written)});
}

// Fixture that puts one simulated base station behind the routes. A test calls connect first,
// because path needs the registered name and writes needs the simulator's log. DevicesTest
// supplies the repository and the call helpers.
class ConfigRouteTest : public DevicesTest
{
protected:
    void connect(const std::vector<std::string>& options)
    {
        // A second connect in the same test replaces the simulator, and the new one is built
        // before the old one is destroyed. The earlier base station has to be removed from the
        // repository beforehand, as the firmware loop below does.
        sim = std::make_unique<SimulatedBase>(Link::tcp, options);
        sim->base().timeout(5000);
        // The connection's description ends with the simulator's port.
        const std::string description = sim->connection().description();
        // Everything after the last colon is the port, so a description ending in ":54321" gives
        // 54321. Without a colon, rfind returns npos, npos + 1 wraps to 0 and stoul is given the
        // whole text.
        const auto port = static_cast<std::uint16_t>(std::stoul(description.substr(description.rfind(':') + 1)));
        // The repository returns the name under which it registered the base station; path builds
        // its route from that name, so it has to be kept.
        name =
            repo().newBaseStation(sim->base().deviceName(), 0, sim->base(), "local", TcpIpAddress{"127.0.0.1", port});
    }
    // The query is appended unchanged and therefore brings its own question mark.
    std::string path(const std::string& query = "") const
    {
        return "devices/local/basestations/" + name + "/config" + query;
    }
    // Every framed EEPROM write the simulator received so far, as "location=value".
    std::vector<std::string> writes() const
    {
        std::vector<std::string> found;
        for (const basetest::LoggedCommand& command : sim->log())
        {
            const vexa::Bytes& p = command.payload;
            // A write is six bytes: 0x00 0x78, then location and value with the high byte first.
            // 00 78 00 5E 00 0A thus becomes "94=10". The log keeps growing, so tests note the
            // size beforehand and look only at what follows it.
            if (command.framing != 0 && p.size() == 6 && p[0] == 0x00 && p[1] == 0x78)
                found.push_back(std::to_string((p[2] << 8) | p[3]) + "=" + std::to_string((p[4] << 8) | p[5]));
        }
        return found;
    }

    std::unique_ptr<SimulatedBase> sim;
    std::string name;
};

} // namespace

// Exercises the item reader directly, with no base station connected. The high 16 bits of a key
// name the setting and the low 16 bits the button or port, so 0x70001 is setting 7 for button 1.
TEST(ConfigItemsTest, ItemsAreReadByTheirSettingAndALaterOneReplacesTheEarlier)
{
    // Item length depends on the setting: one value for most, two for a button, and node, channel
    // and format for a pairing. Format 2 adds two output floats, format 1 adds none. Button 1
    // appears twice with different values to show which one remains.
    Xdr body = readable(itemsOf({{0x10000, 10},
                                 {0x70001, 0, 5},
                                 {0x70001, 7, 65535},
                                 {0x60002, 2, 9},
                                 {0x80001, 300, 2, 1},
                                 {0x80003, 301, 3, 2, bitsOf(-1.0f), bitsOf(2.5f)},
                                 {0x20000, 1},
                                 {0x30000, 65535},
                                 {0x40000, bitsOf(1.5f)},
                                 {0x50000, 0},
                                 {0x90000, 4},
                                 {0xA0000, 1}}));
    const vexa::BaseStationConfig config = BaseStation::readConfigItems(body);
    EXPECT_EQ(config.transmitPower(), vexa::WirelessTypes::power_dBm10);
    // Size 1 shows that the second 0x70001 item took the place of the first instead of being added
    // to it.
    EXPECT_EQ(config.buttonShortPress().size(), 1u);
    EXPECT_EQ(config.buttonShortPress().at(1), vexa::BaseStationButton(vexa::WirelessTypes::button_cyclePower, 65535));
    EXPECT_EQ(config.buttonLongPress().at(2), vexa::BaseStationButton(vexa::WirelessTypes::button_enableBeacon, 9));
    const vexa::BaseStationAnalogPair raw = config.analogPairing().at(1);
    EXPECT_EQ(raw.nodeAddress(), 300);
    EXPECT_EQ(raw.nodeChannel(), 2);
    // A raw pairing carries no outputs, so both are NaN and the pair has to be checked field by
    // field; comparing it whole with == could not rely on its floats.
    EXPECT_TRUE(std::isnan(raw.output0v()) && std::isnan(raw.output3v()));
    EXPECT_EQ(config.analogPairing().at(3), vexa::BaseStationAnalogPair(301, 3, -1.0f, 2.5f));
    EXPECT_TRUE(config.analogPairingEnable());
    EXPECT_EQ(config.analogTimeoutTime(), 65535);
    EXPECT_EQ(config.analogTimeoutVoltage(), 1.5f);
    EXPECT_FALSE(config.analogExceedanceEnable());
    EXPECT_EQ(config.commProtocol(), vexa::WirelessTypes::commProtocol_zyntPlus);

    // Each error is compared as a prefix, so "400-007" alone checks just the code. Where numbers
    // are too large, the cut value would have been plausible: 65636 would become node 100, 65836
    // node 300, channel 257 channel 1, and 0x60101 button 1.
    const struct
    {
        const char* name;
        Xdr body;
        std::string error;
    } refused[] = {
        {"a key of no known setting, even with a value that would fit", itemsOf({{0xB0000, 1}, {0x10000, 10}}),
         "400-001 unknown: key=720896 parameter not specified."},
        {"a count the body cannot hold", itemsOf({{0x10000, 10}}, 1000000000),
         "400-007 Invalid XDR Data: the body holds fewer than 1000000000 items"},
        {"a short item", itemsOf({{0x70001, 1}}), "400-007"},
        {"bytes after the items", itemsOf({{0x10000, 10, 11}}), "400-007"},
        {"an analog data format of neither kind", itemsOf({{0x80001, 1, 1, 3}}),
         "500-001 Unknown Error Occurred: invalid data format"},
        // Cut to the words the base station stores, each would name another time, node or channel.
        {"an analog timeout above 16 bits", itemsOf({{0x30000, 70000}}),
         "400-007 Invalid XDR Data: analogTimeoutTime 70000 out of range 0..65535"},
        {"an analog timeout just above 16 bits", itemsOf({{0x30000, 65536}}), "400-007"},
        {"a button's node address above 16 bits", itemsOf({{0x60001, 0, 65636}}),
         "400-007 Invalid XDR Data: button node address 65636 out of range 0..65535"},
        {"a paired node address above 16 bits", itemsOf({{0x80001, 65836, 1, 1}}),
         "400-007 Invalid XDR Data: analog pairing node address 65836 out of range 0..65535"},
        {"a paired channel above 8 bits", itemsOf({{0x80001, 300, 257, 1}}),
         "400-007 Invalid XDR Data: analog pairing channel 257 out of range 0..255"},
        {"a button command above 16 bits", itemsOf({{0x70001, 65538, 1}}),
         "400-007 Invalid XDR Data: button command 65538 out of range 0..65535"},
        {"button 257", itemsOf({{0x60101, 0, 1}}), "400-007 Invalid XDR Data: <config key> 393473 out of range"},
        {"port 258", itemsOf({{0x80102, 300, 1, 1}}), "400-007 Invalid XDR Data: <config key> 524546 out of range"},
    };
    for (const auto& [what, written, error] : refused)
    {
        // Every case reads its own copy, since reading uses up the body and the table entry is
        // const.
        Xdr in = readable(written);
        const std::string found = bridgeErrorOf([&in] { BaseStation::readConfigItems(in); });
        // The comparison stops at the length of the expected text, while the failure message
        // prints the full error that was found.
        EXPECT_EQ(found.substr(0, error.size()), error) << what << ": " << found;
    }
}

TEST(ConfigItemsTest, FloatsNoBaseStationHoldsAreRefused)
{
    // These errors are compared in full, including the printed number. Floats are shown with
    // double precision, which is why 1e30f appears as 1.0000000150474662e+30. The word 1 is the
    // smallest denormal, and 0x00400000 is half the smallest normal float.
    const struct
    {
        const char* what;
        Xdr body;
        const char* error;
    } refused[] = {
        {"a NaN timeout voltage", itemsOf({{0x40000, bitsOf(NAN)}}),
         "400-007 Invalid XDR Data: analogTimeoutVoltage nan is not a finite number."},
        {"an infinite timeout voltage", itemsOf({{0x40000, bitsOf(INFINITY)}}),
         "400-007 Invalid XDR Data: analogTimeoutVoltage inf is not a finite number."},
        {"a calibrated pairing's NaN 0 V output", itemsOf({{0x80001, 300, 1, 2, bitsOf(NAN), bitsOf(1.0f)}}),
         "400-007 Invalid XDR Data: analog pairing 0 V output nan is not a finite number."},
        {"a calibrated pairing's -infinity 3 V output",
         itemsOf({{0x80001, 300, 1, 2, bitsOf(0.0f), bitsOf(-INFINITY)}}),
         "400-007 Invalid XDR Data: analog pairing 3 V output -inf is not a finite number."},
        // The outputs span 0 to 3 V.
        {"a timeout voltage above 3 V", itemsOf({{0x40000, bitsOf(3.5f)}}),
         "400-007 Invalid XDR Data: analogTimeoutVoltage 3.5 is outside 0 to 3."},
        {"a negative timeout voltage", itemsOf({{0x40000, bitsOf(-5.0f)}}),
         "400-007 Invalid XDR Data: analogTimeoutVoltage -5 is outside 0 to 3."},
        {"a timeout voltage of 1e30", itemsOf({{0x40000, bitsOf(1e30f)}}),
         "400-007 Invalid XDR Data: analogTimeoutVoltage 1.0000000150474662e+30 is outside 0 to 3."},
        // A float keeps these only as denormals, with some of their digits lost.
        {"a denormal timeout voltage", itemsOf({{0x40000, 1}}),
         "400-007 Invalid XDR Data: analogTimeoutVoltage 1.401298464324817e-45 is too small for a float (nearer to "
         "zero than 1.1754943508222875e-38)."},
        {"a denormal 0 V output", itemsOf({{0x80001, 300, 1, 2, 0x00400000, bitsOf(1.0f)}}),
         "400-007 Invalid XDR Data: analog pairing 0 V output 5.877471754111438e-39 is too small for a float (nearer "
         "to zero than 1.1754943508222875e-38)."},
    };
    for (const auto& [what, written, error] : refused)
    {
        Xdr in = readable(written);
        EXPECT_EQ(bridgeErrorOf([&in] { BaseStation::readConfigItems(in); }), error) << what;
    }

    // The largest floats are output values, and the ends of the outputs timeout voltages; a raw pairing keeps its
    // outputs as the no-value float.
    const float largest = std::numeric_limits<float>::max();
    // min() of a float is the smallest positive normal number, not the most negative one. It is
    // the last magnitude above zero that is accepted, so -smallest passes while the denormals
    // above are refused.
    const float smallest = std::numeric_limits<float>::min();
    // Both ends of the voltage range are accepted, so a check with < in place of <= would fail
    // here. The pairings in the same body show that the 0 to 3 limit does not apply to outputs.
    for (const float volts : {0.0f, 3.0f})
    {
        Xdr in = readable(itemsOf({{0x40000, bitsOf(volts)},
                                   {0x80001, 300, 1, 2, bitsOf(-largest), bitsOf(largest)},
                                   {0x80002, 301, 1, 1},
                                   {0x80003, 302, 1, 2, bitsOf(-smallest), bitsOf(0.0f)}}));
        const vexa::BaseStationConfig config = BaseStation::readConfigItems(in);
        EXPECT_EQ(config.analogTimeoutVoltage(), volts);
        EXPECT_EQ(config.analogPairing().at(1), vexa::BaseStationAnalogPair(300, 1, -largest, largest));
        // The bits are compared because the no-value float is a NaN, and because another NaN with
        // different bits would not do.
        EXPECT_EQ(bitsOf(config.analogPairing().at(2).output0v()), bitsOf(vexa::noValueFloat));
        EXPECT_EQ(bitsOf(config.analogPairing().at(2).output3v()), bitsOf(vexa::noValueFloat));
        EXPECT_EQ(config.analogPairing().at(3), vexa::BaseStationAnalogPair(302, 1, -smallest, 0.0f));
    }
}

TEST_F(ConfigRouteTest, GetAnswersEveryKeyInTheQuerysOrder)
{
    connect(analogBase());
    // Transmit power through a key with low bits, pairing enable, long press 1, short press 1, port 1 (no
    // outputs), port 2 (one output), the radio protocol, and port 1 once more.
    expectGolden(callRaw("GET", path("?key=65537&key=131072&key=393217&key=458753&key=524289&key=524290&key=655360&"
                                     "key=524289")),
                 "basestation/config-get.hex");
    // A setting no table knows: the key alone.
    EXPECT_EQ(callRaw("GET", path("?key=720896&key=65536")),
              (Xdr::Bytes{0, 0, 0, 2, 0, 0x0B, 0, 0, 0, 1, 0, 0, 0, 0, 0, 16}));

    // A misspelled "keys" counts as no key at all. 4294967296 is 2 to the power 32, one more than
    // a 32-bit key can hold. 393473 is 0x60101 and 524546 is 0x80102, whose low halves are 257 and
    // 258.
    const struct
    {
        const char* query;
        std::string error;
    } refused[] = {
        {"", "400-001 missing: key=<config key> parameter not specified."},
        {"?keys=1", "400-001 missing: key=<config key> parameter not specified."},
        {"?key=65536&key=power", "400-001 <config key> cound not be parsed parameter not specified."},
        {"?key=4294967296", "400-001 <config key> out of range parameter not specified."},
        // Button 257 and port 258 would be read as button 1 and port 2.
        {"?key=393473", "400-001 <config key> 393473 out of range parameter not specified."},
        {"?key=524546", "400-001 <config key> 524546 out of range parameter not specified."},
    };
    for (const auto& [query, error] : refused)
        EXPECT_EQ(errorOf("GET", path(query)), error) << query;
    // The key is a valid one, so the refusal can come from the method alone.
    EXPECT_EQ(errorOf("DELETE", path("?key=65536")), "405-001 Method (DELETE) Not Allowed.");
}

TEST_F(ConfigRouteTest, GetAnswersAStoredPowerThatNamesNoPowerAsUnreadableAndTheRestAsStored)
{
    // All 32 bits set stands in the reply where the stored word names no power. It differs from
    // the erased 16-bit word 0xFFFF, and none of the readable powers in the table has this value.
    constexpr std::uint32_t unreadable = 0xFFFFFFFF;
    struct Case
    {
        const char* what;
        std::optional<std::uint16_t> word; // written to 94 before the read; none: as the simulator comes
        std::uint32_t power;
    };
    // The same word means different things by firmware: 5.39166.0 stores the dBm number itself,
    // 3.40.0 a code such as 0x640F for 10 dBm. The word 0xFFFB is -5 in 16 bits, since 65536 - 5 =
    // 65531.
    const struct
    {
        const char* firmware;
        std::vector<Case> cases;
    } firmwares[] = {
        {"5.39166.0",
         {{"as it comes", std::nullopt, 5},
          {"erased", 0xFFFF, unreadable},
          {"-5", 0xFFFB, unreadable},
          {"the least 16-bit number", 0x8000, unreadable},
          {"a number of no power", 7, unreadable},
          {"0 dBm", 0, 0},
          {"20 dBm", 20, 20}}},
        // Legacy codes below firmware 4.
        {"3.40.0",
         {{"as it comes", std::nullopt, 5},
          {"the code of 10 dBm", 0x640F, 10},
          {"erased", 0xFFFF, unreadable},
          {"a code of no power", 0x6400, unreadable}}},
    };
    for (const auto& [firmware, cases] : firmwares)
    {
        // Word 94 is left alone here; with analogBase(true) it would be 16 and the "as it comes"
        // cases would not read 5.
        std::vector<std::string> options = analogBase(false);
        options.insert(options.end(), {"--firmware", firmware});
        connect(options);
        // Built after connect, because name changes with every newly registered base station.
        const std::string base = "devices/local/basestations/" + name + "/";
        // The cases share one base station and each written word stays in place for the next, so
        // the case without a word has to come first.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(firmware) + ", " + c.what);
            if (c.word)
            {
                Xdr request;
                request.writeUint(94);
                request.writeUint(1);
                request.writeUint(*c.word);
                call("POST", base + "eeprom", request);
            }
            // The keys after the power are read as ever: long press 1, the radio protocol.
            Xdr reply = call("GET", path("?key=65536&key=393217&key=655360"));
            // Reading until the reply is empty also catches surplus words, which a fixed number of
            // reads would miss.
            std::vector<std::uint32_t> items;
            while (!reply.empty())
                items.push_back(reply.readUint());
            // The reply is the item count 3, then power, long press 1 (function 0, node 100) and
            // protocol 0. An unreadable power still takes exactly one word, so the items behind it
            // do not shift.
            EXPECT_EQ(items, (std::vector<std::uint32_t>{3, 0x10000, c.power, 0x60001, 0, 100, 0xA0000, 0}));
            // The screen opens on the protocol's answer, which the power word never fails either.
            Xdr protocol = call("GET", base + "commProtocol");
            EXPECT_EQ(protocol.readUint(), 0u);
            const std::uint32_t power = protocol.readUint();
            // For an unreadable word, this test just requires that the protocol route answers; the
            // power value it then gives is left unchecked.
            if (c.power != unreadable)
            {
                EXPECT_EQ(power, c.power);
            }
        }
        // Unregisters the base station before the next firmware's connect replaces the simulator
        // behind it.
        repo().removeBaseStation(name);
    }
}

TEST_F(ConfigRouteTest, OtherSettingsApplyBesideAnUnreadablePowerAndAChosenPowerIsWritten)
{
    // The erased word at 94 is set when the simulator starts, so it does not depend on an earlier
    // write through a route.
    std::vector<std::string> options = analogBase(false);
    options.insert(options.end(), {"--eeprom", "94=0xFFFF"});
    connect(options);
    const std::size_t before = writes().size();
    // The short press of button 1 enables the beacon; then a power is chosen.
    EXPECT_TRUE(call("PUT", path(), itemsOf({{0x70001, 2, 65535}})).readBool());
    EXPECT_TRUE(callRaw("POST", path(), itemsOf({{0x70001, 2, 65535}})).empty());
    EXPECT_TRUE(callRaw("POST", path(), itemsOf({{0x10000, 10}})).empty());
    const std::vector<std::string> all = writes();
    // The first apply writes the button's two words and the reset 250=2 and leaves 94 alone; the
    // second writes 94=10 and its own reset. The PUT before them adds nothing to the list.
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
              (std::vector<std::string>{"236=2", "256=65535", "250=2", "94=10", "250=2"}));
    Xdr reply = call("GET", path("?key=65536"));
    EXPECT_EQ(reply.readUint(), 1u);
    EXPECT_EQ(reply.readUint(), 0x10000u);
    EXPECT_EQ(reply.readUint(), 10u);
}

// PUT answers with a boolean when the items can be read, false if the base station does not
// support them. Items that cannot be read give an error instead, as the unknown key at the end
// shows.
TEST_F(ConfigRouteTest, PutVerifiesWithoutWriting)
{
    connect(analogBase());
    // Taken once before all the requests, so the final comparison covers valid, invalid and
    // refused bodies together.
    const std::size_t before = writes().size();
    const struct
    {
        const char* name;
        Xdr body;
        bool valid;
    } cases[] = {
        {"no items", itemsOf({}), true},
        {"a region code alone", itemsOf({{0x90000, 2}}), true},
        {"power and both presses of button 2", itemsOf({{0x10000, 10}, {0x70002, 0, 4}, {0x60002, 7, 65535}}), true},
        {"a power of no table", itemsOf({{0x10000, 99}}), false},
    };
    for (const auto& [what, body, valid] : cases)
    {
        Xdr reply = call("PUT", path(), body);
        EXPECT_EQ(reply.readBool(), valid) << what;
    }
    // Button 3 of two, and port 9: the issues in the golden reply.
    expectGolden(callRaw("PUT", path(), itemsOf({{0x80009, 300, 1, 1}, {0x70003, 0, 4}})),
                 "basestation/config-verify.hex");
    EXPECT_EQ(errorOf("PUT", path(), itemsOf({{0x10000, 10}, {0xB0000, 1}})),
              "400-001 unknown: key=720896 parameter not specified.");
    EXPECT_EQ(writes().size(), before);
}

// The refused bodies come first and start with a valid power of 10. If items were written as they
// are read, 94=10 would show up in the log before the bad item was noticed.
TEST_F(ConfigRouteTest, PostWritesOnlyAValidConfigurationThenResetsTheRadioOnce)
{
    connect(analogBase());
    const std::size_t before = writes().size();
    EXPECT_EQ(errorOf("POST", path(), itemsOf({{0x10000, 10}, {0x70003, 0, 4}})),
              "500-007 Invalid Configuration: Button 3 is not supported by this BaseStation.");
    EXPECT_EQ(errorOf("POST", path(), itemsOf({{0x10000, 10}, {0xC0000, 0}})),
              "400-001 unknown: key=786432 parameter not specified.");
    // A timeout the stored word cannot hold; cut, 70000 would write 4464 seconds.
    EXPECT_EQ(errorOf("POST", path(), itemsOf({{0x10000, 10}, {0x30000, 70000}})).substr(0, 8), "400-007 ");
    // A voltage no word holds: the power before it is not written either.
    EXPECT_EQ(errorOf("POST", path(), itemsOf({{0x10000, 10}, {0x40000, bitsOf(INFINITY)}})).substr(0, 8),
              "400-007 ");
    // One comparison covers all four refused requests: neither the power nor a radio reset has
    // been sent.
    EXPECT_EQ(writes().size(), before);

    EXPECT_TRUE(callRaw("POST", path(), itemsOf({{0x10000, 10}, {0x70002, 4, 65535}, {0x90000, 3}})).empty());
    const std::vector<std::string> all = writes();
    const std::vector<std::string> written(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    // Three items lead to three setting words and a single 250=2 at the very end, not one reset
    // per item. Button 2 takes the words 262 and 264; the region code 3 is accepted but adds no
    // write.
    EXPECT_EQ(written, (std::vector<std::string>{"94=10", "262=4", "264=65535", "250=2"}));
    // Reads the values back through GET: 458754 is 0x70002, the short press of button 2. The power
    // taking one word and the button two is what the reads below follow.
    Xdr reply = call("GET", path("?key=65536&key=458754"));
    EXPECT_EQ(reply.readUint(), 2u);
    EXPECT_EQ(reply.readUint(), 0x10000u);
    EXPECT_EQ(reply.readUint(), 10u);
    EXPECT_EQ(reply.readUint(), 0x70002u);
    EXPECT_EQ(reply.readUint(), 4u);
    EXPECT_EQ(reply.readUint(), 65535u);

    // Raw pairings send no NaN of their own: port 1, which holds no outputs, keeps its float words; port 2's one
    // stored output (0 V: 1.5) becomes the no-value float. Both then read as raw.
    const std::size_t pairedFrom = writes().size();
    EXPECT_TRUE(callRaw("POST", path(), itemsOf({{0x80001, 301, 2, 1}, {0x80002, 302, 3, 1}})).empty());
    const std::vector<std::string> afterPairing = writes();
    // Port 1 gets its node and channel at 128 and 130 and nothing more. Port 2 lies 12 locations
    // higher, at 140 and 142, and also has both float words overwritten at 148 and 150, so the
    // stored 1.5 does not survive beside the new raw pairing.
    EXPECT_EQ(std::vector<std::string>(afterPairing.begin() + static_cast<std::ptrdiff_t>(pairedFrom),
                                       afterPairing.end()),
              (std::vector<std::string>{"128=301", "130=2", "140=302", "142=3", "148=32767", "150=65535", "250=2"}));
    Xdr pairs = call("GET", path("?key=524289&key=524290"));
    std::vector<std::uint32_t> items;
    while (!pairs.empty())
        items.push_back(pairs.readUint());
    // Each pairing reads as key, node, channel and format 1 with no floats behind it. Had port 2
    // kept its 1.5, it would still hold an output, unlike port 1.
    EXPECT_EQ(items, (std::vector<std::uint32_t>{2, 0x80001, 301, 2, 1, 0x80002, 302, 3, 1}));
}
