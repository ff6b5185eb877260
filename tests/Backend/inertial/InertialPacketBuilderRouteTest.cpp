// "packetBuilder": the bytes a hand-built command puts on the wire (from the simulator's command log)
// and the reply's acknowledgement, failure text and data bytes.
#include "InertialRouteFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

using Values = std::function<void(Xdr&)>;

// Writes six numbers and then the values. The count is not derived from the values, so the caller
// has to keep the two in step; a count without its values makes a request that is refused.
Xdr packetRequest(std::uint32_t row, std::uint32_t set, std::uint32_t field, std::uint32_t selector,
                  std::uint32_t responseDescriptor, std::uint32_t count = 0, const Values& values = {})
{
    Xdr body;
    for (const std::uint32_t item : {row, set, field, selector, responseDescriptor, count})
        body.writeUint(item);
    // An empty std::function tests as false; calling it would throw.
    if (values)
        values(body);
    return body;
}

// One decoded reply. The row is the one the request sent, which ties a reply to its request; error
// stays empty unless ack is 0.
struct PacketReply
{
    std::uint32_t row = 0;
    std::uint32_t ack = 0;
    std::string error;
    Xdr::Bytes data;
};

// Takes its own copy of the reply, since reading moves through it.
PacketReply readReply(Xdr in)
{
    PacketReply reply;
    reply.row = in.readUint();
    reply.ack = in.readUint();
    // The failure text is on the wire only when ack is 0. Reading it regardless would take the
    // bytes of the data block for a string.
    if (reply.ack == 0)
        reply.error = in.readString();
    reply.data = in.readOpaque();
    in.readEnd();
    return reply;
}

// Looks for a line that starts with the given bytes anywhere in the log, so the checksum can be
// left out. An expected packet must differ from those sent before it, or an older line would
// match.
bool logHolds(const std::vector<std::string>& log, const std::string& packetStart)
{
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.starts_with(packetStart); });
}

