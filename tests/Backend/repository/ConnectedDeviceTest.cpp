// The connected-device base on a real TCP link: the raw-byte monitor's JSON, the connections-row writers,
// and the binary recording with its route, its errors and its entry in the activity reply.
#include "Backend/repository/ConnectedDevice.h"

#include "Backend/repository/DeviceTesting.h"

#include "vexa/core/DataBuffer.h"

#include <boost/asio.hpp>

#include <gtest/gtest.h>

#include <atomic>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// A device with no thread of its own: the test runs the collect-data passes.
class TestDevice : public ConnectedDevice, public std::enable_shared_from_this<TestDevice>
{
public:
    // The text given here is also the last field of the activity entries expected below, such as
    // "inertial-test,1,0,...,local".
    TestDevice() : ConnectedDevice("local") {}
    std::string deviceName() const override { return "inertial-test"; }
    void startDataCollection() override {}
    void stopDataCollection() override {}
    // One pass of a collect-data loop.
    void collectPass() { passConnectionBytes({}); }

protected:
    // shared_from_this works only for an object that a shared_ptr owns; for a device on the stack
    // it throws std::bad_weak_ptr. The fixture therefore builds its device with make_shared.
    std::shared_ptr<ConnectedDevice> connectedSelf() override { return shared_from_this(); }
};

// The device's end of a TCP connection on 127.0.0.1: what the device sends, the bytes it was sent.
class DevicePeer
{
public:
    // Port 0 lets the system pick a free port. The acceptor is bound and listening once
    // constructed, so connect() can read the real port from it.
    DevicePeer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}), socket_(io_) {}

    // accept() blocks until a client arrives, so it waits on its own thread while this one
    // connects. The join guarantees that socket_ is ready before send() or receive() uses it. Call
    // it once per peer, as accepting into a socket that is already open fails.
    vexa::Connection connect()
    {
        std::thread accepting([this] { acceptor_.accept(socket_); });
        vexa::Connection connection = vexa::Connection::TcpIp("127.0.0.1", acceptor_.local_endpoint().port());
        accepting.join();
        return connection;
    }
    // Writes count consecutive values beginning at first, wrapping after 255. send(10, 0) followed
    // by send(6, 10) therefore gives the unbroken run 0 to 15, which makes a lost or reordered
    // byte visible in the file.
    void send(std::size_t count, unsigned char first)
    {
        std::vector<unsigned char> bytes(count);
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<unsigned char>(first + i);
        boost::asio::write(socket_, boost::asio::buffer(bytes));
    }
    // Blocks until all count bytes have arrived and throws if the link closes earlier, so a return
    // proves that the device's write reached this end.
    std::size_t receive(std::size_t count)
    {
        std::vector<unsigned char> bytes(count);
        return boost::asio::read(socket_, boost::asio::buffer(bytes));
    }

private:
    // Declared first because the acceptor and the socket are built on it and must be destroyed
    // before it.
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ip::tcp::socket socket_;
};

// Takes the handler straight from findRoute and runs it on the calling thread, so an error it
// throws reaches the caller and the reply is complete on return.
Xdr::Bytes callDevice(ConnectedDevice& device, const std::string& method, const Xdr& body = {})
{
    client::PlainRequest request(method, "https://host/Quennix/devices/local/sensors/inertial-test/recordBinary",
                                 bodyOf(body));
    ApiCallHandler::ResponseBody reply;
    device.findRoute("recordBinary")(request, reply);
    return Xdr::Bytes(reply);
}

// Gives the text of the error that the route raises, or "no error" when the call succeeds.
std::string deviceError(ConnectedDevice& device, const std::string& method, const Xdr& body = {})
{
    return bridgeErrorOf([&] { callDevice(device, method, body); });
}

// A start is true followed by the path. A stop is the single false that flag() writes, with no
// path after it.
Xdr start(const std::string& path)
{
    Xdr body;
    body.writeBool(true);
    body.writeString(path);
    return body;
}

// The method decides what this one value means: POST with false stops the recording, PUT with
// false pauses it and PUT with true resumes it.
Xdr flag(bool value)
{
    Xdr body;
    body.writeBool(value);
    return body;
}

// The two flags are independent: recording is true even before any file is open and turns false
// only while paused, so fileOpen is the one that tells whether a recording exists.
struct RecordState
{
    bool fileOpen;
    bool recording;
    std::string path;
    bool operator==(const RecordState&) const = default;
};

// Lets a failed EXPECT_EQ print the three values instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const RecordState& state)
{
    return out << state.fileOpen << "," << state.recording << "," << state.path;
}

