// A small sysfs tree in a temporary folder, laid out as the kernel lays out USB serial ports and USB
// network adapters, for tests of the device listing.
#pragma once

#include "support/TempFolder.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport
{

namespace sysfs_detail
{
inline std::string hex4(std::uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}
} // namespace sysfs_detail

namespace fs = std::filesystem;

// A small sysfs tree in a temporary folder, laid out as the kernel lays out USB serial ports and
// USB network adapters: class entries are links into devices/, each port's "device" link leads
// to its USB interface (or to a driver node below it), and the USB device sits above.
class SysfsTree
{
    TempFolder m_folder{"sysfs"};

public:
    SysfsTree()
    {
        fs::create_directories(root / "class" / "tty");
        fs::create_directories(root / "class" / "net");
    }

    struct Usb
    {
        std::uint16_t vendor;
        std::uint16_t product;
        std::string interfaceNumber = "00";
        std::string serial;
        std::string productName;
    };

    // A CDC-ACM style port: the tty hangs directly below the interface.
    void addTty(const std::string& tty, const Usb& usb) { addPort("tty", tty, interfaceFolder(usb) / "tty" / tty); }
    // A USB-serial adapter: a driver node between interface and tty.
    void addUsbSerialTty(const std::string& tty, const Usb& usb)
    {
        addPort("tty", tty, interfaceFolder(usb) / tty / "tty" / tty);
    }
    void addNet(const std::string& interfaceName, const Usb& usb)
    {
        addPort("net", interfaceName, interfaceFolder(usb) / "net" / interfaceName);
    }
    // A port on the mainboard, no USB anywhere above it.
    void addPlatformTty(const std::string& tty)
    {
        addPort("tty", tty, root / "devices" / "platform" / "serial8250" / "tty" / tty);
    }

    const fs::path root = m_folder.path;

private:
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }

    fs::path interfaceFolder(const Usb& usb)
    {
        const std::string busPort = "1-" + std::to_string(++m_devices);
        const fs::path device = root / "devices" / "pci0000:00" / "usb1" / busPort;
        fs::create_directories(device);
        write(device / "idVendor", sysfs_detail::hex4(usb.vendor));
        write(device / "idProduct", sysfs_detail::hex4(usb.product));
        if (!usb.serial.empty())
            write(device / "serial", usb.serial);
        write(device / "product", usb.productName);
        const fs::path interface = device / (busPort + ":1." + usb.interfaceNumber);
        fs::create_directories(interface);
        write(interface / "bInterfaceNumber", usb.interfaceNumber);
        return interface;
    }

    void addPort(const std::string& className, const std::string& name, const fs::path& portFolder)
    {
        fs::create_directories(portFolder);
        fs::create_directory_symlink(fs::relative(portFolder.parent_path().parent_path(), portFolder),
                                     portFolder / "device");
        const fs::path link = root / "class" / className / name;
        fs::create_directory_symlink(fs::relative(portFolder, link.parent_path()), link);
    }

    int m_devices = 0;
};

} // namespace testsupport
