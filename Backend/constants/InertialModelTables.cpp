// VEXA.GyxModels and VEXA.DisplacementModels: the inertial base numbers, the
// full model numbers, the custom builds with the standard models they are based
// on (so that the page treats a custom device like its base model), and the
// displacement model. They have no labels.
#include "Backend/constants/ConstantsSections.h"

#include "vexa/core/ModelNumbers.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quennix
{
namespace
{

using namespace vexa::GyxModels;
using vexa::ModelNumberRules::fullNumber;

// One full model number per base: the base with the option that matches every
// build, named "model_" where the base is named "node_"; the RTK device has one
// per version instead.
EnumerationList modelNumbers()
{
    constexpr std::string_view basePrefix = "node_";
    EnumerationList list;
    for (const auto& row : nodeRows)
    {
        if (row.model == node_opx_rtk)
        {
            list.emplace_back(fullNumber(row.model, rtkOptionV1), "model_opx_rtk_v1");
            list.emplace_back(fullNumber(row.model, rtkOption), "model_opx_rtk");
            continue;
        }
        const auto variant = row.name.substr(row.name.starts_with(basePrefix) ? basePrefix.size() : 0);
        list.emplace_back(fullNumber(row.model, anyOption), "model_" + std::string(variant));
    }
    return list;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> customModelBases()
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (const auto& row : customRows)
    {
        pairs.emplace_back(row.customModel, fullNumber(row.base, anyOption));
    }
    return pairs;
}

} // namespace

void writeInertialModelTables(ConstantsDocument& document)
{
    document.set({"VEXA", "GyxModels", "NodeModel"}, twoWayObject(modelEnumeration(nodeRows)));
    document.set({"VEXA", "GyxModels", "ModelNumber"}, twoWayObject(modelNumbers()));
    document.set({"VEXA", "GyxModels", "CustomModelBase"}, numberPairObject(customModelBases(), false));
    document.set({"VEXA", "DisplacementModels", "NodeModel"},
                 twoWayObject({{vexa::DisplacementModels::node_digitalDemod, "node_digitalDemod"}}));
}

} // namespace Quennix
