// The GYX bootloader commands: "Enter Bootloader" of the base set, which the application answers, and
// the bootloader's own commands of descriptor set 0x7E. Each has its packet builder and reply pattern;
// payload values go most significant byte first.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/GenericGyxCommand.h"

#include <cstdint>

// A reply pattern made from a command's id, name and data field (0: acknowledgement only).
template <uint16_t CommandId, uint8_t DataField> class GyxBootloaderReply : public vexa::GenericGyxCommand::Response
{
public:
    explicit GyxBootloaderReply(const char* name)
        : vexa::GenericGyxCommand::Response(CommandId, DataField != 0, name, DataField)
    {
    }
    ~GyxBootloaderReply() override { deactivate(); }
};

struct Gyx_EnterBootloader
{
    static constexpr uint16_t id = 0x017D;
    struct Response : GyxBootloaderReply<id, 0>
    {
        Response() : GyxBootloaderReply("Enter Bootloader") {}
    };
    static vexa::ByteStream buildCommand(uint32_t argument);
};

struct Gyx_BootloaderLock
{
    static constexpr uint16_t id = 0x7E01;
    struct Response : GyxBootloaderReply<id, 0>
    {
        Response() : GyxBootloaderReply("Lock/Unlock Bootloader") {}
    };
    static vexa::ByteStream buildCommand(uint8_t mode, uint32_t guardWord);
};

struct Gyx_BootloaderInfo
{
    static constexpr uint16_t id = 0x7E02;
    struct Response : GyxBootloaderReply<id, 0x82>
    {
        Response() : GyxBootloaderReply("Get Bootloader Info") {}
    };
    static vexa::ByteStream buildCommand();
};

struct Gyx_BootloaderRunApp
{
    static constexpr uint16_t id = 0x7E04;
    struct Response : GyxBootloaderReply<id, 0>
    {
        Response() : GyxBootloaderReply("Run Application Firmware") {}
    };
    static vexa::ByteStream buildCommand();
};

struct Gyx_BootloaderStatus
{
    static constexpr uint16_t id = 0x7E0C;
    struct Response : GyxBootloaderReply<id, 0x8C>
    {
        Response() : GyxBootloaderReply("Get Bootloader Status") {}
    };
    static vexa::ByteStream buildCommand();
};

struct Gyx_InitializeDownload
{
    static constexpr uint16_t id = 0x7E0D;
    struct Response : GyxBootloaderReply<id, 0>
    {
        Response() : GyxBootloaderReply("Initialize Download") {}
    };
    static vexa::ByteStream buildCommand(uint32_t size);
};

struct Gyx_SendFileBlock
{
    static constexpr uint16_t id = 0x7E0F;
    // The address of the abort block.
    static constexpr uint32_t abortAddress = 0xFFFFFFFF;
    struct Response : GyxBootloaderReply<id, 0>
    {
        Response() : GyxBootloaderReply("Send File Block") {}
    };
    static vexa::ByteStream buildCommand(uint32_t address, const vexa::ByteStream& data);
};
