/*
 * Decides which USB entities are supported devices and maps each one's connection point to its
 * details. select passes every entity to filter, which returns a baud rate and connection type or
 * nothing. A match is keyed by the port in its name's parentheses or, for a network adapter, by an
 * IPv6 address computed from its serial. Nothing is kept between calls but one constant text built
 * on first use.
 */
#include "vexa/core/Devices.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>

namespace vexa
{
namespace
{

struct Match
{
    std::uint32_t baudRate = 0;
    std::int32_t connectionType = DeviceInfo::serialPort;
};

// Formats the vendor id as four uppercase hex digits, so 0x2F1D gives VID_2F1D. C++ initialises a
// local static just once even when several threads list at the same time.
const std::string& makerVendorText()
{
    static const std::string text = []
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "VID_%04X", static_cast<unsigned>(Devices::makerUsbVendorId));
        return std::string(buffer);
    }();
    return text;
}

// A name must hold one of these: a serial port's device path or a maker word.
constexpr const char* nameGate[] = {"(/dev/", "VANTOR", "Vantor", "Tessaly", "Silicon Labs"};

// Base stations, tested in this order.
struct IdRule
{
    const char* part; // follows the maker's vendor text in the id
    std::uint32_t baudRate;
    std::int32_t connectionType;
};
constexpr IdRule baseStationRules[] = {
    {"&PID_BA2E", 921600, DeviceInfo::serialPort},
    {"&PID_BA30", 3000000, DeviceInfo::serialPort},
    {"&PID_306B", 0, DeviceInfo::tcpIpAdapter},
};

constexpr const char* makerInertialIds[] = {"&PID_0001&MI_00", "&PID_3065", "&PID_3A65", "&PID_3D65"};
constexpr const char* foreignInertialId = "VID_0483&PID_5740";

// The name gate comes first, then base stations, then inertial ids, and the first hit decides.
// With allSerialDevices an entity goes through both groups, and one that matches neither is still
// accepted with rate 0; the two narrower kinds reject it.
std::optional<Match> filter(const std::string& id, const std::string& name, Devices::Kind kind)
{
    const auto inName = [&name](const char* word) { return Utils::containsText(name, word); };
    if (std::none_of(std::begin(nameGate), std::end(nameGate), inName))
        return std::nullopt;

    if (kind != Devices::Kind::inertialDevices)
    {
        // Recognised by name alone, whatever the id says, so it is tested before the id rules.
        if (Utils::containsText(name, "Silicon Labs CP210x"))
            return Match{921600, DeviceInfo::serialPort};
        for (const auto& rule : baseStationRules)
            if (Utils::containsText(id, makerVendorText() + rule.part))
                return Match{rule.baudRate, rule.connectionType};
    }
    if (kind == Devices::Kind::baseStations)
        return std::nullopt;

    bool inertial = Utils::containsText(id, foreignInertialId);
    for (const char* part : makerInertialIds)
        inertial = inertial || Utils::containsText(id, makerVendorText() + part);
    if (inertial)
        return Match{921600, DeviceInfo::serialPort};
    if (kind == Devices::Kind::inertialDevices)
        return std::nullopt;
    return Match{};
}

// The serial is the id's last path element, without the padding Windows-style ids carry.
std::string serialFromId(const std::string& id)
{
    const auto slash = id.find_last_of("/\\");
    std::string serial = slash == std::string::npos ? id : id.substr(slash + 1);
    // Must run before the underscores are removed, because the padding is found by its own two
    // underscores.
    Utils::removeAllOccurrences(serial, "0000__");
    Utils::removeUnderscores(serial);
    return serial;
}

// Takes the text between the last parentheses, so "Adapter (rev 2) (/dev/ttyUSB0)" gives
// /dev/ttyUSB0. The result is empty when either parenthesis is missing or they stand in the wrong
// order.
std::string portFromName(const std::string& name)
{
    const auto open = name.rfind('(');
    const auto close = name.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::string();
    return name.substr(open + 1, close - open - 1);
}

} // namespace

Devices::DeviceList Devices::select(const std::vector<PnpEntity>& entities, Kind kind)
{
    DeviceList devices;
    for (const auto& entity : entities)
    {
        const auto match = filter(entity.pnpDeviceId, entity.name, kind);
        if (!match)
            continue;
        const std::string serial = serialFromId(entity.pnpDeviceId);
        std::string key;
        if (match->connectionType == DeviceInfo::tcpIpAdapter)
        {
            try
            {
                key = ipv6FromSerial(serial);
            }
            catch (const Error&)
            {
                // One odd adapter must not hide every other device.
                std::clog << "Device listing: skipped " << entity.name << ", unsupported serial '" << serial << "'\n";
                continue;
            }
        }
        else
        {
            key = portFromName(entity.name);
        }
        devices.insert_or_assign(key, DeviceInfo(entity.name, serial, match->baudRate, match->connectionType));
    }
    return devices;
}

// Reads the serial's tail as one number and writes it as two 16-bit hex groups between a fixed
// prefix and ::1. After a leading W the tail is ten decimal digits from position 6: 0000070000 is
// 70000, or 0x11170, giving 0001:1170. Otherwise it is six base-36 digits from position 10, under
// a different prefix.
std::string Devices::ipv6FromSerial(const std::string& serial)
{
    if (serial.size() != 16)
        throw Error("unsupported serial");

    std::uint64_t n = 0;
    std::string prefix;
    if (serial[0] == 'W')
    {
        for (std::size_t i = 6; i < serial.size(); ++i)
        {
            if (serial[i] < '0' || serial[i] > '9')
                throw Error("unsupported serial");
            n = n * 10 + static_cast<std::uint64_t>(serial[i] - '0');
        }
        // The address holds 32 bits.
        if (n > 0xFFFFFFFFu)
            throw Error("unsupported serial");
        prefix = "fd7a:cafa:0eb7:6578:";
    }
    else
    {
        for (std::size_t i = 10; i < serial.size(); ++i)
        {
            const char c = serial[i];
            std::uint64_t digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<std::uint64_t>(c - '0');
            else if (c >= 'A' && c <= 'Z')
                digit = static_cast<std::uint64_t>(c - 'A' + 10);
            else
                throw Error("unsupported serial");
            // Letters count from A = 10 to Z = 35. Six such digits reach at most 36^6 - 1 =
            // 2176782335, which fits 32 bits, so this branch needs no range check.
            n = n * 36 + digit;
        }
        prefix = "fd7a:cafa:0eb7:6579:";
    }

    char hex[16];
    std::snprintf(hex, sizeof hex, "%04x:%04x", static_cast<unsigned>(n >> 16), static_cast<unsigned>(n & 0xFFFF));
    return prefix + hex + "::1";
}

} // namespace vexa
