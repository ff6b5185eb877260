/*
 * Checks how attached devices are found, sorted into lists and given a port name, serial, baud
 * rate or network address. The listing tests build a fake sysfs tree and point the device finder
 * at it, so no hardware is needed. The selection tests skip the tree and pass id and name pairs
 * straight to the filter. The address tests cover the step that turns an adapter's serial into the
 * IPv6 address used as its list key.
 */
#include "vexa/core/Devices.h"

#include "support/SysfsTree.h"
#include "vexa/core/Error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using testsupport::SysfsTree;
using vexa::DeviceInfo;
using vexa::Devices;

namespace
{

constexpr std::uint16_t maker = Devices::makerUsbVendorId;

// Fills the tree with wanted devices and near misses before each test, so that a list which is too
// generous fails as well as one which is too strict.
class DevicesListing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree.addTty("ttyACM0", {maker, 0xBA2E, "00", "BS-0001", "Tessaly Base Station"});
        tree.addTty("ttyACM1", {maker, 0xBA30, "00", "BS-0002", "Tessaly Base Station"});
        tree.addTty("ttyACM2", {maker, 0x0001, "00", "IN_0003", "Tessaly Inertial"});
        // Same device as ttyACM2 but on interface 02: it is still a serial port, yet gets baud
        // rate 0 and stays out of the inertial list.
        tree.addTty("ttyACM3", {maker, 0x0001, "02", "IN_0003", "Tessaly Inertial"});
        // A different vendor id, but this pair of ids still counts as an inertial device.
        tree.addTty("ttyACM4", {0x0483, 0x5740, "00", "ST0004", "Virtual COM Port"});
        tree.addUsbSerialTty("ttyUSB0", {0x0403, 0x6001, "00", "FT0005", "FT232R USB UART"});
        tree.addNet("usb0", {maker, 0x306B, "00", "W000000000074565", "Tessaly KIVO"});
        tree.addNet("usb1", {maker, 0x306B, "00", "0000000000000012", "Tessaly KIVO"});
        // A network adapter of another vendor, which must appear in no list, just like the
        // platform port below.
        tree.addNet("eth1", {0x0b95, 0x1790, "00", "AX0006", "AX88179 Gigabit Ethernet"});
        tree.addPlatformTty("ttyS0");
    }

    SysfsTree tree;
};

TEST_F(DevicesListing, ListsEachKindWithItsMembers)
{
    const Devices devices(tree.root);
    const DeviceInfo base0("Tessaly Base Station (/dev/ttyACM0)", "BS-0001", 921600, DeviceInfo::serialPort);
    // The product id decides the rate: 0xBA30 gets 3000000 where 0xBA2E gets 921600.
    const DeviceInfo base1("Tessaly Base Station (/dev/ttyACM1)", "BS-0002", 3000000, DeviceInfo::serialPort);
    // The underscore in IN_0003 is dropped from the reported serial.
    const DeviceInfo inertial("Tessaly Inertial (/dev/ttyACM2)", "IN0003", 921600, DeviceInfo::serialPort);
    const DeviceInfo otherInterface("Tessaly Inertial (/dev/ttyACM3)", "IN0003", 0, DeviceInfo::serialPort);
    const DeviceInfo vcp("Virtual COM Port (/dev/ttyACM4)", "ST0004", 921600, DeviceInfo::serialPort);
    const DeviceInfo foreign("FT232R USB UART (/dev/ttyUSB0)", "FT0005", 0, DeviceInfo::serialPort);
    const DeviceInfo kivo0("Tessaly KIVO (usb0)", "W000000000074565", 0, DeviceInfo::tcpIpAdapter);
    const DeviceInfo kivo1("Tessaly KIVO (usb1)", "0000000000000012", 0, DeviceInfo::tcpIpAdapter);
    // Adapters are keyed by address instead of port. Serial 74565 is 0x12345, hence 0001:2345.
    const std::string kivo0Address = "fd7a:cafa:0eb7:6578:0001:2345::1";
    const std::string kivo1Address = "fd7a:cafa:0eb7:6579:0000:0026::1";

    EXPECT_EQ(devices.listAllSerialDevices(), (Devices::DeviceList{
                                                  {"/dev/ttyACM0", base0},
                                                  {"/dev/ttyACM1", base1},
                                                  {"/dev/ttyACM2", inertial},
                                                  {"/dev/ttyACM3", otherInterface},
                                                  {"/dev/ttyACM4", vcp},
                                                  {"/dev/ttyUSB0", foreign},
                                                  {kivo0Address, kivo0},
                                                  {kivo1Address, kivo1},
                                              }));
    EXPECT_EQ(devices.listBaseStations(), (Devices::DeviceList{
                                              {"/dev/ttyACM0", base0},
                                              {"/dev/ttyACM1", base1},
                                              {kivo0Address, kivo0},
                                              {kivo1Address, kivo1},
                                          }));
    EXPECT_EQ(devices.listInertialDevices(), (Devices::DeviceList{
                                                 {"/dev/ttyACM2", inertial},
                                                 {"/dev/ttyACM4", vcp},
                                             }));
}

