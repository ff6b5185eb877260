// Translates between a node channel's stored gain code and its input range, for the node's model, the
// channel's type and (on bridge models) the excitation voltage, and lists the ranges a channel offers.
// Without an excitation argument the voltage counts as 0, which selects a bridge model's default map.
//
// Every operation throws Error_NotSupported "Input Range Map not found for this Node or Channel" when
// no map fits the model and channel.
#pragma once

#include "vexa/core/ModelNumbers.h"
#include "vexa/wireless/InputRangeEntry.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>

namespace vexa::InputRangeHelper
{

const InputRangeMap& getRangeMap(WirelessModels::NodeModel model, WirelessTypes::ChannelType channelType,
                                 uint32_t excitationMillivolts);

// The lowest code that stands for the range; Error_NotSupported "Invalid Input Range Value" when none does.
uint16_t inputRangeToEepromVal(WirelessTypes::InputRange range, WirelessModels::NodeModel model,
                               WirelessTypes::ChannelType channelType);
uint16_t inputRangeToEepromValForExcitation(WirelessTypes::InputRange range, WirelessModels::NodeModel model,
                                            WirelessTypes::ChannelType channelType, uint32_t excitationMillivolts);

// range_invalid for a code the map does not hold.
WirelessTypes::InputRange eepromValToInputRange(uint16_t code, WirelessModels::NodeModel model,
                                                WirelessTypes::ChannelType channelType);
WirelessTypes::InputRange eepromValToInputRangeForExcitation(uint16_t code, WirelessModels::NodeModel model,
                                                             WirelessTypes::ChannelType channelType,
                                                             uint32_t excitationMillivolts);

// Appends the map's entries, in ascending code order, to the list.
void inputRanges(WirelessModels::NodeModel model, WirelessTypes::ChannelType channelType, InputRangeEntries& list);
void inputRangesForExcitation(WirelessModels::NodeModel model, WirelessTypes::ChannelType channelType,
                              uint32_t excitationMillivolts, InputRangeEntries& list);

} // namespace vexa::InputRangeHelper
