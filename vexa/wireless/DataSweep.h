// The unit of sampled data on the wireless side: one timestamped set of channel values of one node,
// decoded from a data packet. Packet classes fill it; consumers only read it.
#pragma once

#include "vexa/core/Timestamp.h"
#include "vexa/wireless/SampleRate.h"
#include "vexa/wireless/WirelessDataPoint.h"

#include <cstdint>
#include <vector>

namespace vexa
{

class DataSweep
{
public:
    enum SamplingType : uint32_t
    {
        samplingType_nonSync = 0,
        samplingType_nonSyncBuffered = 1,
        samplingType_sync = 2,
        samplingType_syncBurst = 3,
        samplingType_asyncDigital = 4,
        samplingType_asyncDigitalAnalog = 5,
        samplingType_structuralHealth = 6,
        samplingType_beaconEcho = 7,
        samplingType_rfSweep = 8,
        samplingType_diagnostic = 9,
    };

    using ChannelData = std::vector<WirelessDataPoint>;

    DataSweep() = default;

    // Nanoseconds since 1970 (epoch code 5).
    const Timestamp& timestamp() const { return m_timestamp; }
    void timestamp(const Timestamp& time) { m_timestamp = time; }
    uint32_t tick() const { return m_tick; }
    void tick(uint32_t tick) { m_tick = tick; }
    const SampleRate& sampleRate() const { return m_sampleRate; }
    void sampleRate(const SampleRate& rate) { m_sampleRate = rate; }
    uint32_t nodeAddress() const { return m_nodeAddress; }
    void nodeAddress(uint32_t address) { m_nodeAddress = address; }
    // One point per channel value, in the packet's order.
    const ChannelData& data() const { return m_data; }
    ChannelData& data() { return m_data; }
    void data(ChannelData points) { m_data = std::move(points); }
    SamplingType samplingType() const { return m_samplingType; }
    void samplingType(SamplingType type) { m_samplingType = type; }
    // dBm; 999 when unknown.
    int16_t nodeRssi() const { return m_nodeRssi; }
    void nodeRssi(int16_t rssi) { m_nodeRssi = rssi; }
    int16_t baseRssi() const { return m_baseRssi; }
    void baseRssi(int16_t rssi) { m_baseRssi = rssi; }
    uint32_t frequency() const { return m_frequency; }
    void frequency(uint32_t frequency) { m_frequency = frequency; }
    // True when the values are in engineering units rather than raw.
    bool calApplied() const { return m_calApplied; }
    void calApplied(bool applied) { m_calApplied = applied; }

private:
    Timestamp m_timestamp{0, Timestamp::EPOCH_UNIX};
    uint32_t m_tick = 0;
    SampleRate m_sampleRate{SampleRate::rateType_hertz, 1};
    uint32_t m_nodeAddress = 0;
    ChannelData m_data;
    SamplingType m_samplingType = samplingType_sync;
    int16_t m_nodeRssi = 0;
    int16_t m_baseRssi = 0;
    uint32_t m_frequency = 0;
    bool m_calApplied = true;
};

} // namespace vexa
