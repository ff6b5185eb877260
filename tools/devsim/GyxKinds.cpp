#include "tools/devsim/GyxKinds.h"

#include <array>

namespace devsim
{

namespace
{

// Every set, as a model of the table whose data the program stores; device commands (0x01), the RTK
// status and modem commands (0x0F); device commands, the displacement settings (0x11) and the
// displacement data set (0x90).
const std::array<GyxKind, 3> kinds{{
    {"inertial", "Quennix Sim IMU", "model_opx_kt5_25", {}},
    {"rtk", "Quennix Sim RTK", "model_opx_rtk", {0x01, 0x0F, 0x61}},
    {"displacement", "Quennix Sim Disp", "node_digitalDemod", {0x01, 0x11, 0x90}},
}};

} // namespace

const GyxKind* findGyxKind(std::string_view name)
{
    for (const GyxKind& kind : kinds)
        if (kind.name == name)
            return &kind;
    return nullptr;
}

} // namespace devsim
