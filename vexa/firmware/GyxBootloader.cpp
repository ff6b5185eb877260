/*
 * Drives a firmware download as GYX commands, pairing a packet from a command's builder with its
 * reply pattern in the node's doCommand. The command methods return true once doCommand comes
 * back, so a failure mostly reaches the caller as an exception. A download runs through
 * initializeDownload, sendFileBlock for the blocks and endTransfer; the first stores the size that
 * the last one sends, so it must come first. The read methods fill the info records that the base
 * class caches.
 */
#include "vexa/firmware/GyxBootloader.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/firmware/BootloaderMenuTexts.h"
#include "vexa/firmware/GyxBootloaderCommands.h"
#include "vexa/inertial/GyxNode.h"

#include <array>

namespace
{

namespace texts = vexa::BootloaderMenuTexts;

constexpr uint32_t infoEntryLength = 32;

// Sets the node's reply time-out for one command and puts the old one back on every way out.
class TimeoutScope
{
public:
    // The old time-out is read in the initializer list, before the body overwrites it.
    TimeoutScope(vexa::GyxNode& node, uint64_t milliseconds) : m_node(node), m_saved(node.timeout())
    {
        node.setTimeout(milliseconds);
    }
    ~TimeoutScope() { m_node.setTimeout(m_saved); }
    // A copy would restore the time-out a second time, perhaps over a value set since.
    TimeoutScope(const TimeoutScope&) = delete;
    TimeoutScope& operator=(const TimeoutScope&) = delete;

private:
    vexa::GyxNode& m_node;
    uint64_t m_saved;
};

// The word behind a label, when the entry holds the label.
bool wordBehind(const std::string& entry, std::string_view label, std::string& word)
{
    // The label may stand anywhere in the entry. Without it, word is left untouched.
    const std::size_t at = entry.find(label);
    if (at == std::string::npos)
        return false;
    word = InertialBootloader::nextWord(entry, at + label.size());
    return true;
}

} // namespace

bool GyxBootloader::ping()
{
    m_node.impl()->connection().rawByteMode(false);
    // The read is forced so that a cached record cannot answer for a silent device. A command that
    // fails with vexa::Error leaves the record invalid, which gives false here.
    return getBootloaderInfo(true, 50).valid;
}

bool GyxBootloader::runApplicationFirmware()
{
    TimeoutScope timeout(m_node, runApplicationTimeoutMs);
    Gyx_BootloaderRunApp::Response response;
    m_node.doCommand(response, Gyx_BootloaderRunApp::buildCommand(), false);
    return true;
}

bool GyxBootloader::enterBootloader()
{
    // The running application answers this command, so a device already in its bootloader is left
    // to the unlock below. Whatever is thrown here, the second attempt still gets its turn.
    try
    {
        Gyx_EnterBootloader::Response response;
        m_node.doCommand(response, Gyx_EnterBootloader::buildCommand(0xFFFFFFFF), false);
        return true;
    }
    catch (...)
    {
    }
    try
    {
        Gyx_BootloaderLock::Response response;
        m_node.doCommand(response, Gyx_BootloaderLock::buildCommand(0, BootloaderGuardWords::unlock), false);
        return true;
    }
    catch (const vexa::Error&)
    {
        return false;
    }
}

bool GyxBootloader::initializeDownload(const std::string& /*fileName*/, uint32_t size)
{
    // A true status is taken as a download still open, which is aborted before a new one is
    // announced. Both commands run with the node's usual time-out, as the longer one is set only
    // afterwards.
    if (getBootloaderStatus(0))
        abortDownload();
    TimeoutScope timeout(m_node, initializeDownloadTimeoutMs);
    // endTransfer needs this size to address its closing block.
    m_downloadSize = size;
    Gyx_InitializeDownload::Response response;
    m_node.doCommand(response, Gyx_InitializeDownload::buildCommand(size), false);
    return true;
}

bool GyxBootloader::sendFileBlock(uint32_t blockIndex, const vexa::ByteStream& block)
{
    Gyx_SendFileBlock::Response response;
    // The index becomes a byte address: block 3 goes to 3 * 248 = 744. Blocks before the last must
    // therefore hold exactly blockSize bytes, or the addresses would leave gaps or overlap.
    m_node.doCommand(response, Gyx_SendFileBlock::buildCommand(blockIndex * blockSize, block), false);
    return true;
}

