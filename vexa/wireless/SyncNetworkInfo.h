// One node's place in a synchronized sampling network (SyncNetworkInfo), and the sampling settings the
// network plans it with (NodeSamplingSettings): the node's pending configuration where it sets an
// option, else what the node holds now.
#pragma once

#include "vexa/core/ChannelMask.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/core/TimeSpan.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/SampleRate.h"
#include "vexa/wireless/WirelessNode.h"
#include "vexa/wireless/WirelessNodeConfig.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>

namespace vexa
{

class SyncNetworkInfo
{
public:
    enum NodeStatus : uint32_t
    {
        status_OK = 0,
        status_PoorCommunication = 1,
        status_DoesNotFit = 2,
        status_Contention = 3,
    };

    explicit SyncNetworkInfo(const WirelessNode& node);

    WirelessNode& node() { return m_node; }
    uint32_t nodeAddress() const { return m_nodeAddress; }
    WirelessModels::NodeModel model() const { return m_model; }
    // With the node's normal settings; the network's total adds these.
    float percentBandwidth() const { return m_percentBandwidth; }
    // With the settings in force, which the lossless pass may have tightened; the sort key.
    float currentPercentBandwidth() const { return m_currentPercentBandwidth; }
    // 0 when the node has no slot.
    uint32_t tdmaAddress() const { return m_tdmaAddress; }
    uint16_t slotSize() const { return m_slotSize; }
    uint32_t maxTdmaAddress() const { return m_maxTdmaAddress; }
    uint32_t transmissionsPerGroup() const { return m_transmissionsPerGroup; }
    uint32_t groupSize() const { return m_groupSize; }
    uint32_t bytesPerSweep() const { return m_bytesPerSweep; }
    uint32_t bytesPerBurst() const { return m_bytesPerBurst; }
    uint32_t maxBytesPerPacket() const { return m_maxBytesPerPacket; }
    double bytesPerSecond() const { return m_bytesPerSecond; }
    uint32_t maxRetransmissionsPerBurst() const { return m_maxRetransmissionsPerBurst; }
    NodeStatus status() const { return m_status; }
    // 2 from node firmware 10 on, else 1 (a legacy node).
    uint8_t syncSamplingVersion() const { return m_syncSamplingVersion; }
    bool optimized() const { return m_optimized; }
    bool configApplied() const { return m_configApplied; }
    bool startedSampling() const { return m_startedSampling; }
    bool hasPendingConfig() const { return m_hasPendingConfig; }
    const WirelessNodeConfig& pendingConfig() const { return m_pendingConfig; }

private:
    friend class SyncSamplingNetwork;

    WirelessNode m_node;
    uint32_t m_nodeAddress;
    WirelessModels::NodeModel m_model;
    float m_percentBandwidth = 0.0f;
    float m_currentPercentBandwidth = 0.0f;
    uint32_t m_tdmaAddress = 0;
    uint16_t m_slotSize = 8;
    uint32_t m_maxTdmaAddress = 0;
    uint32_t m_transmissionsPerGroup = 0;
    uint32_t m_groupSize = 0;
    uint32_t m_bytesPerSweep = 0;
    uint32_t m_bytesPerBurst = 0;
    uint32_t m_maxBytesPerPacket = 0;
    double m_bytesPerSecond = 0.0;
    uint32_t m_maxRetransmissionsPerBurst = 0;
    NodeStatus m_status = status_DoesNotFit;
    uint8_t m_syncSamplingVersion = 1;
    bool m_optimized = false;
    bool m_configApplied = false;
    bool m_startedSampling = false;
    bool m_hasPendingConfig = false;
    WirelessNodeConfig m_pendingConfig;
};

class NodeSamplingSettings
{
public:
    explicit NodeSamplingSettings(SyncNetworkInfo& info);

    SampleRate sampleRate();
    ChannelMask activeChannels();
    // One less for a corvane node with channel 4 on, which that channel does not send.
    uint8_t activeChannelCount();
    WirelessTypes::CommProtocol commProtocol();
    WirelessTypes::DataFormat dataFormat();
    WirelessTypes::DataCollectionMethod dataCollectionMethod();
    uint32_t numSweeps();
    WirelessTypes::SamplingMode samplingMode();
    uint32_t sensorDelay();
    TimeSpan timeBetweenBursts();
    WirelessTypes::SettlingTime filterSettlingTime(uint8_t channel);
    DataModeFlags dataMode();
    SampleRate derivedDataRate();
    ChannelMask derivedChannelMask(WirelessTypes::DerivedCategory category);
    uint16_t diagnosticInfoInterval();

private:
    SyncNetworkInfo& m_info;
    NodeEepromHelper m_eeprom;
};

} // namespace vexa
