// The fixed input-range data of the wireless node models: the 21 maps from gain code to input range,
// and the table that picks a map for a node model, channel type and bridge excitation voltage.
// InputRangeHelper answers the questions; the data is here so that it can be read row by row.
#pragma once

#include "vexa/core/ModelNumbers.h"
#include "vexa/wireless/InputRangeEntry.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vexa::InputRangeTables
{

inline constexpr uint8_t mapCount = 21;

// Map 1 to 21; std::out_of_range for any other number.
const InputRangeMap& inputRangeMap(uint8_t number);

// One row of the selection table. Rows are tried in order and the first that matches wins, so a row
// without a channel type (or excitation) stands for every type (or voltage) that the earlier rows of
// the same models did not claim.
struct Selection
{
    std::vector<WirelessModels::NodeModel> models;
    std::optional<WirelessTypes::ChannelType> channelType;
    std::optional<uint32_t> excitationMillivolts;
    uint8_t map = 0;
};

const std::vector<Selection>& selectionRows();

} // namespace vexa::InputRangeTables
