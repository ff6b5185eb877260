// The inertial sensor's "config" route and device-control routes against the simulated device: each key
// written, read back and found in the device's own settings dump; the keys a device may lack; the request
// framing and its errors; the refusal summary; and the small device routes.
#include "InertialRouteFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

// Two lowercase digits a byte, so byte n stands at character 2n and a 32-bit word takes eight
// characters. The substr offsets in these tests count on that.
std::string hex(const Xdr::Bytes& bytes)
{
    std::string text;
    for (const unsigned char byte : bytes)
    {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

// The hex text of one unsigned word as hex() shows it in a reply, highest byte first and padded to
// eight digits: 6 gives "00000006".
std::string u32(std::uint32_t value)
{
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", value);
    return digits;
}

// Goes through Xdr so that the digits come in wire order: 1.5f gives "3fc00000". The same text
// serves for the device's stored bytes, which hold their floats in that order too.
std::string f32(float value)
{
    Xdr x;
    x.writeRaw32(value);
    return hex(x);
}

using Fields = std::function<void(Xdr&)>;

// Builds a config POST body: the number of items, then each key followed directly by its fields,
// in the order given. No length stands between items, so the reader must know each key's layout,
// and an item with too few fields takes its missing bytes from the next one. An empty list gives
// just the count 0.
Xdr itemsOf(const std::vector<std::pair<std::uint32_t, Fields>>& items)
{
    Xdr body;
    body.writeUint(static_cast<std::uint32_t>(items.size()));
    for (const auto& [key, fields] : items)
    {
        body.writeUint(key);
        fields(body);
    }
    return body;
}

// Runs the same writer that fills the request, so a setting that reads back as written needs no
// second literal.
std::string fieldsHex(const Fields& fields)
{
    Xdr x;
    fields(x);
    return hex(x);
}

// "." in `expected` stands for any digit, a closing "*" for any rest.
::testing::AssertionResult matches(const std::string& expected, const std::string& actual)
{
    // The closing star is not compared itself, so it is taken off the length. The sizes are
    // compared before the loop, which keeps the index inside `actual`: "01*" accepts "01" and
    // "0102" but not "0".
    const bool open = expected.ends_with('*');
    const std::size_t length = expected.size() - (open ? 1 : 0);
    bool same = open ? actual.size() >= length : expected.size() == actual.size();
    for (std::size_t at = 0; same && at < length; ++at)
        same = expected[at] == '.' || expected[at] == actual[at];
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\n expected " << expected << "\n      got " << actual;
}

class InertialConfigRouteTest : public InertialRouteTest
{
protected:
    // Keys go into the query in decimal: 0x0C37 and 0x0D10 give "key=3127&key=3344". An empty list
    // gives an empty query.
    static std::string keysQuery(const std::vector<std::uint32_t>& keys)
    {
        std::string query;
        for (const std::uint32_t key : keys)
            query += (query.empty() ? "key=" : "&key=") + std::to_string(key);
        return query;
    }
    // The fields a GET of one key answers, in hex.
    static std::string getFields(InertialSensor& sensor, std::uint32_t key)
    {
        const std::string reply = hex(callRaw(sensor, "GET", "config", keysQuery({key})));
        // A GET reply for one key opens with the count 1 and the key, sixteen digits in hex. What
        // follows is the fields, and a key that is only echoed gives "". The expectation does not
        // stop the function, so with a reply shorter than that the next line throws.
        EXPECT_EQ(reply.substr(0, 16), u32(1) + u32(key));
        return reply.substr(16);
    }

    // The payloads (hex, without the field's descriptor) of the logged commands of one command id.
    static std::vector<std::string> logged(const Device& device, std::uint16_t id)
    {
        // The log writes its bytes in uppercase, and the comparison below is by text, so the id is
        // split the same way: 0x0C0F becomes "0C" and "0F".
        char set[3], field[3];
        std::snprintf(set, sizeof set, "%02X", id >> 8);
        std::snprintf(field, sizeof field, "%02X", id & 0xFF);
        std::vector<std::string> payloads;
        // The log is read from its start on each call, so the result grows over a test. Checks
        // that something was or was not sent therefore compare a count taken before with one taken
        // after.
        std::ifstream file(device.log);
        for (std::string line; std::getline(file, line);)
        {
            std::istringstream bytes(line);
            // A packet with an empty payload still has nine tokens: the time, two sync bytes, set,
            // length, field length, field descriptor and two checksum bytes. Fewer tokens cannot
            // be a command, and the size check also guards the indexes after it. Only the first
            // field of a packet is looked at.
            std::vector<std::string> tokens;
            for (std::string token; bytes >> token;)
                tokens.push_back(token);
            // time, 75 65, set, length, field length, field descriptor, payload..., checksum (2)
            if (tokens.size() < 9 || tokens[1] != "75" || tokens[3] != set || tokens[6] != field)
                continue;
            std::string payload;
            // Stops two tokens before the end to leave out the checksum: with ten tokens only the
            // one at index 7 is payload.
            for (std::size_t at = 7; at + 2 < tokens.size(); ++at)
                payload += tokens[at];
            // Lowercase, so that payloads compare directly with what hex(), u32() and f32()
            // produce.
            for (char& c : payload)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            payloads.push_back(payload);
        }
        return payloads;
    }
};

// Writes one key, reads it back and finds the written bytes in the device's own settings.
struct KeyRow
{
    std::uint32_t key;
    Fields write;
    std::string readBack;                      // "" when it reads back as written; "~" and a part the reply holds
    std::map<std::string, std::string> stored; // "id key" -> device bytes ("." any digit)
    // These options apply to this row alone, since each row gets a simulated device of its own.
    std::vector<std::string> simulator = {};   // extra simulator options
    bool changes = true;                       // false when the written value is the device's own
};

// Each row runs against a new device: read the key, write it, read it again, then look into the
// device's settings dump. The read-back shows that the route's two directions agree; the dump
// shows that the bytes are right, which a mistake made alike in reading and writing would hide.
TEST_F(InertialConfigRouteTest, EveryKeyWrittenReadBackAndStoredOnTheDevice)
{
    const std::vector<KeyRow> rows{
        {0x0C37,
         [](Xdr& x) { x.writeRaw32(1.5f), x.writeRaw32(-2.0f), x.writeRaw32(0.25f); },
         "",
         {{"0c37 -", f32(1.5f) + f32(-2.0f) + f32(0.25f)}}},
        {0x0C3B,
         [](Xdr& x)
         {
             for (float v : {2.f, 0.f, 0.f, 0.f, 2.f, 0.f, 0.f, 0.f, 2.f})
                 x.writeRaw32(v);
         },
         "",
         {{"0c3b -", f32(2) + f32(0) + f32(0) + f32(0) + f32(2) + f32(0) + f32(0) + f32(0) + f32(2)}}},
        {0x0C3E, [](Xdr& x) { x.writeBool(false); }, "", {{"0c3e -", "00"}}},
        // The odometer is on in mode 2 and off in mode 0, whatever its scaling.
        {0x0C43,
         [](Xdr& x) { x.writeBool(false), x.writeRaw32(2.5f), x.writeRaw32(0.5f); },
         "",
         {{"0c43 -", "00" + f32(2.5f) + f32(0.5f)}}},
        {0x0C43,
         [](Xdr& x) { x.writeBool(true), x.writeRaw32(2.5f), x.writeRaw32(0.5f); },
         "",
         {{"0c43 -", "02" + f32(2.5f) + f32(0.5f)}}},
        {0x0C28, [](Xdr& x) { x.writeUint(3u); }, "", {{"0c28 -", "03"}}},
        {0x0C2B,
         [](Xdr& x) { x.writeUint(1u), x.writeUint(2u), x.writeUint(1u); },
         u32(6) + u32(1) + u32(0) + u32(2) + u32(1) + u32(3) + u32(0) + u32(4) + u32(0) + u32(5) + u32(0) + u32(6) +
             u32(0),
         {{"0c2b 02", "0201"}}},
        // A GPIO action keeps its pin mode; a message action leads with its class's event source.
        {0x0C2F,
         [](Xdr& x)
         {
             // Two actions are written but six come back: the read answers the pins' actions 1 to
             // 6, and 3 to 6 appear as their number with zeros.
             x.writeUint(2u);
             x.writeUint(1u), x.writeUint(2u), x.writeUint(1u), x.writeUint(3u), x.writeUint(2u);
             x.writeUint(2u), x.writeUint(3u), x.writeUint(2u), x.writeUint(2u), x.writeUint(0u), x.writeUint(0x80u);
             // Two fields are listed and three come back, with 0x80D0 put in front. On the device
             // the set 0x80 is held once, and the count 03 is followed by the low bytes d0, 04 and
             // 05.
             x.writeUint(2u), x.writeUint(0x8004u), x.writeUint(0x8005u);
         },
         u32(6) + u32(1) + u32(2) + u32(1) + u32(3) + u32(2) + u32(2) + u32(3) + u32(2) + u32(2) + u32(0) + u32(0x80) +
             u32(3) + u32(0x80d0) + u32(0x8004) + u32(0x8005) + u32(3) + u32(0) + u32(0) + u32(4) + u32(0) + u32(0) +
             u32(5) + u32(0) + u32(0) + u32(6) + u32(0) + u32(0),
         {{"0c2f 01", "0102010302"}, {"0c2f 02", "02030280000003d00405"}}},
        {0x0D10, [](Xdr& x) { x.writeUint(2u); }, "", {{"0d10 -", "02"}}},
        {0x0D11,
         [](Xdr& x) { x.writeRaw32(0.5f), x.writeRaw32(0.0f), x.writeRaw32(-1.0f); },
         "",
         {{"0d11 -", f32(0.5f) + f32(0) + f32(-1)}}},
        {0x0D19, [](Xdr& x) { x.writeBool(false); }, "", {{"0d19 -", "00"}}},
        {0x0D1E, [](Xdr& x) { x.writeBool(true), x.writeRaw32(0.25f); }, "", {{"0d1e -", "01" + f32(0.25f)}}},
        {0x0D47, [](Xdr& x) { x.writeBool(true); }, "", {{"0d47 -", "01"}}},
        // Truncated toward zero into the device's integers.
        {0x0D53,
         [](Xdr& x) { x.writeRaw32(2.7f), x.writeRaw32(15000.9f); },
         f32(2.0f) + f32(15000.0f),
         {{"0d53 -", "023a98"}}},
        // The highest manual flag decides the source; source 2 reads back as heading and attitude.
        {0x0D52,
         [](Xdr& x)
         {
             // Of the three flags after the first only the last is set, so the device's third byte
             // is 03. The read-back shows the two lower flags as set too, which is why it differs
             // from what was written.
             x.writeBool(true), x.writeBool(false), x.writeBool(false), x.writeBool(true), x.writeUint(0u);
             x.writeRaw32(0), x.writeRaw32(0), x.writeRaw32(0), x.writeUint(2u);
             x.writeRaw64(0.0), x.writeRaw64(0.0), x.writeRaw64(0.0);
             x.writeRaw32(0), x.writeRaw32(0), x.writeRaw32(0);
         },
         u32(1) + u32(1) + u32(1) + u32(1) + u32(0) + std::string(24, '0') + u32(2) + std::string(48, '0') +
             std::string(24, '0'),
         {{"0d52 -", "..03" + std::string(76, '.')}}},
        {0x0D52,
         [](Xdr& x)
         {
             // With the middle of the three flags set the device's byte is 02, and the last flag
             // reads back as 0.
             x.writeBool(true), x.writeBool(false), x.writeBool(true), x.writeBool(false), x.writeUint(0u);
             x.writeRaw32(0), x.writeRaw32(0), x.writeRaw32(0), x.writeUint(2u);
             x.writeRaw64(0.0), x.writeRaw64(0.0), x.writeRaw64(0.0);
             x.writeRaw32(0), x.writeRaw32(0), x.writeRaw32(0);
         },
         u32(1) + u32(1) + u32(1) + u32(0) + u32(0) + std::string(24, '0') + u32(2) + std::string(48, '0') +
             std::string(24, '0'),
         {{"0d52 -", "..02" + std::string(76, '.')}}},
        {0x0D62, [](Xdr& x) { x.writeBool(true); }, "", {{"0d62 -", "01"}}},
        {0x0D64, [](Xdr& x) { x.writeBool(true), x.writeRaw32(0.5f); }, "", {{"0d64 -", "01" + f32(0.5f)}}},
        {0x0E10, [](Xdr& x) { x.writeBool(true); }, "", {{"0e10 -", "01000000"}}},
        // False is mode 1, not 0.
        {0x131F, [](Xdr& x) { x.writeBool(false); }, "", {{"131f -", "01"}}, {}, false},
        {0x131F, [](Xdr& x) { x.writeBool(true); }, "", {{"131f -", "02"}}},
        {0x0C38,
         [](Xdr& x) { x.writeRaw32(0.5f), x.writeRaw32(0.25f), x.writeRaw32(-0.5f); },
         "",
         {{"0c38 -", f32(0.5f) + f32(0.25f) + f32(-0.5f)}}},
        {0x0C3A,
         [](Xdr& x) { x.writeRaw32(3.0f), x.writeRaw32(0.0f), x.writeRaw32(1.0f); },
         "",
         {{"0c3a -", f32(3) + f32(0) + f32(1)}}},
        {0x0C31,
         [](Xdr& x) { x.writeRaw32(0.5f), x.writeRaw32(0.25f), x.writeRaw32(1.0f); },
         "",
         {{"0c31 -", f32(0.5f) + f32(0.25f) + f32(1)}}},
        {0x0C32,
         [](Xdr& x) { x.writeRaw32(0.5f), x.writeRaw32(0.5f), x.writeRaw32(0.5f), x.writeRaw32(0.5f); },
         "",
         {{"0c32 -", f32(0.5f) + f32(0.5f) + f32(0.5f) + f32(0.5f)}}},
        {0x0D4F,
         [](Xdr& x) { x.writeRaw32(0.5f), x.writeRaw32(-0.5f), x.writeRaw32(0.5f), x.writeRaw32(-0.5f); },
         "",
         {{"0d4f -", f32(0.5f) + f32(-0.5f) + f32(0.5f) + f32(-0.5f)}}},
        {0x0D4E,
         [](Xdr& x)
         {
             for (float v : {0.f, 1.f, 0.f, -1.f, 0.f, 0.f, 0.f, 0.f, 1.f})
                 x.writeRaw32(v);
         },
         "",
         {{"0d4e -", f32(0) + f32(1) + f32(0) + f32(-1) + f32(0) + f32(0) + f32(0) + f32(0) + f32(1)}}},
        {0x0D12,
         [](Xdr& x) { x.writeRaw32(0.1f), x.writeRaw32(0.2f), x.writeRaw32(0.3f); },
         "",
         {{"0d12 -", f32(0.1f) + f32(0.2f) + f32(0.3f)}}},
        {0x0D13,
         [](Xdr& x) { x.writeRaw32(-0.1f), x.writeRaw32(0.2f), x.writeRaw32(1.3f); },
         "",
         {{"0d13 -", f32(-0.1f) + f32(0.2f) + f32(1.3f)}}},
        {0x0D1A,
         [](Xdr& x) { x.writeRaw32(0.02f), x.writeRaw32(0.03f), x.writeRaw32(0.04f); },
         "",
         {{"0d1a -", f32(0.02f) + f32(0.03f) + f32(0.04f)}}},
        {0x0D1C,
         [](Xdr& x)
         {
             for (float v : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f})
                 x.writeRaw32(v);
         },
         "",
         {{"0d1c -", f32(0.1f) + f32(0.2f) + f32(0.3f) + f32(0.4f) + f32(0.5f) + f32(0.6f)}}},
        {0x0D20, [](Xdr& x) { x.writeBool(true), x.writeRaw32(0.5f); }, "", {{"0d20 -", "01" + f32(0.5f)}}},
        {0x0D26,
         [](Xdr& x) { x.writeBool(true), x.writeRaw64(45.5), x.writeRaw64(-73.25), x.writeRaw64(120.0); },
         "",
         {{"0d26 -", "01" + std::string(48, '.')}}},
        {0x0D29, [](Xdr& x) { x.writeRaw32(0.75f); }, "", {{"0d29 -", f32(0.75f)}}},
        {0x0D43, [](Xdr& x) { x.writeUint(3u), x.writeRaw32(12.5f); }, "", {{"0d43 -", "03" + f32(12.5f)}}},
        {0x0D44,
         [](Xdr& x)
         {
             x.writeUint(1u);
             for (float v : {5.f, 9.7f, 9.9f, 0.1f, 0.2f, 0.05f})
                 x.writeRaw32(v);
         },
         "",
         {{"0d44 -", "01" + f32(5) + f32(9.7f) + f32(9.9f) + f32(0.1f) + f32(0.2f) + f32(0.05f)}}},
        {0x0D55,
         [](Xdr& x) { x.writeBool(true), x.writeUint(1u), x.writeRaw64(1.5), x.writeRaw64(-2.0), x.writeRaw64(3.0); },
         "",
         {{"0d55 -", "..01" + std::string(48, '.')}}},
        {0x0D56,
         [](Xdr& x) { x.writeRaw32(0.5f), x.writeRaw32(0.0f), x.writeRaw32(0.25f); },
         "",
         {{"0d56 01", "01" + f32(0.5f) + f32(0) + f32(0.25f)}}},
        {0x0D61,
         [](Xdr& x) { x.writeRaw32(0.0f), x.writeRaw32(0.75f), x.writeRaw32(0.0f); },
         "",
         {{"0d61 01", "01" + f32(0) + f32(0.75f) + f32(0)}}},
        {0x0D63, [](Xdr& x) { x.writeBool(true); }, "", {{"0d63 -", "01"}}},
        {0x0D4B, [](Xdr& x) { x.writeBool(true); }, "", {{"0d4b -", "01"}}},
        {0x0D15, [](Xdr& x) { x.writeUint(2u); }, "", {{"0d15 -", "02"}}},
        {0x0E02,
         [](Xdr& x) { x.writeUint(1u), x.writeUint(1u), x.writeUint(3u), x.writeUint(0u); },
         "",
         {{"0e02 -", "0101030000000000"}}},
        // One command per receiver; the read answers both.
        {0x0D54,
         [](Xdr& x) { x.writeUint(1u), x.writeUint(2u), x.writeRaw32(1.0f), x.writeRaw32(2.0f), x.writeRaw32(3.0f); },
         u32(2) + u32(1) + f32(0) + f32(0) + f32(0) + u32(2) + f32(1) + f32(2) + f32(3),
         {{"0d54 02", "02" + f32(1) + f32(2) + f32(3)}}},
        // A repeated frame id keeps its first frame; the read merges its Euler and quaternion reads.
        {0x1301,
         [](Xdr& x)
         {
             // A frame is written as nine words and read as thirteen: its id, two numbers, three
             // translations and three angles, then four quaternion values that only the read has.
             // The dots after frame 1 cover the other three frames, 13 words of 8 digits each.
             x.writeUint(2u);
             x.writeUint(1u), x.writeBool(true), x.writeUint(1u);
             x.writeRaw32(1.0f), x.writeRaw32(2.0f), x.writeRaw32(3.0f);
             x.writeRaw32(0.0f), x.writeRaw32(0.0f), x.writeRaw32(0.0f);
             // The second entry for frame 1 carries sevens so that it would show if it were sent;
             // the device must still hold 1, 2 and 3.
             x.writeUint(1u), x.writeBool(false), x.writeUint(1u);
             x.writeRaw32(7.0f), x.writeRaw32(7.0f), x.writeRaw32(7.0f);
             x.writeRaw32(0.0f), x.writeRaw32(0.0f), x.writeRaw32(0.0f);
         },
         u32(4) + u32(1) + u32(1) + u32(1) + f32(1) + f32(2) + f32(3) + f32(0) + f32(0) + f32(0) + f32(1) + f32(0) +
             f32(0) + f32(0) + std::string(3 * 13 * 8, '.'),
         {{"1301 01", "010101" + f32(1) + f32(2) + f32(3) + f32(0) + f32(0) + f32(0) + "........"}}},
        // A frame whose quaternion read is refused shows the identity beside its Euler angles.
        {0x1301,
         [](Xdr& x)
         {
             x.writeUint(1u);
             x.writeUint(1u), x.writeBool(true), x.writeUint(1u);
             x.writeRaw32(1.0f), x.writeRaw32(2.0f), x.writeRaw32(3.0f);
             x.writeRaw32(0.5f), x.writeRaw32(0.0f), x.writeRaw32(0.0f);
         },
         u32(4) + u32(1) + u32(1) + u32(1) + f32(1) + f32(2) + f32(3) + f32(0.5f) + f32(0) + f32(0) + f32(1) + f32(0) +
             f32(0) + f32(0) + std::string(3 * 13 * 8, '.'),
         {{"1301 01", "010101" + f32(1) + f32(2) + f32(3) + f32(0.5f) + f32(0) + f32(0) + "........"}},
         {"--refuse-frame", "1/2"}},
        // The message format of a class, and the channel cache read again for the next GET.
        {0x0C0F,
         [](Xdr& x)
         {
             x.writeUint(1u), x.writeUint(0x80u), x.writeUint(2u);
             // The rate 100 is stored as 000a: the device keeps ten base samples for each output,
             // which puts the base rate at 1000. The class 0x80 is stored once and each field by
             // its low byte.
             x.writeUint(0x8004u), x.writeUint(1u), x.writeUint(100u);
             x.writeUint(0x8005u), x.writeUint(1u), x.writeUint(100u);
         },
         "~" + u32(0x80) + u32(0) + u32(2) + u32(0x8004) + u32(1) + u32(100) + u32(0x8005) + u32(1) + u32(100),
         {{"0c0f 80", "800204000a05000a"}}},
        // A rate goes out as a decimation of its source's base rate and reads back as the same rate.
        {0x0C0C,
         [](Xdr& x)
         {
             // The dots in the stored bytes leave the two-byte decimations open. The rates 10 and
             // 5 are checked through the read-back instead, which must equal what was written.
             x.writeUint(2u);
             x.writeUint(1u), x.writeUint(1u), x.writeUint(0x82u), x.writeUint(1u), x.writeUint(10u);
             x.writeUint(4u), x.writeUint(2u), x.writeUint(0x80u), x.writeUint(1u), x.writeUint(5u);
         },
         "",
         {{"0c0c -", "02010182....040280...."}}},
        {0x0C11,
         [](Xdr& x) { x.writeUint(1u), x.writeUint(0x82u), x.writeBool(true); },
         "~" + u32(0x82) + u32(1),
         {{"0c11 03", "0301"}}},
        // The read puts the receiver's channel count in front; the write leaves it out. The device keeps the
        // constellation the write does not list (GLONASS).
        {0x0C21,
         [](Xdr& x)
         {
             // The 20 is stored as 0014, followed by a count of 03 although two constellations are
             // written: the entry with id 6 is the one the device already had. The read-back
             // therefore starts with the receiver's 32, then 20, then three entries.
             x.writeUint(20u), x.writeUint(2u);
             x.writeUint(0u), x.writeBool(true), x.writeUint(8u), x.writeUint(16u), x.writeBool(true);
             x.writeUint(2u), x.writeBool(false), x.writeUint(4u), x.writeUint(8u), x.writeBool(false);
         },
         u32(32) + u32(20) + u32(3) + u32(0) + u32(1) + u32(8) + u32(16) + u32(1) + u32(2) + u32(0) + u32(4) + u32(8) +
             u32(0) + u32(6) + u32(1) + u32(4) + u32(16) + u32(0),
         {{"0c21 -", "0014030001081000..0200040800..060104100000"}}},
        {0x0C23, [](Xdr& x) { x.writeBool(true); }, "", {{"0c23 -", "01ff"}}},
        {0x0C2E,
         [](Xdr& x)
         {
             x.writeUint(2u);
             x.writeUint(1u), x.writeUint(1u), x.writeUint(2u), x.writeUint(1u);
             // This trigger combines others and lists a single input. The list is filled up with
             // zeros to four places, so the device holds 01000000 after fffe, and the read gives
             // the count 4 with 1, 0, 0, 0.
             x.writeUint(2u), x.writeUint(3u), x.writeUint(1u), x.writeUint(1u), x.writeUint(0xFFFEu);
         },
         "~" + u32(1) + u32(1) + u32(2) + u32(1) + u32(2) + u32(3) + u32(4) + u32(1) + u32(0) + u32(0) + u32(0) +
             u32(0xFFFE),
         {{"0c2e 01", "01010201*"}, {"0c2e 02", "0203fffe01000000*"}}},
        // A threshold names its value by qualifier; the device wants its place in the field, 0 when unknown.
        {0x0C2E,
         [](Xdr& x)
         {
             x.writeUint(2u);
             x.writeUint(3u), x.writeUint(2u), x.writeUint(0x8004u), x.writeUint(2u), x.writeUint(1u);
             // The two doubles change places on the way to the device: -1.5 (bff8...) is stored
             // ahead of 2.5 (4004...).
             x.writeRaw64(2.5), x.writeRaw64(-1.5);
             // No value of field 0x8004 has the qualifier 99, so the byte after 8004 is 00 where
             // the trigger above has 02.
             x.writeUint(4u), x.writeUint(2u), x.writeUint(0x8004u), x.writeUint(99u), x.writeUint(2u);
             x.writeRaw64(1.0), x.writeRaw64(0.0);
         },
         "~" + u32(3) + u32(2) + u32(0x8004) + u32(2) + u32(1),
         {{"0c2e 03", "030280040201bff80000000000004004000000000000*"},
          {"0c2e 04", "04028004000200000000000000003ff0000000000000*"}}},
        {0x0C33,
         [](Xdr& x)
         {
             // This matrix differs from its transpose, so rows exchanged with columns would show:
             // the second and fourth elements would read 1 and -1 instead of -1 and 1.
             for (float v : {0.f, -1.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f})
                 x.writeRaw32(v);
         },
         "",
         {{"0c33 -", f32(0) + f32(-1) + f32(0) + f32(1) + f32(0) + f32(0) + f32(0) + f32(0) + f32(1)}}},
        {0x0C41,
         [](Xdr& x) { x.writeUint(1u), x.writeUint(1u), x.writeUint(1u), x.writeUint(3u), x.writeUint(0u); },
         "~" + u32(1) + u32(1) + u32(3) + u32(0),
         {{"0c41 01", "01010300"}},
         {"--model", "model_opx_jp7_ins"}},
        // Up comes first on the device, north first on the wire.
        {0x0C51,
         [](Xdr& x) { x.writeBool(true), x.writeRaw32(30.0f), x.writeBool(false), x.writeRaw32(2.5f); },
         "",
         {{"0c51 -", "0001" + f32(2.5f) + f32(30.0f)}}},
        {0x0C52,
         [](Xdr& x) { x.writeUint(1u), x.writeUint(2u), x.writeUint(3u); },
         "~" + u32(2) + u32(3),
         {{"0c52 02", "0203"}}},
        // Flag n is bit n of the device's word.
        {0x0D14,
         [](Xdr& x)
         {
             // The flags at places 0, 2 and 5 are set, which makes 1 + 4 + 32 = 37, stored as
             // 0025.
             for (bool flag : {true, false, true, false, false, true, false})
                 x.writeBool(flag);
         },
         "",
         {{"0d14 -", "0025"}}},
        // The device codes the pair magnetometer and external heading as 6, not as bits.
        {0x0D18, [](Xdr& x) { x.writeBool(true), x.writeBool(false), x.writeBool(true); }, "", {{"0d18 -", "06"}}},
        {0x0D18, [](Xdr& x) { x.writeBool(false), x.writeBool(true), x.writeBool(true); }, "", {{"0d18 -", "05"}}},
        {0x0D1B,
         [](Xdr& x) { x.writeRaw32(0.002f), x.writeRaw32(0.003f), x.writeRaw32(0.004f); },
         "",
         {{"0d1b -", f32(0.002f) + f32(0.003f) + f32(0.004f)}}},
        {0x0D1D,
         [](Xdr& x)
         {
             for (float v : {1.1f, 1.2f, 1.3f, 2.1f, 2.2f, 2.3f})
                 x.writeRaw32(v);
         },
         "",
         {{"0d1d -", f32(1.1f) + f32(1.2f) + f32(1.3f) + f32(2.1f) + f32(2.2f) + f32(2.3f)}}},
        {0x0D28,
         [](Xdr& x) { x.writeRaw32(0.5f), x.writeRaw32(0.6f), x.writeRaw32(0.7f); },
         "",
         {{"0d28 -", f32(0.5f) + f32(0.6f) + f32(0.7f)}}},
        {0x0D2B,
         [](Xdr& x) { x.writeRaw32(0.01f), x.writeRaw32(0.02f), x.writeRaw32(0.03f); },
         "",
         {{"0d2b -", f32(0.01f) + f32(0.02f) + f32(0.03f)}}},
        {0x0D2C,
         [](Xdr& x)
         {
             for (float v : {0.1f, 0.f, 0.f, 0.f, 0.2f, 0.f, 0.f, 0.f, 0.3f})
                 x.writeRaw32(v);
         },
         "",
         {{"0d2c -", f32(0.1f) + f32(0) + f32(0) + f32(0) + f32(0.2f) + f32(0) + f32(0) + f32(0) + f32(0.3f)}}},
        {0x0D42,
         [](Xdr& x) { x.writeRaw32(0.25f), x.writeRaw32(0.5f), x.writeRaw32(0.75f); },
         "",
         {{"0d42 -", f32(0.25f) + f32(0.5f) + f32(0.75f)}}},
        {0x0D45,
         [](Xdr& x)
         {
             x.writeUint(1u);
             for (float v : {2.f, 0.4f, 0.6f, 0.01f, 0.02f, 0.005f})
                 x.writeRaw32(v);
         },
         "",
         {{"0d45 -", "01" + f32(2) + f32(0.4f) + f32(0.6f) + f32(0.01f) + f32(0.02f) + f32(0.005f)}}},
        // The dip angle has no low limit on the device.
        {0x0D46,
         [](Xdr& x)
         {
             x.writeUint(1u);
             // Six floats travel but the device stores four: the second and fourth, the low limit
             // of the dip angle and its uncertainty, are left out. They are written as 0 because
             // that is what the read puts in their places.
             for (float v : {3.f, 0.f, 1.2f, 0.f, 0.1f, 0.05f})
                 x.writeRaw32(v);
         },
         "",
         {{"0d46 -", "01" + f32(3) + f32(1.2f) + f32(0.1f) + f32(0.05f)}}},
        {0x0D4C, [](Xdr& x) { x.writeUint(3u), x.writeRaw32(1.5f); }, "", {{"0d4c -", "03" + f32(1.5f)}}},
        {0x0D4D, [](Xdr& x) { x.writeUint(3u), x.writeRaw32(0.55f); }, "", {{"0d4d -", "03" + f32(0.55f)}}},
        {0x0D50,
         [](Xdr& x) { x.writeUint(2u), x.writeUint(1u), x.writeBool(false), x.writeUint(2u), x.writeBool(true); },
         "~" + u32(1) + u32(0) + u32(2) + u32(1),
         {{"0d50 0001", "000100"}, {"0d50 0002", "000201"}}},
        // A device without the anti-aliasing filter keeps the low-pass settings; the cutoff is whole hertz.
        {0x0C50,
         [](Xdr& x)
         { x.writeUint(1u), x.writeUint(0x8005u), x.writeBool(true), x.writeBool(true), x.writeRaw32(50.f); },
         "~" + u32(0x8005) + u32(1) + u32(1) + f32(50.f),
         {{"0c50 05", "0501010032.."}},
         {"--without", "0x0C54"}},
        // Serial ports by their port byte; only the client's port 1 moves the host.
        {0x0109,
         [](Xdr& x) { x.writeUint(1u), x.writeUint(0x12u), x.writeUint(57600u); },
         u32(3) + u32(0x01) + u32(0) + u32(115200) + u32(0x11) + u32(1) + u32(115200) + u32(0x12) + u32(1) + u32(57600),
         {{"0109 12", "120000e100"}, {"0109 01", "010001c200"}},
         {"--model", "model_opx_jp7_ins"}},
    };
    // Numbers the connections, because a key may have several rows (0x0C43 has two) and could not
    // serve as a distinct name.
    int device = 0;
    for (const KeyRow& row : rows)
    {
        SCOPED_TRACE(u32(row.key));
        // A new device for each row keeps one row's setting from affecting the next, and lets a
        // row choose its own model or missing commands.
        Device sim = connect("keys-" + std::to_string(device++), row.simulator);
        // The row must change the setting, or its read-back proves nothing.
        std::string before;
        // Wrapped so that an error of the route becomes a recorded failure with its text; the
        // remaining checks and rows still run.
        EXPECT_EQ(bridgeErrorOf([&] { before = getFields(*sim.sensor, row.key); }), "no error");
        EXPECT_EQ(bridgeErrorOf(
                      [&] {
                          callRaw(*sim.sensor, "POST", "config", "", itemsOf({{row.key, row.write}}));
                      }),
                  "no error");
        std::string read;
        EXPECT_EQ(bridgeErrorOf([&] { read = getFields(*sim.sensor, row.key); }), "no error");
        // A part is searched for where the reply also holds entries the row did not write, such as
        // the other message classes or event triggers.
        if (row.readBack.starts_with("~"))
            EXPECT_NE(read.find(row.readBack.substr(1)), std::string::npos) << read;
        else
            EXPECT_TRUE(matches(row.readBack.empty() ? fieldsHex(row.write) : row.readBack, read));
        // Left out for the row that writes the value the device starts with: 0x131F with false.
        if (row.changes)
        {
            EXPECT_NE(before, read) << "the written value is the device's own";
        }
        const std::map<std::string, std::string> dump = dumpOf(sim);
        for (const auto& [setting, bytes] : row.stored)
        {
            const auto found = dump.find(setting);
            if (found == dump.end())
                ADD_FAILURE() << setting << " is not in the dump";
            else
                EXPECT_TRUE(matches(bytes, found->second)) << setting;
        }
        // Takes this row's sensor out of the repository before the next row adds its own; the
        // simulator ends with `sim` at the close of the loop body.
        repo().removeInertialSensor(sim.sensor->name());
    }
}

TEST_F(InertialConfigRouteTest, WriteOnlyKeysReachTheDeviceAsTheirPackets)
{
    Device sim = connect("write-only");
    // An LLH position at week 2200 and 12.5 s carries its GPS-epoch time in nanoseconds.
    const Xdr body = itemsOf({
        {0x1322,
         [](Xdr& x)
         {
             // Week 2200 is 2200 * 604800 = 1330560000 seconds; with 12.5 added that is
             // 1330560012500000000 nanoseconds, or 127719482166dd00 in hex. The comparison below
             // skips the payload's first two bytes and takes the next eight.
             x.writeRaw64(12.5), x.writeUint(2200u), x.writeUint(3u);
             x.writeRaw64(45.0), x.writeRaw64(-73.0), x.writeRaw64(100.0);
             x.writeRaw32(1.0f), x.writeRaw32(1.0f), x.writeRaw32(2.0f);
         }},
        {0x0D03, [](Xdr& x) { x.writeRaw32(90.0f); }},
        {0x0172, [](Xdr& x) { x.writeUint(2200u), x.writeUint(1000u); }},
    });
    EXPECT_TRUE(callRaw(*sim.sensor, "POST", "config", "", body).empty());
    const std::vector<std::string> positions = logged(sim, 0x1322);
    ASSERT_EQ(positions.size(), 1u);
    // After the time base and its flags, the time.
    EXPECT_EQ(positions[0].substr(4, 16), "127719482166dd00") << positions[0];
    // The payload is the bare float: no selector byte stands before it, unlike in the commands
    // that write a setting.
    EXPECT_EQ(logged(sim, 0x0D03), std::vector<std::string>{f32(90.0f)});
    // The one item with its two numbers, 2200 and 1000, goes out as two commands.
    EXPECT_EQ(logged(sim, 0x0172).size(), 2u);
    // Write-only keys are echoed alone by a GET, with no traffic.
    const std::size_t before = logged(sim, 0x1322).size();
    // The reply is the count 2 and the two keys with no fields after them. A reader must know
    // which keys are write-only to find where the next key begins.
    EXPECT_EQ(hex(callRaw(*sim.sensor, "GET", "config", keysQuery({0x1322, 0x0D03}))),
              u32(2) + u32(0x1322) + u32(0x0D03));
    EXPECT_EQ(logged(sim, 0x1322).size(), before);
}

TEST_F(InertialConfigRouteTest, AFilterKeyGoesOutAsTheCommandTheDeviceHas)
{
    // The simulated device lacks 0x0C54, the command whose key is written below, so the route has
    // to fall back on 0x0C50.
    Device sim = connect("lowpass", {"--without", "0x0C54"});
    const Xdr body = itemsOf({{0x0C54, [](Xdr& x) {
                                   x.writeUint(1u), x.writeUint(0x8004u), x.writeBool(true), x.writeBool(true),
                                       x.writeRaw32(20.0f);
                               }}});
    EXPECT_TRUE(callRaw(*sim.sensor, "POST", "config", "", body).empty());
    EXPECT_TRUE(logged(sim, 0x0C54).empty());
    // An assertion, because the next line reads the first entry.
    ASSERT_EQ(logged(sim, 0x0C50).size(), 1u);
    // The first byte, 01, is the write selector, then 04 is the low byte of field 0x8004, and 01
    // 01 are the two flags that were sent as true.
    EXPECT_EQ(logged(sim, 0x0C50)[0].substr(0, 8), "01040101");
}

TEST_F(InertialConfigRouteTest, GatedKeysOnADeviceWithoutThemAnswerDefaultsAndSendNothing)
{
    // A key's expected behaviour on a device that lacks the command. An empty `get` means the key
    // is echoed without fields, since it can only be written.
    struct Row
    {
        std::uint32_t key;
        std::string get; // the default fields, or the error's code
        Fields write;
    };
    const std::vector<Row> rows{
        {0x0C22, u32(0) + u32(0) + u32(0) + u32(0) + u32(0),
         [](Xdr& x) { x.writeBool(true), x.writeBool(true), x.writeBool(false), x.writeBool(false), x.writeUint(0u); }},
        {0x0D02, "", [](Xdr& x) { x.writeRaw32(1.0f), x.writeRaw32(2.0f), x.writeRaw32(3.0f); }},
        {0x0D03, "", [](Xdr& x) { x.writeRaw32(1.0f); }},
        {0x0D10, "500-014", [](Xdr& x) { x.writeUint(2u); }},
        {0x0D14, std::string(7 * 8, '0'),
         [](Xdr& x)
         {
             for (int i = 0; i < 7; ++i)
                 x.writeBool(true);
         }},
        {0x0D15, u32(1), [](Xdr& x) { x.writeUint(2u); }},
        {0x0D18, u32(0) + u32(0) + u32(0), [](Xdr& x) { x.writeBool(true), x.writeBool(true), x.writeBool(true); }},
        {0x0D19, u32(0), [](Xdr& x) { x.writeBool(true); }},
        {0x0D47, u32(0), [](Xdr& x) { x.writeBool(true); }},
        {0x0D4B, u32(0), [](Xdr& x) { x.writeBool(true); }},
        {0x0D52, "500-014",
         [](Xdr& x)
         {
             x.writeBool(true), x.writeBool(true), x.writeBool(false), x.writeBool(false), x.writeUint(0u);
             x.writeRaw32(0), x.writeRaw32(0), x.writeRaw32(0), x.writeUint(2u);
             x.writeRaw64(0.0), x.writeRaw64(0.0), x.writeRaw64(0.0);
             x.writeRaw32(0), x.writeRaw32(0), x.writeRaw32(0);
         }},
    };
    std::string without;
    // Joins the keys as the simulator's option takes them: u32 gives "00000d02", the last four
    // digits are kept and "0x" goes in front, so the list begins "0x0c22,0x0d02".
    for (const Row& row : rows)
        without += (without.empty() ? "" : ",") + u32(row.key).substr(4).insert(0, "0x");
    // One device lacks the commands of each row in the table, so the rows can share it.
    Device sim = connect("gated", {"--without", without});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(u32(row.key));
        // Only the code, the first seven characters, is compared for the keys that have no default
        // to show and answer with an error instead.
        if (row.get.starts_with("500-"))
            EXPECT_EQ(errorOf(*sim.sensor, "GET", "config", keysQuery({row.key})).substr(0, 7), row.get);
        else
            EXPECT_EQ(getFields(*sim.sensor, row.key), row.get);
        // The write is passed over without an error, and the reply is empty just as after a write
        // that was sent.
        EXPECT_TRUE(callRaw(*sim.sensor, "POST", "config", "", itemsOf({{row.key, row.write}})).empty());
        // Checked after both the GET and the POST: the log covers the whole test, so an empty
        // result rules out a command from either of them.
        EXPECT_TRUE(logged(sim, static_cast<std::uint16_t>(row.key)).empty());
    }
}

