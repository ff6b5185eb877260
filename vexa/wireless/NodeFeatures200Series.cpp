/*
 * Answers the format, transmit power and storage questions for the nodes derived from this class.
 * Both power queries end in the same TransmitPowers rule and differ only in where the region comes
 * from.
 */
#include "vexa/wireless/NodeFeatures200Series.h"

#include "vexa/wireless/TransmitPowers.h"

namespace vexa
{

using namespace WirelessTypes;

NodeFeatures::DataFormats NodeFeatures_200series::dataFormats() const
{
    return {dataFormat_raw_uint16, dataFormat_raw_uint24, dataFormat_cal_float};
}

NodeFeatures::TransmitPowerList NodeFeatures_200series::transmitPowersForRegion(RegionCode region,
                                                                                CommProtocol protocol) const
{
    const NodeInfo& info = m_nodeInfo;
    // The caller's region stands in for the node's own, which is not read here. Model and firmware
    // are read only when their lambdas run.
    return TransmitPowers::for200SeriesNode(
        {[region] { return region; }, [&info] { return info.model(); }, [&info] { return info.firmwareVersion(); }},
        protocol);
}

NodeFeatures::TransmitPowerList NodeFeatures_200series::transmitPowers(CommProtocol protocol) const
{
    const NodeInfo& info = m_nodeInfo;
    return TransmitPowers::for200SeriesNode({[&info] { return info.regionCode(); }, [&info] { return info.model(); },
                                             [&info] { return info.firmwareVersion(); }},
                                            protocol);
}

NodeFeatures::StorageLimitModes NodeFeatures_200series::storageLimitModes() const
{
    if (supportsLoggedData())
        return {storageLimit_stop, storageLimit_overwrite};
    // An empty list tells callers that there is no mode to choose.
    return {};
}

} // namespace vexa
