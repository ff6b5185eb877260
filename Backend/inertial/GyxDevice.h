// Base of the sensors that speak the inertial protocol family over a connection of their own: inertial
// and RTK devices (GyxNode) and displacement sensors. It joins the connected-device base (first) and the
// sensor base, holds the device library's facade while connected, and gives the kinds their common
// steps: the connect (connections row, connection and port, connected event, collect-data thread), the
// disconnect, the connection events of a sensor, the collect-data loop's connection work (raw bytes for
// the page, the binary recording), the live push of the raw bytes and the route chain (the kind's own
// routes, then "recordBinary", then the sensor's routes).
//
// States: disconnected --openConnection--> connected --disconnect(bool)--> disconnected.
// The facade is set before the connection is registered and dropped after the thread has stopped.
#pragma once

#include "Backend/repository/ConnectedDevice.h"
#include "Backend/repository/Sensor.h"
#include "vexa/inertial/GyxNode.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Quennix
{

class GyxDevice : public ConnectedDevice, public Sensor
{
public:
    GyxDevice(std::int64_t id, const std::string& name, const std::string& parentDeviceSerial);
    // Stops the thread and disconnects without an event.
    ~GyxDevice() override;

    std::string deviceName() const override { return name(); }
    // Stops collecting; with `markDisconnected` the page learns of it; then releases the port and closes
    // the connection.
    virtual void disconnect(bool markDisconnected);
    void disconnect() override { disconnect(false); }
    // Stops the thread and ends a recording; the connection stays (the repository's shutdown).
    void stopCollecting();

    void startDataCollection() override;
    void stopDataCollection() override;
    // The kind's own routes, then "recordBinary", then the sensor's own path and its channels.
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;
    ApiCallHandler::Handler findRoute(const std::string& path) override;

    // Channels' live points and the raw bytes for the page's raw-byte monitor.
    void pushLiveData() override;
    // The last communication time, when the device library knows one.
    void syncDb(SqliteWrap::Database& database) override;

    // Connection events of a sensor (type 2), posted only when they change.
    void markConnected();
    void markDisconnected();

protected:
    std::shared_ptr<ConnectedDevice> connectedSelf() override;
    // The kind's own route table; none matches by default (std::out_of_range).
    virtual ApiCallHandler::Handler ownRoute(const std::string& path);

    // The connect steps: keeps the facade, writes the connections row, registers the connection and its
    // port text, posts the connected event and starts the collect-data thread. A failing step after the
    // registration disconnects again and rethrows.
    void openConnection(std::shared_ptr<vexa::GyxFacade> facade, std::int32_t managed,
                        const SerialPortAddress& address);
    void openConnection(std::shared_ptr<vexa::GyxFacade> facade, std::int32_t managed, const TcpIpAddress& address);

    // The facade while connected.
    std::shared_ptr<vexa::GyxFacade> facade() const;

private:
    // The sensors row's connection id.
    std::int64_t connectionId();
    void finishConnect(const std::string& portText);
    void collectPass();

    mutable std::mutex facadeMutex_;
    std::shared_ptr<vexa::GyxFacade> facade_;
    std::string lastCollectError_;
};

} // namespace Quennix