// Keys whose reads take a parameter, several commands or a reply of their own layout, on models with and without
// USB ports and a second receiver: each reads in one request, as the configuration screen asks.
TEST_F(InertialConfigRouteTest, KeysOfSeveralCommandsOrOwnLayoutsReadInOneRequest)
{
    const std::vector<std::uint16_t> keys{0x0C21, 0x0C40, 0x0C50, 0x0C52, 0x0D12, 0x0D15, 0x0D26, 0x0D4C, 0x0D50};
    std::string query;
    for (const std::uint16_t key : keys)
        query += (query.empty() ? "key=" : "&key=") + std::to_string(key);
    // These models differ in what they offer, so the test does not compare field values. It asks
    // only that the whole request is answered.
    for (const std::string model : {"model_opx_kt5_25", "model_opx_pw7_ins", "model_opx_ey7"})
    {
        Device sim = connect(model, {"--model", model});
        // The nine keys need many commands in one request; the longer wait keeps a slow machine
        // from turning a late answer into a failure.
        sim.sensor->node()->setTimeout(5000);
        Xdr reply = callXdr(*sim.sensor, "GET", "config", query);
        // The count covers the requested keys, and the first key follows it. The fields after that
        // depend on the model and are not read.
        ASSERT_EQ(reply.readUint(), keys.size()) << model;
        EXPECT_EQ(reply.readUint(), keys.front()) << model;
    }
}

