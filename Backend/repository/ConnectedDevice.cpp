/*
 * Keeps a device's open connection and moves its traffic to two consumers, the page's raw-byte
 * monitor and the binary recording. A collect-data pass enters through passConnectionBytes, which
 * queues packets for pushRawBytes to take and passes debug blocks to recordDebugData. Changes to
 * the recording end in syncConnectionState, which matches the connection's debug mode to the file
 * and posts the result to the activity store. That path takes recordLock_ first and
 * connectionMutex_ inside it, so code holding connectionMutex_ must not call into the recording.
 * The collect thread's handle is moved out before it is joined or given to the repository.
 */
#include "Backend/repository/ConnectedDevice.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/FileDialogs.h"
#include "Backend/PagePush.h"
#include "Backend/RequestParams.h"
#include "Backend/Utils.h"
#include "Backend/Xdr.h"
#include "Backend/repository/DeviceRepo.h"
#include "vexa/core/Error.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <regex>

namespace Quennix
{

namespace
{

// "75 65 1 a": lowercase hexadecimal without leading zeros, one blank between bytes.
std::string hexText(const vexa::Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Three characters per byte are enough: at most two digits and one blank.
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        const unsigned char byte = bytes[i];
        if (i > 0)
            text += ' ';
        // Only the high digit may be left out: 0x75 gives "75", 0x0a gives "a", and a zero byte
        // still gives "0".
        if (byte >= 16)
            text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Runs one UPDATE with the database lock held from prepare to finalize. The callback runs before
// this returns, so callers may capture their arguments by reference. An id that matches no row
// changes nothing and raises no error.
void updateConnectionRow(const std::string& sql, const std::function<void(SqliteWrap::Statement&)>& bind)
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(repository.dbLock());
    SqliteWrap::Statement statement = repository.database().prepare(sql);
    bind(statement);
    statement.exec();
    statement.finalize();
}

} // namespace

std::string hostPortString(const std::string& host, std::uint16_t port)
{
    return host + ":" + std::to_string(port);
}

vexa::Connection webSocketConnection(const std::string& host, std::uint16_t port, bool secure)
{
    const bool withScheme = host.rfind("ws://", 0) == 0 || host.rfind("wss://", 0) == 0;
    return vexa::Connection::WebSocket(withScheme ? host : (secure ? "wss://" : "ws://") + host + "/", port);
}

ConnectedDevice::ConnectedDevice(const std::string& parentDeviceId) : parentDeviceId_(parentDeviceId) {}

ConnectedDevice::~ConnectedDevice()
{
    // The derived part is already destroyed here, so only this class's own step can run.
    ConnectedDevice::disconnect();
    {
        // The file is closed directly and not through stopRecording, because that posts the state
        // with deviceName(), a pure virtual that must not be called once the derived object is
        // gone.
        std::lock_guard lock(recordLock_);
        recordFile_.close();
    }
    // The derived destructors have stopped the thread; one that ran this destructor itself is the
    // repository's to join.
    std::lock_guard lock(collectMutex_);
    if (collectThread_.joinable())
        DeviceRepo::instance().deviceThreads().adopt(std::move(collectThread_));
}

void ConnectedDevice::disconnect()
{
    // The connection is moved out under the mutex and closed after it is released, so that a slow
    // close does not block threads asking for the connection or port text. A second call finds no
    // connection to close.
    std::optional<vexa::Connection> connection;
    std::string portText;
    {
        std::lock_guard lock(connectionMutex_);
        connection.swap(connection_);
        portText = portText_;
    }
    DeviceRepo::instance().releasePort(portText);
    if (connection)
        connection->disconnect();
}

void ConnectedDevice::setConnection(const vexa::Connection& connection, const std::string& portText)
{
    {
        // The scope must end before syncConnectionState, which reads the connection through
        // connection() and would lock this non-recursive mutex again. The connection must also be
        // stored by then, or its debug mode would not be switched.
        std::lock_guard lock(connectionMutex_);
        connection_ = connection;
        portText_ = portText;
    }
    DeviceRepo::instance().addPortInUse(portText);
    syncConnectionState(true);
}

std::string ConnectedDevice::parentDeviceId() const
{
    std::lock_guard lock(connectionMutex_);
    return parentDeviceId_;
}

std::optional<vexa::Timestamp> ConnectedDevice::laterCommunicationTime(const std::optional<vexa::Timestamp>& deviceTime,
                                                                       const char* table, const char* idColumn,
                                                                       std::int64_t rowId,
                                                                       const std::string& failureText)
{
    std::optional<vexa::Timestamp> storedTime;
    {
        DeviceRepo& repository = DeviceRepo::instance();
        std::lock_guard lock(repository.dbLock());
        try
        {
            // Table and column names cannot be bound as SQL parameters, so they are joined into
            // the text; only the row id is bound.
            SqliteWrap::Statement query = repository.database().prepare(
                std::string("SELECT lastCommTimeValid, lastCommTime FROM ") + table + " WHERE " + idColumn + " = ?;");
            query.bindInt64(1, rowId);
            const SqliteWrap::Row row = query.step();
            // A stored time counts only when its valid flag is set and the time is not null. With
            // flag 0, stored time 500 and device time 300, storedTime stays empty and 300 is
            // returned.
            if (!row.isNull(0) && row.getInt64(0) != 0 && !row.isNull(1))
                storedTime = vexa::Timestamp(static_cast<std::uint64_t>(row.getInt64(1)), vexa::Timestamp::EPOCH_UNIX);
            query.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            exitWithError(failureText + error.what());
        }
    }
    if (deviceTime && (!storedTime || deviceTime->nanoseconds(deviceTime->epoch()) >
                                          storedTime->nanoseconds(vexa::Timestamp::EPOCH_UNIX)))
        return deviceTime;
    return storedTime;
}

void ConnectedDevice::setParentDeviceId(const std::string& parentDeviceId)
{
    std::lock_guard lock(connectionMutex_);
    parentDeviceId_ = parentDeviceId;
}

std::optional<vexa::Connection> ConnectedDevice::connection() const
{
    std::lock_guard lock(connectionMutex_);
    return connection_;
}

bool ConnectedDevice::isConnected() const
{
    std::lock_guard lock(connectionMutex_);
    return connection_.has_value();
}

std::string ConnectedDevice::portText() const
{
    std::lock_guard lock(connectionMutex_);
    return portText_;
}

// Changes the rate alone; the row's type and port name stay as they are.
void ConnectedDevice::saveBaudRate(std::int64_t connectionId, std::uint32_t baudRate)
{
    updateConnectionRow("UPDATE connections SET comBaudRate = ? WHERE connection_id = ?;",
                        [&](SqliteWrap::Statement& statement)
                        { statement.bindInt64(1, baudRate).bindInt64(2, connectionId); });
}

// Sets the row's type to serial. The address and web-socket columns are not touched and keep what
// they held before.
void ConnectedDevice::saveComConnection(std::int64_t connectionId, std::int32_t managed, const std::string& portName,
                                        std::uint32_t baudRate)
{
    updateConnectionRow(
        "UPDATE connections SET type = ?, managed = ?, comPort = ?, comBaudRate = ? WHERE connection_id = ?;",
        [&](SqliteWrap::Statement& statement)
        {
            statement.bindInt64(1, serialPort)
                .bindInt64(2, managed)
                .bindText(3, portName)
                .bindInt64(4, baudRate)
                .bindInt64(5, connectionId);
        });
}

void ConnectedDevice::saveTcpConnection(std::int64_t connectionId, std::int32_t managed, const std::string& address,
                                        std::uint16_t port)
{
    updateConnectionRow(
        "UPDATE connections SET type = ?, managed = ?, ipAddress = ?, ipPort = ? WHERE connection_id = ?;",
        [&](SqliteWrap::Statement& statement)
        {
            statement.bindInt64(1, tcpIp)
                .bindInt64(2, managed)
                .bindText(3, address)
                .bindInt(4, port)
                .bindInt64(5, connectionId);
        });
}

void ConnectedDevice::saveWebSocketConnection(std::int64_t connectionId, std::int32_t managed, const std::string& host,
                                              std::uint16_t port, bool secure)
{
    updateConnectionRow(
        "UPDATE connections SET type = ?, managed = ?, webSocketHost = ?, webSocketPort = ? WHERE connection_id = ?;",
        [&](SqliteWrap::Statement& statement)
        {
            // Whether the link is secure is written only through the type, 5 for secure and 4 for
            // plain, so a reader of the row has to derive it from there.
            statement.bindInt64(1, secure ? secureWebSocket : webSocket)
                .bindInt64(2, managed)
                .bindText(3, host)
                .bindInt(4, port)
                .bindInt64(5, connectionId);
        });
}

void ConnectedDevice::addRawBytePackets(const std::vector<vexa::RawBytePacket>& packets)
{
    if (packets.empty())
        return;
    std::lock_guard lock(rawBytesLock_);
    // Checked under the same lock that monitorRawBytes takes, so no packet can enter the queue
    // after monitoring was turned off and the queue cleared.
    if (!rawBytesMonitored_)
        return;
    for (const vexa::RawBytePacket& packet : packets)
    {
        rawBytePackets_.push_back(packet);
        // rawBytesQueued_ must stay the sum of the queued payload sizes. It is unsigned, so
        // subtracting a packet that was never added would wrap it around and empty the queue.
        rawBytesQueued_ += packet.payload.size();
    }
    // The page takes none (it lags, or has gone): the oldest go.
    while (rawBytesQueued_ > maxQueuedRawBytes && !rawBytePackets_.empty())
    {
        // With the limit of 4194304 bytes, 4194000 queued and 1000 arriving make 4195000, so
        // packets leave the front until at least 696 bytes are gone. A single packet above the
        // limit is dropped as well, which leaves the queue empty.
        rawBytesQueued_ -= rawBytePackets_.front().payload.size();
        rawBytePackets_.pop_front();
        // Warns once per run of drops; taking the queue or turning the monitor off rearms the
        // warning.
        if (!rawBytesDropped_)
            consoleWarn("Raw bytes of " + deviceName() + " were dropped: nobody took them.");
        rawBytesDropped_ = true;
    }
}

void ConnectedDevice::monitorRawBytes(bool on)
{
    std::lock_guard lock(rawBytesLock_);
    rawBytesMonitored_ = on;
    // Turning the monitor on while it is already on keeps the packets that wait.
    if (on)
        return;
    rawBytePackets_.clear();
    rawBytesQueued_ = 0;
    rawBytesDropped_ = false;
}

bool ConnectedDevice::rawBytesMonitored() const
{
    std::lock_guard lock(rawBytesLock_);
    return rawBytesMonitored_;
}

std::string ConnectedDevice::rawBytesToJson()
{
    std::deque<vexa::RawBytePacket> packets;
    {
        std::lock_guard lock(rawBytesLock_);
        // Swapping keeps the lock short: the text is built from the local queue while the
        // collecting thread can go on adding packets.
        packets.swap(rawBytePackets_);
        rawBytesQueued_ = 0;
        rawBytesDropped_ = false;
    }
    if (packets.empty())
        return "";
    boost::json::array data;
    data.reserve(packets.size());
    for (const vexa::RawBytePacket& packet : packets)
        data.push_back(boost::json::object{{"source", static_cast<std::int32_t>(packet.source)},
                                           {"type", static_cast<std::int32_t>(packet.type)},
                                           {"value", hexText(packet.payload.data())}});
    return boost::json::serialize(boost::json::object{{"data", std::move(data)}});
}

// The page object is put into the script as code, so it must be a JavaScript expression. A failure
// is logged and not passed on, so the caller carries on; packets already taken from the queue are
// not put back.
void ConnectedDevice::pushRawBytes(const std::string& pageObject)
{
    try
    {
        const std::string json = rawBytesToJson();
        if (!json.empty())
            pushJavaScript(pageObject + ".rawBytesHandler(" + json + ");");
    }
    catch (const std::exception& error)
    {
        consoleError("Pushing the raw bytes of " + deviceName() + " failed: " + error.what());
    }
}

void ConnectedDevice::recordDebugData(const std::vector<vexa::ConnectionDebugData>& blocks)
{
    // Held over the check, the write and the post, so that no request can close or pause the file
    // in between. The mutex is recursive because syncConnectionState takes it again.
    std::lock_guard lock(recordLock_);
    if (!recordFile_.recording() || recordFile_.paused())
        return;
    if (!recordFile_.write(blocks))
        return;
    // The file was recording before the write. If it still is, only the posted figures such as
    // size and rate have changed, and the debug mode can stay.
    if (recordFile_.recording())
    {
        syncConnectionState(false);
        return;
    }
    consoleError("The binary recording of " + deviceName() + " to " + recordFile_.path() +
                 " stopped: " + recordFile_.error());
    // The recording ended during the write, so the debug mode has to be switched off too.
    syncConnectionState(true);
}

void ConnectedDevice::syncConnectionState(bool updateConnection)
{
    std::lock_guard lock(recordLock_);
    const bool recording = recordFile_.recording();
    if (updateConnection)
    {
        // Works on a copy of the connection, whose debug mode is switched only when it differs
        // from the recording. Without a connection the switch is skipped and the state is still
        // posted. If the switch throws, nothing is posted.
        if (std::optional<vexa::Connection> connection = this->connection();
            connection && connection->isDebugMode() != recording)
            connection->debugMode(recording);
    }
    DeviceRepo::instance().setRecordingBinaryInfo(RecordingBinaryRecord{deviceName(), recording, recordFile_.paused(),
                                                                        recordFile_.path(), recordFile_.fileSize(),
                                                                        recordFile_.writeRate(), parentDeviceId()});
}

void ConnectedDevice::stopRecording()
{
    std::lock_guard lock(recordLock_);
    // Closing comes first, because syncConnectionState derives the debug mode from whether the
    // file is recording.
    recordFile_.close();
    syncConnectionState(true);
}

void ConnectedDevice::recordBinary(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    switch (getHttpMethod(request.GetMethod()))
    {
    case HttpMethod::Get:
    {
        requireNoBody(request);
        std::lock_guard lock(recordLock_);
        reply.writeBool(recordFile_.recording());
        reply.writeBool(!recordFile_.paused());
        reply.writeString(recordFile_.path());
        return;
    }
    case HttpMethod::Post:
    {
        Xdr in(request);
        // A stop request is handled before the connection check, so a recording can be ended on a
        // disconnected device too.
        if (!in.readBool())
        {
            in.readEnd();
            stopRecording();
            return;
        }
        const std::string path = in.readString();
        in.readEnd();
        if (!isConnected())
            throw ApiCallHandler::Error_NotConnected(deviceName());
        // Only where the user chose to save: the page's text must not pick a file to overwrite.
        try
        {
            requireChosenSavePath(path);
        }
        catch (const InvalidSavePath& error)
        {
            throw ApiCallHandler::Error_Unknown(error.what());
        }
        std::lock_guard lock(recordLock_);
        if (!recordFile_.open(path))
        {
            // The reason is copied before the state is synchronised, so the reply reports the
            // failure of this open.
            const std::string reason = recordFile_.error();
            syncConnectionState(true);
            throw ApiCallHandler::Error_Unknown("The recording file " + path + " cannot be opened: " + reason);
        }
        try
        {
            syncConnectionState(true);
        }
        catch (...)
        {
            // The connection went while the file opened: nothing would ever be written to it.
            recordFile_.close();
            // The debug mode is left alone here: switching it is what has just failed, and a
            // second attempt could throw in place of the original error.
            syncConnectionState(false);
            throw;
        }
        return;
    }
    case HttpMethod::Put:
    {
        Xdr in(request);
        const bool resume = in.readBool();
        in.readEnd();
        std::lock_guard lock(recordLock_);
        if (resume)
            recordFile_.resume();
        else
            recordFile_.pause();
        // Pausing leaves the connection in debug mode. The collect loop goes on fetching blocks
        // and recordDebugData drops them, so a resumed file has no data from the pause.
        syncConnectionState(false);
        return;
    }
    default:
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    }
}

// An unknown path throws here, during the lookup, whereas a wrong HTTP method is reported only
// when the returned handler runs.
ApiCallHandler::Handler ConnectedDevice::findRoute(const std::string& path)
{
    static const std::regex recordBinaryRoute("^recordBinary$");
    static const std::regex rawBytesRoute("^rawBytes$");
    if (std::regex_match(path, recordBinaryRoute))
        return [device = connectedSelf()](const client::Request& request, ApiCallHandler::ResponseBody& reply)
        { device->recordBinary(request, reply); };
    if (std::regex_match(path, rawBytesRoute))
        return [device = connectedSelf()](const client::Request& request, ApiCallHandler::ResponseBody&)
        { device->rawBytes(request); };
    throw std::out_of_range(noRouteText(path));
}

void ConnectedDevice::rawBytes(const client::Request& request)
{
    if (getHttpMethod(request.GetMethod()) != HttpMethod::Post)
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    Xdr in(request);
    const bool on = in.readBool();
    in.readEnd();
    monitorRawBytes(on);
}

void ConnectedDevice::postConnectionEvent(const ConnectionEvent& event)
{
    {
        std::lock_guard lock(eventMutex_);
        // Comparing, remembering and storing happen under one lock, so two threads reporting the
        // same event post it once, and the store receives events in the order they are remembered.
        // A repeated event does not wake the page either.
        if (event == lastConnectionEvent_)
            return;
        lastConnectionEvent_ = event;
        DeviceRepo::instance().activityStore().addConnectionEvent(event);
    }
    // The page polls every 2 s; a link that came or went is shown at once.
    pushJavaScript(deviceMenuCall("pollNow()"));
}

// A page that is not up yet learns a device's state from its first poll instead.
std::string ConnectedDevice::deviceMenuCall(const std::string& call)
{
    // The call is inserted as code, so text arguments must already be quoted, as pushLinkLost does
    // with javaScriptString. "pollNow()" ends up as quennix.deviceMenu.pollNow(); behind the
    // guard.
    return "if (window.quennix && quennix.deviceMenu) quennix.deviceMenu." + call + ";";
}

void ConnectedDevice::pushLinkLost(std::uint32_t kind)
{
    // A repository being closed lets its devices go: their links do not count as lost.
    if (DeviceRepo::instance().initState() != DeviceRepo::InitState::complete)
        return;
    pushJavaScript(deviceMenuCall("linkLost(" + std::to_string(kind) + ", " + javaScriptString(deviceName()) + ", " +
                                  javaScriptString(parentDeviceId()) + ")"));
}

void ConnectedDevice::startCollectThread(std::function<void()> loop)
{
    std::lock_guard lock(collectMutex_);
    // The handle stays joinable after a loop has returned by itself, so a new loop starts only
    // once stopCollectThread has taken the old handle.
    if (collectThread_.joinable())
        return;
    // Built on the calling thread, so the new thread does not need the virtual deviceName().
    const std::string name = "Quennix: " + deviceName() + ", collect data";
    // Counted until its last step, so that the repository can wait for a thread that ends itself.
    DeviceThreads& threads = DeviceRepo::instance().deviceThreads();
    // Counted before the thread exists, since a very short loop could otherwise report its end
    // before its start. The catch below takes the count back when the thread cannot be created.
    threads.starting();
    try
    {
        collectThread_ = boost::thread(
            [name, loop = std::move(loop), &threads]() mutable
            {
                setThreadName(name);
                try
                {
                    // Only the interruption is caught. Any other exception leaving the loop would
                    // end the program, so the loop has to handle its own errors.
                    loop();
                }
                catch (const boost::thread_interrupted&)
                {
                    // Stopped by stopCollectThread.
                }
                // Whatever the loop holds goes before the thread counts as ended.
                loop = nullptr;
                threads.ended();
            });
    }
    catch (...)
    {
        threads.ended();
        throw;
    }
}

void ConnectedDevice::stopCollectThread()
{
    boost::thread thread;
    {
        std::lock_guard lock(collectMutex_);
        // Taking the handle under the lock means only one caller joins. The join runs without the
        // lock, because the collect thread may itself need it, for instance in isCollecting, and
        // would then never finish.
        thread = std::move(collectThread_);
    }
    if (!thread.joinable())
        return;
    if (thread.get_id() == boost::this_thread::get_id())
    {
        // The thread ends itself: it returns after this call, and the repository joins it.
        DeviceRepo::instance().deviceThreads().adopt(std::move(thread));
        return;
    }
    // Boost delivers an interruption only at interruption points such as its sleeps and waits, so
    // the join lasts until the loop reaches one.
    thread.interrupt();
    thread.join();
}

bool ConnectedDevice::isCollecting() const
{
    std::lock_guard lock(collectMutex_);
    // Tells whether a handle is held, not whether the loop still runs: true after a loop has
    // returned, and false as soon as a stop has begun.
    return collectThread_.joinable();
}

void ConnectedDevice::passConnectionBytes(const std::vector<vexa::RawBytePacket>& packets)
{
    addRawBytePackets(packets);
    // Debug mode is on while a recording is open, so without one no blocks are fetched.
    if (std::optional<vexa::Connection> connection = this->connection(); connection && connection->isDebugMode())
        recordDebugData(connection->getDebugData());
}

} // namespace Quennix
