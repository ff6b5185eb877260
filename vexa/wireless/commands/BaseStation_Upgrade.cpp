/*
 * Produces the messages for two ways of writing firmware to a base station. The armed upgrade uses
 * framed commands, sent as arm, then the pages, then finalize, each with a Response that
 * recognises its answer. The bootloader frames are plain bytes with their own checksum and have no
 * Response here. A page's Response needs the padded length, so callers take it from
 * paddedLength(), which buildCommand also uses.
 */
#include "vexa/wireless/commands/BaseStation_Upgrade.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/commands/BaseStationCommand.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace vexa
{

namespace
{

constexpr uint8_t pagePadding = 0xFF;

// A command without arguments: the payload is just the two-byte id, in the first framing.
ByteStream bareCommand(uint16_t commandId)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    return BaseStationCommand::build(WirelessPacket::aspp_v1, payload);
}

} // namespace

// ---- arm -------------------------------------------------------------------------------------------------

ByteStream BaseStation_ArmUpgrade::buildCommand()
{
    return bareCommand(commandId);
}

BaseStation_ArmUpgrade::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress)
{
}

BaseStation_ArmUpgrade::Response::~Response()
{
    deactivate();
}

bool BaseStation_ArmUpgrade::Response::match_success(const WirelessPacket& packet)
{
    return BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseSuccessReply, 2, commandId);
}

bool BaseStation_ArmUpgrade::Response::match_fail(const WirelessPacket& packet)
{
    // The third byte of a refusal is required by the size but not read.
    return BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseErrorReply, 3, commandId);
}

// ---- finalize --------------------------------------------------------------------------------------------

ByteStream BaseStation_FinalizeUpgrade::buildCommand()
{
    return bareCommand(commandId);
}

BaseStation_FinalizeUpgrade::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress)
{
}

BaseStation_FinalizeUpgrade::Response::~Response()
{
    deactivate();
}

bool BaseStation_FinalizeUpgrade::Response::match_success(const WirelessPacket& packet)
{
    return BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseSuccessReply, 2, commandId);
}

// ---- write page ------------------------------------------------------------------------------------------

uint16_t BaseStation_WritePage::paddedLength(std::size_t size)
{
    // A 4-byte page gives 9 and a 100-byte page gives 100. The cast would cut sizes above 65535;
    // buildCommand rules these out by checking the maximum first.
    return static_cast<uint16_t>(std::max<std::size_t>(size, minimumLength));
}

ByteStream BaseStation_WritePage::buildCommand(uint16_t pageIndex, const Bytes& page)
{
    // Checked before anything is built: 247 data bytes plus the 8 header bytes fill the 255 that a
    // one-byte payload length can express.
    if (page.size() > maximumLength)
        throw Error("A firmware page is too long for one command.");
    const uint16_t length = paddedLength(page.size());
    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint16(pageIndex);
    payload.append_uint16(0);
    // The padded length is sent, not the page's own, so the count agrees with the bytes that
    // follow.
    payload.append_uint16(length);
    payload.appendBytes(page);
    // A 4-byte page gets 5 padding bytes here; a page of 9 or more gets none.
    for (std::size_t i = page.size(); i < length; ++i)
        payload.append_uint8(pagePadding);
    return BaseStationCommand::build(WirelessPacket::aspp_v1, payload);
}

BaseStation_WritePage::Response::Response(std::weak_ptr<ResponseCollector> collector, uint16_t pageIndex,
                                          uint16_t dataLength)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress),
      m_pageIndex(pageIndex), m_dataLength(dataLength)
{
}

BaseStation_WritePage::Response::~Response()
{
    deactivate();
}

// Reads up to offset 7, so both callers run isReply first, whose exact size of 8 or 9 guarantees
// those bytes.
bool BaseStation_WritePage::Response::echoes(const WirelessPacket& packet) const
{
    const ByteStream& payload = packet.payload();
    return payload.read_uint16(2) == m_pageIndex && payload.read_uint16(4) == m_zero &&
           payload.read_uint16(6) == m_dataLength;
}

bool BaseStation_WritePage::Response::match_success(const WirelessPacket& packet)
{
    return BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseSuccessReply, 8, commandId) &&
           echoes(packet);
}

bool BaseStation_WritePage::Response::match_fail(const WirelessPacket& packet)
{
    // The ninth byte is not looked at; a refusal of a different page is no match.
    return BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseErrorReply, 9, commandId) &&
           echoes(packet);
}

namespace
{

constexpr uint8_t eraseCommand = 0x01;
constexpr uint8_t rowCommand = 0x02;

// Erasing address 0x012345 gives 01 23 45 01 01 95: the first five bytes sum to 0x6B, and 0x95
// brings the total to 0x100, which is 0 in one byte. Address bits above the lowest 24 are dropped.
Bytes bootloaderFrame(uint32_t address, uint8_t command, const uint8_t* data, std::size_t size)
{
    Bytes frame;
    // Five header bytes and the checksum surround the data.
    frame.reserve(size + 6);
    // The count includes the checksum, hence size + 1: 1 for an erase and 65 for a row. It is a
    // single byte, so size may be at most 254.
    for (const uint8_t byte : {static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address), command, static_cast<uint8_t>(size + 1)})
        frame.push_back(byte);
    for (std::size_t i = 0; i < size; ++i)
        frame.push_back(data[i]);
    uint8_t sum = 0;
    for (uint8_t byte : frame)
        sum = static_cast<uint8_t>(sum + byte);
    frame.push_back(static_cast<uint8_t>(-sum));
    return frame;
}

} // namespace

Bytes BaseStation_BootloaderFrame::erase(uint32_t address)
{
    // The null pointer is never dereferenced, because a size of 0 skips the copy loop.
    return bootloaderFrame(address, eraseCommand, nullptr, 0);
}

Bytes BaseStation_BootloaderFrame::row(uint32_t address, const uint8_t* row)
{
    // Copies exactly rowBytes bytes, so the caller must supply 64 readable bytes and pad a shorter
    // last row itself.
    return bootloaderFrame(address, rowCommand, row, rowBytes);
}

} // namespace vexa