TEST_F(InertialConfigRouteTest, FramingErrorsAndRefusals)
{
    Device sim = connect("framing", {"--without", "0x0D15"});
    // Each "--nack" option names a command and the code the simulator refuses it with; the 3
    // returns in brackets in the messages expected below.
    Device refusing = connect("refusing", {"--nack", "0x0D10:3", "--nack", "0x0C37:3"});
    InertialSensor& device = *sim.sensor;

    // 3349 is 0x0D15, which this device lacks, so the answer is the default 1 rather than an
    // error.
    EXPECT_EQ(hex(callRaw(device, "GET", "config", "key=3349")), u32(1) + u32(0x0D15) + u32(1));
    // 65535 names no command and 4898 is 0x1322, a write-only key. Both are echoed without fields
    // and do not spoil the request.
    EXPECT_EQ(hex(callRaw(device, "GET", "config", "key=65535&key=4898")), u32(2) + u32(65535) + u32(0x1322));
    // A key asked for twice is answered twice; the reply follows the query and does not merge
    // duplicates.
    EXPECT_EQ(hex(callRaw(device, "GET", "config", "key=3344&key=3344")),
              u32(2) + u32(0x0D10) + u32(1) + u32(0x0D10) + u32(1));
    // A key is its whole text in decimal: 12ab and 0x0D15 are no keys (not 12 and 0).
    for (const char* key : {"ab", "12ab", "0x0D15", "3349.0", "3349+"})
        EXPECT_EQ(errorOf(device, "GET", "config", std::string("key=3349&key=") + key),
                  "400-001 <config key> could not be parsed parameter not specified.")
            << key;
    // This one is decimal throughout but does not fit in 32 bits.
    EXPECT_EQ(errorOf(device, "GET", "config", "key=99999999999").substr(0, 7), "400-001");
    EXPECT_EQ(errorOf(device, "GET", "config").substr(0, 7), "400-001");
    EXPECT_EQ(errorOf(device, "PUT", "config"), "405-001 Method (PUT) Not Allowed.");
    // With a body as well: it is the method that is refused, not the body.
    EXPECT_EQ(errorOf(device, "PUT", "config", "", itemsOf({})), "405-001 Method (PUT) Not Allowed.");

    // n = 0: nothing is sent.
    const std::size_t commands = logged(sim, 0x0D10).size();
    EXPECT_TRUE(callRaw(device, "POST", "config", "", itemsOf({})).empty());

    // A body that is short, over its limits or carries a value too wide writes nothing.
    const Fields mode = [](Xdr& x) { x.writeUint(3u); };
    // Each body starts with a valid 0x0D10 item, so a route that sent items while still parsing
    // would add a 0x0D10 command to the log. The second item is what fails: two floats where three
    // belong, 256 for a byte, counts of 5 and 100 with too little behind them, a count of 256, and
    // a key that names no command.
    std::vector<Xdr> bad{
        itemsOf({{0x0D10, mode}, {0x0C37, [](Xdr& x) { x.writeRaw32(1), x.writeRaw32(2); }}}),
        itemsOf({{0x0D10, mode}, {0x0D10, [](Xdr& x) { x.writeUint(256u); }}}),
        itemsOf({{0x0D10, mode}, {0x0C41, [](Xdr& x) { x.writeUint(5u); }}}),
        itemsOf({{0x0D10, mode}, {0x0D50, [](Xdr& x) { x.writeUint(256u); }}}),
        itemsOf({{0x0D10, mode}, {0x0D50, [](Xdr& x) { x.writeUint(100u), x.writeUint(1u), x.writeBool(true); }}}),
        itemsOf({{0x0D10, mode}, {0xFFFF, [](Xdr&) {}}}),
    };
    for (const Xdr& body : bad)
        EXPECT_EQ(errorOf(device, "POST", "config", "", body).substr(0, 7), "400-007");
    // Compared with the count taken before the empty POST, so this covers that request as well as
    // the bad bodies.
    EXPECT_EQ(logged(sim, 0x0D10).size(), commands);
    // The second body fails at 0x0D10 itself, so the message must give that command's name and not
    // just the code.
    EXPECT_NE(errorOf(device, "POST", "config", "", bad[1]).find("Vehicle Dynamics Mode"), std::string::npos);

    // Refusals are collected in key order; the items between them are applied.
    const Xdr three = itemsOf(
        {{0x0D62, [](Xdr& x) { x.writeBool(true); }}, {0x0D10, mode}, {0x0D63, [](Xdr& x) { x.writeBool(true); }}});
    // The middle item is refused, and the message gives its name with the device's code. The items
    // on either side are not mentioned.
    EXPECT_EQ(errorOf(*refusing.sensor, "POST", "config", "", three), "500-006 Vehicle Dynamics Mode (3)");
    // The dump proves that the refusal stopped neither the item before it nor the one after it.
    const std::map<std::string, std::string> applied = dumpOf(refusing);
    EXPECT_EQ(applied.at("0d62 -"), "01");
    EXPECT_EQ(applied.at("0d63 -"), "01");
    // The body lists 0x0D10 first, yet the expected message starts with Accel Bias: 0x0C37 is the
    // lower key, so the summary does not follow the order of the body.
    const Xdr two =
        itemsOf({{0x0D10, mode}, {0x0C37, [](Xdr& x) { x.writeRaw32(1.0f), x.writeRaw32(2.0f), x.writeRaw32(3.0f); }}});
    EXPECT_EQ(errorOf(*refusing.sensor, "POST", "config", "", two),
              "500-006 Accel Bias (3), Vehicle Dynamics Mode (3)");

    // Message formats: a GET reads the device's formats first; a POST of two classes reads them once, after
    // the last.
    auto formatReadsOf = [&](std::uint8_t dataClass)
    {
        // Counts the reads of one class's format: the payload of a read starts with the selector
        // 02 and then the class, so class 0x82 is looked for as "0282". Writes start with 01 and
        // are not counted.
        std::size_t reads = 0;
        char selectorAndClass[5];
        std::snprintf(selectorAndClass, sizeof selectorAndClass, "02%02x", dataClass);
        for (const std::string& payload : logged(sim, 0x0C0F))
            reads += payload.starts_with(selectorAndClass) ? 1 : 0;
        return reads;
    };
    std::size_t reads = formatReadsOf(0x82);
    // 3087 is 0x0C0F. The reads of class 0x82 are counted around this GET to show that it asks the
    // device again instead of answering from an earlier read.
    const std::string formats = hex(callRaw(device, "GET", "config", "key=3087"));
    EXPECT_EQ(formatReadsOf(0x82), reads + 1);
    EXPECT_NE(formats.find(u32(0x82) + u32(0)), std::string::npos) << formats;
    reads = formatReadsOf(0x82);
    const Xdr twoClasses =
        itemsOf({{0x0C0F, [](Xdr& x)
                  {
                      x.writeUint(2u);
                      x.writeUint(0x80u), x.writeUint(1u), x.writeUint(0x8004u), x.writeUint(1u), x.writeUint(50u);
                      x.writeUint(0x82u), x.writeUint(1u), x.writeUint(0x8211u), x.writeUint(1u), x.writeUint(50u);
                  }}});
    EXPECT_TRUE(callRaw(device, "POST", "config", "", twoClasses).empty());
    // One more read, not two: a route that read the formats after each class would reach reads + 2
    // here.
    EXPECT_EQ(formatReadsOf(0x82), reads + 1);

    // The device is checked before the method.
    repo().findInertialSensor("framing")->disconnect(false);
    // PUT got 405 while the device was connected and gets 503 now, which shows the order of the
    // two checks.
    EXPECT_EQ(errorOf(device, "PUT", "config").substr(0, 7), "503-001");
    EXPECT_EQ(errorOf(device, "GET", "config", "key=3344").substr(0, 7), "503-001");
}

