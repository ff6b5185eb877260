// VEXA.NodeEepromMap: the node EEPROM words the page treats specially when it
// saves a node's EEPROM and writes it back (never the version, power-cycle and
// bootloader words; the identity words only when cloning).
#include "Backend/constants/ConstantsSections.h"

#include "vexa/wireless/NodeEepromMap.h"

#include <string>

namespace Quennix
{

void writeNodeEepromMap(ConstantsDocument& document)
{
    // The library lists the second word of each two-word value under its own key.
    EnumerationList locations;
    for (const auto& [key, location] : vexa::NodeEepromMap::documentKeys())
    {
        locations.emplace_back(location, std::string(key));
    }
    document.set({"VEXA", "NodeEepromMap"}, twoWayObject(locations));
}

} // namespace Quennix
