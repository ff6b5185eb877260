// Firmware upgrade of a wireless node through its base station, run once on the activity's thread.
//
// Binary run (nodes of firmware 10 on): uninitialized -> initializing (arm) -> notComplete (88-byte pages
// at node pages 0, 1, ...) -> finalizing -> applying (power cycle, three pings within 20 s) -> success.
// HEX run (firmware 7.12 to 10): the image packed (below) -> initializing (arm, three pings within 60 s) ->
// notComplete (each 264-byte page in three pieces from "Bootloader Page" on, read back until equal, three
// tries) -> finalizing ("Bootloader Page", "Bootloader Options" 0, "Bootloader Enable Flag" 1) -> applying
// (power cycle, pings) -> success. A page that never reads back equal fails the run before the enable flag
// is written, so the node never starts a damaged image. Any node error: failed.
//
// A packed HEX image holds each record in binary (":" as 0x3A, then its bytes) in slots of 22 bytes,
// twelve slots to a node page, padding 0xB5, which the node's bootloader unpacks after its power cycle.
#pragma once

#include "Backend/firmware/FirmwareUpgrader.h"
#include "vexa/core/ByteStream.h"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace vexa
{
class BaseStation;
}

namespace Quennix
{

class WirelessSensor;

class NodeUpgrader : public FirmwareUpgrader
{
public:
    static constexpr std::size_t recordSlot = 22;
    static constexpr std::size_t nodePage = 264;
    static constexpr std::size_t pieceBytes = 88;
    static constexpr uint8_t padding = 0xB5;
    static constexpr int armRepeats = 60;
    static constexpr int commandRepeats = 30;

    explicit NodeUpgrader(UpgradeClock& clock = UpgradeClock::system()) : FirmwareUpgrader(clock) {}

    // True when the run ended in success; leaves by boost::thread_interrupted when canceled.
    virtual bool upgrade(WirelessSensor& sensor, vexa::BaseStation& baseStation, const vexa::Bytes& image) = 0;

    // Checks the text with the strict HEX reader (vexa::Error naming the line) and packs every record,
    // the end record too; an empty text gives an empty image.
    static vexa::Bytes packHexImage(std::string_view text);

protected:
    // Three answered pings within `limit`; vexa::Error_NodeCommunication otherwise.
    void waitForNode(WirelessSensor& sensor, vexa::BaseStation& baseStation, std::chrono::milliseconds limit);
};

class NodeUpgraderBinArmed : public NodeUpgrader
{
public:
    using NodeUpgrader::NodeUpgrader;

    // Refuses an empty image or one of more pages than 16-bit page numbers reach (std::invalid_argument).
    static void validate(const vexa::Bytes& image);
    bool upgrade(WirelessSensor& sensor, vexa::BaseStation& baseStation, const vexa::Bytes& image) override;
};

class NodeUpgraderHexArmed : public NodeUpgrader
{
public:
    static constexpr int readBackTries = 3;

    using NodeUpgrader::NodeUpgrader;

    // The packed image, or vexa::Error / std::invalid_argument for an image that cannot go to a node.
    static vexa::Bytes validate(const vexa::Bytes& image);
    bool upgrade(WirelessSensor& sensor, vexa::BaseStation& baseStation, const vexa::Bytes& image) override;
};

} // namespace Quennix
