// The processors of an inertial device: their hardware ids (top byte the hardware generation, one
// lower bit per processor kind), the communication modes that reach them, the rules that map one to
// the other by model, which image fits which processor, and reading the hardware id of the processor
// the host talks to ("Read Full Firmware Info" and its 192-byte information block).
#pragma once

#include "vexa/core/ByteStream.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace vexa
{
class GyxModel;
class GyxNode;
} // namespace vexa

enum HardwareId : uint32_t
{
    CM_BRONDA_IMU_KT5_BZ5 = 0x01000001,
    CM_BRONDA_IMU_PW5 = 0x01000002,
    CM_BRONDA_IMU_NJ5 = 0x01000004,
    CM_BRONDA_NAV_10_15_25 = 0x01000100,
    CM_BRONDA_NAV_35_45 = 0x01000200,
    CM_BRONDA_NAV_NJ5 = 0x01000400,
    CM_ELBRAN_COMMS = 0x02000001,
    CM_ELBRAN_IMU = 0x02000002,
    CM_ELBRAN_GNSS = 0x02000004,
    CM_ELBRAN_NAV = 0x02000008,
    CM_ELBRAN_GNSS1 = 0x02200000,
    CM_ELBRAN_GNSS2 = 0x02400000,
    CM_ELBRAN_RTK = 0x02800000,
    CM_ELBRAN_PW7_JP7 = 0x03000001
};

// The 0x7F10 setting that decides which processor answers on the device's port.
struct CommunicationMode
{
    static constexpr int32_t NOT_FOUND = -1;
    static constexpr int32_t BRONDA_10_NAV = 0;
    static constexpr int32_t STANDARD = 1;
    static constexpr int32_t BRONDA_NAV = 1;
    static constexpr int32_t BRONDA_10_IMU = 1;
    static constexpr int32_t COMMS = 1;
    static constexpr int32_t IMU = 2;
    static constexpr int32_t GNSS = 3;
    static constexpr int32_t ELBRAN_NAV = 4;
    static constexpr int32_t GNSS1 = 5;
    static constexpr int32_t GNSS2 = 6;
};

// 1 or 2 by the base model's group; 0 for every other model.
uint32_t deviceGeneration(const vexa::GyxModel& model);
int32_t commModeFromHardwareId(uint32_t hardwareId, const vexa::GyxModel& model);
// From the core name a bootloader reports.
int32_t commModeFromDeviceInfo(const vexa::GyxModel& model, const std::string& core);
std::string hardwareIdName(uint32_t hardwareId);
// Throws vexa::Error "The firmware is not compatible with the device." unless both ids are non-zero,
// of one generation, and the image holds every processor bit of the device id.
void checkFirmwareCompatible(uint32_t imageHardwareId, uint32_t deviceHardwareId);
// After leaving a GNSS pass-through mode the EY7 needs a pause.
bool needsModeSwitchPause(const vexa::GyxModel& model, int32_t oldMode);

// The processor's firmware information block; multi-byte fields least significant byte first.
struct FirmwareInfoBlock
{
    static constexpr uint16_t blockLength = 192;

    uint8_t marker = 0;
    uint8_t markerComplement = 0;
    uint16_t checksum = 0;
    uint16_t length = 0;
    uint8_t flags = 0;
    uint8_t reserved7 = 0;
    std::array<uint32_t, 6> values8{};
    uint16_t value32 = 0;
    uint16_t value34 = 0;
    uint32_t hardwareId = 0;
    std::array<uint32_t, 3> values40{};
    uint16_t value52 = 0;
    uint16_t value54 = 0;
    uint32_t value56 = 0;
    uint32_t value60 = 0;
    uint32_t value64 = 0;
    std::array<uint8_t, 28> bytes68{};
    std::array<uint8_t, 12> bytes96{};
    std::array<uint8_t, 4> bytes108{};
    std::array<uint8_t, 80> bytes112{};
    // The block's bytes 4 to 191, which the checksum covers.
    vexa::Bytes checkedBytes;

    // The block from data offset 1 on; std::out_of_range when the data end before it does.
    static FirmwareInfoBlock parse(const vexa::ByteStream& data);
    bool isValid() const;
};

// The request 0x017B with FF FF FF FC 01.
vexa::ByteStream buildReadFirmwareInfoCommand();

// The hardware id of the processor the node talks to, 0 when the answer is refused, unsupported or
// malformed; a missing answer throws the node's error. Logs "Current hardware id: N" through `log`.
uint32_t readHardwareId(vexa::GyxNode& node, const std::function<void(const std::string&)>& log);
