// The platform side of the device listing: walks sysfs for USB serial ports and USB network
// adapters and describes each the way the listing rules read them, a Plug-and-Play style id
// ("USB\VID_vvvv&PID_pppp&MI_ii\<serial>") and a name ("<product> (<port or interface>)").
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vexa
{

struct PnpEntity
{
    std::string pnpDeviceId;
    std::string name;
};

// Every tty (class/tty) and network interface (class/net) under sysfsRoot whose device has a USB
// parent, ttys first, each group in name order. Entries without a USB parent are left out. A tty's
// port is named by its file under deviceFolder.
std::vector<PnpEntity> listUsbPnpEntities(const std::filesystem::path& sysfsRoot,
                                          const std::filesystem::path& deviceFolder = "/dev");

} // namespace vexa
