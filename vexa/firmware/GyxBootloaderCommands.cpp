/*
 * Packs command arguments into a payload and has GyxPacketBuilder wrap it with the command's id;
 * commands without arguments pass the id alone. The order and width of the appended values are the
 * layout the device receives, so neither can change freely.
 */
#include "vexa/firmware/GyxBootloaderCommands.h"

#include "vexa/inertial/GyxPacketBuilder.h"

namespace
{

// The argument that addresses the whole device in the bootloader's commands.
constexpr uint32_t allDevice = 0xFFFFFFFC;

} // namespace

vexa::ByteStream Gyx_EnterBootloader::buildCommand(uint32_t argument)
{
    vexa::ByteStream payload;
    payload.append_uint32(argument);
    return vexa::GyxPacketBuilder::buildCommand(id, payload);
}

vexa::ByteStream Gyx_BootloaderLock::buildCommand(uint8_t mode, uint32_t guardWord)
{
    vexa::ByteStream payload;
    payload.append_uint8(mode);
    payload.append_uint32(guardWord);
    return vexa::GyxPacketBuilder::buildCommand(id, payload);
}

vexa::ByteStream Gyx_BootloaderInfo::buildCommand()
{
    return vexa::GyxPacketBuilder::buildCommand(id);
}

vexa::ByteStream Gyx_BootloaderRunApp::buildCommand()
{
    vexa::ByteStream payload;
    payload.append_uint32(allDevice);
    return vexa::GyxPacketBuilder::buildCommand(id, payload);
}

vexa::ByteStream Gyx_BootloaderStatus::buildCommand()
{
    return vexa::GyxPacketBuilder::buildCommand(id);
}

vexa::ByteStream Gyx_InitializeDownload::buildCommand(uint32_t size)
{
    vexa::ByteStream payload;
    payload.append_uint32(allDevice);
    // The payload is three 32-bit words, 12 bytes: the device argument, the size and a zero.
    payload.append_uint32(size);
    payload.append_uint32(0);
    return vexa::GyxPacketBuilder::buildCommand(id, payload);
}

vexa::ByteStream Gyx_SendFileBlock::buildCommand(uint32_t address, const vexa::ByteStream& data)
{
    vexa::ByteStream payload;
    // Five bytes precede the data, so a full block of 248 bytes makes a payload of 253. Empty data
    // is valid and leaves just those five, as the closing and abort blocks do.
    payload.append_uint32(address);
    payload.append_uint8(0xFF);
    payload.appendBytes(data);
    return vexa::GyxPacketBuilder::buildCommand(id, payload);
}