TEST_F(InertialConfigRouteTest, ValuesNoDeviceFieldHoldsAreRefusedBeforeAnythingIsSent)
{
    Device sim = connect("nonfinite");
    InertialSensor& device = *sim.sensor;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    // The numbers are captured by value because the returned writer runs later, in itemsOf, when
    // the parameters of this call are gone.
    const auto vector = [](float x, float y, float z)
    { return [=](Xdr& b) { b.writeRaw32(x), b.writeRaw32(y), b.writeRaw32(z); }; };
    // The filter's initialisation from a position given, in the reference frame 2.
    const auto initialization = [](double x, double y, double z)
    {
        return [=](Xdr& b)
        {
            b.writeBool(true), b.writeBool(false), b.writeBool(false), b.writeBool(true), b.writeUint(0u);
            b.writeRaw32(0.0f), b.writeRaw32(0.0f), b.writeRaw32(0.0f), b.writeUint(2u);
            // The position is the part the cases vary. It is written as doubles, which can hold
            // values that the floats sent to the device cannot.
            b.writeRaw64(x), b.writeRaw64(y), b.writeRaw64(z);
            b.writeRaw32(0.0f), b.writeRaw32(0.0f), b.writeRaw32(0.0f);
        };
    };
    const struct
    {
        const char* what;
        std::uint32_t key;
        Fields fields;
        const char* refusal; // what the 400-007 text holds
    } cases[] = {
        {"NaN", 0x0D1B, vector(nan, nan, -infinity),
         "Gyroscope Noise Standard Deviation (0x0d1b): x nan is not a finite number"},
        {"+infinity (a float field typed as 1e40)", 0x0D2B, vector(0.01f, infinity, 0.03f),
         "Hard Iron Offset Process Noise (0x0d2b): y inf is not a finite number"},
        {"-infinity", 0x0D2B, vector(0.01f, 0.02f, -infinity), "(0x0d2b): z -inf is not a finite number"},
        {"a matrix element", 0x0C3B,
         [=](Xdr& b)
         {
             // Index 4 counted from 0 is the message's "element 5": the refusal counts matrix
             // elements from 1.
             for (int n = 0; n < 9; ++n)
                 b.writeRaw32(n == 4 ? infinity : 1.0f);
         },
         "Magnetometer Soft Iron Matrix (0x0c3b): element 5 inf is not a finite number"},
        {"a float truncated into an integer", 0x0D53, [=](Xdr& b) { b.writeRaw32(nan), b.writeRaw32(1.0f); },
         "(0x0d53): level nan is not a finite number"},
        {"a double", 0x0D26,
         [](Xdr& b) {
             b.writeBool(true), b.writeRaw64(45.5), b.writeRaw64(std::numeric_limits<double>::infinity()),
                 b.writeRaw64(1.0);
         },
         "(0x0d26): longitude inf is not a finite number"},
        {"a double of a measurement", 0x1322,
         [=](Xdr& b)
         {
             b.writeRaw64(12.5), b.writeUint(2200u), b.writeUint(1u);
             // The infinity and NaN cases put the bad value in a different place each time,
             // because the message must name the field it stands in; here that is the second of
             // the position.
             b.writeRaw64(45.0), b.writeRaw64(std::numeric_limits<double>::quiet_NaN()), b.writeRaw64(100.0);
             for (int n = 0; n < 3; ++n)
                 b.writeRaw32(1.0f);
         },
         "(0x1322): position y nan is not a finite number"},
        // A noise value a float keeps only as a denormal (1e-40 typed) would reach the device with digits lost;
        // 1e-50 would reach it as 0.
        {"a denormal float", 0x0D1B, vector(0.01f, 1e-40f, 0.03f),
         "Gyroscope Noise Standard Deviation (0x0d1b): y 9.99994610111476e-41 is too small for a float"},
        // The initial position travels as doubles and goes to the device as floats.
        {"a double beyond a float sent as one", 0x0D52, initialization(45.0, 1e39, 0.0),
         "(0x0d52): position y 1e+39 is beyond the range of a float"},
        {"a double a float holds as zero sent as one", 0x0D52, initialization(1e-50, 0.0, 0.0),
         "(0x0d52): position x 1e-50 is too small for a float"},
    };
    const Fields mode = [](Xdr& x) { x.writeUint(3u); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both counts are taken before the request, because the log also holds what earlier cases
        // and the connection sent.
        const std::size_t modes = logged(sim, 0x0D10).size();
        const std::size_t sent = logged(sim, static_cast<std::uint16_t>(c.key)).size();
        // The valid item before it is not sent either: the body is refused whole.
        const std::string error = errorOf(device, "POST", "config", "", itemsOf({{0x0D10, mode}, {c.key, c.fields}}));
        EXPECT_EQ(error.substr(0, 7), "400-007") << error;
        // Searched for as a part, since some cases give only the end of the message, from the key
        // in brackets on.
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        EXPECT_EQ(logged(sim, 0x0D10).size(), modes);
        EXPECT_EQ(logged(sim, static_cast<std::uint16_t>(c.key)).size(), sent);
    }

    // The largest finite float is a number the device holds, and so is the smallest normal one, sent as a double.
    EXPECT_TRUE(callRaw(device, "POST", "config", "", itemsOf({{0x0D2B, vector(largest, -largest, 0.0f)}})).empty());
    // Both signs of the largest float must arrive unchanged, so the range check may not refuse its
    // own limit.
    EXPECT_EQ(dumpOf(sim).at("0d2b -"), f32(largest) + f32(-largest) + f32(0.0f));
    // For float, min() is the smallest positive normal number, not the most negative one. Anything
    // smaller would be a denormal, like the 1e-40 refused above.
    const float smallest = std::numeric_limits<float>::min();
    EXPECT_TRUE(
        callRaw(device, "POST", "config", "", itemsOf({{0x0D52, initialization(-largest, smallest, 0.0)}})).empty());
    // Before the position stand three single bytes and the three attitude floats, 3 + 12 = 15
    // bytes or 30 digits. The 24 digits taken are the three position floats.
    EXPECT_EQ(dumpOf(sim).at("0d52 -").substr(30, 24), f32(-largest) + f32(smallest) + f32(0.0f));
}

