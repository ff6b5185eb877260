/*
 * Answers range questions by picking one map for the model, channel type and excitation, then
 * searching it by code or by range. The calls without an excitation pass 0 to their ForExcitation
 * counterparts, and those go through getRangeMap, so rows are matched in one place. The maps are
 * shared static data, returned by const reference.
 */
#include "vexa/wireless/InputRangeHelper.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/InputRangeTables.h"

#include <algorithm>

namespace vexa::InputRangeHelper
{

namespace
{

// An empty optional in the row accepts any value. A row that asks for 1500 mV is passed over when
// the excitation is 0, and the search goes on to a later row without a voltage.
bool matches(const InputRangeTables::Selection& row, WirelessModels::NodeModel model,
             WirelessTypes::ChannelType channelType, uint32_t excitationMillivolts)
{
    return std::ranges::find(row.models, model) != row.models.end() &&
           (!row.channelType || *row.channelType == channelType) &&
           (!row.excitationMillivolts || *row.excitationMillivolts == excitationMillivolts);
}

} // namespace

const InputRangeMap& getRangeMap(WirelessModels::NodeModel model, WirelessTypes::ChannelType channelType,
                                 uint32_t excitationMillivolts)
{
    for (const auto& row : InputRangeTables::selectionRows())
        if (matches(row, model, channelType, excitationMillivolts))
            return InputRangeTables::inputRangeMap(row.map);
    throw Error_NotSupported("Input Range Map not found for this Node or Channel");
}

uint16_t inputRangeToEepromVal(WirelessTypes::InputRange range, WirelessModels::NodeModel model,
                               WirelessTypes::ChannelType channelType)
{
    return inputRangeToEepromValForExcitation(range, model, channelType, 0);
}

uint16_t inputRangeToEepromValForExcitation(WirelessTypes::InputRange range, WirelessModels::NodeModel model,
                                            WirelessTypes::ChannelType channelType, uint32_t excitationMillivolts)
{
    // The map is keyed by code, so a range has to be found by walking it; codes ascend, which
    // makes the first hit the lowest.
    for (const auto& [code, entry] : getRangeMap(model, channelType, excitationMillivolts))
        if (entry.range == range)
            return code;
    throw Error_NotSupported("Invalid Input Range Value");
}

WirelessTypes::InputRange eepromValToInputRange(uint16_t code, WirelessModels::NodeModel model,
                                                WirelessTypes::ChannelType channelType)
{
    return eepromValToInputRangeForExcitation(code, model, channelType, 0);
}

WirelessTypes::InputRange eepromValToInputRangeForExcitation(uint16_t code, WirelessModels::NodeModel model,
                                                             WirelessTypes::ChannelType channelType,
                                                             uint32_t excitationMillivolts)
{
    // One code can mean different ranges: code 0 on a full-differential bridgeGroup channel is
    // range_125mV at 0 mV, range_1_5V at 1500 and range_2_5V at 2500.
    const auto& map = getRangeMap(model, channelType, excitationMillivolts);
    const auto found = map.find(code);
    return found == map.end() ? WirelessTypes::range_invalid : found->second.range;
}

void inputRanges(WirelessModels::NodeModel model, WirelessTypes::ChannelType channelType, InputRangeEntries& list)
{
    inputRangesForExcitation(model, channelType, 0, list);
}

void inputRangesForExcitation(WirelessModels::NodeModel model, WirelessTypes::ChannelType channelType,
                              uint32_t excitationMillivolts, InputRangeEntries& list)
{
    // getRangeMap runs before the first append, so the list is unchanged when it throws.
    for (const auto& item : getRangeMap(model, channelType, excitationMillivolts))
        list.push_back(item.second);
}

} // namespace vexa::InputRangeHelper
