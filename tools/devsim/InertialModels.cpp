/*
 * Turns a model name into the number text a device reports, and that text into a serial number.
 * Names that need their own option or another table are matched first; the rest are looked up in
 * the shared node table.
 */
#include "tools/devsim/InertialModels.h"

#include "vexa/core/ModelNumbers.h"

#include <cstdio>

namespace devsim
{

namespace
{

constexpr std::uint16_t reportedOption = 1;

// Both halves are padded to four digits, which simulatedSerial relies on when it cuts off the
// base.
std::string modelText(std::uint16_t base, std::uint16_t option)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%04u", unsigned{base}, unsigned{option});
    return text;
}

} // namespace

std::optional<std::string> inertialModelNumber(std::string_view name)
{
    using namespace vexa::GyxModels;
    if (name == "model_opx_rtk_v1")
        return modelText(node_opx_rtk, rtkOptionV1);
    if (name == "model_opx_rtk" || name == "node_opx_rtk")
        return modelText(node_opx_rtk, rtkOption);
    if (name == "node_digitalDemod")
        return modelText(vexa::DisplacementModels::node_digitalDemod, reportedOption);
    std::string nodeName(name);
    if (name.starts_with("model_"))
        nodeName = "node_" + nodeName.substr(6);
    // Rows with the RTK number are skipped because reportedOption would be wrong for them; the RTK
    // names are matched above.
    for (const NodeRow& row : nodeRows)
        if (row.name == nodeName && row.model != node_opx_rtk)
            return modelText(row.model, reportedOption);
    return std::nullopt;
}

std::string inertialModelNames()
{
    std::string names;
    for (const vexa::GyxModels::NodeRow& row : vexa::GyxModels::nodeRows)
        names += (names.empty() ? "" : " ") + std::string(row.name);
    return names + " model_opx_rtk_v1 node_digitalDemod (or model_ for node_)";
}

std::string simulatedSerial(const std::string& modelNumber, const std::string& kind)
{
    // "1234-0001" gives "1234.00001", or "1234-00001" for a displacement sensor.
    return modelNumber.substr(0, 4) + (kind == "displacement" ? "-" : ".") + "00001";
}

} // namespace devsim
