/*
 * Translates between hardware ids, core names, base models and communication modes, and reads a
 * processor's hardware id from its firmware information block. The mapping functions keep no
 * state: they look up the base model first, because the same id or core name leads to different
 * modes on different models, and then search small constant tables. The block path starts with the
 * request builder, goes through the node to the parser and ends in a validity check, and only a
 * block that passes it gives an id.
 */
#include "vexa/firmware/InertialProcessors.h"

#include "vexa/core/Error.h"
#include "vexa/core/GenericGyxCommand.h"
#include "vexa/firmware/BootloaderMenuTexts.h"
#include "vexa/firmware/YModemBootloader.h"
#include "vexa/inertial/GyxModel.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/inertial/GyxPacketBuilder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace
{

using namespace vexa::GyxModels;
namespace texts = vexa::BootloaderMenuTexts;

// On these models NAV answers at mode 0 and IMU at mode 1, where the other two-processor models
// use 1 and 2, so both mapping functions must test this group before they choose a mode.
constexpr std::array tenModels{node_opx_kt5_10, node_opx_pw5_10, node_opx_bz5_10};
constexpr std::array generationOne{node_opx_kt5_45, node_opx_kt5_35, node_opx_kt5_25, node_opx_kt5_15,
                                   node_opx_kt5_10, node_opx_pw5_45, node_opx_pw5_25, node_opx_pw5_15,
                                   node_opx_pw5_10, node_opx_bz5_45, node_opx_bz5_35, node_opx_bz5_25,
                                   node_opx_bz5_15, node_opx_bz5_10, node_opx_nj5_15, node_opx_nj5_25};
constexpr std::array singleProcessor{node_opx_rtk,    node_opx_pw7_ahrs, node_opx_pw7_ar, node_opx_jp7_ahrs,
                                     node_opx_jp7_ar, node_opx_jp7_ins,  node_opx_pw7_ins};

template <std::size_t N> bool inGroup(int32_t base, const std::array<NodeModel, N>& group)
{
    return std::find(group.begin(), group.end(), static_cast<NodeModel>(base)) != group.end();
}

int32_t baseOf(const vexa::GyxModel& model)
{
    return model.baseModel().baseNumber();
}

bool generationTwo(int32_t base)
{
    return base == node_opx_ey7 || inGroup(base, singleProcessor);
}

bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

struct IdMode
{
    uint32_t id;
    int32_t mode;
};

// Ids whose mode needs no model (after the model-dependent rules).
constexpr std::array plainModes{
    IdMode{CM_ELBRAN_COMMS, CommunicationMode::COMMS}, IdMode{CM_ELBRAN_GNSS, CommunicationMode::GNSS},
    IdMode{CM_ELBRAN_NAV, CommunicationMode::ELBRAN_NAV}, IdMode{CM_ELBRAN_GNSS1, CommunicationMode::GNSS1},
    IdMode{CM_ELBRAN_GNSS2, CommunicationMode::GNSS2}};
constexpr std::array imuIds{CM_BRONDA_IMU_KT5_BZ5, CM_BRONDA_IMU_PW5, CM_BRONDA_IMU_NJ5, CM_ELBRAN_IMU};
constexpr std::array navIds{CM_BRONDA_NAV_10_15_25, CM_BRONDA_NAV_35_45, CM_BRONDA_NAV_NJ5};

struct IdName
{
    uint32_t id;
    const char* name;
};

// CM_ELBRAN_PW7_JP7 has no row, so hardwareIdName() calls it "Standard", just like an id it does
// not know.
constexpr std::array idNames{
    IdName{CM_BRONDA_IMU_KT5_BZ5, "IMU"}, IdName{CM_BRONDA_IMU_PW5, "IMU"},       IdName{CM_BRONDA_IMU_NJ5, "IMU"},
    IdName{CM_ELBRAN_IMU, "IMU"},         IdName{CM_BRONDA_NAV_10_15_25, "AP-1"}, IdName{CM_BRONDA_NAV_35_45, "AP-1"},
    IdName{CM_BRONDA_NAV_NJ5, "AP-1"},    IdName{CM_ELBRAN_COMMS, "COMS"},        IdName{CM_ELBRAN_GNSS, "GNSS"},
    IdName{CM_ELBRAN_NAV, "NAV"},         IdName{CM_ELBRAN_GNSS1, "GNSS1"},       IdName{CM_ELBRAN_GNSS2, "GNSS2"},
    IdName{CM_ELBRAN_RTK, "RTK"}};

constexpr uint16_t readFirmwareInfoId = 0x017B;
constexpr uint8_t firmwareInfoField = 0x87;
constexpr uint8_t blockFollows = 1;
constexpr uint32_t allDevice = 0xFFFFFFFC;
// Bits 4 to 6 of the flags byte; isValid() refuses a block that has one of them set.
constexpr uint8_t reservedFlags = 0x70;

// Little-endian reader over the block, which starts at data offset 1.
class BlockReader
{
public:
    // Keeps only a reference, so the stream must outlive the reader. Callers pass offsets within
    // the block, and each read adds 1 to step over the flag byte in front of it.
    explicit BlockReader(const vexa::ByteStream& data) : m_data(data) {}
    uint8_t u8(uint32_t offset) const { return m_data.read_uint8(offset + 1); }
    uint16_t u16(uint32_t offset) const { return m_data.read_uint16(offset + 1, true); }
    uint32_t u32(uint32_t offset) const { return m_data.read_uint32(offset + 1, true); }
    template <std::size_t N> void bytes(uint32_t offset, std::array<uint8_t, N>& out) const
    {
        // copy_n does no bounds check of its own, so the range has to be tested before the copy.
        m_data.checkRange(offset + 1, N);
        std::copy_n(m_data.data().begin() + offset + 1, N, out.begin());
    }

private:
    const vexa::ByteStream& m_data;
};

} // namespace

