/*
 * Ties each item a device reports about itself to the node call that reads it. The constructor
 * only stores loaders; a getter runs its loader through LazyValue on first use and hands out the
 * kept value. The per-class rates sit in two maps filled once from dataClasses, and both rate
 * getters go through entry, which turns away a class without a key.
 */
#include "vexa/inertial/GyxNodeInfo.h"

#include "vexa/core/Error.h"
#include "vexa/inertial/GyxNode_Impl.h"

namespace vexa
{

// The loaders hold the node by reference, so the node must outlive this object.
GyxNodeInfo::GyxNodeInfo(GyxNode_Impl& node)
    : m_deviceInfo([&node] { return node.getDeviceInfo(); }),
      m_descriptors([&node] { return node.getDescriptorSets(); }),
      m_gnssReceivers([&node] { return node.getGnssReceiverInfo(); }),
      m_eventActionSupport([&node] { return node.getEventSupportInfo(EventSupportInfo::ACTIONS); }),
      m_eventTriggerSupport([&node] { return node.getEventSupportInfo(EventSupportInfo::TRIGGERS); }),
      m_sensorRanges([&node] { return node.getSupportedSensorRanges(); })
{
    for (uint8_t dataClass : dataClasses)
    {
        // dataClass is captured by value because the loop variable is gone by the time the loader
        // runs.
        m_sampleRates.try_emplace(dataClass, [&node, dataClass] { return node.supportedSampleRates(dataClass); });
        m_baseRates.try_emplace(dataClass, [&node, dataClass] { return node.getDataRateBase(dataClass); });
    }
}

template <typename T> T& GyxNodeInfo::entry(std::map<uint8_t, T>& perClass, uint8_t dataClass)
{
    const auto found = perClass.find(dataClass);
    if (found == perClass.end())
        throw Error("Invalid DataClass.");
    return found->second;
}

const GyxDeviceInfo& GyxNodeInfo::deviceInfo()
{
    return m_deviceInfo.get();
}

const std::vector<uint16_t>& GyxNodeInfo::descriptors()
{
    return m_descriptors.get();
}

const std::vector<SampleRate>& GyxNodeInfo::supportedSampleRates(uint8_t dataClass)
{
    return entry(m_sampleRates, dataClass).get();
}

uint16_t GyxNodeInfo::baseDataRate(uint8_t dataClass)
{
    return entry(m_baseRates, dataClass).get();
}

const GnssReceivers& GyxNodeInfo::gnssReceiverInfo()
{
    return m_gnssReceivers.get();
}

const EventSupportInfo& GyxNodeInfo::eventActionSupport()
{
    return m_eventActionSupport.get();
}

const EventSupportInfo& GyxNodeInfo::eventTriggerSupport()
{
    return m_eventTriggerSupport.get();
}

const SupportedSensorRanges& GyxNodeInfo::supportedSensorRanges()
{
    return m_sensorRanges.get();
}

} // namespace vexa
