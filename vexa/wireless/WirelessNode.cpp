/*
 * Reads a node's stored settings from EEPROM and converts them to typed values. Node-wide getters
 * hand a NodeEepromMap location to the helper; getters of channel-group settings go through
 * readGroupSetting, which first asks the node's features where the setting lives for that group.
 * Helper and features both come from the shared WirelessNode_Impl, so copies of a handle read
 * through the same state.
 */
#include "vexa/wireless/WirelessNode.h"

#include "vexa/core/Utils.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeatures.h"

namespace vexa
{

namespace
{

using Map = NodeEepromMap;

} // namespace

WirelessNode::WirelessNode(uint32_t nodeAddress, const BaseStation& baseStation)
    : m_impl(std::make_shared<WirelessNode_Impl>(nodeAddress, baseStation))
{
}

std::string WirelessNode::nameFromAddress(std::uint32_t nodeAddress)
{
    // sanitizeName changes the string in place, so it needs a named local and not a temporary.
    std::string name = std::to_string(nodeAddress);
    Utils::sanitizeName(name);
    return name;
}

Value WirelessNode::readGroupSetting(WirelessTypes::ChannelGroupSetting setting, const ChannelMask& mask)
{
    // The local shared_ptr keeps the features alive through the lookup, even if another thread
    // makes the node drop its own copy meanwhile.
    const auto nodeFeatures = features();
    const EepromLocation location = nodeFeatures->channelGroupSettingEeprom(setting, mask);
    return eepromHelper().read(location);
}

WirelessTypes::Frequency WirelessNode::frequency()
{
    // The stored word is cast without a range check, so the result can be a number that no
    // enumerator names.
    return static_cast<WirelessTypes::Frequency>(eepromHelper().read(Map::FREQUENCY).as_uint16());
}

WirelessTypes::DefaultMode WirelessNode::getDefaultMode()
{
    const uint16_t mode = eepromHelper().read(Map::DEFAULT_MODE).as_uint16();
    // A stored 6 is kept, while 7 or an erased word of 65535 becomes 0, so callers get a mode from
    // 0 to 6.
    return static_cast<WirelessTypes::DefaultMode>(mode > 6 ? 0 : mode);
}

uint16_t WirelessNode::getInactivityTimeout()
{
    return eepromHelper().read(Map::INACTIVITY_TIMEOUT).as_uint16();
}

WirelessTypes::DataFormat WirelessNode::getDataFormat()
{
    return static_cast<WirelessTypes::DataFormat>(eepromHelper().read(Map::DATA_FORMAT).as_uint16());
}

WirelessTypes::DataCollectionMethod WirelessNode::getDataCollectionMethod()
{
    return static_cast<WirelessTypes::DataCollectionMethod>(eepromHelper().read(Map::COLLECTION_MODE).as_uint16());
}

uint16_t WirelessNode::getGaugeResistance()
{
    return eepromHelper().read(Map::GAUGE_RESISTANCE).as_uint16();
}

uint16_t WirelessNode::getNumActiveGauges()
{
    return eepromHelper().read(Map::NUMBER_OF_ACTIVE_GAUGES).as_uint16();
}

float WirelessNode::getLowBatteryThreshold()
{
    return eepromHelper().read(Map::LOW_BATTERY_THRESHOLD).as_float();
}

uint16_t WirelessNode::getAntiAliasingFilter()
{
    // This is the same location that WirelessNodeConfig writes its CFC filter setting to; the
    // filter of a channel group is read by getChannelAntiAliasingFilter.
    return eepromHelper().read(Map::ANTI_ALIASING_FILTER_1).as_uint16();
}

uint16_t WirelessNode::getSensorMode()
{
    return eepromHelper().read(Map::SENSOR_MODE).as_uint16();
}

uint16_t WirelessNode::getChannelAntiAliasingFilter(const ChannelMask& mask)
{
    return readGroupSetting(WirelessTypes::chSetting_antiAliasingFilter, mask).as_uint16();
}

uint16_t WirelessNode::getDebounceFilter(const ChannelMask& mask)
{
    return readGroupSetting(WirelessTypes::chSetting_debounceFilter, mask).as_uint16();
}

bool WirelessNode::getPullUpResistor(const ChannelMask& mask)
{
    // The setting is a whole word, and every value but 0 counts as on.
    return readGroupSetting(WirelessTypes::chSetting_pullUpResistor, mask).as_uint16() != 0;
}

uint16_t WirelessNode::getFilterSettlingTime(const ChannelMask& mask)
{
    return readGroupSetting(WirelessTypes::chSetting_filterSettlingTime, mask).as_uint16();
}

uint16_t WirelessNode::getThermocoupleType(const ChannelMask& mask)
{
    return readGroupSetting(WirelessTypes::chSetting_thermocoupleType, mask).as_uint16();
}

uint16_t WirelessNode::getHardwareOffset(const ChannelMask& mask)
{
    return readGroupSetting(WirelessTypes::chSetting_hardwareOffset, mask).as_uint16();
}

uint16_t WirelessNode::getLowPassFilter(const ChannelMask& mask)
{
    return readGroupSetting(WirelessTypes::chSetting_lowPassFilter, mask).as_uint16();
}

uint16_t WirelessNode::getHighPassFilter(const ChannelMask& mask)
{
    return readGroupSetting(WirelessTypes::chSetting_highPassFilter, mask).as_uint16();
}

float WirelessNode::getGaugeFactor(const ChannelMask& mask)
{
    // Gauge factors are stored as floats, unlike the group settings above, which are read as
    // 16-bit words.
    return readGroupSetting(WirelessTypes::chSetting_gaugeFactor, mask).as_float();
}

LinearEquation WirelessNode::getLinearEquation(const ChannelMask& mask)
{
    // The helper assembles the equation itself, so this getter does not pass through
    // readGroupSetting.
    return eepromHelper().readLinearEquation(mask);
}

bool WirelessNode::getAltCommProtocolFlag()
{
    return eepromHelper().readAltCommProtocolFlag();
}

} // namespace vexa
