// Base of the sensors that speak the inertial protocol family over a connection of their own: inertial
// and RTK devices (GyxNode) and displacement sensors. It joins the connected-device base (first) and the
// sensor base, holds the device library's facade while connected, and gives the kinds their common
// steps: the serial and TCP connects (connections row, connection and port, reply time-out, identity,
// connected event, collection), the latency test and the stored time-out, the last communication time,
// the connection events of a sensor, the disconnect, the collect-data thread with its handling of a lost
// link, and the route chain (the kind's own routes, then "recordBinary", then the sensor's routes).
//
// States: disconnected --connect--> connected --disconnect(bool)--> disconnected. A connect that fails
// after the connection was handed over disconnects again (with an event only when "connected" had been
// announced) and rethrows. The facade is set before the connection is registered and dropped after the
// threads have stopped.
//
// Collect-data thread: "Quennix: <name>, collect data". It waits 100 ms once, then runs readDataOnce
// over and over; the waits inside readDataOnce pace it. A connection or communication error disconnects
// the device (one "disconnected" event, and a push that has the page say so) and ends the thread; any
// other error is logged once and the thread goes on after a pause, so a device fault never ends the
// program.
//
// Locks: the repository's lock of the kind's device map, then the database lock (identity cache); the
// facade lock is a leaf. The collect-data thread takes neither repository lock, so a caller holding
// them may stop it.
#pragma once

#include "Backend/repository/ConnectedDevice.h"
#include "Backend/repository/Sensor.h"
#include "vexa/core/Timestamp.h"
#include "vexa/inertial/GyxNode.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Quennix
{

class GyxDevice : public ConnectedDevice, public Sensor
{
public:
    // One timed ping.
    struct LatencyResult
    {
        bool pingSuccess = false;
        std::int32_t latencyMs = 0;
    };
    // When the device was last heard of: the later of the device library's time and the stored one.
    struct LastCommunication
    {
        vexa::Timestamp time{0, vexa::Timestamp::EPOCH_UNIX};
        std::uint32_t deviceState = static_cast<std::uint32_t>(vexa::DeviceState::unknown);
        bool valid = false;
    };

    GyxDevice(std::int64_t id, const std::string& name, const std::string& parentDeviceSerial);
    // Stops the threads and disconnects without an event.
    ~GyxDevice() override;

    std::string deviceName() const override { return name(); }
    // Stops collecting; with `markDisconnected` the page learns of it; drops the facade, then releases
    // the port and closes the connection. Safe from the collect-data thread itself.
    virtual void disconnect(bool markDisconnected);
    void disconnect() override { disconnect(false); }
    // The repository's shutdown: stops the threads and ends a recording; the connection stays.
    virtual void stopForShutdown();

    // The kind's own routes, then "recordBinary", then the sensor's own path and its channels.
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;
    ApiCallHandler::Handler findRoute(const std::string& path) override;

    // Channels' live points and the raw bytes for the page's raw-byte monitor.
    void pushLiveData() override;
    // The last communication time, when one is known.
    void syncDb(SqliteWrap::Database& database) override;

    // Connection events of a sensor (type 2), posted only when they differ from the last one.
    void markConnected();
    void markDisconnected();

    // Pings with a reply time-out of 6000 ms of its own and measures the round trip; a failed ping
    // gives the time it took. Without a facade: false and 0.
    LatencyResult testLatency();
    // Stores the reply time-out in the connections row; the facade's stays as it is.
    void saveTimeout(std::uint64_t milliseconds);
    LastCommunication lastCommunicationTime();
    // The sensors row's connection id.
    std::int64_t dbConnectionId();

    // The facade while connected, or null.
    std::shared_ptr<vexa::GyxFacade> facade() const;

    // The page object of this sensor.
    std::string jsObjectPath() const;

protected:
    // The texts of the fatal database failures, by the class the user would report.
    struct FailureTexts
    {
        const char* serialConnect; // the connection id of a serial connect
        const char* tcpConnect;    // the stored time-out and connection id of a TCP connect
        const char* lastCommunication;
    };
    virtual const FailureTexts& failureTexts() const = 0;
    // The repository's lock of this kind's device map (taken before the database lock).
    virtual std::recursive_mutex& repositoryLock() = 0;

    std::shared_ptr<ConnectedDevice> connectedSelf() override;
    // The kind's own route table; none matches by default (std::out_of_range).
    virtual ApiCallHandler::Handler ownRoute(const std::string& path);

    // Replaces the facade; copies share the node of the connection.
    void installFacade(std::shared_ptr<vexa::GyxFacade> facade);

    // The connect sequences. The facade is installed. Only a disconnected object stores the parameters
    // and takes over the facade's connection (a TCP one also reads its stored time-out); every call sets
    // the parent device, reads the identity, announces "connected" and starts collecting.
    // `measureLatency`: with no stored time-out, three pings set the reply time-out.
    void connectSerial(std::int32_t managed, const std::string& parentDeviceSerial, const std::string& portName,
                       std::uint32_t baudRate);
    void connectTcp(std::int32_t managed, const std::string& parentDeviceSerial, const std::string& host,
                    std::uint16_t port, bool measureLatency);

    // Reads the device's identity into the sensors row; errors stop the connect.
    virtual void loadInitialSensorInfo() = 0;
    // Run after the identity, before "connected" (a failure stops the connect).
    virtual void afterIdentity() {}

    // The collect-data thread's body and one of its cycles. Each cycle holds the object: a cycle that held
    // its last reference has run its destructor on this thread, and the loop ends without touching it.
    void collectDataLoop(const std::weak_ptr<Sensor>& self);
    virtual void readDataOnce() = 0;
    // Starts the collect-data thread unless it runs.
    void startCollectLoop();

    // The node's cached device information, texts reduced to printable ASCII.
    static vexa::GyxDeviceInfo identityOf(vexa::GyxFacade& node);
    // Writes the identity into the sensors row (vexaInfoValid = 1); a database error ends the program
    // with `failure`.
    void storeIdentity(const vexa::GyxDeviceInfo& info, const char* failure);

private:
    void finishConnect();
    // A broken link seen by the collect-data thread: disconnect with an event, outside the thread's handle.
    void lostConnection(const std::string& reason);

    mutable std::mutex facadeMutex_;
    std::shared_ptr<vexa::GyxFacade> facade_;
    // The last failure logged by the collect-data thread (only that thread touches it).
    std::string lastCollectError_;
};

} // namespace Quennix
