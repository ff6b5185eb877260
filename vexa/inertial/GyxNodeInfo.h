// What a GYX device says about itself, read from the device once per item on first use and kept:
// identity, descriptor list, the sample rates and base rate of each data class, GNSS receivers, event
// support and sensor ranges. Owned by the node's GyxNodeFeatures, which drops it as a whole when the
// device may answer differently (a new communication mode or port protocols, a firmware upgrade).
//
// Each value loads under its own lock (LazyValue), so threads that ask at once send one read; a failed
// read is not kept and the next access asks again. Loading one value may load another first (sensor
// ranges need the descriptors); nothing loads in the other direction.
#pragma once

#include "vexa/core/LazyValue.h"
#include "vexa/inertial/GyxCapabilities.h"
#include "vexa/inertial/InertialTypes.h"
#include "vexa/wireless/SampleRate.h"

#include <cstdint>
#include <map>
#include <vector>

namespace vexa
{

class GyxNode_Impl;

class GyxNodeInfo
{
public:
    // The data classes with a sample-rate and a base-rate entry.
    static constexpr uint8_t dataClasses[] = {0x80, 0x81, 0x82, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0xA0};

    explicit GyxNodeInfo(GyxNode_Impl& node);

    GyxNodeInfo(const GyxNodeInfo&) = delete;
    GyxNodeInfo& operator=(const GyxNodeInfo&) = delete;

    const GyxDeviceInfo& deviceInfo();
    const std::vector<uint16_t>& descriptors();
    // A class outside dataClasses throws vexa::Error "Invalid DataClass." without asking the device.
    const std::vector<SampleRate>& supportedSampleRates(uint8_t dataClass);
    uint16_t baseDataRate(uint8_t dataClass);
    const GnssReceivers& gnssReceiverInfo();
    const EventSupportInfo& eventActionSupport();
    const EventSupportInfo& eventTriggerSupport();
    const SupportedSensorRanges& supportedSensorRanges();

private:
    template <typename T> static T& entry(std::map<uint8_t, T>& perClass, uint8_t dataClass);

    LazyValue<GyxDeviceInfo> m_deviceInfo;
    LazyValue<std::vector<uint16_t>> m_descriptors;
    std::map<uint8_t, LazyValue<std::vector<SampleRate>>> m_sampleRates;
    std::map<uint8_t, LazyValue<uint16_t>> m_baseRates;
    LazyValue<GnssReceivers> m_gnssReceivers;
    LazyValue<EventSupportInfo> m_eventActionSupport;
    LazyValue<EventSupportInfo> m_eventTriggerSupport;
    LazyValue<SupportedSensorRanges> m_sensorRanges;
};

} // namespace vexa