RecordState state(ConnectedDevice& device)
{
    Xdr reply(std::vector<Xdr::Bytes>{callDevice(device, "GET")});
    // The braces matter: they guarantee that the reads run left to right, in the order of the
    // reply's fields. The check after them catches a reply that carries more than these three.
    RecordState result{reply.readBool(), reply.readBool(), reply.readString()};
    EXPECT_TRUE(reply.empty());
    return result;
}

// Stream buffer iterators keep whitespace and zero bytes. A file that cannot be opened gives an
// empty string, just as an empty file does.
std::string fileBytes(const fs::path& path)
{
    fs::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The parameters are source then type, while the packet itself takes type first.
vexa::RawBytePacket packet(vexa::RawBytePacketSource source, vexa::RawBytePacketType type, vexa::Bytes bytes)
{
    return vexa::RawBytePacket{type, source, vexa::ByteStream(std::move(bytes))};
}

class ConnectedDeviceTest : public DevicesTest
{
protected:
    std::shared_ptr<TestDevice> device = std::make_shared<TestDevice>();
};

} // namespace

TEST(ConnectedDevice, RawBytePacketsWaitOnlyWhileMonitoredAndBecomeOneJsonTextPerPush)
{
    TestDevice device;
    const auto onePacket = [&] { device.addRawBytePackets({packet(vexa::FROM_READ, vexa::DATA_PACKET, {0x01})}); };
    // No monitor: nothing waits, so nothing is pushed.
    EXPECT_FALSE(device.rawBytesMonitored());
    onePacket();
    EXPECT_EQ(device.rawBytesToJson(), "");
    // Turning the monitor off drops what waits; on again, only what came since.
    device.monitorRawBytes(true);
    onePacket();
    device.monitorRawBytes(false);
    device.monitorRawBytes(true);
    EXPECT_EQ(device.rawBytesToJson(), "");

    // The values pin the format: lower-case hex without padding, so 0x0A becomes "a" and 0x00
    // becomes "0", and a packet without bytes keeps an empty value. Both batches, the empty one
    // included, end up in one text.
    device.addRawBytePackets({packet(vexa::FROM_READ, vexa::COMMAND_PACKET, {0x75, 0x65, 0x01, 0x0A}),
                              packet(vexa::FROM_SEND, vexa::DATA_PACKET, {0x00, 0xFF, 0x10}),
                              packet(vexa::FROM_READ, vexa::INVALID_PACKET, {})});
    device.addRawBytePackets({});
    EXPECT_EQ(device.rawBytesToJson(), R"({"data":[{"source":0,"type":2,"value":"75 65 1 a"},)"
                                       R"({"source":1,"type":1,"value":"0 ff 10"},)"
                                       R"({"source":0,"type":0,"value":""}]})");
    // Each packet is pushed once.
    EXPECT_EQ(device.rawBytesToJson(), "");
}

TEST(ConnectedDevice, PortTextsOfNetworkConnections)
{
    EXPECT_EQ(hostPortString("192.168.1.20", 5000), "192.168.1.20:5000");
    EXPECT_EQ(TcpIpAddress({"gateway.local", 443}).portText(), "gateway.local:443");
    EXPECT_EQ(SerialPortAddress({"/dev/ttyACM0", 921600}).portText(), "/dev/ttyACM0");
}

TEST_F(ConnectedDeviceTest, ConnectionRowWritersSetTheTypeOfTheTransport)
{
    // All rows begin as type 1, so the types 2 to 5 read back below must come from the writers.
    execute("INSERT INTO connections (connection_id, type) VALUES (40, 1), (41, 1), (42, 1), (43, 1);");
    ConnectedDevice::saveComConnection(40, 1, "/dev/ttyACM0", 921600);
    // Replaces only the rate, 921600 by 115200; the port and the managed flag of row 40 must
    // survive.
    ConnectedDevice::saveBaudRate(40, 115200);
    ConnectedDevice::saveTcpConnection(41, 0, "10.0.0.5", 5000);
    ConnectedDevice::saveWebSocketConnection(42, 0, "gateway", 80, false);
    ConnectedDevice::saveWebSocketConnection(43, 0, "gateway", 443, true);
    EXPECT_EQ(query("SELECT connection_id, type, managed, comPort, comBaudRate, ipAddress, ipPort, webSocketHost, "
                    "webSocketPort FROM connections WHERE connection_id >= 40 ORDER BY connection_id;"),
              "40,2,1,/dev/ttyACM0,115200,NULL,NULL,NULL,NULL|"
              "41,3,0,NULL,NULL,10.0.0.5,5000,NULL,NULL|"
              "42,4,0,NULL,NULL,NULL,NULL,gateway,80|"
              "43,5,0,NULL,NULL,NULL,NULL,gateway,443");
}

