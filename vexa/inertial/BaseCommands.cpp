/*
 * Builds the packets of the device-level commands and turns their replies into values. Each
 * command pairs a static packet builder with a reply pattern constructed from the command's table
 * row and a flag for whether reply data is expected. Where a reply has a required size, the
 * pattern's matchField checks it before the field is accepted, and the static readers then rely on
 * that size.
 */
#include "vexa/inertial/BaseCommands.h"

#include "vexa/core/GyxDataField.h"
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/inertial/GyxTypes.h"

namespace vexa
{

namespace
{

// Two bytes of firmware number plus five texts of 16 bytes: 2 + 5 * 16 = 82.
constexpr uint32_t deviceInfoLength = 82;
constexpr uint32_t deviceInfoTextLength = 16;

// Takes exactly 16 bytes from the position. Trailing blanks and zero bytes stay in the text, since
// only leading white space is cut.
std::string withoutLeadingSpace(const ByteStream& data, uint32_t position)
{
    std::string text;
    for (uint32_t i = 0; i < deviceInfoTextLength; ++i)
        text += static_cast<char>(data.read_uint8(position + i));
    const std::size_t first = text.find_first_not_of(" \t\f\v\n\r");
    // A text of nothing but white space gives npos, and substr(npos) would throw, so it becomes an
    // empty string here.
    return first == std::string::npos ? std::string() : text.substr(first);
}

} // namespace

ByteStream DeviceStartupSettings::buildSaveCommand()
{
    return packet(GyxTypes::SAVE_CURRENT_SETTINGS);
}

ByteStream DeviceStartupSettings::buildLoadCommand()
{
    return packet(GyxTypes::LOAD_STARTUP_SETTINGS);
}

ByteStream DeviceStartupSettings::buildDefaultCommand()
{
    return packet(GyxTypes::RESET_TO_DEFAULT);
}

DeviceStartupSettings::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : GyxReplyPattern(std::move(collector), row, false)
{
}

ByteStream GetDeviceInfo::buildCommand()
{
    return GyxPacketBuilder::buildCommand(GyxTypes::GET_DEVICE_INFO);
}

GetDeviceInfo::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : GyxReplyPattern(std::move(collector), row, true)
{
}

// The exact length is what keeps the fixed offsets of readDeviceInfo in range: its last text
// starts at 66 and ends at 82. That reader makes no length check itself.
bool GetDeviceInfo::Response::matchField(const GyxDataField& field)
{
    return field.data().size() == deviceInfoLength && GyxReplyPattern::matchField(field);
}

GyxDeviceInfo GetDeviceInfo::readDeviceInfo(const GenericGyxCmdResponse& response)
{
    const ByteStream data = response.data();
    GyxDeviceInfo info;
    const uint16_t firmware = data.read_uint16(0);
    // 1234 gives 1234 / 1000 = 1, 234 / 100 = 2 and 1234 % 100 = 34, so version 1, 2, 34.
    info.fwVersion = Version(firmware / 1000, (firmware % 1000) / 100, firmware % 100);
    info.modelName = withoutLeadingSpace(data, 2);
    info.modelNumber = withoutLeadingSpace(data, 18);
    info.serialNumber = withoutLeadingSpace(data, 34);
    info.lotNumber = withoutLeadingSpace(data, 50);
    info.deviceOptions = withoutLeadingSpace(data, 66);
    return info;
}

ByteStream GetDeviceDescriptorSets::buildCommand()
{
    return GyxPacketBuilder::buildCommand(GyxTypes::GET_DESCRIPTOR_SETS);
}

GetDeviceDescriptorSets::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : GyxReplyPattern(std::move(collector), row, true)
{
}

bool GetDeviceDescriptorSets::Response::matchField(const GyxDataField& field)
{
    return field.data().size() >= 2 && GyxReplyPattern::matchField(field);
}

// Also serves the extended command, whose pattern sets no minimum length; empty data gives an
// empty list.
std::vector<uint16_t> GetDeviceDescriptorSets::getResponseResult(const GenericGyxCmdResponse& response)
{
    const ByteStream data = response.data();
    std::vector<uint16_t> descriptors;
    // An odd last byte fails on its own read.
    for (uint32_t position = 0; position < data.size(); position += 2)
        descriptors.push_back(data.read_uint16(position));
    return descriptors;
}

ByteStream GetExtendedDeviceDescriptorSets::buildCommand()
{
    return GyxPacketBuilder::buildCommand(GyxTypes::GET_EXT_DESCRIPTOR_SETS);
}

GetExtendedDeviceDescriptorSets::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : GyxReplyPattern(std::move(collector), row, true)
{
}

} // namespace vexa
