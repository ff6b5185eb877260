/*
 * Turns the tty and network class folders of sysfs into Plug-and-Play style entities. For each
 * class entry, in sorted order, the device link is resolved and its parent folders are climbed
 * until one holds both USB ids; attributes read on the way make up the id and name. File system
 * errors shorten the result instead of being reported, and no state is kept between calls.
 */
#include "vexa/core/PnpEntities.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace vexa
{
namespace
{

// A sysfs attribute's first line, without surrounding blanks; nullopt when it is absent.
std::optional<std::string> readAttribute(const fs::path& file)
{
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    std::string line;
    std::getline(in, line);
    const auto first = line.find_first_not_of(" \t\r\n");
    // An empty or blank attribute yields an empty string, so callers still see it as present.
    if (first == std::string::npos)
        return std::string();
    const auto last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

std::string upperCase(std::string text)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool isWithin(const fs::path& path, const fs::path& root)
{
    // Compares whole path components, so /sys/devices lies within /sys but /system does not. The
    // root counts as within itself.
    const auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

// Builds the entity of one class entry, or nullopt when its device has no USB parent.
// The device link leads to a USB interface (or a driver node below one); the USB device itself is
// the nearest ancestor with idVendor and idProduct.
std::optional<PnpEntity> usbEntity(const fs::path& entry, const std::string& portName, const fs::path& root)
{
    std::error_code ec;
    // Resolving the symlinks makes parent_path() climb the real device tree instead of the class
    // folder. An entry without a device link fails here and is left out.
    const fs::path device = fs::canonical(entry / "device", ec);
    if (ec)
        return std::nullopt;

    std::optional<std::string> interfaceNumber;
    // The isWithin test stops a link that leads outside the root, where climbing would not meet
    // the root and would stay at "/" forever.
    for (fs::path node = device; isWithin(node, root) && node != root; node = node.parent_path())
    {
        if (!interfaceNumber)
            interfaceNumber = readAttribute(node / "bInterfaceNumber");
        const auto vendor = readAttribute(node / "idVendor");
        const auto product = readAttribute(node / "idProduct");
        if (!vendor || !product)
            continue;

        // Vendor 12ab, product 00cd, interface 01 and serial x7 give
        // USB\VID_12AB&PID_00CD&MI_01\x7; the serial keeps its case, and without one the id ends
        // in the backslash.
        std::string id = "USB\\VID_" + upperCase(*vendor) + "&PID_" + upperCase(*product);
        if (interfaceNumber)
            id += "&MI_" + upperCase(*interfaceNumber);
        id += "\\" + readAttribute(node / "serial").value_or("");
        const std::string productName = readAttribute(node / "product").value_or("USB Device");
        return PnpEntity{id, productName + " (" + portName + ")"};
    }
    return std::nullopt;
}

std::vector<fs::path> sortedEntries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    // An unreadable folder gives an empty list, and an error midway keeps the entries read so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

std::vector<PnpEntity> listUsbPnpEntities(const fs::path& sysfsRoot, const fs::path& deviceFolder)
{
    std::error_code ec;
    const fs::path root = fs::canonical(sysfsRoot, ec);
    if (ec)
        return {};

    std::vector<PnpEntity> entities;
    for (const auto& entry : sortedEntries(root / "class" / "tty"))
        if (auto entity = usbEntity(entry, (deviceFolder / entry.filename()).string(), root))
            entities.push_back(std::move(*entity));
    for (const auto& entry : sortedEntries(root / "class" / "net"))
        if (auto entity = usbEntity(entry, entry.filename().string(), root))
            entities.push_back(std::move(*entity));
    return entities;
}

} // namespace vexa
