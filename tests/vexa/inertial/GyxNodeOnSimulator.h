// A node on a fresh simulated device, and what the node sent: for the tests of the node's operations
// against the simulator. The reply time-out is generous, so that a busy machine is no timing test.
#pragma once

#include "vexa/inertial/GyxModel.h"
#include "vexa/inertial/GyxNode.h"

#include "support/DevsimProcess.h"
#include "vexa/inertial/GyxSimulatorLink.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace gyxtest
{

// The simulator options that make the device report a model.
inline std::vector<std::string> reportsModel(const vexa::GyxModel& model)
{
    return {"--model-number", model.str()};
}

// The newer data-class commands (one for every class) that older models lack.
inline const std::string newerDataCommands = "0x0C0D,0x0C0E,0x0C0F";

class NodeOnSimulator
{
public:
    static constexpr uint64_t replyTimeoutMs = 2000;

    vexa::InertialNode& start(Link link, std::vector<std::string> options = {})
    {
        m_node.reset();
        m_sim = std::make_unique<testsupport::DevsimProcess>(simArgs(link, std::move(options)));
        m_node = std::make_unique<vexa::InertialNode>(connect(link, *m_sim));
        m_node->setTimeout(replyTimeoutMs);
        return *m_node;
    }

    vexa::InertialNode& node() { return *m_node; }
    const testsupport::DevsimProcess& sim() const { return *m_sim; }

    // Reads the descriptor list now, so that later counts see only the commands under test.
    void preloadDescriptors()
    {
        m_node->features().supportsCommand(0);
        sent();
    }

    // The command ids sent since the last call, in order.
    std::vector<uint16_t> sent()
    {
        std::vector<uint16_t> ids;
        for (const vexa::RawBytePacket& packet : m_node->getDebugData(0))
            if (packet.source == vexa::FROM_SEND && packet.payload.size() >= 6)
                ids.push_back(
                    static_cast<uint16_t>((packet.payload.read_uint8(2) << 8) | packet.payload.read_uint8(5)));
        return ids;
    }

    // How often a command was sent since the last call of sent() or count().
    long count(uint16_t id)
    {
        const std::vector<uint16_t> ids = sent();
        return std::count(ids.begin(), ids.end(), id);
    }

    // Data packets until one of the class arrives or the deadline passes.
    std::vector<vexa::GyxDataPacket> packetsOf(uint8_t dataClass,
                                               std::chrono::seconds deadline = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        std::vector<vexa::GyxDataPacket> found;
        while (found.empty() && std::chrono::steady_clock::now() < end)
            for (vexa::GyxDataPacket& packet : m_node->getDataPackets())
                if (packet.descriptorSet() == dataClass)
                    found.push_back(packet);
        return found;
    }

private:
    std::unique_ptr<testsupport::DevsimProcess> m_sim;
    std::unique_ptr<vexa::InertialNode> m_node;
};

} // namespace gyxtest
