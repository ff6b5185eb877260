// The base station's armed firmware upgrade commands.
#include "Backend/wireless/BaseStation.h"

#include "Backend/repository/DeviceRepo.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStationEepromHelper.h"
#include "vexa/wireless/BaseStationEepromMap.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/commands/BaseStation_Upgrade.h"

#include <chrono>
#include <string>

namespace Quennix
{

namespace
{

// Beyond the command time-out: the base station may be writing its flash.
constexpr std::uint64_t upgradeReplyMarginMs = 1000;

constexpr std::uint32_t bootloaderBaud = 115200;
// This byte is written once, right after the port is opened in raw byte mode, and the wait for the
// banner starts only after that.
constexpr std::uint8_t bootloaderWake = 0xC1;
// The whole wait for the banner; bannerReadMs is what each single read gets. The deadline is
// looked at between reads, so a read that has begun is still finished and its bytes still count.
constexpr auto bannerWait = std::chrono::milliseconds(5000);
constexpr std::uint32_t bannerReadMs = 100;

// "<", ">" or "M" with "K" three bytes after it.
bool holdsBanner(const vexa::Bytes& bytes)
{
    // The bound adds to i instead of subtracting from size(), which is unsigned and would wrap for
    // fewer than three bytes. With four bytes only i = 0 is tried, comparing bytes 0 and 3.
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i)
        if ((bytes[i] == '<' || bytes[i] == '>' || bytes[i] == 'M') && bytes[i + 3] == 'K')
            return true;
    return false;
}

// Common path of the three commands: args go to the Response constructor after an empty collector
// pointer. A missing device and a command that returns false both end in Error_Communication, so
// callers cannot tell the two apart by type.
template <class Response, class... Args>
void runUpgradeCommand(std::optional<vexa::BaseStation> device, const vexa::ByteStream& command, Args... args)
{
    if (!device)
        throw vexa::Error_Communication();
    Response response(std::weak_ptr<vexa::ResponseCollector>{}, args...);
    if (!device->doCommand(response, command, device->baseCommandsTimeout() + upgradeReplyMarginMs))
        throw vexa::Error_Communication();
}

} // namespace

void BaseStation::armUpgrade()
{
    runUpgradeCommand<vexa::BaseStation_ArmUpgrade::Response>(vexaBaseStation(),
                                                              vexa::BaseStation_ArmUpgrade::buildCommand());
}

void BaseStation::writePage(std::uint16_t pageIndex, const vexa::Bytes& bytes)
{
    // The response is given the padded page length, not bytes.size(), so it is set up for the
    // length that paddedLength derives for this page.
    runUpgradeCommand<vexa::BaseStation_WritePage::Response>(
        vexaBaseStation(), vexa::BaseStation_WritePage::buildCommand(pageIndex, bytes), pageIndex,
        vexa::BaseStation_WritePage::paddedLength(bytes.size()));
}

void BaseStation::finalizeUpgrade()
{
    runUpgradeCommand<vexa::BaseStation_FinalizeUpgrade::Response>(vexaBaseStation(),
                                                                   vexa::BaseStation_FinalizeUpgrade::buildCommand());
}

// Reads the code from the EEPROM and remembers it; when that read fails to communicate, the last
// remembered code is returned instead. Without a device it throws, even if a code is remembered.
std::uint16_t BaseStation::microcontroller()
{
    std::optional<vexa::BaseStation> device = vexaBaseStation();
    if (!device)
        throw vexa::Error_Communication();
    try
    {
        const std::uint16_t code =
            device->impl().eepromHelper().read(vexa::BaseStationEepromMap::MICROCONTROLLER).as_uint16();
        // Taken only after the EEPROM read, so that other users of identityLock_ do not wait for
        // the device.
        std::lock_guard lock(identityLock_);
        knownMicrocontroller_ = code;
        return code;
    }
    catch (const vexa::Error_Communication&)
    {
        std::lock_guard lock(identityLock_);
        // With nothing remembered yet, the caller gets the original communication error.
        if (!knownMicrocontroller_)
            throw;
        return *knownMicrocontroller_;
    }
}

