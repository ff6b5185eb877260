/*
 * Takes a device through a firmware download by sending menu keys and YModem packets and searching
 * the raw bytes that come back. Menu commands go through sendAndCollect(), which gathers one
 * answer window; blocks that need an acknowledgement go through sendForAnswer(), which extends
 * that window. The order is prepareTransfer(), initializeDownload(), sendFileBlock() from index 0
 * upwards, endTransfer() and finalizeTransfer(). A transfer step that fails, other than
 * initializeDownload(), ends in recheck(), which decides whether raw-byte mode stays on.
 */
#include "vexa/firmware/YModemBootloader.h"

#include "vexa/core/Connection.h"
#include "vexa/core/Utils.h"
#include "vexa/firmware/BootloaderMenuTexts.h"
#include "vexa/inertial/GyxNode.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace
{

namespace texts = vexa::BootloaderMenuTexts;

constexpr uint32_t shortWaitMs = 25;
constexpr uint32_t deviceInfoWaitMs = 100;
constexpr uint32_t runWaitMs = 1000;
constexpr uint32_t firstByteWaitMs = 100;
constexpr uint32_t pingTimeoutMs = 50;
constexpr int blockAttempts = 5;
constexpr int endAttempts = 12;
constexpr int finalizeAttempts = 3;

std::string asText(const vexa::Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

bool contains(const vexa::Bytes& bytes, std::string_view part)
{
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

bool containsByte(const vexa::Bytes& bytes, uint8_t value)
{
    return std::find(bytes.begin(), bytes.end(), value) != bytes.end();
}

vexa::Bytes patternOf(std::string_view text)
{
    return vexa::Bytes(text.begin(), text.end());
}

} // namespace

YModemBootloader::YModemBootloader(vexa::GyxNode& node)
    : InertialBootloader(node), m_sleep([](uint32_t milliseconds) { vexa::Utils::threadSleep(milliseconds); })
{
}

vexa::Connection& YModemBootloader::connection()
{
    return m_node.impl()->connection();
}

vexa::Bytes YModemBootloader::sendAndCollect(const vexa::Bytes& bytes, uint32_t waitMs)
{
    vexa::Connection& link = connection();
    link.rawByteMode(true);
    // Drops bytes left from an earlier exchange, so that a late ACK is not taken for the answer to
    // this write.
    link.getRawBytes(0);
    link.write(bytes);
    link.drainOutput();
    vexa::Utils::threadSleep(waitMs);
    vexa::Bytes answer = link.getRawBytes(0);
    if (answer.empty())
        answer = link.getRawBytes(firstByteWaitMs);
    return answer;
}

vexa::Bytes YModemBootloader::sendAndCollect(std::string_view text, uint32_t waitMs)
{
    return sendAndCollect(patternOf(text), waitMs);
}

vexa::Bytes YModemBootloader::sendForAnswer(const vexa::Bytes& bytes)
{
    using Clock = std::chrono::steady_clock;
    vexa::Bytes answer = sendAndCollect(bytes, shortWaitMs);
    const auto deadline = Clock::now() + std::chrono::milliseconds(answerLimitMs);
    auto answered = [&answer]
    { return containsByte(answer, ACK) || containsByte(answer, NAK) || containsByte(answer, CAN); };
    while (!answered() && Clock::now() < deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The deadline can pass after the loop test, and a negative rest cast to uint32_t would
        // become a wait of weeks: -1 gives 4294967295 ms. The floor of 1 ms prevents that.
        const vexa::Bytes more = connection().getRawBytes(static_cast<uint32_t>(std::max<long long>(left, 1)));
        answer.insert(answer.end(), more.begin(), more.end());
    }
    return answer;
}

// The result is false even when the bootloader answers, so a failed step can return it directly;
// the answer only decides about raw-byte mode.
bool YModemBootloader::recheck()
{
    if (!getBootloaderInfo(true, pingTimeoutMs).valid)
        connection().rawByteMode(false);
    return false;
}

bool YModemBootloader::ping()
{
    if (getBootloaderInfo(true, pingTimeoutMs).valid)
        return true;
    connection().rawByteMode(false);
    return false;
}

bool YModemBootloader::runApplicationFirmware()
{
    const vexa::Bytes answer = sendAndCollect(texts::keyRunApplication, runWaitMs);
    // The text may come in the first window or in a second one of the same length. If neither
    // shows it, raw-byte mode stays on.
    if (!contains(answer, texts::running) &&
        connection().getRawBytesWithPattern(patternOf(texts::running), runWaitMs).empty())
        return false;
    connection().rawByteMode(false);
    return true;
}

bool YModemBootloader::prepareTransfer()
{
    if (contains(sendAndCollect(texts::keyPrepareTransfer, shortWaitMs), texts::waitingForFile))
        return true;
    return recheck();
}

bool YModemBootloader::initializeDownload(const std::string& fileName, uint32_t size)
{
    const vexa::Bytes answer = sendAndCollect(buildPacket(0, announcement(fileName, size)), shortWaitMs);
    return containsByte(answer, CRC_REQUEST) || containsByte(answer, ACK);
}

bool YModemBootloader::sendFileBlock(uint32_t blockIndex, const vexa::ByteStream& block)
{
    // Padding with 0xFF, the erased state of flash, rather than YModem's usual 0x1A.
    vexa::Bytes data = block.data();
    // Also cuts a longer block to 1024 bytes, so callers must keep to maxBlockSize(). The full
    // size makes buildPacket() choose STX even for a short last block.
    data.resize(blockSize, 0xFF);
    // Number 0 went to the announcement, so data starts at 1 and wraps within a byte: index 0
    // gives 1, index 254 gives 255, index 255 gives 0.
    const vexa::Bytes packet = buildPacket(static_cast<uint8_t>((blockIndex + 1) % 256), data);
    for (int attempt = 0; attempt < blockAttempts; ++attempt)
        if (containsByte(sendForAnswer(packet), ACK))
            return true;
    return recheck();
}

bool YModemBootloader::endTransfer()
{
    for (int attempt = 0; attempt < endAttempts; ++attempt)
        if (containsByte(sendForAnswer({EOT}), ACK))
            return true;
    return recheck();
}

bool YModemBootloader::finalizeTransfer()
{
    // A block 0 without a file name tells a YModem receiver that no more files follow.
    const vexa::Bytes packet = buildPacket(0, vexa::Bytes(announcementSize, 0));
    const std::array<uint8_t, 2> cancel{CAN, CAN};
    for (int attempt = 0; attempt < finalizeAttempts; ++attempt)
    {
        const vexa::Bytes answer = sendForAnswer(packet);
        // Two CAN in a row mean cancelled and stop the attempts, even if ACK is in the same
        // answer. A lone CAN only ends the wait in sendForAnswer().
        if (std::search(answer.begin(), answer.end(), cancel.begin(), cancel.end()) != answer.end())
            break;
        if (containsByte(answer, ACK))
            return true;
    }
    return recheck();
}

bool YModemBootloader::getBootloaderStatus(uint32_t timeoutMs)
{
    // Sends nothing: a YModem receiver waiting for a file sends 'C' by itself.
    connection().rawByteMode(true);
    return !connection().getRawBytesWithPattern({CRC_REQUEST}, timeoutMs).empty();
}

BootloaderInfo YModemBootloader::readBootloaderInfo(uint32_t timeoutMs)
{
    m_bootloaderInfo = parseBootloaderInfo(asText(sendAndCollect(texts::keyBootloaderInfo, timeoutMs)));
    // One retry, only for an answer with the aborted text and no prompt. Silence is returned as
    // invalid at once, which keeps ping() short.
    if (!m_bootloaderInfo.valid && m_bootloaderInfo.aborted)
    {
        m_sleep(abortedRetryMs);
        m_bootloaderInfo = parseBootloaderInfo(asText(sendAndCollect(texts::keyBootloaderInfo, timeoutMs)));
    }
    return m_bootloaderInfo;
}

BootloaderInfo YModemBootloader::parseBootloaderInfo(const std::string& answer)
{
    BootloaderInfo info;
    if (answer.empty())
        return info;
    if (const std::size_t at = answer.find(texts::title); at != std::string::npos)
    {
        info.versionText = nextWord(answer, at + texts::title.size());
        info.version = parseVersionText(info.versionText);
    }
    if (const std::size_t at = answer.find(texts::coreLabel); at != std::string::npos)
        info.coreName = nextWord(answer, at + texts::coreLabel.size());
    // A core whose name contains coreImu also needs version 1.4.0 or later: 1.3.9 gives false,
    // 1.4.0 gives true. Other cores need only a name and a version text.
    info.deviceInfoSupported =
        !info.coreName.empty() && !info.versionText.empty() &&
        (info.coreName.find(texts::coreImu) == std::string::npos || info.version >= vexa::Version(1, 4, 0));
    info.setCoreFlags();
    info.valid = answer.find(texts::prompt) != std::string::npos;
    info.aborted = answer.find(texts::aborted) != std::string::npos;
    return info;
}

BootloaderDeviceInfo YModemBootloader::readDeviceInfo()
{
    const vexa::Bytes answer = sendAndCollect(texts::keyDeviceInfo, deviceInfoWaitMs);
    // Cleared before the empty check, so values from an earlier read do not survive a silent
    // device. A label missing from the answer leaves its field at the default.
    m_deviceInfo = BootloaderDeviceInfo();
    if (answer.empty())
        return m_deviceInfo;
    const std::string text = asText(answer);
    using Field = std::pair<std::string_view, std::string BootloaderDeviceInfo::*>;
    static const std::array<Field, 5> fields{Field{texts::modelNameLabel, &BootloaderDeviceInfo::modelName},
                                             Field{texts::modelNumberLabel, &BootloaderDeviceInfo::modelNumber},
                                             Field{texts::serialNumberLabel, &BootloaderDeviceInfo::serialNumber},
                                             Field{texts::lotNumberLabel, &BootloaderDeviceInfo::lotNumber},
                                             Field{texts::optionsLabel, &BootloaderDeviceInfo::options}};
    for (const Field& field : fields)
        if (const std::size_t at = text.find(field.first); at != std::string::npos)
            m_deviceInfo.*field.second = nextWord(text, at + field.first.size());
    return m_deviceInfo;
}

vexa::Bytes YModemBootloader::buildPacket(uint8_t blockNumber, const vexa::Bytes& data)
{
    vexa::Bytes packet;
    packet.reserve(data.size() + 5);
    packet.push_back(data.size() == blockSize ? STX : SOH);
    packet.push_back(blockNumber);
    packet.push_back(static_cast<uint8_t>(255 - blockNumber));
    packet.insert(packet.end(), data.begin(), data.end());
    const uint16_t crc = crc16(data.data(), data.size());
    packet.push_back(static_cast<uint8_t>(crc >> 8));
    packet.push_back(static_cast<uint8_t>(crc & 0xFF));
    return packet;
}

// Works bit by bit from the high end, starting at 0 with no final inversion. A single byte 0x01
// becomes 0x0100, seven shifts make it 0x8000, and the eighth pushes the top bit out and applies
// the polynomial, giving 0x1021.
uint16_t YModemBootloader::crc16(const uint8_t* bytes, std::size_t count)
{
    uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        crc ^= static_cast<uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

vexa::Bytes YModemBootloader::announcement(const std::string& fileName, uint32_t size)
{
    // The name limit makes the block fit: 116 characters, the zero and at most 10 digits are 127
    // bytes, so the resize never cuts the size and at least one zero follows it. "a.bin" with 2048
    // takes 5 + 1 + 4 = 10 bytes, then 118 zeros.
    vexa::Bytes block(fileName.begin(),
                      fileName.begin() + static_cast<std::ptrdiff_t>(std::min(fileName.size(), maxFileNameLength)));
    block.push_back(0);
    const std::string digits = std::to_string(size);
    block.insert(block.end(), digits.begin(), digits.end());
    block.resize(announcementSize, 0);
    return block;
}
