// The repository's object for one inertial device: a GyxNode connected through the device library's
// inertial node.
#pragma once

#include "Backend/inertial/GyxNode.h"
#include "Backend/inertial/InertialLiveData.h"

namespace Quennix
{

class InertialSensor : public GyxNode
{
public:
    using GyxNode::disconnect;
    using GyxNode::GyxNode;
    // Stops collecting while the live data still exist.
    ~InertialSensor() override;

    // The node becomes the object's (sharing the link's node); then the connect steps.
    void openComConnection(std::int32_t managed, const vexa::InertialNode& node, const std::string& parentDeviceSerial,
                           const std::string& portName, std::uint32_t baudRate);
    void openTcpConnection(std::int32_t managed, const vexa::InertialNode& node, const std::string& parentDeviceSerial,
                           const std::string& address, std::uint16_t port);

    // Live data (InertialLiveData.h): rate maps, poll requests, data mode, packet queue and pushes.
    using PollRequests = InertialLiveData::PollRequests;
    InertialLiveData& liveData() { return liveData_; }
    void pushLiveData() override { liveData_.pushToPage(); }
    void disconnect(bool markDisconnected) override;

protected:
    std::recursive_mutex& repositoryLock() override;
    void readDataOnce() override;
    void onCollectionStart() override { liveData_.onCollectionStart(); }
    void onCollectionStop() override { liveData_.onCollectionStop(); }

private:
    InertialLiveData liveData_{*this};
};

} // namespace Quennix
