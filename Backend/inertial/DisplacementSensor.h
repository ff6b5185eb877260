// The repository's object for one displacement sensor: a GyxDevice connected through the device library's
// displacement node. On every connect it rewrites its identity in the sensors row and sets the device
// clock to the computer's; its collect-data thread takes the node's data packets and the recording.
#pragma once

#include "Backend/inertial/GyxDevice.h"
#include "vexa/inertial/GyxDataPacket.h"

#include <vector>

namespace Quennix
{

class DisplacementSensor : public GyxDevice
{
public:
    // The data classes the features route may report.
    static const std::vector<std::uint32_t> categories;

    DisplacementSensor(std::int64_t id, const std::string& name, const std::string& parentDeviceSerial);
    // Stops the thread; the base disconnects without an event.
    ~DisplacementSensor() override;

    // The node becomes the object's (sharing the link's node); then the connect steps.
    // `parentDeviceSerial` becomes the device's parent.
    void openComConnection(std::int32_t managed, const vexa::DisplacementNode& node,
                           const std::string& parentDeviceSerial, const std::string& portName, std::uint32_t baudRate);
    void openTcpConnection(std::int32_t managed, const vexa::DisplacementNode& node,
                           const std::string& parentDeviceSerial, const std::string& address, std::uint16_t port);

    // The node while connected, or null.
    std::shared_ptr<vexa::DisplacementNode> node() const;

    // The collect-data thread, unless it runs.
    void startDataCollection() override;
    void stopDataCollection() override;

protected:
    const FailureTexts& failureTexts() const override;
    std::recursive_mutex& repositoryLock() override;
    void loadInitialSensorInfo() override;
    // Sets the device clock; a device that refuses keeps its own.
    void afterIdentity() override;
    // The node's data packets (waiting up to 10 ms for them), then the recording's blocks.
    void readDataOnce() override;
    // One batch of data packets, oldest first. This class drops them.
    virtual void onDataPackets(const std::vector<vexa::GyxDataPacket>& packets);

private:
    // Kept between cycles so that taking the packets costs no allocation.
    std::vector<vexa::GyxDataPacket> packets_;
};

} // namespace Quennix
