/*
 * Checks the lookups that tie hardware ids, models and processor names to communication modes,
 * generations and display names, and then the reading of a hardware id from a device. The lookups
 * run as tables of cases, with the default custom-model table installed where a custom model has
 * to resolve. The block that carries the id is first built by hand and parsed in memory, then
 * requested from a simulated bootloader whose reply is good, damaged, refused or absent.
 */
#include "vexa/firmware/InertialProcessors.h"
#include "vexa/core/Error.h"
#include "vexa/firmware/YModemBootloader.h"
#include "vexa/inertial/GyxModel.h"
#include "vexa/inertial/GyxPacketBuilder.h"

#include "vexa/firmware/BootloaderOnSimulator.h"
#include "vexa/support/ScopedCustomModels.h"

#include <gtest/gtest.h>

using vexa::GyxModel;

namespace
{

// A custom build on the KT5-15; it resolves while the default table is installed.
GyxModel customOnKt5_15()
{
    return GyxModel::fromValue(vexa::GyxModels::customRows[0].customModel);
}

const GyxModel outsideAll("1234-0001");

} // namespace

TEST(InertialProcessors, CommModeFromHardwareId)
{
    // Has to come before customOnKt5_15() is called, since the custom model resolves only while
    // this table is installed.
    const testsupport::ScopedCustomModels table(GyxModel::defaultCustomBaseModels);
    struct Case
    {
        uint32_t id;
        const GyxModel& model;
        int32_t mode;
    };
    const GyxModel custom = customOnKt5_15();
    // The id alone does not settle the mode: CM_ELBRAN_NAV gives 4 on the EY7 but 1 on the PW7 AR,
    // and a model outside the known ones gets 4 as well. -1 means the model has no mode for that
    // id, as with CM_ELBRAN_RTK on the EY7.
    const Case cases[] = {
        {CM_ELBRAN_NAV, GyxModel::model_opx_ey7, 4},
        {CM_ELBRAN_NAV, GyxModel::model_opx_pw7_ar, 1},
        {CM_ELBRAN_NAV, outsideAll, 4},
        {CM_BRONDA_NAV_35_45, GyxModel::model_opx_kt5_10, 0},
        {CM_BRONDA_NAV_35_45, GyxModel::model_opx_kt5_45, 1},
        {CM_ELBRAN_IMU, GyxModel::model_opx_bz5_10, 1},
        {CM_ELBRAN_IMU, GyxModel::model_opx_ey7, 2},
        {CM_ELBRAN_RTK, GyxModel::model_opx_rtk, 1},
        {CM_ELBRAN_RTK, GyxModel::model_opx_ey7, -1},
        {CM_ELBRAN_RTK, GyxModel::model_opx_pw7_gnss_ins, -1},
        {CM_ELBRAN_PW7_JP7, GyxModel::model_opx_pw7_gnss_ins, -1},
        {CM_ELBRAN_GNSS1, GyxModel::model_opx_ey7, 5},
        {CM_ELBRAN_GNSS2, GyxModel::model_opx_ey7, 6},
        {CM_BRONDA_IMU_PW5, custom, 2},
        {CM_BRONDA_NAV_10_15_25, custom, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commModeFromHardwareId(c.id, c.model), c.mode) << std::hex << c.id << " " << c.model.str();
}

TEST(InertialProcessors, CommModeFromDeviceInfoAndGeneration)
{
    const testsupport::ScopedCustomModels table(GyxModel::defaultCustomBaseModels);
    struct Case
    {
        const GyxModel& model;
        std::string core;
        int32_t mode;
    };
    // The same processor name maps differently by model: "NAV" is 0 on the KT5-10 and 1 on the
    // KT5-25. An unknown or empty name gives -1 rather than an exception.
    const Case cases[] = {
        {GyxModel::model_opx_ey7, "AP-1", 4},   {GyxModel::model_opx_ey7, "IMU", 2},
        {GyxModel::model_opx_ey7, "XYZ", -1},   {GyxModel::model_opx_jp7_ins, "NAV", 1},
        {GyxModel::model_opx_kt5_10, "NAV", 0}, {GyxModel::model_opx_kt5_10, "IMU", 1},
        {GyxModel::model_opx_kt5_25, "NAV", 1}, {GyxModel::model_opx_ey7, "COMS", 1},
        {GyxModel::model_opx_ey7, "GNSS", 3},   {GyxModel::model_opx_ey7, "", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commModeFromDeviceInfo(c.model, c.core), c.mode) << c.core << " " << c.model.str();

    struct Generation
    {
        const GyxModel& model;
        uint32_t generation;
    };
    // The temporary from customOnKt5_15() is bound to a reference member by brace initialization,
    // so it lives as long as this array.
    const Generation generations[] = {
        {GyxModel::model_opx_pw7_gnss_ins, 0}, {GyxModel::model_opx_zo3, 0},       {GyxModel::model_opx_kt3_15, 0},
        {GyxModel::model_opx_kt4_25, 0},       {GyxModel::model_opx_ub1_45_lt, 0}, {GyxModel::model_opx_ey4_45, 0},
        {GyxModel::model_wk5_ar, 0},           {GyxModel::model_opx_kt5_15, 1},    {GyxModel::model_opx_nj5_25, 1},
        {GyxModel::model_opx_ey7, 2},          {GyxModel::model_opx_rtk, 2},       {customOnKt5_15(), 1},
    };
    for (const Generation& g : generations)
        EXPECT_EQ(deviceGeneration(g.model), g.generation) << g.model.str();

    // Both conditions must hold: modes 5 and 6, those of GNSS1 and GNSS2, need the pause on the
    // EY7, while mode 4 there or mode 5 on another model does not.
    EXPECT_TRUE(needsModeSwitchPause(GyxModel::model_opx_ey7, 5));
    EXPECT_TRUE(needsModeSwitchPause(GyxModel::model_opx_ey7, 6));
    EXPECT_FALSE(needsModeSwitchPause(GyxModel::model_opx_ey7, 4));
    EXPECT_FALSE(needsModeSwitchPause(GyxModel::model_opx_pw7_ar, 5));
}

TEST(InertialProcessors, NamesAndCompatibility)
{
    const std::pair<uint32_t, std::string> names[] = {
        {CM_BRONDA_IMU_NJ5, "IMU"}, {CM_BRONDA_NAV_NJ5, "AP-1"},     {CM_ELBRAN_COMMS, "COMS"},
        {CM_ELBRAN_GNSS, "GNSS"},   {CM_ELBRAN_NAV, "NAV"},          {CM_ELBRAN_GNSS2, "GNSS2"},
        {CM_ELBRAN_RTK, "RTK"},     {CM_ELBRAN_PW7_JP7, "Standard"}, {0, "Standard"}};
    for (const auto& [id, name] : names)
        EXPECT_EQ(hardwareIdName(id), name);

    // The check is not symmetric: image 0x01000300 fits device 0x01000100, but not the other way
    // round. A zero id on either side is refused.
    const std::tuple<uint32_t, uint32_t, bool> pairs[] = {
        {0x02000008, 0x02000008, true},  {0x01000300, 0x01000100, true}, {0x01000100, 0x01000300, false},
        {0x02000001, 0x01000001, false}, {0x02000001, 0, false},         {0, 0x02000001, false}};
    for (const auto& [image, device, fits] : pairs)
    {
        if (fits)
            EXPECT_NO_THROW(checkFirmwareCompatible(image, device));
        else
            EXPECT_THROW(checkFirmwareCompatible(image, device), vexa::Error) << std::hex << image << " " << device;
    }
    try
    {
        // The whole text matters, because the upgrader tests look for this same sentence in the
        // log.
        checkFirmwareCompatible(1, 2);
    }
    catch (const vexa::Error& e)
    {
        EXPECT_STREQ(e.what(), "The firmware is not compatible with the device.");
    }
}

TEST(InertialProcessors, FirmwareInfoRequestAndBlock)
{
    vexa::ByteStream payload(vexa::Bytes{0xFF, 0xFF, 0xFF, 0xFC, 0x01});
    EXPECT_EQ(buildReadFirmwareInfoCommand(), vexa::GyxPacketBuilder::buildCommand(0x017B, payload));

    // Reply data: 1, then the block (marker 0, complement FF, CRC, length 192, flags 0, id at 36).
    auto reply = [](uint16_t length, uint8_t flags)
    {
        vexa::Bytes block(192, 0);
        // The id is stored low byte first: 08 00 00 02 from offset 36 reads as 0x02000008.
        block[1] = 0xFF;
        block[4] = static_cast<uint8_t>(length);
        block[5] = static_cast<uint8_t>(length >> 8);
        block[6] = flags;
        block[36] = 0x08;
        block[39] = 0x02;
        for (std::size_t i = 100; i < 192; ++i)
            block[i] = static_cast<uint8_t>(i);
        // Computed after the other fields are set, over bytes 4 to 191. The cases with a wrong
        // length or flag therefore carry a matching CRC and are rejected for that field alone.
        const uint16_t crc = YModemBootloader::crc16(block.data() + 4, 188);
        block[2] = static_cast<uint8_t>(crc);
        block[3] = static_cast<uint8_t>(crc >> 8);
        block.insert(block.begin(), 1); // the block follows
        return block;
    };
    vexa::Bytes flipped = reply(192, 0);
    // The added 1 skips the leading reply byte. The CRC is left as it was, so it no longer
    // matches.
    flipped[1 + 150] ^= 0x40;
    struct Case
    {
        const char* name;
        vexa::Bytes data;
        bool valid;
    };
    const Case cases[] = {{"good", reply(192, 0), true},
                          {"flipped byte", flipped, false},
                          {"length 191", reply(191, 0), false},
                          {"length FFFF", reply(0xFFFF, 0), false},
                          {"reserved flag", reply(192, 0x10), false}};
    for (const Case& c : cases)
    {
        // Parsing a bad block does not throw and still fills in the id, so a caller has to ask
        // isValid() before using it. Only data too short for the block throws.
        const FirmwareInfoBlock block = FirmwareInfoBlock::parse(vexa::ByteStream(c.data));
        EXPECT_EQ(block.isValid(), c.valid) << c.name;
        EXPECT_EQ(block.hardwareId, 0x02000008u) << c.name;
    }
    EXPECT_THROW(FirmwareInfoBlock::parse(vexa::ByteStream(vexa::Bytes(100, 0))), std::out_of_range);
}

TEST(InertialProcessors, ReadHardwareIdFromTheDevice)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        uint32_t id;
    };
    // A damaged block and a refused command both end as id 0, without an exception.
    const Case cases[] = {{"good block", {"--hardware-id", "0x01000200"}, 0x01000200},
                          {"damaged block", {"--firmware-info-damage"}, 0},
                          {"refused", {"--nack", "0x017B:3"}, 0}};
    for (const Case& c : cases)
    {
        bltest::BootloaderOnSimulator sim(c.options);
        std::vector<std::string> lines;
        EXPECT_EQ(readHardwareId(sim.node(), [&lines](const std::string& line) { lines.push_back(line); }), c.id)
            << c.name;
        // One line is logged even when the id is 0. The id is printed as a signed decimal, so
        // 0x01000200 appears as 16777728.
        EXPECT_EQ(lines, std::vector<std::string>{"Current hardware id: " + std::to_string(static_cast<int32_t>(c.id))})
            << c.name;
    }
    // No answer at all is different from a refusal: it throws instead of returning 0.
    bltest::BootloaderOnSimulator silent({"--silent"}, 100);
    EXPECT_THROW(readHardwareId(silent.node(), {}), vexa::Error_Communication);
}