// On success the caller owns a raw serial link while the station's own link stays closed and data
// collection stays stopped, until closeBootloaderConnection undoes both. On failure handBack
// restores them before the exception leaves.
vexa::Connection BaseStation::openBootloaderConnection()
{
    std::optional<vexa::BaseStation> device = vexaBaseStation();
    if (!device)
        throw vexa::Error_Connection("The base station is not connected.");
    DeviceRepo& repository = DeviceRepo::instance();
    std::string port;
    {
        // The block ends the database lock before the slow serial work; the statement is finalized
        // while the lock is still held.
        std::lock_guard lock(repository.dbLock());
        SqliteWrap::Statement query = repository.database().prepare(
            "SELECT comPort FROM connections WHERE connection_id = (SELECT connection_id FROM wirelessBaseStations "
            "WHERE wirelessBaseStation_id = ? LIMIT 1) LIMIT 1;");
        query.bindInt64(1, id());
        const SqliteWrap::Row row = query.step();
        if (!row.isNull(0))
            port = row.getString(0);
        query.finalize();
    }
    if (port.empty())
        throw vexa::Error_Connection("The base station is not on a serial port.");

    // A reference into device, which therefore has to stay alive as long as handBack can run.
    vexa::Connection& own = device->impl().connection();
    std::optional<vexa::Connection> bootloader;
    bool ownClosed = false;
    // Whatever goes wrong (a cancel at the collection's join included), the base station gets its link back.
    const auto handBack = [&]
    {
        // The bootloader link is closed first, so that the port is free when the station's own
        // link reconnects.
        if (bootloader)
            bootloader->disconnect();
        if (ownClosed)
            own.reconnect();
        startDataCollection();
    };
    try
    {
        stopDataCollection();
        repository.unlockTarget(portText());
        try
        {
            device->cyclePower(false);
        }
        catch (const vexa::Error_Communication&)
        {
            // A base station already in its bootloader does not answer.
        }
        own.disconnect();
        // Set after the disconnect, so a failure in an earlier step makes handBack restart the
        // collection without reconnecting a link that was never closed.
        ownClosed = true;

        bootloader = vexa::Connection::Serial(port, bootloaderBaud);
        bootloader->rawByteMode(true);
        bootloader->write(vexa::Bytes{bootloaderWake});
        vexa::Bytes heard;
        const auto deadline = std::chrono::steady_clock::now() + bannerWait;
        // The search covers all bytes heard so far, so a banner split over two reads is still
        // found.
        while (!holdsBanner(heard) && std::chrono::steady_clock::now() < deadline)
        {
            const vexa::Bytes got = bootloader->getRawBytes(bannerReadMs);
            heard.insert(heard.end(), got.begin(), got.end());
        }
        // Tests the bytes, not the clock: a banner that came with the last read counts even if the
        // deadline has passed.
        if (holdsBanner(heard))
            return *bootloader;
    }
    catch (const vexa::Error& error)
    {
        // The port could not be opened or written: that, not a silent bootloader, is what the user learns.
        handBack();
        throw vexa::Error_Connection(std::string("The base station's serial port failed before its bootloader "
                                                 "could answer: ") +
                                     error.what());
    }
    catch (...)
    {
        handBack();
        throw;
    }
    // Outside the try block, so the exception thrown next does not reach the handlers above and
    // handBack runs only once.
    handBack();
    throw vexa::Error_Connection("The base station's bootloader did not answer.");
}

// Ends what openBootloaderConnection began. The bootloader link is closed before the station's own
// link reconnects, and collection starts last because it needs that link. If the device is gone by
// then, only the bootloader link is closed.
void BaseStation::closeBootloaderConnection(vexa::Connection& connection)
{
    connection.disconnect();
    std::optional<vexa::BaseStation> device = vexaBaseStation();
    if (!device)
        return;
    device->impl().connection().reconnect();
    startDataCollection();
}

} // namespace Quennix