TEST_F(DevicesListing, AdapterWithUnreadableSerialIsSkippedAndTheRestListed)
{
    // One serial is too short, the other has letters where the leading W calls for decimal digits.
    // Neither may stop the listing, which keeps its two ports and two adapters.
    tree.addNet("usb2", {maker, 0x306B, "00", "SHORT", "Tessaly KIVO"});
    tree.addNet("usb3", {maker, 0x306B, "00", "W00000ABCDEFGHIJ", "Tessaly KIVO"});
    const auto bases = Devices(tree.root).listBaseStations();
    EXPECT_EQ(bases.size(), 4u);
    for (const auto& [key, info] : bases)
        EXPECT_NE(info.description(), "Tessaly KIVO (usb2)");
}

TEST_F(DevicesListing, PortsAreNamedInTheGivenDeviceFolder)
{
    // The given folder must show up in the key and in the description alike.
    const auto bases = Devices(tree.root, "/run/ports").listBaseStations();
    ASSERT_EQ(bases.count("/run/ports/ttyACM0"), 1u);
    EXPECT_EQ(bases.at("/run/ports/ttyACM0").description(), "Tessaly Base Station (/run/ports/ttyACM0)");
    EXPECT_EQ(bases.count("/dev/ttyACM0"), 0u);
}

TEST(DevicesListingRoot, MissingOrEmptySysfsListsNothing)
{
    SysfsTree empty;
    EXPECT_TRUE(Devices(empty.root).listAllSerialDevices().empty());
    // A root that does not exist gives an empty list, not an error.
    EXPECT_TRUE(Devices(empty.root / "absent").listAllSerialDevices().empty());
}

// One id and name pair with the outcome expected from each of the three lists. Rate 0 differs from
// -1: the device is listed, but without a known rate.
struct FilterCase
{
    const char* label;
    std::string id;
    std::string name;
    // Baud rate per list, -1 when the entity is not in it: all, base stations, inertial.
    long expected[3];
};

// Builds an id from the vendor constant as four upper-case hex digits. That form matters because
// ids are matched case-sensitively.
std::string makerId(const std::string& rest)
{
    char vendor[16];
    std::snprintf(vendor, sizeof vendor, "VID_%04X", static_cast<unsigned>(maker));
    return "USB\\" + std::string(vendor) + rest;
}

TEST(DevicesSelect, FilterRulesPerKind)
{
    // The name is tested first, so a matching id cannot rescue a name that fails. An id then sets
    // the kind and rate, except for the bridge, which needs its full name to count as a base
    // station.
    const FilterCase cases[] = {
        {"name gate fails", makerId("&PID_BA2E\\X"), "Base Station (usb5)", {-1, -1, -1}},
        {"maker word passes the gate", makerId("&PID_BA2E\\X"), "Vantor Base (x)", {921600, 921600, -1}},
        {"upper-case maker word", makerId("&PID_3065\\X"), "VANTOR IMU (x)", {921600, -1, 921600}},
        {"bridge name alone is a base station",
         "USB\\VID_10C4&PID_EA60\\X",
         "Silicon Labs CP210x USB to UART Bridge (/dev/ttyUSB1)",
         {921600, 921600, -1}},
        {"other bridge only passes the gate",
         "USB\\VID_10C4&PID_EA60\\X",
         "Silicon Labs Bridge (/dev/ttyUSB1)",
         {0, -1, -1}},
        {"gate is case-sensitive", makerId("&PID_BA2E\\X"), "tessaly base (x)", {-1, -1, -1}},
        {"ids are case-sensitive", makerId("&pid_ba2e\\X"), "Port (/dev/ttyACM9)", {0, -1, -1}},
        {"foreign vendor with a maker product id", "USB\\VID_1234&PID_BA2E\\X", "Port (/dev/ttyACM9)", {0, -1, -1}},
        {"inertial ids", makerId("&PID_3A65\\X"), "Port (/dev/ttyACM9)", {921600, -1, 921600}},
        {"inertial ids", makerId("&PID_3D65&MI_01\\X"), "Port (/dev/ttyACM9)", {921600, -1, 921600}},
    };
    const Devices::Kind kinds[] = {Devices::Kind::allSerialDevices, Devices::Kind::baseStations,
                                   Devices::Kind::inertialDevices};
    for (const auto& c : cases)
    {
        for (int k = 0; k < 3; ++k)
        {
            // A single entity goes in, so the list is either empty or holds exactly that entry.
            const auto list = Devices::select({{c.id, c.name}}, kinds[k]);
            // The label and list number go into the failure message; without them the loop would
            // hide which case failed.
            SCOPED_TRACE(std::string(c.label) + ", list " + std::to_string(k));
            if (c.expected[k] < 0)
            {
                EXPECT_TRUE(list.empty());
                continue;
            }
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list.begin()->second.baudRate(), static_cast<std::uint32_t>(c.expected[k]));
        }
    }
}

