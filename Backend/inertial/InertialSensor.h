// The repository's object for one inertial device (an IMU, AHRS or GNSS/INS speaking GYX over a serial
// port or TCP): a GyxNode that owns the device library's inertial node, reads and sets the device's
// communication mode (also through its bootloader) and carries the NTRIP client that feeds the device
// RTK corrections, whose state it reports to the activity list.
//
// Life cycle: constructed with no node and no threads; each connection call stops the device threads,
// deletes the node held before, installs the new one and connects. Destruction: the NTRIP client's
// threads end first (no status report reaches a half-destroyed object), then collection stops and the
// node goes, then the bases disconnect.
#pragma once

#include "Backend/inertial/GyxNode.h"
#include "Backend/inertial/InertialLiveData.h"
#include "Backend/inertial/NTRIPClient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Quennix
{

class InertialSensor : public GyxNode
{
public:
    InertialSensor(std::int64_t id, const std::string& name, const std::string& parentDeviceSerial);
    ~InertialSensor() override;

    // The node becomes the object's (sharing the link's node) after the one held before is deleted; then
    // the connect steps.
    void openComConnection(std::int32_t managed, const vexa::InertialNode& node, const std::string& parentDeviceSerial,
                           const std::string& portName, std::uint32_t baudRate);
    void openTcpConnection(std::int32_t managed, const vexa::InertialNode& node, const std::string& parentDeviceSerial,
                           const std::string& address, std::uint16_t port);

    // The owned node, or null.
    std::shared_ptr<vexa::InertialNode> node() const;
    // Deletes the node; the device threads must have stopped.
    void releaseNode();

    // The device's communication mode (0x7F10). In its bootloader the mode follows from the model and the
    // bootloader's core name (-1 when that tells nothing). A device that refuses the command with error
    // code 1 speaks mode 1.
    std::int32_t communicationMode() override;
    // Error code 1 of the device is taken as success; other errors pass.
    void setCommunicationMode(std::uint8_t mode) override;

    NTRIPClient& ntripClient() { return ntripClient_; }
    // Publishes the NTRIP client's state in the activity list (run by the client after each cycle).
    void onNtripStatus();

    // Also ends the NTRIP client's threads: the repository goes.
    void stopForShutdown() override;

    // "config": GET reads the settings of the query's keys, POST writes the body's items (InertialConfigRoute.cpp).
    void handleConfigRequest(const client::Request& request, ApiCallHandler::ResponseBody& reply);

    // Settings, device control and "connection" (state, inactivation, reactivation from the stored record),
    // then GyxNode's routes.
    ApiCallHandler::Handler ownRoute(const std::string& path) override;

    // Live data (InertialLiveData.h): rate maps, poll requests, data mode, packet queue and pushes.
    using PollRequests = InertialLiveData::PollRequests;
    using GyxNode::disconnect;
    InertialLiveData& liveData() { return liveData_; }
    void pushLiveData() override { liveData_.pushToPage(); }
    void disconnect(bool markDisconnected) override;

protected:
    std::recursive_mutex& repositoryLock() override;
    void readDataOnce() override;
    void onCollectionStart() override { liveData_.onCollectionStart(); }
    void onCollectionStop() override { liveData_.onCollectionStop(); }

private:
    void replaceNode(const vexa::InertialNode& node);

    NTRIPClient ntripClient_;
    // The activity list holds an entry of this device (last report was "enabled").
    std::atomic<bool> ntripReported_{false};
    // What the user has been told of the client's sessions; the client's worker alone uses them.
    std::uint64_t ntripFailuresTold_ = 0;
    bool ntripSilenceTold_ = false;
    InertialLiveData liveData_{*this};
};

} // namespace Quennix
