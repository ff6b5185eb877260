/*
 * Translates older devices' 16-bit codes through the node or base table, both with one linear
 * search in which the first match wins.
 */
#include "vexa/wireless/WirelessModels.h"

namespace vexa::WirelessModels
{

namespace
{

template <typename Model, typename Table> Model fromLegacy(const Table& table, uint16_t legacyModel)
{
    for (const auto& [code, model] : table)
        if (code == legacyModel)
            return model;
    // The result may match no enumerator, so code that switches on the model has to allow for
    // that.
    return static_cast<Model>(legacyModel);
}

} // namespace

NodeModel nodeFromLegacyModel(uint16_t legacyModel)
{
    return fromLegacy<NodeModel>(legacyNodeCodes, legacyModel);
}

BaseModel baseFromLegacyModel(uint16_t legacyModel)
{
    return fromLegacy<BaseModel>(legacyBaseCodes, legacyModel);
}

} // namespace vexa::WirelessModels
