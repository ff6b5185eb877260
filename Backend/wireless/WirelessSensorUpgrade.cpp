// A node's firmware upgrade commands, in the form its stored firmware calls for.
#include "Backend/ApiCallHandler.h"
#include "Backend/FatalError.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStation.h"
#include "vexa/wireless/WirelessFraming.h"
#include "vexa/wireless/commands/NodeUpgrade.h"
#include "vexa/wireless/commands/PageDownload.h"

#include <tuple>

namespace Quennix
{

namespace
{

// Beyond the command time-out: arming and finalizing make the node erase or check its flash.
constexpr std::uint64_t longReplyMarginMs = 1000;
// The shorter margin, for commands that move a single page.
constexpr std::uint64_t pageReplyMarginMs = 100;
constexpr std::uint16_t bootloaderPageLocation = 230;
// Stands in when the node's EEPROM holds no usable page number; see bootloaderPage.
constexpr std::uint16_t defaultBootloaderPage = 7390;

// Sends one command and waits for the reply that the response pattern describes, for the base
// station's time-out plus the margin in milliseconds. It returns only on success, so callers may
// use the response without a further test.
void send(vexa::BaseStation& baseStation, vexa::WirelessResponsePattern& response, const vexa::ByteStream& command,
          std::uint64_t margin, std::uint32_t node)
{
    if (!baseStation.doCommand(response, command, baseStation.baseCommandsTimeout() + margin))
        throw vexa::Error_NodeCommunication(node);
}

} // namespace

// Decides from the firmware version in the database, not by asking the node, so the stored row has
// to be up to date before an upgrade. armUpgrade, writePage and finalizeUpgrade all choose their
// form by this answer.
WirelessSensor::FirmwareUpgradeMethod WirelessSensor::supportsArmedFirmwareUpgrade()
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::int64_t major = 0;
    std::int64_t minor = 0;
    {
        std::lock_guard lock(repository.dbLock());
        try
        {
            SqliteWrap::Statement query =
                repository.database().prepare("SELECT firmwareMajor, firmwareMinor FROM sensors WHERE sensor_id = ?;");
            query.bindInt64(1, id());
            const SqliteWrap::Row row = query.step();
            // A node never read has NULL here: its firmware is unknown, not older than any other, so the
            // getter's NullValue goes to the caller rather than a 0 that would pass for version 0.0.
            minor = row.getInt64(1);
            major = row.getInt64(0);
            query.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            exitWithError(std::string("Database Failure in WirelessSensor::supportsArmedFirmwareUpgrade : ") +
                          error.what());
        }
    }
    // Major is compared first and minor only when the majors are equal: 7.11 gives upgradeNone,
    // 7.12 and 8.0 give upgradeHexArmed, and 10.0 gives upgradeBinArmed.
    if (std::tie(major, minor) < std::make_tuple(std::int64_t{7}, std::int64_t{12}))
        return upgradeNone;
    if (major < 10)
        return upgradeHexArmed;
    return upgradeBinArmed;
}

void WirelessSensor::armUpgrade(vexa::BaseStation& baseStation)
{
    const FirmwareUpgradeMethod method = supportsArmedFirmwareUpgrade();
    const std::uint16_t node = vexa::WirelessFraming::firstFramingAddress(nodeAddress());
    // The command is the same for both armed forms; only the reply to wait for differs.
    const vexa::ByteStream command = vexa::ArmUpgrade::buildCommand(node);
    if (method == upgradeHexArmed)
    {
        vexa::ArmUpgrade_v1::Response response(std::weak_ptr<vexa::ResponseCollector>{}, node);
        return send(baseStation, response, command, longReplyMarginMs, node);
    }
    if (method == upgradeBinArmed)
    {
        vexa::ArmUpgrade_v2::Response response(std::weak_ptr<vexa::ResponseCollector>{}, node);
        return send(baseStation, response, command, longReplyMarginMs, node);
    }
    // Reached for upgradeNone: such firmware has no arming step, and nothing has been sent to the
    // node.
    throw vexa::Error_NotSupported();
}

void WirelessSensor::writePage(vexa::BaseStation& baseStation, std::uint16_t page, const vexa::Bytes& bytes,
                               std::uint16_t offset)
{
    const std::uint16_t node = vexa::WirelessFraming::firstFramingAddress(nodeAddress());
    // Only the binary form has its own page command. Both others share the first version, so a
    // node that cannot be armed is still written by this method.
    if (supportsArmedFirmwareUpgrade() == upgradeBinArmed)
    {
        // This response is also given page, offset and length, which must be the same values as in
        // the command.
        vexa::WritePage_v2::Response response(std::weak_ptr<vexa::ResponseCollector>{}, node, page, offset,
                                              static_cast<std::uint16_t>(bytes.size()));
        return send(baseStation, response, vexa::WritePage_v2::buildCommand(node, page, bytes, offset),
                    pageReplyMarginMs, node);
    }
    vexa::WritePage_v1::Response response(std::weak_ptr<vexa::ResponseCollector>{}, node);
    send(baseStation, response, vexa::WritePage_v1::buildCommand(node, page, bytes, offset), pageReplyMarginMs, node);
}

vexa::Bytes WirelessSensor::readPage(vexa::BaseStation& baseStation, std::uint16_t page)
{
    const std::uint16_t node = vexa::WirelessFraming::firstFramingAddress(nodeAddress());
    vexa::ReadPage::Response response(std::weak_ptr<vexa::ResponseCollector>{});
    send(baseStation, response, vexa::ReadPage::buildCommand(node, page), pageReplyMarginMs, node);
    // The data is there because send throws when no matching reply came.
    return response.data().data();
}

void WirelessSensor::finalizeUpgrade(vexa::BaseStation& baseStation)
{
    // Refused before anything is sent: the hex form is armed but has no finalizing command.
    if (supportsArmedFirmwareUpgrade() != upgradeBinArmed)
        throw vexa::Error_NotSupported();
    const std::uint16_t node = vexa::WirelessFraming::firstFramingAddress(nodeAddress());
    vexa::FinalizeUpgrade::Response response(std::weak_ptr<vexa::ResponseCollector>{}, node);
    send(baseStation, response, vexa::FinalizeUpgrade::buildCommand(node), longReplyMarginMs, node);
}

// Works on a node that is bound already and does not bind one itself.
std::uint16_t WirelessSensor::bootloaderPage()
{
    std::optional<vexa::WirelessNode> node = vexaNode();
    if (!node)
        throw vexa::Error_NodeCommunication(nodeAddress());
    const std::uint16_t page = node->readEeprom(bootloaderPageLocation);
    // Both values count as no page number and give the default, so 0xFFFF yields 7390 while a
    // stored 7000 is returned as it is.
    return page == 0xAAAA || page == 0xFFFF ? defaultBootloaderPage : page;
}

} // namespace Quennix
