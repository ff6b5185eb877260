// VEXA.GyxModels and VEXA.DisplacementModels: the inertial base numbers, the
// full model numbers, the custom builds with the standard models they are based
// on (so that the page treats a custom device like its base model), and the
// displacement model. They have no labels.
#include "Backend/constants/ConstantsSections.h"

#include "Backend/StartupTables.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/inertial/GyxModel.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Quennix
{
namespace
{

// The library's own model constants, so the page compares a device's number with
// exactly the number the library resolves it to.
EnumerationList modelNumbers()
{
    EnumerationList list;
    for (const auto& row : vexa::GyxModel::modelRows())
    {
        list.emplace_back(row.model->value(), std::string(row.name));
    }
    return list;
}

// From the built-in table, not the run-time one, so the document never depends
// on what another thread installed.
std::vector<std::pair<std::uint32_t, std::uint32_t>> customModelBases()
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (const auto& [customModel, base] : CustomModelBase)
    {
        pairs.emplace_back(customModel, base->value());
    }
    return pairs;
}

} // namespace

void writeInertialModelTables(ConstantsDocument& document)
{
    document.set({"VEXA", "GyxModels", "NodeModel"}, twoWayObject(modelEnumeration(vexa::GyxModels::nodeRows)));
    document.set({"VEXA", "GyxModels", "ModelNumber"}, twoWayObject(modelNumbers()));
    // Back to the built-in custom models, so the ones the page is told about are
    // the ones the library resolves.
    installCustomModels();
    document.set({"VEXA", "GyxModels", "CustomModelBase"}, numberPairObject(customModelBases(), false));
    document.set({"VEXA", "DisplacementModels", "NodeModel"},
                 twoWayObject({{vexa::DisplacementModels::node_digitalDemod, "node_digitalDemod"}}));
}

} // namespace Quennix
