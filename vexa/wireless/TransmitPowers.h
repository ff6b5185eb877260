// The radio transmit powers a wireless node may use: the general node rule and the rule of the
// 200-series nodes, by radio region, model, firmware and radio protocol. Every list is strongest
// first, so the first entry is the highest allowed power and the last the lowest.
#pragma once

#include "vexa/core/ModelNumbers.h"
#include "vexa/core/Version.h"
#include "vexa/wireless/WirelessTypes.h"

#include <functional>
#include <vector>

namespace vexa::TransmitPowers
{

using List = std::vector<WirelessTypes::TransmitPower>;

// How a rule learns about the node. Each fact may cost a radio round trip the first time, so a rule
// asks for the region always, for the model only in a step that names models and only once the region
// and protocol make that step apply, and for the firmware only in its last step. Errors pass through.
struct NodeFacts
{
    std::function<WirelessTypes::RegionCode()> region;
    std::function<WirelessModels::NodeModel()> model;
    std::function<Version()> firmware;
};

// Never reads the firmware.
List forNode(const NodeFacts& facts);

// A protocol other than ZYNT+ is treated as ZYNT.
List for200SeriesNode(const NodeFacts& facts, WirelessTypes::CommProtocol protocol);

} // namespace vexa::TransmitPowers