TEST_F(InertialConfigRouteTest, DeviceControlRoutes)
{
    Device sim = connect("control");
    InertialSensor& device = *sim.sensor;

    // "stream" by GET is refused, yet data go to the channels again.
    device.liveData().setDataMode(2);
    EXPECT_EQ(errorOf(device, "GET", "stream"), "405-001 Method (GET) Not Allowed.");
    EXPECT_EQ(device.liveData().dataMode(), 0);

    // The POST answers with the value now in force, a GET repeats it, and the query shows that it
    // was also saved with the connection in the database.
    Xdr timeout;
    timeout.writeUint(3000);
    EXPECT_EQ(hex(callRaw(device, "POST", "timeout", "", timeout)), u32(3000));
    EXPECT_EQ(hex(callRaw(device, "GET", "timeout")), u32(3000));
    EXPECT_EQ(query("SELECT connections.timeout FROM connections INNER JOIN sensors ON sensors.connection_id = "
                    "connections.connection_id WHERE sensors.name = 'control';"),
              "3000");

    EXPECT_EQ(hex(callRaw(device, "GET", "ping")), u32(1));
    EXPECT_EQ(hex(callRaw(device, "GET", "isActive")), u32(0));

    // Without an id the reply covers all the device's events and begins with their number, 6; only
    // that word is compared.
    EXPECT_EQ(hex(callRaw(device, "GET", "eventActive")).substr(0, 8), u32(6));
    // The events come back in the order asked for, 2 before 1, each as its id and its state.
    EXPECT_EQ(hex(callRaw(device, "GET", "eventActive", "id=2&id=1")), u32(2) + u32(2) + u32(0) + u32(1) + u32(0));
    for (const char* id : {"x", "1x", "0x1", "1.5"})
        EXPECT_EQ(errorOf(device, "GET", "eventActive", std::string("id=") + id),
                  "400-001 <eventActive id> could not be parsed parameter not specified.")
            << id;
    // 300 is a proper number but too large for the id, so the message says "out of range" instead
    // of "could not be parsed".
    EXPECT_EQ(errorOf(device, "GET", "eventActive", "id=300"),
              "400-001 <eventActive id> out of range parameter not specified.");

    Xdr tare;
    // The flags true, false, true become the bits 0 and 2, which is 05. The log check further down
    // expects "0105", the selector 01 and that byte.
    tare.writeUint(0x0D21), tare.writeBool(true), tare.writeBool(false), tare.writeBool(true);
    EXPECT_TRUE(callRaw(device, "POST", "autoCal", "", tare).empty());
    Xdr capture;
    // The 100 goes out as two bytes, 0064, with no selector in front.
    capture.writeUint(0x0C39), capture.writeUint(100);
    EXPECT_TRUE(callRaw(device, "POST", "autoCal", "", capture).empty());
    EXPECT_EQ(logged(sim, 0x0C39), std::vector<std::string>{"0064"});
    Xdr magnetometer;
    magnetometer.writeUint(0x0D27);
    EXPECT_TRUE(callRaw(device, "POST", "autoCal", "", magnetometer).empty());
    EXPECT_EQ(logged(sim, 0x0D27).size(), 1u);
    EXPECT_EQ(logged(sim, 0x0D21), std::vector<std::string>{"0105"});

    // The one-command routes, each its command once.
    struct Action
    {
        const char* route;
        std::uint16_t command;
    };
    for (const Action& action :
         {Action{"resetFilter", 0x0D01}, Action{"runFilter", 0x0D05}, Action{"loadStartupSettings", 0x0C30}})
    {
        // Counted before and after, since the command may already have been sent while the device
        // was being connected.
        const std::size_t before = logged(sim, action.command).size();
        EXPECT_TRUE(callRaw(device, "POST", action.route).empty()) << action.route;
        EXPECT_EQ(logged(sim, action.command).size(), before + 1) << action.route;
    }

    Xdr unknown;
    // 0x0C38 is a key of the config route, not an automatic calibration, so this route refuses it.
    unknown.writeUint(0x0C38);
    EXPECT_EQ(errorOf(device, "POST", "autoCal", "", unknown).substr(0, 7), "400-007");
    Xdr tooLong;
    // 70000 is more than the command's two bytes can carry (65535). It is refused rather than cut
    // down, and the log still holds only the capture sent before.
    tooLong.writeUint(0x0C39), tooLong.writeUint(70000);
    EXPECT_EQ(errorOf(device, "POST", "autoCal", "", tooLong).substr(0, 7), "400-007");
    EXPECT_EQ(logged(sim, 0x0C39).size(), 1u);

    Xdr request;
    // A request is the name of its owner, the number of fields and the fields. The owner's name is
    // what lets a later request replace or remove this one.
    request.writeString("monitor-1"), request.writeUint(1), request.writeUint(0x8004);
    EXPECT_TRUE(callRaw(device, "POST", "continuousPollRequest", "", request).empty());
    EXPECT_EQ(device.liveData().requestedFields().size(), 1u);
    Xdr empty;
    // An empty list from the same owner withdraws its fields; the DELETE further down has the same
    // effect and needs only the name.
    empty.writeString("monitor-1"), empty.writeUint(0);
    EXPECT_TRUE(callRaw(device, "POST", "continuousPollRequest", "", empty).empty());
    EXPECT_TRUE(device.liveData().requestedFields().empty());
    EXPECT_TRUE(callRaw(device, "POST", "continuousPollRequest", "", request).empty());
    Xdr owner;
    owner.writeString("monitor-1");
    EXPECT_TRUE(callRaw(device, "DELETE", "continuousPollRequest", "", owner).empty());
    EXPECT_TRUE(device.liveData().requestedFields().empty());
}

