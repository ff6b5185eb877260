// The repository's object for one displacement sensor: a GyxDevice connected through the device library's
// displacement node. On every connect it rewrites its identity in the sensors row and sets the device
// clock to the computer's; its collect-data thread takes the node's data packets and the recording.
#pragma once

#include "Backend/inertial/GyxDevice.h"
#include "Backend/storage/SampleRate.h"
#include "vexa/inertial/GyxDataPacket.h"

#include <unordered_map>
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

    // The collect-data thread, unless it runs; the sample rates are read first (a failure starts nothing).
    void startDataCollection() override;
    // Each channel field of data class 0x90 with the device's one output rate.
    void loadSampleRates();
    // The unit code of a channel field and qualifier; 0 when unknown.
    static std::uint32_t channelUnit(std::uint32_t channelField, std::uint32_t qualifier);
    // The data classes of `categories` the device supports.
    std::vector<std::uint32_t> supportedCategories();
    void stopDataCollection() override;

protected:
    const FailureTexts& failureTexts() const override;
    std::recursive_mutex& repositoryLock() override;
    void loadInitialSensorInfo() override;
    // Sets the device clock; a device that refuses keeps its own.
    void afterIdentity() override;
    // The node's data packets (waiting up to 10 ms for them), then the recording's blocks.
    void readDataOnce() override;
    // One batch of data packets, oldest first: every point goes to the channel of its name, made with
    // its stream and unit on first sight (DisplacementCollection.cpp).
    virtual void onDataPackets(const std::vector<vexa::GyxDataPacket>& packets);
    // "vexaInfo", "ping", "lastCommunication", "features", "idle", "resume", "connection", "deviceTime",
    // "timeout", "testLatency" (DisplacementRoutes.cpp).
    ApiCallHandler::Handler ownRoute(const std::string& path) override;

private:
    // Kept between cycles so that taking the packets costs no allocation.
    std::vector<vexa::GyxDataPacket> packets_;
    // Written before the thread starts, read by it only.
    std::unordered_map<std::uint32_t, SampleRate> sampleRates_;
};

} // namespace Quennix
