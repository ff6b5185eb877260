// One stored setting as complete command packets: what the settings export produces and the replay
// sends back (GyxNode_Impl::sendCommandBytesOne).
#pragma once

#include "vexa/core/ByteStream.h"

#include <cstdint>
#include <vector>

namespace vexa
{

struct SettingCommandBytes
{
    SettingCommandBytes() = default;
    SettingCommandBytes(uint16_t commandId, ByteStream packet) : commandId(commandId), commands{std::move(packet)} {}

    // Whether the export keeps the record.
    bool holdsSomething() const { return !commands.empty() || readFailed || sendFailed; }

    uint16_t commandId = 0; // GyxTypes::Command
    // Each a whole packet: selector at byte 6, parameters from byte 7.
    std::vector<ByteStream> commands;
    // Set by the export when the setting could not be read.
    bool readFailed = false;
    // Set by the replay when any packet failed.
    bool sendFailed = false;
};

} // namespace vexa
