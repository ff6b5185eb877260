// Which serial ports and USB network adapters carry the maker's devices, at what baud rate to
// open them, and the IPv6 address of a base station behind a USB network adapter.
//
// A listing reads the USB entities of sysfs (PnpEntities.h) afresh each time and keeps those
// whose name or id marks a supported device. Nothing is cached, so several threads may list at once.
#pragma once

#include "vexa/core/DeviceInfo.h"
#include "vexa/core/PnpEntities.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vexa
{

class Devices
{
public:
    // Connection point (a port such as /dev/ttyACM0, or an IPv6 address) to what is found there.
    using DeviceList = std::map<std::string, DeviceInfo>;

    // The USB vendor id of the maker's own devices.
    static constexpr std::uint16_t makerUsbVendorId = 0x2F1D;

    enum class Kind
    {
        allSerialDevices,
        baseStations,
        inertialDevices,
    };

    // Ports are named by their files under deviceFolder.
    explicit Devices(std::filesystem::path sysfsRoot = "/sys", std::filesystem::path deviceFolder = "/dev")
        : m_sysfsRoot(std::move(sysfsRoot)), m_deviceFolder(std::move(deviceFolder))
    {
    }

    // Every port that passes the name gate, with the baud rate filled in for recognised ids.
    DeviceList listAllSerialDevices() const { return list(Kind::allSerialDevices); }
    DeviceList listBaseStations() const { return list(Kind::baseStations); }
    DeviceList listInertialDevices() const { return list(Kind::inertialDevices); }

    // Applies the listing rules to entities in the order given; a later entity with the same key
    // replaces an earlier one. A network adapter whose serial yields no address is left out.
    static DeviceList select(const std::vector<PnpEntity>& entities, Kind kind);

    // The address of a base station behind a USB network adapter, from its 16-character serial.
    // Throws vexa::Error "unsupported serial" when the serial cannot be read.
    static std::string ipv6FromSerial(const std::string& serial);

private:
    DeviceList list(Kind kind) const { return select(listUsbPnpEntities(m_sysfsRoot, m_deviceFolder), kind); }

    std::filesystem::path m_sysfsRoot;
    std::filesystem::path m_deviceFolder;
};

} // namespace vexa
