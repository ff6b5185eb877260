// Base of every backend device object that owns a connection of the device library: base stations and
// the inertial-protocol and displacement devices. It keeps, in one place, the open connection and the
// port text that names it (registered in the repository's ports-in-use set while connected), the
// writers of the device's connections row, the raw byte packets waiting for the page's raw-byte monitor
// (route "^rawBytes$"), the device's binary recording with its route "^recordBinary$", the connection
// events posted to the activity store, and the collect-data thread's handle.
//
// Connection: disconnected --setConnection--> connected --disconnect--> disconnected
//   (a second setConnection replaces the connection; the port text stays after disconnect)
// Recording: see RecordFile.h. Starting one needs a connection; while it runs the connection is in debug
// mode and the collect-data loop hands every recorded block to recordDebugData.
//
// Locks, all leaves except as noted: connectionMutex_ (the connection and port text), rawBytesLock_
// (the raw byte packets), recordLock_ (the recording, taken around the connection's debug-mode switch
// and the activity store's post), eventMutex_ (the last connection event, around the activity store's
// post). The repository's port sets are taken inside setConnection and disconnect with none of these held.
//
// Derived classes stop their collect-data thread before they disconnect and in their destructors; the
// thread must not own the device (it runs on `this`).
#pragma once

#include "Backend/ApiCallHandler.h"
#include "Backend/repository/ActivityStore.h"
#include "Backend/repository/RecordFile.h"
#include "vexa/core/Connection.h"
#include "vexa/core/Timestamp.h"
#include "vexa/inertial/RawBytePacket.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Quennix
{

// The port text of a TCP/IP or web-socket connection: the host, ":" and the port in decimal.
std::string hostPortString(const std::string& host, std::uint16_t port);
// A web-socket connection to a stored host, which may or may not carry its scheme.
vexa::Connection webSocketConnection(const std::string& host, std::uint16_t port, bool secure);

// Where a device is reached, as the repository's creation operations and the connect steps take it. The
// port text is the key under which the port counts as in use.
struct SerialPortAddress
{
    std::string portName;
    std::uint32_t baudRate = 0;
    std::string portText() const { return portName; }
};
struct TcpIpAddress
{
    std::string host;
    std::uint16_t port = 0;
    std::string portText() const { return hostPortString(host, port); }
};
struct WebSocketAddress
{
    std::string host;
    std::uint16_t port = 0;
    bool secure = false;
    std::string portText() const { return hostPortString(host, port); }
};

class ConnectedDevice
{
public:
    using RecordFile = Quennix::RecordFile;

    // The codes of the connections table's type column.
    enum ConnectionType : std::int32_t
    {
        notConnectedYet = 1,
        serialPort = 2,
        tcpIp = 3,
        webSocket = 4,
        secureWebSocket = 5,
    };

    explicit ConnectedDevice(const std::string& parentDeviceId);

    // Raw bytes kept for the page's monitor at most; the oldest packets go first.
    static constexpr std::size_t maxQueuedRawBytes = 4 * 1024 * 1024;

    // Not 0 while a node ping or a radio retune runs on the device: the collect-data thread drops the
    // sweeps and node discoveries it fetches meanwhile. Counted, so that overlapping requests keep it set.
    std::atomic<int> busyState{0};
    class BusyScope
    {
    public:
        explicit BusyScope(ConnectedDevice& device) : device_(device) { ++device_.busyState; }
        ~BusyScope() { --device_.busyState; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        ConnectedDevice& device_;
    };
    // Disconnects (this class's own disconnect), then ends the recording. A collect-data thread that still
    // runs (this destructor runs on it) goes to the repository's device threads: the derived destructors
    // stop it first.
    virtual ~ConnectedDevice();
    ConnectedDevice(const ConnectedDevice&) = delete;
    ConnectedDevice& operator=(const ConnectedDevice&) = delete;

    // Releases the port text and closes and drops the connection. Derived disconnects stop collecting first.
    virtual void disconnect();
    // The device's display name, its repository name.
    virtual std::string deviceName() const = 0;
    // Queues packets for the page's raw-byte monitor, in order, while one shows them.
    virtual void addRawBytePackets(const std::vector<vexa::RawBytePacket>& packets);
    // Whether a raw-byte monitor of the page shows this device's bytes; off at first. Only then are they queued
    // and pushed: at a fast device's rate they are many scripts a second, which the page compiles and keeps
    // until its next full collection even when no monitor reads them. Turning it off drops what waits.
    void monitorRawBytes(bool on);
    bool rawBytesMonitored() const;
    // The collect-data thread "Quennix: <name>, collect data".
    virtual void startDataCollection() = 0;
    virtual void stopDataCollection() = 0;
    // "^recordBinary$" and "^rawBytes$"; anything else throws std::out_of_range
    // "No ApiFunc corresponding to URI path: ".
    virtual ApiCallHandler::Handler findRoute(const std::string& path);

    // Keeps a copy of the connection (copies share the link) and its port text, marks the port in use and
    // switches the connection's debug mode to follow the recording.
    void setConnection(const vexa::Connection& connection, const std::string& portText);
    // A copy of the connection; none while disconnected.
    std::optional<vexa::Connection> connection() const;
    bool isConnected() const;
    std::string portText() const;
    // The serial of the device through which this one is reached ("local": this computer).
    std::string parentDeviceId() const;

    // The device's connections row, one UPDATE each under the repository's database lock. A database
    // error propagates.
    static void saveBaudRate(std::int64_t connectionId, std::uint32_t baudRate);
    static void saveComConnection(std::int64_t connectionId, std::int32_t managed, const std::string& portName,
                                  std::uint32_t baudRate);
    static void saveTcpConnection(std::int64_t connectionId, std::int32_t managed, const std::string& address,
                                  std::uint16_t port);
    static void saveWebSocketConnection(std::int64_t connectionId, std::int32_t managed, const std::string& host,
                                        std::uint16_t port, bool secure);

    // The queued packets as {"data":[{"source":s,"type":t,"value":"75 65 1 a"},...]}, emptying the queue;
    // "" when none is queued (nothing is pushed then).
    std::string rawBytesToJson();
    // Hands the queued packets to the page object's rawBytesHandler, when there are any.
    void pushRawBytes(const std::string& pageObject);

    // The blocks the connection kept in debug mode, from the collect-data loop: written while recording.
    void recordDebugData(const std::vector<vexa::ConnectionDebugData>& blocks);
    // Switches the connection's debug mode to follow the recording when `updateConnection` is set, and
    // posts the recording state to the activity store.
    void syncConnectionState(bool updateConnection);
    // Ends a recording and posts the state: disconnects, a lost device, shutdown.
    void stopRecording();

    // "^recordBinary$": GET {bool fileOpen, bool recording, string path}; POST {bool start[, string path]};
    // PUT {bool resume}. The path must be one the save dialog returned in this run.
    void recordBinary(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // "^rawBytes$": POST {bool on}, the page's byte monitors of the device from none to some (true) and back.
    void rawBytes(const client::Request& request);

protected:
    // The owning pointer to this device, so that a route's handler keeps the device alive while it runs.
    virtual std::shared_ptr<ConnectedDevice> connectedSelf() = 0;

    // The later of the device library's time and the one stored in `table`'s row `idColumn` = `rowId`, the
    // stored one on a tie; none when neither is known. Each count is compared in its own epoch, as the two
    // are kept. A database error ends the program with `failureText` and the error.
    static std::optional<vexa::Timestamp> laterCommunicationTime(const std::optional<vexa::Timestamp>& deviceTime,
                                                                 const char* table, const char* idColumn,
                                                                 std::int64_t rowId, const std::string& failureText);

    // A base station reached through another gateway than before.
    void setParentDeviceId(const std::string& parentDeviceId);

    // Posts the event to the activity store unless it equals the last one posted, and asks the page to fetch
    // it now rather than at its next poll.
    void postConnectionEvent(const ConnectionEvent& event);
    // The link ended by itself (the device went away or stopped answering), after the disconnected event was
    // posted: the page says so at once. `kind` is the type of the device's connection events.
    void pushLinkLost(std::uint32_t kind);
    // A call of the page's device menu; a page that is not up yet, or loading again, ignores it.
    static std::string deviceMenuCall(const std::string& call);

    // Starts `loop` on the collect-data thread unless one runs; the loop ends by interruption.
    void startCollectThread(std::function<void()> loop);
    // Interrupts and joins the thread; from the thread itself it hands the thread to the repository's
    // device threads, which join it before the repository goes.
    void stopCollectThread();
    bool isCollecting() const;
    // One pass of a collect-data loop's connection work: queues the packets for the raw-byte monitor and,
    // while the connection is in debug mode, records its blocks.
    void passConnectionBytes(const std::vector<vexa::RawBytePacket>& packets);

private:
    mutable std::mutex connectionMutex_;
    std::optional<vexa::Connection> connection_;
    std::string portText_;
    std::string parentDeviceId_;

    mutable std::mutex collectMutex_;
    boost::thread collectThread_;

    std::mutex eventMutex_;
    ConnectionEvent lastConnectionEvent_{1, "", "", false, 0};

    mutable std::recursive_mutex rawBytesLock_;
    bool rawBytesMonitored_ = false;
    std::deque<vexa::RawBytePacket> rawBytePackets_;
    std::size_t rawBytesQueued_ = 0;
    bool rawBytesDropped_ = false;

    std::recursive_mutex recordLock_;
    RecordFile recordFile_;
};

} // namespace Quennix