TEST_F(ConnectedDeviceTest, AConnectionMarksItsPortInUseUntilItIsDropped)
{
    DevicePeer peer;
    // The port text is only a label here; the link really uses the port the system picked.
    device->setConnection(peer.connect(), "127.0.0.1:1");
    EXPECT_TRUE(device->isConnected());
    EXPECT_TRUE(repo().isPortInUse("127.0.0.1:1"));
    device->disconnect();
    EXPECT_FALSE(device->isConnected());
    EXPECT_FALSE(repo().isPortInUse("127.0.0.1:1"));
    // The port text stays for the repository's removal.
    EXPECT_EQ(device->portText(), "127.0.0.1:1");
}

TEST_F(ConnectedDeviceTest, RecordingKeepsTheReceivedBytesAndShowsInTheActivityReply)
{
    DevicePeer peer;
    vexa::Connection connection = peer.connect();
    // Counts what the connection received: its debug record of the bytes is kept before this sees them.
    std::atomic<std::size_t> received{0};
    connection.registerParser(
        [&received](vexa::DataBuffer& data)
        {
            // Counts before draining. Reading everything and compacting leaves nothing behind, so
            // the next call counts new bytes only.
            received += data.bytesRemaining();
            while (data.moreToRead())
                data.read_uint8();
            data.compact();
        });
    // The test keeps its own handle to the same connection, through which it later sees debug mode
    // go on and off.
    device->setConnection(connection, "127.0.0.1:1");
    const fs::path path = chosenPath("capture.bin");

    EXPECT_EQ(state(*device), (RecordState{false, true, ""}));
    EXPECT_TRUE(callDevice(*device, "POST", start(path.string())).empty());
    EXPECT_EQ(state(*device), (RecordState{true, true, path.string()}));
    EXPECT_TRUE(connection.isDebugMode());
    EXPECT_EQ(activity()[Activity::recordingBinarySensors],
              std::vector<std::string>{"inertial-test,1,0," + path.string() + ",0,0,local"});

    // 10 bytes in, 4 out, 6 in: the file holds the 16 received ones, in order.
    peer.send(10, 0);
    // TCP may deliver the bytes in pieces, so each poll runs a pass before it looks at the file
    // size.
    ASSERT_TRUE(eventually([&] { return device->collectPass(), fs::file_size(path) == 10; }));
    connection.write(vexa::Bytes{0xA0, 0xA1, 0xA2, 0xA3});
    ASSERT_EQ(peer.receive(4), 4u);
    peer.send(6, 10);
    ASSERT_TRUE(eventually([&] { return device->collectPass(), fs::file_size(path) == 16; }));

    // Paused: what arrives is dropped.
    EXPECT_TRUE(callDevice(*device, "PUT", flag(false)).empty());
    EXPECT_EQ(state(*device), (RecordState{true, false, path.string()}));
    // Compared with the entry at the start, the third field has gone from 0 to 1 with the pause
    // and the byte count from 0 to 16.
    EXPECT_EQ(activity()[Activity::recordingBinarySensors],
              std::vector<std::string>{"inertial-test,1,1," + path.string() + ",16,0,local"});
    // Values from 100 up lie outside the expected 0 to 17, so a byte leaking in during the pause
    // would also show in the contents.
    peer.send(5, 100);
    connection.write(vexa::Bytes{0xB0});
    ASSERT_EQ(peer.receive(1), 1u);
    // 10 + 6 + 5 bytes. Without this wait the pass could run before the paused bytes arrive, and
    // the unchanged size would prove nothing.
    ASSERT_TRUE(eventually([&] { return received == 21; }));
    device->collectPass();
    EXPECT_EQ(fs::file_size(path), 16u);

    callDevice(*device, "PUT", flag(true));
    peer.send(2, 16);
    ASSERT_TRUE(eventually([&] { return device->collectPass(), fs::file_size(path) == 18; }));

    // Stopped: the entry leaves the reply, the connection leaves debug mode, the path stays for the page.
    callDevice(*device, "POST", flag(false));
    EXPECT_EQ(state(*device), (RecordState{false, true, path.string()}));
    EXPECT_FALSE(connection.isDebugMode());
    EXPECT_TRUE(activity()[Activity::recordingBinarySensors].empty());
    std::string expected;
    for (unsigned char byte = 0; byte < 18; ++byte)
        expected += static_cast<char>(byte);
    EXPECT_EQ(fileBytes(path), expected);

    // A stop with nothing recording is no error.
    EXPECT_EQ(deviceError(*device, "POST", flag(false)), "no error");
    EXPECT_TRUE(activity()[Activity::recordingBinarySensors].empty());
}

