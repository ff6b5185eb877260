// The inertial device's firmware-upgrade job: runs the upgrade sequencer (vexa/firmware/InertialUpgrader)
// on a thread of its own with the images the page posted, while the routes "firmwareUpgrade" (start,
// poll, cancel) and "runFirmware" (a device waiting in its bootloader starts its application) drive it.
//
// Job: constructed (thread starts) --run--> upgrader's states --> success | failed (a cancel, which
// interrupts the thread, ends failed too). The route releases a finished job and probes the device.
#pragma once

#include "Backend/ApiCallHandler.h"
#include "Backend/Stateful.h"
#include "Backend/inertial/GyxNode.h"
#include "vexa/firmware/InertialUpgrader.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <memory>

namespace Quennix
{

class GyxNode::StatefulFirmwareUpgrade : public Stateful
{
public:
    using Images = InertialUpgrader::Images;

    // Starts the job's thread at once. The device is kept only weakly: a removed device ends nothing here.
    StatefulFirmwareUpgrade(const std::shared_ptr<GyxNode>& device, std::shared_ptr<vexa::GyxNode> node,
                            const vexa::GyxModel& model, Images images);
    // Interrupts the thread and waits for it.
    ~StatefulFirmwareUpgrade() override;

    StatefulStatus status() override;
    float percentComplete() override;
    void cancel() override;

private:
    void start();
    void run();

    std::weak_ptr<GyxNode> device_;
    std::shared_ptr<vexa::GyxNode> node_;
    const vexa::GyxModel model_;
    const Images images_;
    // Made by the worker, published whole; read by the routes while it runs.
    std::unique_ptr<InertialUpgrader> owned_;
    std::atomic<InertialUpgrader*> upgrader_{nullptr};
    boost::thread thread_;
};

// The routes "^firmwareUpgrade$" (GET, POST, DELETE) and "^runFirmware$" (POST).
void firmwareUpgradeRoute(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply);
void runFirmwareRoute(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply);

} // namespace Quennix