bool GyxBootloader::endTransfer()
{
    Gyx_SendFileBlock::Response response;
    // An empty block addressed just past the data closes the transfer. A file of 1000 bytes has
    // blocks at 0, 248, 496, 744 and 992, then the empty one at 1000.
    m_node.doCommand(response, Gyx_SendFileBlock::buildCommand(m_downloadSize, {}), false);
    return true;
}

void GyxBootloader::abortDownload()
{
    // Aborting uses the block command too, told apart by its reserved address. An error is passed
    // on, also out of initializeDownload.
    Gyx_SendFileBlock::Response response;
    m_node.doCommand(response, Gyx_SendFileBlock::buildCommand(Gyx_SendFileBlock::abortAddress, {}), false);
}

bool GyxBootloader::getBootloaderStatus(uint32_t /*timeoutMs*/)
{
    Gyx_BootloaderStatus::Response response;
    const vexa::ByteStream data = m_node.doCommand(response, Gyx_BootloaderStatus::buildCommand(), false).data();
    if (data.empty())
        return false;
    const uint8_t status = data[0];
    // Status 0 and 2 give false, as does a reply without data; other values, such as 1, give true.
    return status != 0 && status != 2;
}

BootloaderInfo GyxBootloader::readBootloaderInfo(uint32_t /*timeoutMs*/)
{
    // The cached record is reset first, so after a failed command the caller gets one that is not
    // valid, and getBootloaderInfo asks the device again next time.
    m_bootloaderInfo = BootloaderInfo();
    m_bootloaderInfo.deviceInfoSupported = true;
    m_bootloaderInfo.gyxProtocol = true;

    vexa::ByteStream data;
    try
    {
        Gyx_BootloaderInfo::Response response;
        data = m_node.doCommand(response, Gyx_BootloaderInfo::buildCommand(), false).data();
    }
    catch (const vexa::Error&)
    {
        return m_bootloaderInfo;
    }

    // Read the whole reply before the record counts as valid: a short reply must not stay cached as a
    // good one. Its out-of-range error still reaches the caller.
    BootloaderInfo info = m_bootloaderInfo;
    // The first byte counts the entries. With 0 the record becomes valid but has no core name or
    // version.
    const uint8_t count = data.read_uint8(0);
    for (uint32_t entry = 0; entry < count; ++entry)
    {
        // Entries follow the count byte at a fixed spacing: entry 2 starts at 1 + 2 * 32 = 65 and
        // needs a reply of at least 97 bytes.
        const uint32_t start = 1 + entry * infoEntryLength;
        // The iterators below are not checked, so the range must be tested before they are formed.
        data.checkRange(start, infoEntryLength);
        const std::string text(data.data().begin() + start, data.data().begin() + start + infoEntryLength);
        std::string word;
        // The core label is tested first, so an entry holding both labels gives only the core
        // name.
        if (wordBehind(text, texts::coreLabel, word))
            info.coreName = word;
        else if (wordBehind(text, texts::title, word))
        {
            info.versionText = word;
            info.version = parseVersionText(word);
        }
    }
    info.valid = true;
    // The flags are derived from coreName, so they are set after the loop.
    info.setCoreFlags();
    m_bootloaderInfo = info;
    return m_bootloaderInfo;
}

BootloaderDeviceInfo GyxBootloader::readDeviceInfo()
{
    m_deviceInfo = BootloaderDeviceInfo();
    using Field = std::pair<std::string BootloaderDeviceInfo::*, std::string (vexa::GyxNode::*)()>;
    // The order decides what survives an error: if the serial number fails, both model fields stay
    // and the lot number and options remain empty. getDeviceInfo then reads again on its next
    // call, because it goes by the serial number.
    static const std::array<Field, 5> fields{Field{&BootloaderDeviceInfo::modelName, &vexa::GyxNode::modelName},
                                             Field{&BootloaderDeviceInfo::modelNumber, &vexa::GyxNode::modelNumber},
                                             Field{&BootloaderDeviceInfo::serialNumber, &vexa::GyxNode::serialNumber},
                                             Field{&BootloaderDeviceInfo::lotNumber, &vexa::GyxNode::lotNumber},
                                             Field{&BootloaderDeviceInfo::options, &vexa::GyxNode::deviceOptions}};
    // Through a local reference: GCC 12's type check of the member reference inside `.*` tests a
    // temporary's address instead of this object, and fails the sanitizer build.
    vexa::GyxNode& node = m_node;
    try
    {
        for (const Field& field : fields)
            m_deviceInfo.*field.first = vexa::Utils::removeNonPrintable((node.*field.second)());
    }
    catch (const vexa::Error&)
    {
        // What was read so far stays.
    }
    return m_deviceInfo;
}