// A device set to idle keeps still whatever streams are switched on: a start resumes it first. When its link
// goes, the routes say the device is not connected.
TEST_F(InertialConfigRouteTest, StartResumesAnIdleDeviceAndALostLinkIsNotConnected)
{
    Device sim = connect("resume");
    InertialSensor& device = *sim.sensor;
    EXPECT_TRUE(callRaw(device, "POST", "idle").empty());
    EXPECT_TRUE(callRaw(device, "POST", "stream").empty());
    // Read once, after both requests. The searches below return iterators into this vector, so it
    // has to stay unchanged while they are compared.
    const std::vector<std::string> commands = commandLog(sim);
    // The first of each command after `from`: set to idle, resume, then a stream switched on (selector 1).
    const auto after = [&](std::vector<std::string>::const_iterator from, const std::string& start)
    { return std::find_if(from, commands.cend(), [&](const std::string& line) { return line.starts_with(start); }); };
    // The bytes are the two sync bytes, set 01, a length of 2, a field length of 2 and the
    // descriptor 02; the resume command searched for next differs only in its descriptor, 06.
    const auto idle = after(commands.cbegin(), "75 65 01 02 02 02");
    ASSERT_NE(idle, commands.cend());
    const auto resumed = after(idle, "75 65 01 02 02 06");
    ASSERT_NE(resumed, commands.cend());
    EXPECT_NE(after(resumed, "75 65 0C 05 05 11 01"), commands.cend());
    // If the first stream switch after the idle command is also the first after the resume, none
    // was sent between them.
    EXPECT_EQ(after(idle, "75 65 0C 05 05 11 01"), after(resumed, "75 65 0C 05 05 11 01"));

    // Ends the simulated device. The sensor notices the lost link only after a while, so the
    // request is repeated until the answer changes.
    sim.simulator.reset();
    EXPECT_TRUE(eventually([&] { return errorOf(device, "GET", "config", "key=3154").starts_with("503-001"); }))
        << errorOf(device, "GET", "config", "key=3154");
}

