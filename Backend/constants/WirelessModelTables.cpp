// VEXA.WirelessModels: the node and base-station model numbers the device
// library knows, so that the page can name a reported model and pick
// per-model behaviour. They have no labels.
#include "Backend/constants/ConstantsSections.h"

#include "vexa/core/ModelNumbers.h"

namespace Quennix
{
void writeWirelessModelTables(ConstantsDocument& document)
{
    document.set({"VEXA", "WirelessModels", "NodeModel"},
                 twoWayObject(modelEnumeration(vexa::WirelessModels::nodeRows)));
    document.set({"VEXA", "WirelessModels", "BaseModel"},
                 twoWayObject(modelEnumeration(vexa::WirelessModels::baseRows)));
}

} // namespace Quennix