TEST_F(ConnectedDeviceTest, ARestartTruncatesTheNewFileAndCountsFromZero)
{
    DevicePeer peer;
    device->setConnection(peer.connect(), "127.0.0.1:1");
    const fs::path first = chosenPath("first.bin");
    const fs::path second = chosenPath("second.bin");
    // Old content makes the size of 0 after the start a proof of truncation.
    fs::ofstream(second) << "old recording";

    callDevice(*device, "POST", start(first.string()));
    peer.send(3, 0);
    ASSERT_TRUE(eventually([&] { return device->collectPass(), fs::file_size(first) == 3; }));
    // Starts the second file without a stop in between; the first must keep its 3 bytes and
    // receive no more.
    callDevice(*device, "POST", start(second.string()));
    EXPECT_EQ(fs::file_size(second), 0u);
    EXPECT_EQ(activity()[Activity::recordingBinarySensors],
              std::vector<std::string>{"inertial-test,1,0," + second.string() + ",0,0,local"});
    peer.send(2, 50);
    ASSERT_TRUE(eventually([&] { return device->collectPass(), fs::file_size(second) == 2; }));
    // The explicit length is needed because the text begins with a zero byte, which would
    // otherwise end it at once. In the second file, 0x32 and 0x33 are the 50 and 51 sent.
    EXPECT_EQ(fileBytes(first), std::string("\x00\x01\x02", 3));
    EXPECT_EQ(fileBytes(second), std::string("\x32\x33"));
}

TEST_F(ConnectedDeviceTest, RecordBinaryRefusesWhatItCannotRecord)
{
    const fs::path chosen = chosenPath("chosen.bin");
    // Not connected: nothing changes and nothing is posted.
    EXPECT_EQ(deviceError(*device, "POST", start(chosen.string())),
              "503-001 The device (inertial-test) is not connected.");
    EXPECT_EQ(state(*device), (RecordState{false, true, ""}));
    EXPECT_TRUE(activity()[Activity::recordingBinarySensors].empty());

    DevicePeer peer;
    device->setConnection(peer.connect(), "127.0.0.1:1");
    // A path the page names by itself is not written.
    const fs::path unchosen = home() / (name + "-unchosen.bin");
    // The content shows whether the refused start opened and truncated the file before checking
    // the path.
    fs::ofstream(unchosen) << "keep";
    EXPECT_EQ(deviceError(*device, "POST", start(unchosen.string())),
              "500-001 Unknown Error Occurred: Invalid file name: " + unchosen.string() + ".");
    EXPECT_EQ(fileBytes(unchosen), "keep");
    // A chosen path that is no file (here a folder made there since) is refused as well; nothing records.
    fs::create_directories(chosen);
    EXPECT_EQ(deviceError(*device, "POST", start(chosen.string())),
              "500-001 Unknown Error Occurred: Invalid file name: " + chosen.string() + ".");
    EXPECT_EQ(state(*device), (RecordState{false, true, ""}));
    EXPECT_TRUE(activity()[Activity::recordingBinarySensors].empty());

    EXPECT_EQ(deviceError(*device, "DELETE"), "405-001 Method (DELETE) Not Allowed.");
    // An empty body lacks even the first flag; only the status part of the error is pinned, not
    // its wording.
    EXPECT_EQ(deviceError(*device, "POST", Xdr()).substr(0, 4), "400-");
}

TEST_F(ConnectedDeviceTest, OnlyTheExactRouteNameIsTheRecordingRoute)
{
    // Covers wrong case, a trailing slash, a leading extra letter and the empty name, so neither
    // prefix nor case-insensitive matching would pass.
    for (const char* path : {"recordbinary", "recordBinary/", "xrecordBinary", ""})
        EXPECT_THROW(device->findRoute(path), std::out_of_range) << path;
    // EXPECT_THROW checks the type only, so the message is read in a separate catch; the loop
    // above has already shown that this path throws.
    try
    {
        device->findRoute("recordBinary/");
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "No ApiFunc corresponding to URI path: recordBinary/");
    }
}