// The device never answers a stream switch within the test (a late answer would pass for the next one's).
TEST_F(InertialConfigRouteTest, StreamingAsksEveryClassThoughAnswersGoMissing)
{
    Device sim = connect("stream", {"--command-delay", "0x0C11:600000"});
    InertialSensor& device = *sim.sensor;
    Xdr shortTimeout;
    // The route waits out this time for each class that does not answer, so a short one keeps the
    // test brief.
    shortTimeout.writeUint(300);
    callRaw(device, "POST", "timeout", "", shortTimeout);
    device.liveData().setDataMode(1);
    EXPECT_EQ(errorOf(device, "POST", "stream"), "500-004 Enable streaming may have failed for one or more data sets.");
    // Although the request ends in an error, the mode set to 1 above is back at 0, so data go to
    // the channels.
    EXPECT_EQ(device.liveData().dataMode(), 0);
    // At least one switch command for each class must appear; a route that gave up at the first
    // missing answer would leave fewer.
    EXPECT_TRUE(eventually([&] { return logged(sim, 0x0C11).size() >= device.supportedDataClasses().size(); }));
    // Holding the shared pointer keeps this set of maps alive while its iterators are in use, even
    // if the sensor puts a new one in its place.
    const std::shared_ptr<const InertialLiveData::RateMaps> maps = device.liveData().rateMaps();
    for (const std::uint32_t dataClass : device.supportedDataClasses())
    {
        const auto flag = maps->classStreaming.find(static_cast<std::uint8_t>(dataClass));
        ASSERT_NE(flag, maps->classStreaming.end());
        // Each class counts as streaming although its answer was missed.
        EXPECT_TRUE(flag->second);
    }
}

// Only the middle class's switch goes unanswered: the classes after it are still asked.
TEST_F(InertialConfigRouteTest, StreamingGoesOnPastOneUnansweredClass)
{
    // The part after the slash limits the delay to the class with selector 2; the other classes
    // answer at once.
    Device sim = connect("stream-one", {"--command-delay", "0x0C11/2:600000"});
    InertialSensor& device = *sim.sensor;
    Xdr shortTimeout;
    shortTimeout.writeUint(300);
    callRaw(device, "POST", "timeout", "", shortTimeout);
    EXPECT_EQ(errorOf(device, "POST", "stream"), "500-004 Enable streaming may have failed for one or more data sets.");
    // Every class switched on once, in order: the first three by their selectors 1 to 3.
    std::vector<std::string> writes;
    // The log also holds reads of the same command, so only payloads with the write selector 01
    // are kept.
    for (const std::string& payload : logged(sim, 0x0C11))
        if (payload.starts_with("01"))
            writes.push_back(payload);
    // An exact number, so a switch sent again after the missing answer would fail here.
    ASSERT_EQ(writes.size(), device.supportedDataClasses().size());
    // Each payload is the write selector, the class's selector and 01 for on.
    EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 3),
              (std::vector<std::string>{"010101", "010201", "010301"}));
    // The device did switch on the second class as well: only its answer was held back. The stored
    // bytes start with the class's selector, so the state is what follows the first two digits.
    const std::map<std::string, std::string> settings = dumpOf(sim);
    for (const char* stream : {"0c11 01", "0c11 02", "0c11 03"})
    {
        const auto found = settings.find(stream);
        ASSERT_NE(found, settings.end()) << stream;
        EXPECT_EQ(found->second.substr(2), "01") << stream;
    }
    const std::shared_ptr<const InertialLiveData::RateMaps> maps = device.liveData().rateMaps();
    for (const std::uint32_t dataClass : device.supportedDataClasses())
        EXPECT_TRUE(maps->classStreaming.at(static_cast<std::uint8_t>(dataClass))) << dataClass;
}

// The support format takes over every class's channels, and the sensor reads them again.
TEST_F(InertialConfigRouteTest, SupportMessageFormatIsAppliedAndReadAgain)
{
    Device sim = connect("support");
    InertialSensor& device = *sim.sensor;
    // Fills the rate maps from the device first; otherwise the check that 0x8006 is absent would
    // pass on maps that were never read.
    device.liveData().refreshActiveChannels();
    // Asks for the current maps on each call, so the same lambda shows the channels before and
    // after the route has read them again.
    const auto names = [&](std::uint16_t field) { return device.liveData().rateMaps()->fieldRates.count(field) > 0; };
    EXPECT_FALSE(names(0x8006));
    EXPECT_TRUE(callRaw(device, "POST", "factoryStreaming").empty());
    // No selector: the two reserved zero bytes alone.
    EXPECT_EQ(logged(sim, 0x0C10), std::vector<std::string>{"0000"});
    // One field of each of the classes 0x80, 0x81 and 0x82, since the format replaces the channels
    // of more than one class.
    for (const std::uint16_t field : {0x8006, 0x8103, 0x8210})
        EXPECT_TRUE(names(field)) << std::hex << field;
    const std::map<std::string, std::string> settings = dumpOf(sim);
    ASSERT_TRUE(settings.count("0c0f 80"));
    // Class 80 with 04 channels, each a descriptor and a two-byte decimation: 04, 05, 06 and 12,
    // each at 0005.
    EXPECT_EQ(settings.at("0c0f 80"), "8004040005050005060005120005");

    Device refusing = connect("support-refused", {"--nack", "0x0C10:3"});
    EXPECT_EQ(errorOf(*refusing.sensor, "POST", "factoryStreaming").substr(0, 4), "500-");
    // A device that lacks the command gives an error too, but here nothing is sent, as the empty
    // log shows.
    Device without = connect("support-missing", {"--without", "0x0C10"});
    EXPECT_FALSE(errorOf(*without.sensor, "POST", "factoryStreaming").empty());
    EXPECT_TRUE(logged(without, 0x0C10).empty());
}

