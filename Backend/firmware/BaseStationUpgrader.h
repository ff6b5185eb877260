// Firmware upgrade of a base station, run once on the activity's thread; the routes read status and
// progress from other threads at any time (each one atomic value). Cancelling is interrupting the thread:
// it takes effect at the cancellation checks and the sleeps, leaving status canceled.
//
// Binary armed run: uninitialized -> initializing (arm) -> notComplete (pages, progress 0 to 100) ->
// finalizing -> applying (power cycle, three pings) -> success. HEX run: uninitialized -> initializing
// (microcontroller, image, bootloader connection) -> notComplete (flash, progress 0 to 100) -> success.
// Any device error: failed.
#pragma once

#include "Backend/firmware/FirmwareUpgrader.h"
#include "Backend/firmware/HexImage.h"
#include "vexa/core/ByteStream.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vexa
{
class Connection;
}

namespace Quennix
{

class BaseStation;

class BaseStationUpgrader : public FirmwareUpgrader
{
public:
    explicit BaseStationUpgrader(UpgradeClock& clock = UpgradeClock::system()) : FirmwareUpgrader(clock) {}

    // True when the run ended in success; leaves by boost::thread_interrupted when canceled.
    virtual bool upgrade(BaseStation& baseStation, const vexa::Bytes& image) = 0;

protected:
    // Runs the whole upgrade: an error ends it failed (logged), a cancel passes on with status canceled.
    bool guarded(const std::function<bool()>& run);
};

class BaseStationUpgraderBinArmed : public BaseStationUpgrader
{
public:
    static constexpr std::size_t pageBytes = 88;
    static constexpr std::size_t mostPages = 65536;
    static constexpr int armRepeats = 60;
    static constexpr int pageRepeats = 30;
    static constexpr int finalizeRepeats = 30;

    using BaseStationUpgrader::BaseStationUpgrader;

    // Refuses an empty image or one of more pages than 16-bit indexes reach (std::invalid_argument).
    static void validate(const vexa::Bytes& image);

    bool upgrade(BaseStation& baseStation, const vexa::Bytes& image) override;

private:
    // Three answered pings within 20 s; vexa::Error_Communication otherwise.
    void waitForBaseStation(BaseStation& baseStation);
};

class BaseStationUpgraderHex : public BaseStationUpgrader
{
public:
    // Frames sent for one acknowledgement at most, counted over a block's erase and rows together.
    static constexpr int frameAttempts = 10;
    // Reads of one byte for an acknowledgement, each waiting this long.
    static constexpr int acknowledgeReads = 254;
    static constexpr std::uint32_t acknowledgeReadMs = 100;

    using BaseStationUpgrader::BaseStationUpgrader;

    // The layout of a known microcontroller code; std::out_of_range("bad micro controller specified").
    void setMicrocontroller(std::uint16_t code);
    // Parses the image for the layout set; vexa::Error naming the fault (and its line).
    void parse(std::string_view text);
    // The whole image must be text; the same refusals as parse, for `code`'s layout.
    static void validate(const vexa::Bytes& image, std::uint16_t code);

    bool upgrade(BaseStation& baseStation, const vexa::Bytes& image) override;
    // Erases and writes every used erase block through the open bootloader connection (raw-byte mode, its
    // data thread paused meanwhile); false when the bootloader refused a frame too often, or nothing was
    // parsed. A cancel leaves by boost::thread_interrupted.
    bool writeFlash(vexa::Connection& connection);

private:
    bool acknowledged(vexa::Connection& connection, bool erase);

    std::optional<MicrocontrollerLayout> layout_;
    std::optional<HexImage> image_;
};

} // namespace Quennix