TEST_F(InertialRouteTest, PacketBuilderSendsTheBuiltPacket)
{
    // The simulator is told to refuse field 0x41 of set 0x0C with error code 3, which the last
    // request of this test runs into.
    Device device = connect("packets", {"--nack", "0x0C41:3"});
    InertialSensor& sensor = *device.sensor;

    const PacketReply ping =
        readReply(callXdr(sensor, "POST", "packetBuilder", "", packetRequest(7, 0x01, 0x01, 0, 0)));
    EXPECT_EQ(ping.row, 7u);
    EXPECT_EQ(ping.ack, 1u);
    EXPECT_TRUE(ping.data.empty());
    // Spelled out with its checksum: after 75 65 come the set 01, the payload length 02, the
    // field's own length 02 and its descriptor 01. Selector 0 puts no byte into the packet.
    EXPECT_TRUE(logHolds(commandLog(device), "75 65 01 02 02 01 E0 C6"));

    struct Row
    {
        const char* name;
        Xdr request;
        std::string sent; // the packet's start in the command log
    };
    // In the first row the field 0x0C01 goes out as 01. In the last one the field's length is 3
    // for length, descriptor and selector, plus 1 + 4 + 4 for the values: 12, or 0C.
    const Row rows[] = {
        // The high byte of a whole command id sent as the field descriptor is not the set.
        {"command id as field", packetRequest(1, 0x0C, 0x0C01, 0x02, 0), "75 65 0C 03 03 01 02"},
        {"hex bytes",
         packetRequest(3, 0x0C, 0x52, 0x01, 0, 1,
                       [](Xdr& x)
                       {
                           // A "hex" value is a byte count followed by each byte as a 32-bit
                           // number, so FF takes four bytes in the request and one in the packet.
                           x.writeString("hex");
                           x.writeUint(std::uint32_t{2});
                           x.writeUint(std::uint32_t{0x0B});
                           x.writeUint(std::uint32_t{0xFF});
                       }),
         "75 65 0C 05 05 52 01 0B FF"},
        {"typed values",
         packetRequest(4, 0x0C, 0x53, 0x01, 0, 3,
                       [](Xdr& x)
                       {
                           // Any other value is its type name and a 32-bit float, even for whole
                           // numbers. The type decides the bytes sent: 65536.0 as uint32 becomes
                           // 00 01 00 00.
                           x.writeString("bool");
                           x.writeRaw32(1.0f);
                           x.writeString("uint32");
                           x.writeRaw32(65536.0f);
                           x.writeString("float");
                           x.writeRaw32(1.5f);
                       }),
         "75 65 0C 0C 0C 53 01 01 00 01 00 00 3F C0 00 00"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        callRaw(sensor, "POST", "packetBuilder", "", row.request);
        EXPECT_TRUE(logHolds(commandLog(device), row.sent));
    }

    // Device information asked for with its data field: the reply's data bytes come back.
    const PacketReply info =
        readReply(callXdr(sensor, "POST", "packetBuilder", "", packetRequest(5, 0x01, 0x03, 0, 0x81)));
    // Response descriptor 0x81 names the reply field whose bytes are wanted. The ping gave 0 there
    // and got no data.
    EXPECT_EQ(info.ack, 1u);
    EXPECT_GT(info.data.size(), 20u);

    const PacketReply refused =
        readReply(callXdr(sensor, "POST", "packetBuilder", "", packetRequest(6, 0x0C, 0x41, 0x02, 0)));
    // A refusal by the device is not an error of the route: the call succeeds and the reply
    // carries ack 0 with the reason.
    EXPECT_EQ(refused.row, 6u);
    EXPECT_EQ(refused.ack, 0u);
    EXPECT_EQ(refused.error, "The GYX command has failed. (Error Code: 3)");
    EXPECT_TRUE(refused.data.empty());
}

TEST_F(InertialRouteTest, PacketBuilderReportsSilenceAndRefusesBadRequests)
{
    Device device = connect("packets-silent", {"--command-delay", "0x0C41:5000"});
    InertialSensor& sensor = *device.sensor;
    // The simulator's delay of 5000 is far longer than this timeout of 300, so the wait ends
    // before the answer comes.
    device.sensor->node()->setTimeout(300);
    const PacketReply silent =
        readReply(callXdr(sensor, "POST", "packetBuilder", "", packetRequest(9, 0x0C, 0x41, 0x02, 0)));
    EXPECT_EQ(silent.ack, 0u);
    EXPECT_EQ(silent.error, "Failed to communicate with the device.");

    EXPECT_TRUE(errorOf(sensor, "GET", "packetBuilder").starts_with("405-001"));
    // A number that does not fit where it goes is refused whole, and nothing reaches the device.
    const auto one = [](const char* type, float value)
    {
        // Captures by value, because the lambda is called after the outer one has returned and its
        // parameters are gone.
        return [type, value](Xdr& x)
        {
            x.writeString(type);
            x.writeRaw32(value);
        };
    };
    const auto hex = [](std::uint32_t value)
    {
        return [value](Xdr& x)
        {
            x.writeString("hex");
            x.writeUint(std::uint32_t{1});
            x.writeUint(value);
        };
    };
    // Many of these would turn into a valid packet if merely cut to size: set 0x10C to 0x0C,
    // selector 0x100 to 0, descriptor 0x381 to 0x81, hex 0x0A0B to 0x0B. Field 0x1234 fails
    // because its high byte 0x12 is not the set 0x0C.
    const struct
    {
        const char* name;
        Xdr request;
    } refusals[] = {
        {"uint8 300", packetRequest(1, 0x0C, 0x41, 0x01, 0, 1, one("uint8", 300.0f))},
        {"uint16 -5", packetRequest(1, 0x0C, 0x41, 0x01, 0, 1, one("uint16", -5.0f))},
        {"uint16 70000.9", packetRequest(1, 0x0C, 0x41, 0x01, 0, 1, one("uint16", 70000.9f))},
        {"uint32 1.5", packetRequest(1, 0x0C, 0x41, 0x01, 0, 1, one("uint32", 1.5f))},
        {"uint64 NaN", packetRequest(1, 0x0C, 0x41, 0x01, 0, 1, one("uint64", std::nanf("")))},
        {"bool 2", packetRequest(1, 0x0C, 0x41, 0x01, 0, 1, one("bool", 2.0f))},
        // No device field holds these, so no packet carries them.
        {"float NaN", packetRequest(1, 0x0C, 0x41, 0x01, 0, 1, one("float", std::nanf("")))},
        {"float +infinity", packetRequest(1, 0x0C, 0x41, 0x01, 0, 1, one("float", INFINITY))},
        {"float -infinity", packetRequest(1, 0x0C, 0x41, 0x01, 0, 1, one("float", -INFINITY))},
        {"double NaN", packetRequest(1, 0x0C, 0x41, 0x01, 0, 1, one("double", std::nanf("")))},
        {"double +infinity", packetRequest(1, 0x0C, 0x41, 0x01, 0, 1, one("double", INFINITY))},
        {"unknown type", packetRequest(1, 0x0C, 0x41, 0x01, 0, 1, one("int8", 1.0f))},
        {"hex 0x0A0B", packetRequest(1, 0x0C, 0x41, 0x01, 0, 1, hex(0x0A0B))},
        {"set 0x10C", packetRequest(1, 0x10C, 0x41, 0x01, 0)},
        {"field of another set", packetRequest(1, 0x0C, 0x1234, 0x01, 0)},
        {"selector 256", packetRequest(1, 0x0C, 0x41, 0x100, 0)},
        {"response descriptor 0x381", packetRequest(1, 0x01, 0x03, 0, 0x381)},
    };
    // Taken after the silent command, so that only the refusals can change it.
    const std::size_t logged = commandLog(device).size();
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(refusal.name);
        EXPECT_TRUE(errorOf(sensor, "POST", "packetBuilder", "", refusal.request).starts_with("400-007"));
    }
    EXPECT_EQ(commandLog(device).size(), logged);
    EXPECT_EQ(
        errorOf(sensor, "POST", "packetBuilder", "", packetRequest(1, 0x0C, 0x41, 0x01, 0, 1, one("float", INFINITY))),
        "400-007 Invalid XDR Data: the float value inf is not a finite number.");
    // Announces five values but holds none, so the reading runs off the end of the body.
    EXPECT_TRUE(errorOf(sensor, "POST", "packetBuilder", "", packetRequest(1, 1, 1, 0, 0, 5)).starts_with("400-007"));
    // The largest float is one.
    const PacketReply largest =
        readReply(callXdr(sensor, "POST", "packetBuilder", "",
                          packetRequest(1, 0x0C, 0x0A, 0x01, 0, 1, one("float", std::numeric_limits<float>::max()))));
    EXPECT_EQ(largest.row, 1u);
    // The largest float is 7F 7F FF FF, one step below infinity's 7F 80 00 00. The length 07 is
    // three bytes of field header and selector plus these four.
    EXPECT_TRUE(logHolds(commandLog(device), "75 65 0C 07 07 0A 01 7F 7F FF FF"));
    // More than one field can hold.
    const Xdr tooLong = packetRequest(1, 0x0C, 0x41, 0, 0, 1,
                                      [](Xdr& x)
                                      {
                                          // A field's length is a single byte that also counts
                                          // itself and the descriptor, so at most 253 bytes are
                                          // left for data; 300 cannot fit.
                                          x.writeString("hex");
                                          x.writeUint(std::uint32_t{300});
                                          for (int n = 0; n < 300; ++n)
                                              x.writeUint(std::uint32_t{1});
                                      });
    EXPECT_TRUE(errorOf(sensor, "POST", "packetBuilder", "", tooLong).starts_with("400-007"));
    // Comes last because the device is of no use afterwards. The request is the ping that worked
    // in the other test, so the 503 is due to the connection alone.
    device.sensor->disconnect(true);
    EXPECT_TRUE(errorOf(sensor, "POST", "packetBuilder", "", packetRequest(1, 1, 1, 0, 0)).starts_with("503-001"));
}

} // namespace