TEST(DevicesSelect, SerialKeyAndLaterEntityWins)
{
    // The first two entities name the same port, which makes them compete for one key.
    const auto list = Devices::select(
        {
            {"USB\\VID_0403&PID_6001\\0000__ABC_DEF", "First (/dev/ttyUSB0)"},
            {"USB\\VID_0403&PID_6001/OTHER", "Second (x) (/dev/ttyUSB0)"},
            {"USB\\VID_0403&PID_6001\\S", "Third (/dev/ttyUSB1)"},
        },
        Devices::Kind::allSerialDevices);
    ASSERT_EQ(list.size(), 2u);
    // The key comes from the last parentheses, so the (x) before it is ignored. The later entity
    // replaces the earlier one.
    EXPECT_EQ(list.at("/dev/ttyUSB0").description(), "Second (x) (/dev/ttyUSB0)");
    // A slash separates the serial from the ids as well as a backslash does.
    EXPECT_EQ(list.at("/dev/ttyUSB0").serial(), "OTHER");

    const auto first = Devices::select({{"USB\\VID_0403&PID_6001\\0000__ABC_DEF", "First (/dev/ttyUSB0)"}},
                                       Devices::Kind::allSerialDevices);
    // Leading zeros and underscores are removed: 0000__ABC_DEF becomes ABCDEF.
    EXPECT_EQ(first.at("/dev/ttyUSB0").serial(), "ABCDEF");
}

TEST(DevicesIpv6, AddressFromSerial)
{
    // After an upper-case W the last ten characters are a decimal number; otherwise the last six
    // are read in base 36. So a final 12 is 36 + 2 = 38, or 0x26, and ZZZZZZ is 0x81BF0FFF. The
    // two forms differ in the fourth group, 6578 against 6579. A lower-case w does not select the
    // decimal form.
    const std::pair<std::string, std::string> cases[] = {
        {"W000000000074565", "fd7a:cafa:0eb7:6578:0001:2345::1"},
        {"WXYZ..4294967295", "fd7a:cafa:0eb7:6578:ffff:ffff::1"},
        {"0000000000000012", "fd7a:cafa:0eb7:6579:0000:0026::1"},
        {"ABCDEFGHIJZZZZZZ", "fd7a:cafa:0eb7:6579:81bf:0fff::1"},
        {"w000000000000010", "fd7a:cafa:0eb7:6579:0000:0024::1"},
    };
    for (const auto& [serial, address] : cases)
        EXPECT_EQ(Devices::ipv6FromSerial(serial), address) << serial;
}

TEST(DevicesIpv6, UnreadableSerialFails)
{
    // In order: empty, 15 and 17 characters instead of 16, a letter among the decimal digits, a
    // number one above the 32-bit maximum, and lower-case letters in base 36.
    for (const std::string serial :
         {"", "000000000000012", "00000000000000012", "W00000429496729X", "W000004294967296", "0000000000abcdef"})
    {
        try
        {
            Devices::ipv6FromSerial(serial);
            ADD_FAILURE() << serial;
        }
        catch (const vexa::Error& e)
        {
            EXPECT_STREQ(e.what(), "unsupported serial") << serial;
        }
    }
}

} // namespace