uint32_t deviceGeneration(const vexa::GyxModel& model)
{
    const int32_t base = baseOf(model);
    if (inGroup(base, generationOne))
        return 1;
    if (generationTwo(base))
        return 2;
    // For a 0 the upgrade falls back on the top byte of the hardware id.
    return 0;
}

// Works from the model group down to the id. For example, 0x01000100 gives STANDARD on a
// single-processor model, 0 on one of the ten models and 1 elsewhere. Ids without a rule, such as
// CM_ELBRAN_RTK, give NOT_FOUND unless the model has a single processor.
int32_t commModeFromHardwareId(uint32_t hardwareId, const vexa::GyxModel& model)
{
    const int32_t base = baseOf(model);
    if (inGroup(base, singleProcessor))
        return CommunicationMode::STANDARD;
    const bool ten = inGroup(base, tenModels);
    if (std::find(imuIds.begin(), imuIds.end(), hardwareId) != imuIds.end())
        return ten ? CommunicationMode::BRONDA_10_IMU : CommunicationMode::IMU;
    if (std::find(navIds.begin(), navIds.end(), hardwareId) != navIds.end())
        return ten ? CommunicationMode::BRONDA_10_NAV : CommunicationMode::BRONDA_NAV;
    for (const IdMode& row : plainModes)
        if (row.id == hardwareId)
            return row.mode;
    return CommunicationMode::NOT_FOUND;
}

// Searches for the known core names as parts of the text, and the first match in this order wins.
// An empty core name gives NOT_FOUND except on single-processor models, whose mode does not depend
// on it.
int32_t commModeFromDeviceInfo(const vexa::GyxModel& model, const std::string& core)
{
    const int32_t base = baseOf(model);
    if (inGroup(base, singleProcessor))
        return CommunicationMode::STANDARD;
    const bool ten = inGroup(base, tenModels);
    if (contains(core, texts::coreAp1) || contains(core, texts::coreNav))
    {
        if (ten)
            return CommunicationMode::BRONDA_10_NAV;
        return base == node_opx_ey7 ? CommunicationMode::ELBRAN_NAV : CommunicationMode::BRONDA_NAV;
    }
    if (contains(core, texts::coreImu))
        return ten ? CommunicationMode::BRONDA_10_IMU : CommunicationMode::IMU;
    if (contains(core, texts::coreComs))
        return CommunicationMode::COMMS;
    if (contains(core, texts::coreGnss))
        return CommunicationMode::GNSS;
    return CommunicationMode::NOT_FOUND;
}

std::string hardwareIdName(uint32_t hardwareId)
{
    for (const IdName& row : idNames)
        if (row.id == hardwareId)
            return row.name;
    return "Standard";
}

void checkFirmwareCompatible(uint32_t imageHardwareId, uint32_t deviceHardwareId)
{
    constexpr uint32_t processorBits = 0x00FFFFFF;
    const uint32_t deviceBits = deviceHardwareId & processorBits;
    // The test is one-sided: an image may serve more processors than the device has, but not
    // fewer. Image 0x02000003 fits device 0x02000001 because 3 & 1 is 1; image 0x02000001 does not
    // fit device 0x02000003 because 1 & 3 is 1, not 3.
    const bool compatible = imageHardwareId != 0 && deviceHardwareId != 0 &&
                            (imageHardwareId >> 24) == (deviceHardwareId >> 24) &&
                            (imageHardwareId & deviceBits) == deviceBits;
    if (!compatible)
        throw vexa::Error("The firmware is not compatible with the device.");
}

