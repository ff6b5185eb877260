// Wireless node models that the model tables name as one group.
#pragma once

#include "vexa/core/ModelNumbers.h"

#include <array>

namespace vexa::WirelessModels
{

// Every 200-series strain node of the kestro line: the plain node with its half- and quarter-bridge
// variants, and the OEM board in the same variants, each with and without a u.fl antenna connector.
inline constexpr std::array kestro200Family{
    kestro200,
    kestro200_hbridge_1K,
    kestro200_hbridge_350,
    kestro200_hbridge_120,
    kestro200_qbridge_1K,
    kestro200_qbridge_350,
    kestro200_qbridge_120,
    kestro200_oem,
    kestro200_oem_ufl,
    kestro200_oem_hbridge_1K,
    kestro200_oem_hbridge_1K_ufl,
    kestro200_oem_hbridge_120,
    kestro200_oem_hbridge_120_ufl,
    kestro200_oem_hbridge_350,
    kestro200_oem_hbridge_350_ufl,
    kestro200_oem_qbridge_1K,
    kestro200_oem_qbridge_1K_ufl,
    kestro200_oem_qbridge_120,
    kestro200_oem_qbridge_120_ufl,
    kestro200_oem_qbridge_350,
    kestro200_oem_qbridge_350_ufl,
};

// The first structural-health node and its successors up to the custom variant, bridge variants included.
inline constexpr std::array nimboFamily{
    nimbo,
    nimbo200,
    nimbo201,
    nimbo201_fullbridge,
    nimbo201_hbridge_1K,
    nimbo201_hbridge_348,
    nimbo201_qbridge_1K,
    nimbo201_qbridge_348,
    nimbo2_cust1_oldNumber,
    nimbo2_cust1,
};

constexpr bool inNimboFamily(NodeModel model)
{
    for (const NodeModel member : nimboFamily)
        if (member == model)
            return true;
    return false;
}

} // namespace vexa::WirelessModels
