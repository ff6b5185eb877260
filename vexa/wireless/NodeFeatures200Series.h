// What the 200-series node models share: their data formats, their own transmit-power rule and the
// overwrite storage limit.
#pragma once

#include "vexa/wireless/NodeFeatures.h"

namespace vexa
{

class NodeFeatures_200series : public NodeFeatures
{
public:
    using NodeFeatures::NodeFeatures;

    DataFormats dataFormats() const override;
    TransmitPowerList transmitPowersForRegion(WirelessTypes::RegionCode region,
                                              WirelessTypes::CommProtocol protocol) const override;
    TransmitPowerList transmitPowers(WirelessTypes::CommProtocol protocol) const override;
    StorageLimitModes storageLimitModes() const override;
};

} // namespace vexa
