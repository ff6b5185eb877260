/*
 * Collects what the network planner needs to know about one node. The constructor of
 * SyncNetworkInfo takes address, model and firmware generation from the node, while the planning
 * figures keep their defaults until SyncSamplingNetwork fills them in. NodeSamplingSettings then
 * answers questions about the node's sampling options. Its getters go through pendingOr, which
 * tries the pending configuration first and reads the node's EEPROM only when that gives no value.
 */
#include "vexa/wireless/SyncNetworkInfo.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeatures.h"

namespace vexa
{

namespace
{

const Version firstSyncSamplingVersion2(10, 0, 0);

} // namespace

SyncNetworkInfo::SyncNetworkInfo(const WirelessNode& node) : m_node(node), m_nodeAddress(node.nodeAddress())
{
    m_model = m_node.model();
    m_syncSamplingVersion = m_node.firmwareVersion() >= firstSyncSamplingVersion2 ? 2 : 1;
}

// Holds a reference to the record, so the record must outlive this object. A pending configuration
// set on the record later is seen by the next getter call.
NodeSamplingSettings::NodeSamplingSettings(SyncNetworkInfo& info) : m_info(info), m_eeprom(info.node().eepromHelper())
{
}

namespace
{

// The pending configuration's value when it sets the option, else the node's.
template <typename Configured, typename Node>
auto pendingOr(const SyncNetworkInfo& info, const Configured& configured, const Node& node) -> decltype(node())
{
    // Error_NoData from the configuration means that it leaves this option unset, so the node is
    // asked instead. The try block covers the configuration alone: a failure while reading the
    // node reaches the caller. The return type is that of the node reader, and the configured
    // value is converted to it.
    if (info.hasPendingConfig())
    {
        try
        {
            return configured(info.pendingConfig());
        }
        catch (const Error_NoData&)
        {
        }
    }
    return node();
}

} // namespace

SampleRate NodeSamplingSettings::sampleRate()
{
    // Both sources give a one-byte rate code, not a rate. The EEPROM value is cast unchecked, and
    // the conversion below throws for a code that stands for no rate.
    const auto code = pendingOr(
        m_info, [](const WirelessNodeConfig& c) { return c.sampleRate(); },
        [this] {
            return static_cast<WirelessTypes::WirelessSampleRate>(
                m_eeprom.read(NodeEepromMap::SAMPLE_RATE).as_uint16());
        });
    return SampleRate::fromWirelessSampleRate(code);
}

ChannelMask NodeSamplingSettings::activeChannels()
{
    return pendingOr(
        m_info, [](const WirelessNodeConfig& c) { return c.activeChannels(); },
        [this] { return m_eeprom.readActiveChannels(); });
}

uint8_t NodeSamplingSettings::activeChannelCount()
{
    const ChannelMask channels = activeChannels();
    uint8_t count = channels.count();
    // With channels 1 to 4 on, a corvane node counts 3, so the sweep size is worked out from three
    // channels.
    if (m_info.model() == WirelessModels::corvane && channels.enabled(4))
        --count;
    return count;
}

WirelessTypes::CommProtocol NodeSamplingSettings::commProtocol()
{
    return pendingOr(
        m_info, [](const WirelessNodeConfig& c) { return c.commProtocol(); },
        [this]
        {
            return m_eeprom.readAltCommProtocolFlag() ? WirelessTypes::commProtocol_zyntPlus
                                                      : WirelessTypes::commProtocol_zynt;
        });
}

WirelessTypes::DataFormat NodeSamplingSettings::dataFormat()
{
    return pendingOr(
        m_info, [](const WirelessNodeConfig& c) { return c.dataFormat(); },
        [this] { return m_eeprom.readDataFormat(); });
}

WirelessTypes::DataCollectionMethod NodeSamplingSettings::dataCollectionMethod()
{
    return pendingOr(
        m_info, [](const WirelessNodeConfig& c) { return c.dataCollectionMethod(); },
        [this] { return m_eeprom.readDataCollectionMethod(); });
}

uint32_t NodeSamplingSettings::numSweeps()
{
    return pendingOr(
        m_info, [](const WirelessNodeConfig& c) { return c.numSweeps(); }, [this] { return m_eeprom.readNumSweeps(); });
}

WirelessTypes::SamplingMode NodeSamplingSettings::samplingMode()
{
    return pendingOr(
        m_info, [](const WirelessNodeConfig& c) { return c.samplingMode(); },
        [this] { return m_eeprom.readSamplingMode(); });
}

uint32_t NodeSamplingSettings::sensorDelay()
{
    return pendingOr(
        m_info, [](const WirelessNodeConfig& c) { return c.sensorDelay(); },
        [this] { return m_eeprom.readSensorDelay(); });
}

TimeSpan NodeSamplingSettings::timeBetweenBursts()
{
    return pendingOr(
        m_info, [](const WirelessNodeConfig& c) { return c.timeBetweenBursts(); },
        [this] { return m_eeprom.readTimeBetweenSessions(); });
}

WirelessTypes::SettlingTime NodeSamplingSettings::filterSettlingTime(uint8_t channel)
{
    // The last group of the model that holds the channel and has the setting.
    ChannelMask mask;
    // The setting is kept per channel group, so the single channel has to be turned into the mask
    // of its group before either source can be asked. Where several groups match, later ones
    // overwrite earlier ones.
    bool found = false;
    for (const ChannelGroup& group : m_info.node().features()->channelGroups())
        for (const auto setting : group.settings())
            if (setting == WirelessTypes::chSetting_filterSettlingTime && group.channels().enabled(channel))
            {
                mask = group.channels();
                found = true;
            }
    // Checked before any read, because an empty mask would name no group.
    if (!found)
        throw Error_NotSupported("Filter Settling Time is not supported for the provided Channel Mask.");
    // Capturing the mask by reference is sound because pendingOr calls the lambdas before it
    // returns.
    return pendingOr(
        m_info, [&mask](const WirelessNodeConfig& c) { return c.filterSettlingTime(mask); },
        [this, &mask] { return m_eeprom.readSettlingTime(mask); });
}

DataModeFlags NodeSamplingSettings::dataMode()
{
    return DataModeFlags::of(pendingOr(
        m_info, [](const WirelessNodeConfig& c) { return c.dataMode(); }, [this] { return m_eeprom.readDataMode(); }));
}

SampleRate NodeSamplingSettings::derivedDataRate()
{
    // Either source yields a rate code, converted in the same way as in sampleRate().
    return SampleRate::fromWirelessSampleRate(pendingOr(
        m_info, [](const WirelessNodeConfig& c) { return c.derivedDataRate(); },
        [this] { return m_eeprom.readDerivedDataRate(); }));
}

ChannelMask NodeSamplingSettings::derivedChannelMask(WirelessTypes::DerivedCategory category)
{
    return pendingOr(
        m_info, [category](const WirelessNodeConfig& c) { return c.derivedChannelMask(category); },
        [this, category] { return m_eeprom.readDerivedChannelMask(category); });
}

uint16_t NodeSamplingSettings::diagnosticInfoInterval()
{
    return pendingOr(
        m_info, [](const WirelessNodeConfig& c) { return c.diagnosticInterval(); },
        [this] { return m_eeprom.readDiagnosticInterval(); });
}

} // namespace vexa
