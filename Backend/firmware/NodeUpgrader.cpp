/*
 * Sends firmware to a wireless node in one of two ways, both run as validate, arm, write pages,
 * finalize, power cycle and wait for pings. The binary run sends the image as it stands in 88-byte
 * pages from page 0. The HEX run first packs the records into 264-byte pages, writes them from the
 * node's bootloader page on and reads each one back before going further. Validation comes before
 * the first command, so a bad image leaves the node untouched. Ordinary exceptions inside a run
 * are logged and end in the failed state, while a cancel passes through.
 */
#include "Backend/firmware/NodeUpgrader.h"

#include "Backend/Console.h"
#include "Backend/firmware/HexImage.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/core/Error.h"
#include "vexa/firmware/IntelHex.h"
#include "vexa/wireless/BaseStation.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Quennix
{

namespace
{

using std::chrono::milliseconds;

constexpr uint8_t recordMark = 0x3A;
// Page numbers are 16 bits wide, so they run from 0 to 65535.
constexpr std::size_t mostPages = 65536;
constexpr auto binaryReturn = milliseconds(20000);
// Used twice in the HEX run: after arming and after the power cycle.
constexpr auto hexReturn = milliseconds(60000);
constexpr auto pingPause = milliseconds(200);
constexpr int pingsWanted = 3;
constexpr std::uint16_t bootloaderPageLocation = 230;
constexpr std::uint16_t bootloaderEnableLocation = 232;
constexpr std::uint16_t bootloaderOptionsLocation = 238;

// Leaves an image alone whose size is already a multiple, the empty one included. The multiple
// must not be 0.
void padTo(vexa::Bytes& image, std::size_t multiple)
{
    while (image.size() % multiple != 0)
        image.push_back(NodeUpgrader::padding);
}

// The node's own check after the restart may give up sooner than a bootloader takes; the wait that follows
// decides.
void cyclePower(vexa::WirelessNode node)
{
    try
    {
        node.cyclePower();
    }
    catch (const vexa::Error_Communication& error)
    {
        consoleError("The node has not answered after its power cycle yet: " + std::string(error.what()));
    }
}

// Turns a sensor without a node into a communication error, so callers can use the result without
// a check.
vexa::WirelessNode nodeOf(WirelessSensor& sensor)
{
    std::optional<vexa::WirelessNode> node = sensor.vexaNode();
    if (!node)
        throw vexa::Error_NodeCommunication(sensor.nodeAddress());
    return *node;
}

} // namespace

vexa::Bytes NodeUpgrader::packHexImage(std::string_view text)
{
    vexa::Bytes image;
    if (text.empty())
        return image;
    const vexa::IntelHex hex = vexa::IntelHex::parse(text);
    for (const vexa::IntelHex::Record& record : hex.records())
    {
        // The header holds the data length, the address with its high byte first, and the record
        // type, the same order as in the text record.
        const vexa::Bytes header{static_cast<uint8_t>(record.data.size()), static_cast<uint8_t>(record.address >> 8),
                                 static_cast<uint8_t>(record.address), record.type};
        uint8_t sum = 0;
        image.push_back(recordMark);
        for (uint8_t byte : header)
        {
            image.push_back(byte);
            sum = static_cast<uint8_t>(sum + byte);
        }
        for (uint8_t byte : record.data)
        {
            image.push_back(byte);
            sum = static_cast<uint8_t>(sum + byte);
        }
        // The checksum makes all bytes after the mark add up to 0 modulo 256. The end record 00 00
        // 00 01 sums to 1 and so gets 0xFF.
        image.push_back(static_cast<uint8_t>(-sum));
        // A record with 16 data bytes takes 1 + 4 + 16 + 1 = 22 bytes and fills its slot exactly.
        // A longer one would run on into further slots.
        padTo(image, recordSlot);
    }
    // Thirteen full slots are 286 bytes and grow to 528, two pages. The HEX run relies on whole
    // pages when it divides by nodePage.
    padTo(image, nodePage);
    return image;
}

// Counts answered pings in total, not in a row: a miss costs a pause but does not reset the count.
// The deadline is tested before each ping, so one begun in time may still finish after it.
void NodeUpgrader::waitForNode(WirelessSensor& sensor, vexa::BaseStation& baseStation, milliseconds limit)
{
    const auto deadline = clock_.now() + limit;
    int answered = 0;
    while (answered < pingsWanted)
    {
        if (clock_.now() > deadline)
            throw vexa::Error_NodeCommunication(sensor.nodeAddress());
        checkInterrupt();
        sensor.setBaseStation(baseStation);
        if (nodeOf(sensor).ping().success())
            ++answered;
        else
            pause(pingPause);
    }
}

void NodeUpgraderBinArmed::validate(const vexa::Bytes& image)
{
    if (image.empty())
        throw std::invalid_argument("The firmware image is empty.");
    if (isIntelHexText(image))
        throw std::invalid_argument("The firmware image is Intel HEX text; this node takes a binary image.");
    // Rounds up, so 100 bytes make two pages. The largest accepted image is 65536 * 88 = 5767168
    // bytes.
    if ((image.size() + pieceBytes - 1) / pieceBytes > mostPages)
        throw std::invalid_argument("The firmware image is too large for the node.");
}

bool NodeUpgraderBinArmed::upgrade(WirelessSensor& sensor, vexa::BaseStation& baseStation, const vexa::Bytes& image)
{
    try
    {
        validate(image);
        startStep(StatefulStatus::initializing);
        sensor.setBaseStation(baseStation);
        retried(armRepeats, [&] { sensor.armUpgrade(baseStation); });

        setProgress(0);
        checkInterrupt();
        setStatus(StatefulStatus::notComplete);
        const std::size_t pages = (image.size() + pieceBytes - 1) / pieceBytes;
        for (std::size_t i = 0; i < pages; ++i)
        {
            const auto from = image.begin() + static_cast<std::ptrdiff_t>(i * pieceBytes);
            // The last page is cut to what is left and not padded: 100 bytes go out as 88 and 12.
            const vexa::Bytes page(from, from + static_cast<std::ptrdiff_t>(std::min(pieceBytes, image.size() - i * pieceBytes)));
            checkInterrupt();
            retried(commandRepeats, [&] { sensor.writePage(baseStation, static_cast<std::uint16_t>(i), page, 0); });
            // Reports the share before this page, so two pages give 0 and 50, and 100 is set only
            // after the loop.
            setProgress(static_cast<float>(i) * 100.0f / static_cast<float>(pages));
        }
        setProgress(100);

        startStep(StatefulStatus::finalizing);
        retried(commandRepeats, [&] { sensor.finalizeUpgrade(baseStation); });
        startStep(StatefulStatus::applying);
        cyclePower(nodeOf(sensor));
        waitForNode(sensor, baseStation, binaryReturn);
        // Before success is seen: a poller that then asks for the node's information gets the new version.
        sensor.resetDbCache();
        startStep(StatefulStatus::success);
        return true;
    }
    // A cancel (boost::thread_interrupted, no std::exception) passes on, status canceled.
    catch (const std::exception& error)
    {
        consoleError("The node's firmware upgrade failed: " + std::string(error.what()));
        return failed(error.what());
    }
}

vexa::Bytes NodeUpgraderHexArmed::validate(const vexa::Bytes& image)
{
    // The view only borrows the image's bytes, which outlive the call.
    const vexa::Bytes packed = packHexImage(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    if (packed.empty())
        throw std::invalid_argument("The firmware image is empty.");
    return packed;
}

bool NodeUpgraderHexArmed::upgrade(WirelessSensor& sensor, vexa::BaseStation& baseStation, const vexa::Bytes& image)
{
    try
    {
        const vexa::Bytes packed = validate(image);
        startStep(StatefulStatus::initializing);
        sensor.setBaseStation(baseStation);
        const std::uint16_t bootPage = sensor.bootloaderPage();
        const std::size_t pages = packed.size() / nodePage;
        // The last page number must fit 16 bits: from page 65000 on, 536 pages end at 65535 and
        // are accepted, 537 are not. There is at least one page, as validate refuses an empty
        // result, so the subtraction cannot wrap.
        if (bootPage + pages - 1 > 0xFFFF)
            throw std::invalid_argument("The firmware image does not fit behind the node's bootloader page.");
        retried(armRepeats, [&] { sensor.armUpgrade(baseStation); });
        // Arming must be followed by a node that answers again before the first page is written.
        waitForNode(sensor, baseStation, hexReturn);

        setProgress(0);
        checkInterrupt();
        setStatus(StatefulStatus::notComplete);
        for (std::size_t i = 0; i < pages; ++i)
        {
            const auto node = static_cast<std::uint16_t>(bootPage + i);
            const auto chunk = packed.begin() + static_cast<std::ptrdiff_t>(i * nodePage);
            bool equal = false;
            // Each try writes all three pieces again, at offsets 0, 88 and 176, and then compares
            // the whole page.
            for (int attempt = 0; attempt < readBackTries && !equal; ++attempt)
            {
                for (std::size_t k = 0; k < nodePage / pieceBytes; ++k)
                {
                    const auto from = chunk + static_cast<std::ptrdiff_t>(k * pieceBytes);
                    const vexa::Bytes piece(from, from + static_cast<std::ptrdiff_t>(pieceBytes));
                    checkInterrupt();
                    retried(commandRepeats, [&] {
                        sensor.writePage(baseStation, node, piece, static_cast<std::uint16_t>(k * pieceBytes));
                    });
                    // Counts pieces, three to a page: the last piece of the second of two pages
                    // gives 5 / 6, about 83. A repeated try passes the lower values of its page
                    // again.
                    setProgress(static_cast<float>(3 * i + k) * 100.0f / static_cast<float>(3 * pages));
                }
                vexa::Bytes readBack;
                checkInterrupt();
                retried(commandRepeats, [&] { readBack = sensor.readPage(baseStation, node); });
                // With both ends given, std::equal is false for different lengths, so a short read
                // counts as a mismatch and not as a match of its first bytes.
                equal = std::equal(readBack.begin(), readBack.end(), chunk, chunk + static_cast<std::ptrdiff_t>(nodePage)) &&
                        readBack.size() == nodePage;
            }
            // The node would start a damaged image: stop before its enable flag is written.
            if (!equal)
                throw std::runtime_error("Page " + std::to_string(node) + " of the node never read back as written.");
        }
        setProgress(100);

        startStep(StatefulStatus::finalizing);
        vexa::WirelessNode device = nodeOf(sensor);
        // The enable flag goes last, so it is set only when the start page and options are already
        // in place. These writes are not wrapped in retried, and an exception from one of them
        // ends the run as failed.
        device.writeEeprom(bootloaderPageLocation, bootPage);
        device.writeEeprom(bootloaderOptionsLocation, 0);
        device.writeEeprom(bootloaderEnableLocation, 1);

        startStep(StatefulStatus::applying);
        cyclePower(device);
        waitForNode(sensor, baseStation, hexReturn);
        sensor.resetDbCache();
        startStep(StatefulStatus::success);
        return true;
    }
    // A cancel (boost::thread_interrupted, no std::exception) passes on, status canceled.
    catch (const std::exception& error)
    {
        consoleError("The node's firmware upgrade failed: " + std::string(error.what()));
        return failed(error.what());
    }
}

} // namespace Quennix