TEST_F(InertialConfigRouteTest, EveryDeviceRouteChecksTheDeviceBeforeTheMethod)
{
    execute("INSERT INTO connections (type, managed) VALUES (2, 1);");
    // The sensor is tied to its connection by last_insert_rowid(), so this statement must come
    // directly after the insertion of the connection.
    execute("INSERT INTO sensors (type, name, parentDeviceSerial, connection_id) VALUES (" +
            std::to_string(DeviceRepo::inertialSensorKind) + ", 'never', 'local', last_insert_rowid());");
    // Built from its database row alone and never given a node, so it is registered but has no
    // device behind it.
    auto never = std::make_shared<InertialSensor>(
        std::stoll(query("SELECT sensor_id FROM sensors WHERE name = 'never';")), "never", "local");
    repo().addInertialSensor(never);
    for (const char* route : {"config", "autoCal", "ping", "isActive", "timeout", "saveChannels", "factoryStreaming",
                              "stream", "loadFactoryDefaultSettings", "loadStartupSettings", "resetFilter", "runFilter",
                              "poll", "continuousPollRequest", "eventActive"})
        EXPECT_EQ(errorOf(*never, "PUT", route), "503-001 The device (never) is not connected.") << route;
    // The data mode is for data to come: a device that is not there is said to be so. The connection route
    // asks for no device.
    Xdr mode;
    mode.writeUint(2);
    // An allowed method with a valid body gets the same 503, so the mode is not taken for later.
    EXPECT_EQ(errorOf(*never, "POST", "dataMode", "", mode), "503-001 The device (never) is not connected.");
    EXPECT_EQ(hex(callRaw(*never, "GET", "connection")), u32(1) + u32(0));
}

// The device behind the stored port now waits in its bootloader: nothing will be sampled, so the
// recording ends and the page is told.
TEST_F(InertialConfigRouteTest, AReopenedConnectionToTheBootloaderEndsTheRecording)
{
    // Both simulators get the same model and hardware id, so that the second one passes for the
    // same device, now in its bootloader.
    const std::vector<std::string> model{"--model", "node_opx_pw7_ahrs", "--hardware-id", "0x03000001",
                                         "--bootloader", "gyx"};
    Device sim = connect("reopened", model);
    InertialSensor& sensor = *sim.sensor;
    const auto path = chosenPath("reopened.bin");
    Xdr start;
    start.writeBool(true);
    start.writeString(path.string());
    EXPECT_TRUE(callRaw(sensor, "POST", "recordBinary", "", start).empty());
    // Reads the first value of the reply, which tells whether a recording is running.
    const auto recording = [&] { return callXdr(sensor, "GET", "recordBinary").readBool(); };
    ASSERT_TRUE(recording());
    // The recording must be listed before the reopening, or the empty list at the end would prove
    // nothing.
    ASSERT_EQ(activity()[Activity::recordingBinarySensors].size(), 1u);

    std::vector<std::string> waiting{"inertial", "--pty", "--in-bootloader"};
    waiting.insert(waiting.end(), model.begin(), model.end());
    DevsimProcess bootloader(waiting);
    // The stored port is changed behind the sensor's back; the POST below opens the connection
    // from the database and so reaches the second simulator.
    execute("UPDATE connections SET comPort = '" + bootloader.address() +
            "' WHERE connection_id = (SELECT connection_id FROM sensors WHERE name = 'reopened');");
    EXPECT_TRUE(callRaw(sensor, "POST", "connection").empty());
    EXPECT_TRUE(sensor.inBootloader());
    // The recording was ended by the reopening itself: no request to stop it was made.
    EXPECT_FALSE(recording());
    // The page no longer sees a recording.
    EXPECT_TRUE(activity()[Activity::recordingBinarySensors].empty());
    sensor.disconnect(true);
}

TEST_F(InertialConfigRouteTest, ReopenedConnectionsWaitLongerOnSlowLines)
{
    struct Case
    {
        // One kind of line to reopen, with the lowest timeout it may end up with. The baud rate is
        // used for the serial case only.
        const char* name;
        bool tcp;
        std::uint32_t baudRate;
        std::uint64_t least;
    };
    for (const Case& c : {Case{"slow-serial", false, 9600, 3000}, Case{"tcp", true, 0, 5000}})
    {
        std::vector<std::string> options{"inertial", "--nack", "0x0101:3"};
        // Port 0 lets the system choose a free one; simulator.port() then tells which it was.
        if (c.tcp)
            options.insert(options.end(), {"--tcp", "0"});
        else
            options.push_back("--pty");
        DevsimProcess simulator(options);
        if (c.tcp)
            repo().newInertialSensor(c.name, 0,
                                     vexa::InertialNode(vexa::Connection::TcpIp("127.0.0.1", simulator.port())),
                                     "local", TcpIpAddress{"127.0.0.1", simulator.port()}, false);
        else
            repo().newInertialSensor(c.name, 0,
                                     vexa::InertialNode(vexa::Connection::Serial(simulator.address(), 115200)), "local",
                                     SerialPortAddress{simulator.address(), 115200}, false);
        const std::shared_ptr<InertialSensor> sensor = repo().findInertialSensor(c.name);
        ASSERT_TRUE(sensor) << c.name;
        // The connection is closed first so that the POST further down really opens it anew, with
        // the settings changed in between.
        callRaw(*sensor, "DELETE", "connection");
        EXPECT_EQ(hex(callRaw(*sensor, "GET", "connection")), u32(0) + u32(0)) << c.name;
        const std::string row = "(SELECT connection_id FROM sensors WHERE name = '" + std::string(c.name) + "')";
        // Clearing the stored timeout leaves the choice to the reopening. The serial case also
        // gets the slow rate of 9600, although it was first opened at 115200.
        execute("UPDATE connections SET timeout = NULL" +
                (c.tcp ? std::string() : ", comBaudRate = " + std::to_string(c.baudRate)) +
                " WHERE connection_id = " + row + ";");
        callRaw(*sensor, "POST", "connection");
        ASSERT_TRUE(sensor->isConnected()) << c.name;
        // TCP must end at exactly 5000, while a serial line at 9600 may end above its 3000.
        if (c.tcp)
            EXPECT_EQ(sensor->node()->timeout(), c.least) << c.name;
        else
            EXPECT_GE(sensor->node()->timeout(), c.least) << c.name;
        sensor->disconnect(true);
    }
}

// Two page requests at once while the device streams at 1 kHz: every reply answers its own request.
TEST_F(InertialConfigRouteTest, ReadsAndWritesFromTwoThreadsWhileStreaming)
{
    DevsimProcess simulator({"inertial", "--tcp", "0"});
    repo().newInertialSensor("busy", 0, vexa::InertialNode(vexa::Connection::TcpIp("127.0.0.1", simulator.port())),
                             "local", TcpIpAddress{"127.0.0.1", simulator.port()}, false);
    const std::shared_ptr<InertialSensor> sensor = repo().findInertialSensor("busy");
    ASSERT_TRUE(sensor);
    // What is measured here is who gets which answer, not how fast a busy machine answers.
    Xdr patient;
    patient.writeUint(5000);
    callRaw(*sensor, "POST", "timeout", "", patient);
    const Xdr format = itemsOf({{0x0C0F, [](Xdr& x)
                                 {
                                     x.writeUint(1), x.writeUint(0x80), x.writeUint(1);
                                     // Field 0x8004 of class 0x80 at a rate of 1000, which makes
                                     // the data packets arrive among the answers to the commands.
                                     x.writeUint(0x8004), x.writeUint(1), x.writeUint(1000);
                                 }}});
    EXPECT_TRUE(callRaw(*sensor, "POST", "config", "", format).empty());
    EXPECT_TRUE(callRaw(*sensor, "POST", "stream").empty());
    // Waits until more than 100 samples are stored, so the two threads start while data are really
    // flowing.
    ASSERT_TRUE(eventually([&] { return sensor->liveData().dropCounts().stored > 100; }));

    constexpr int rounds = 50;
    // One thread's work: write a key, read it back and compare, for fifty rounds. Faults are
    // collected as text in a vector that belongs to this thread alone, so no lock is needed, and
    // the test reads it after the join.
    auto worker = [&](std::uint32_t key, const std::function<Fields(int)>& valueOf, std::vector<std::string>& faults)
    {
        for (int round = 0; round < rounds; ++round)
        {
            // The value changes from round to round, so an answer left over from an earlier round
            // is noticed.
            const Fields fields = valueOf(round);
            try
            {
                callRaw(*sensor, "POST", "config", "", itemsOf({{key, fields}}));
                const std::string reply = hex(callRaw(*sensor, "GET", "config", keysQuery({key})));
                // The whole reply is compared, its key included, so an answer meant for the other
                // thread's request is caught.
                if (reply != u32(1) + u32(key) + fieldsHex(fields))
                    faults.push_back(u32(key) + " round " + std::to_string(round) + ": " + reply);
            }
            catch (const std::exception& error)
            {
                // An exception that left the thread's function would end the whole program, so it
                // is recorded as a fault instead.
                faults.push_back(u32(key) + " round " + std::to_string(round) + ": " + error.what());
            }
        }
    };
    std::vector<std::string> biasFaults, zuptFaults;
    // std::thread copies its arguments; std::ref is what makes the worker fill this function's
    // vector.
    std::thread bias(
        worker, 0x0C37,
        [](int round) -> Fields
        { return [round](Xdr& x) { x.writeRaw32(float(round)), x.writeRaw32(-float(round)), x.writeRaw32(0.5f); }; },
        std::ref(biasFaults));
    std::thread zupt(
        worker, 0x0D1E,
        [](int round) -> Fields
        { return [round](Xdr& x) { x.writeBool(round % 2 == 0), x.writeRaw32(0.01f * float(round)); }; },
        std::ref(zuptFaults));
    // Both threads must have ended before the vectors are read and before the locals they refer to
    // go out of scope.
    bias.join();
    zupt.join();
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty vector.
    EXPECT_TRUE(biasFaults.empty()) << biasFaults.front();
    EXPECT_TRUE(zuptFaults.empty()) << zuptFaults.front();
    sensor->disconnect(true);
}

} // namespace