bool needsModeSwitchPause(const vexa::GyxModel& model, int32_t oldMode)
{
    return baseOf(model) == node_opx_ey7 &&
           (oldMode == CommunicationMode::GNSS1 || oldMode == CommunicationMode::GNSS2);
}

FirmwareInfoBlock FirmwareInfoBlock::parse(const vexa::ByteStream& data)
{
    const BlockReader read(data);
    FirmwareInfoBlock block;
    block.marker = read.u8(0);
    block.markerComplement = read.u8(1);
    block.checksum = read.u16(2);
    block.length = read.u16(4);
    block.flags = read.u8(6);
    block.reserved7 = read.u8(7);
    // Six words at offsets 8 to 28, which end right before value32.
    for (uint32_t i = 0; i < block.values8.size(); ++i)
        block.values8[i] = read.u32(8 + 4 * i);
    block.value32 = read.u16(32);
    block.value34 = read.u16(34);
    block.hardwareId = read.u32(36);
    for (uint32_t i = 0; i < block.values40.size(); ++i)
        block.values40[i] = read.u32(40 + 4 * i);
    block.value52 = read.u16(52);
    block.value54 = read.u16(54);
    block.value56 = read.u32(56);
    block.value60 = read.u32(60);
    block.value64 = read.u32(64);
    // The four arrays lie back to back: 68 + 28 = 96, 96 + 12 = 108, 108 + 4 = 112, and 112 + 80 =
    // 192, the block length.
    read.bytes(68, block.bytes68);
    read.bytes(96, block.bytes96);
    read.bytes(108, block.bytes108);
    read.bytes(112, block.bytes112);
    // The raw bytes are kept because the checksum runs over them as received. The iterators are
    // not range-checked here; the read of bytes112 above has already required the data to reach
    // the block's end, so this line must stay behind it.
    block.checkedBytes.assign(data.data().begin() + 1 + 4, data.data().begin() + 1 + blockLength);
    return block;
}

// The marker must be 0 and its complement therefore 0xFF, so a default-constructed block, with 0
// in both, is not valid. The cheap field tests come first and the CRC over 188 bytes last.
bool FirmwareInfoBlock::isValid() const
{
    if (marker != 0 || (marker ^ markerComplement) != 0xFF || (flags & reservedFlags) != 0 || length != blockLength)
        return false;
    return YModemBootloader::crc16(checkedBytes.data(), checkedBytes.size()) == checksum;
}

vexa::ByteStream buildReadFirmwareInfoCommand()
{
    vexa::ByteStream payload;
    payload.append_uint32(allDevice);
    payload.append_uint8(blockFollows);
    return vexa::GyxPacketBuilder::buildCommand(readFirmwareInfoId, payload);
}

namespace
{

class ReadFirmwareInfoReply : public vexa::GenericGyxCommand::Response
{
public:
    ReadFirmwareInfoReply()
        : vexa::GenericGyxCommand::Response(readFirmwareInfoId, true, "Read Full Firmware Info", firmwareInfoField)
    {
    }
    // Deactivates here, while the derived part of the reply still exists, and not only in the base
    // class destructor.
    ~ReadFirmwareInfoReply() override { deactivate(); }
};

} // namespace

uint32_t readHardwareId(vexa::GyxNode& node, const std::function<void(const std::string&)>& log)
{
    uint32_t id = 0;
    try
    {
        ReadFirmwareInfoReply response;
        const vexa::ByteStream data = node.doCommand(response, buildReadFirmwareInfoCommand(), false).data();
        // Any other first byte means that no block follows, and the id stays 0.
        if (data.read_uint8(0) == blockFollows)
        {
            const FirmwareInfoBlock block = FirmwareInfoBlock::parse(data);
            if (block.isValid())
                id = block.hardwareId;
        }
    }
    catch (const std::out_of_range&)
    {
    }
    catch (const vexa::Error_GyxCmdFailed&)
    {
    }
    catch (const vexa::Error_NotSupported&)
    {
    }
    // An empty function is allowed and skips the log line. The id is printed as a signed decimal,
    // so 0x01000001 appears as 16777217, and a failed read appears as 0.
    if (log)
    {
        char line[60];
        std::snprintf(line, sizeof line, "Current hardware id: %d", static_cast<int32_t>(id));
        log(line);
    }
    return id;
}
