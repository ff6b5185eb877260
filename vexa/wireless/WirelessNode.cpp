#include "vexa/wireless/WirelessNode.h"

#include "vexa/core/Utils.h"

namespace vexa
{

std::string WirelessNode::nameFromAddress(std::uint32_t nodeAddress)
{
    std::string name = std::to_string(nodeAddress);
    Utils::sanitizeName(name);
    return name;
}

} // namespace vexa
