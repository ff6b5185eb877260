// The nodes that sample in step under one master base station's beacon and share its radio time: one
// second holds 1024 slots, and each node sends in blocks of 8 slots (4 with zyntPlus) at a fixed period.
// The network works out each node's bytes, packets and transmissions per second, gives it a TDMA address
// (its first slot + 1), decides whether everything fits, writes the result into the nodes and starts them.
//
// Life cycle:
//   built empty        SyncSamplingNetwork(master)
//   computed           addNode, removeNode, lossless(bool), communicationProtocol(P) each run refresh, which
//                      clears "applied" on the network and on every node
//   applied            applyConfiguration writes the nodes not yet written since the last refresh
//   started            startSampling starts, in up to four passes, the nodes not started yet
//
// Not synchronized: one caller thread uses a network at a time.
#pragma once

#include "vexa/wireless/BaseStation.h"
#include "vexa/wireless/SyncNetworkInfo.h"
#include "vexa/wireless/WirelessNode.h"
#include "vexa/wireless/WirelessNodeConfig.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vexa
{

class SyncSamplingNetwork
{
public:
    explicit SyncSamplingNetwork(const BaseStation& master);

    // vexa::Error when the node's parent is not the master, vexa::Error_InvalidNodeConfig when the pending
    // configuration or the node is not set for synchronized sampling. A node already in the network keeps
    // its record. On failure a node that this call inserted is removed again.
    void addNode(const WirelessNode& node, const std::optional<WirelessNodeConfig>& pendingConfig = std::nullopt);
    void removeNode(uint32_t nodeAddress);

    bool lossless() const { return m_lossless; }
    void lossless(bool enable);
    WirelessTypes::CommProtocol communicationProtocol() const { return m_commProtocol; }
    void communicationProtocol(WirelessTypes::CommProtocol protocol);

    // Percent of the air the nodes take; may exceed 100.
    float percentBandwidth() const { return m_percentBandwidth; }
    bool ok() const { return m_ok; }
    // vexa::Error "Node N was not found in the network." for an address not in it.
    SyncNetworkInfo& getNodeNetworkInfo(uint32_t nodeAddress);

    void refresh();
    void applyConfiguration();
    // vexa::Error_NodeCommunication naming the nodes that did not start after four passes; those that did
    // stay started.
    void startSampling();

private:
    using Addresses = std::vector<uint32_t>;

    void updateNodeNetworkInfo(uint32_t nodeAddress, bool optimized);
    uint32_t sampleDelay(uint32_t nodeAddress);
    void sortByBandwidth(Addresses& nodes);
    bool assignTdmaAddresses(const Addresses& nodes);
    bool findTdmaAddress(uint32_t nodeAddress);
    void shareEventSlots();
    void updateNetworkStatus();
    void optimizeLossless();
    bool hasLegacyNode() const;
    NodeSamplingSettings settingsOf(SyncNetworkInfo& info);

    BaseStation m_master;
    std::map<uint32_t, std::unique_ptr<SyncNetworkInfo>> m_nodes;
    Addresses m_allNodes;
    Addresses m_eventNodes;
    Addresses m_syncNodes;
    std::array<bool, 1024> m_slots{};
    bool m_lossless = true;
    WirelessTypes::CommProtocol m_commProtocol;
    float m_percentBandwidth = 0.0f;
    bool m_ok = true;
    bool m_configApplied = false;
    uint16_t m_freeSlots = 1024;
};

} // namespace vexa
