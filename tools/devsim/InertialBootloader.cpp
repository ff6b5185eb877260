/*
 * Plays the part of a device's bootloaders in front of its application. handle() is offered a GYX
 * command and answers in three ways: no value passes it on to the application, an empty list
 * swallows it in silence, and a filled list is the reply. The mode steers this; a restart is a
 * mode whose end time is compared with the caller's `now`. Console bytes go through
 * receiveConsole(), which runs a key menu or feeds a YModem transfer. Both paths end a completed
 * download in writeImage(), which leaves mode and version for takeFlashed().
 */
#include "tools/devsim/InertialBootloader.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>

namespace devsim
{

namespace
{

constexpr std::uint8_t baseSet = 0x01;
constexpr std::uint8_t bootloaderSet = 0x7E;
constexpr std::uint8_t enterBootloader = 0x7D;
constexpr std::uint8_t deviceInformation = 0x03;
constexpr std::uint8_t readFirmwareInfo = 0x7B;
constexpr std::uint8_t firmwareInfoField = 0x87;
constexpr std::uint8_t invalidParameter = 3;
constexpr std::uint8_t notAllowed = 4;
constexpr std::uint32_t allDevice = 0xFFFFFFFC;
constexpr std::uint32_t abortAddress = 0xFFFFFFFF;
constexpr std::size_t infoLineLength = 32;
constexpr std::size_t largestImage = 64u << 20;
// The base number of the model whose four processors sit behind modes 1 to 4.
constexpr const char* ey7Base = "4129";
constexpr std::array<std::uint32_t, 4> ey7Processors{0x02000001, 0x02000002, 0x02000004, 0x02000008};

// Reads four bytes, high byte first, without a bounds check, so callers test the size beforehand.
std::uint32_t u32At(const Bytes& data, std::size_t at)
{
    return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) | (std::uint32_t{data[at + 2]} << 8) |
           data[at + 3];
}

// The acknowledgement field holds the descriptor being answered, then a code, 0 for accepted;
// handle() relies on that order when it looks at data[1].
GyxPacket ack(std::uint8_t set, std::uint8_t descriptor, std::uint8_t code = 0)
{
    return GyxPacket{set, {GyxField{0xF1, Bytes{descriptor, code}}}};
}

GyxPacket ackWith(std::uint8_t set, std::uint8_t descriptor, GyxField data)
{
    GyxPacket packet = ack(set, descriptor);
    packet.fields.push_back(std::move(data));
    return packet;
}

Bytes line(const std::string& text)
{
    Bytes entry(text.begin(), text.end());
    // Shorter text is padded with spaces and longer text is cut, so an entry has a fixed width.
    entry.resize(infoLineLength, ' ');
    return entry;
}

// Low byte first, unlike u32At(): 192 with width 2 is stored as C0 00.
void putLe(Bytes& block, std::size_t at, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        block[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

// Keeps references to the options, so they must outlive this object. m_mode is worked out from
// m_options, which relies on m_options being declared before it.
SimulatedBootloader::SimulatedBootloader(const Options& device)
    : m_device(device), m_options(device.bootloader),
      m_mode(m_options.kind == BootloaderOptions::Kind::console                         ? Mode::console
             : m_options.kind == BootloaderOptions::Kind::gyx && m_options.inBootloader ? Mode::gyx
                                                                                        : Mode::application),
      m_processorMode(device.communicationMode), m_bootloaderMode(device.communicationMode)
{
}

// A restart ends by the clock, so this const query looks past a finished one without storing the
// change; handle() stores it when the next command arrives.
SimulatedBootloader::Mode SimulatedBootloader::mode(Clock::time_point now) const
{
    if (m_mode == Mode::restarting && now >= m_restartEnd)
        return m_restartInto;
    return m_mode;
}

void SimulatedBootloader::restart(Clock::time_point now, Mode into)
{
    // An unfinished GYX download is dropped, so the client has to initialize it again. m_restarted
    // is raised as the restart begins, not when the delay has run out.
    m_mode = Mode::restarting;
    m_restartInto = into;
    m_restartEnd = now + std::chrono::milliseconds(m_options.restartDelayMs);
    m_download.reset();
    m_restarted = true;
}

std::uint32_t SimulatedBootloader::hardwareIdOf(std::uint8_t mode) const
{
    // An id given for the mode wins, then the four-processor table, then the single id. For a
    // model number starting with 4129 and no override, mode 3 gives 0x02000004, while mode 5 falls
    // through to hardwareId.
    if (const auto id = m_options.modeHardwareIds.find(mode); id != m_options.modeHardwareIds.end())
        return id->second;
    if (m_device.modelNumber.rfind(ey7Base, 0) == 0 && mode >= 1 && mode <= ey7Processors.size())
        return ey7Processors[mode - 1];
    return m_options.hardwareId;
}

std::optional<std::pair<std::uint8_t, std::uint16_t>> SimulatedBootloader::takeFlashed()
{
    // Clearing after the copy hands a result out once.
    auto flashed = m_flashed;
    m_flashed.reset();
    return flashed;
}

bool SimulatedBootloader::console(Clock::time_point now) const
{
    return mode(now) == Mode::console;
}

bool SimulatedBootloader::holdsDevice(Clock::time_point now) const
{
    return mode(now) != Mode::application;
}

Bytes SimulatedBootloader::firmwareInfoBlock(std::uint32_t hardwareId, bool damaged)
{
    Bytes block(192, 0);
    block[0] = 0x00;
    block[1] = 0xFF;
    putLe(block, 4, 192, 2);
    for (std::size_t i = 8; i < 32; ++i)
        block[i] = static_cast<std::uint8_t>(i * 7);
    putLe(block, 36, hardwareId, 4);
    for (std::size_t i = 68; i < 192; ++i)
        block[i] = static_cast<std::uint8_t>(0xA0 ^ i);
    // The checksum covers the 188 bytes from offset 4 to the end, so the length, the id and the
    // filler must all be in place before this step.
    putLe(block, 2, YModemReceiver::crc16(block.data() + 4, 188), 2);
    // Done after the checksum so that the two disagree: byte 100 turns from C4 into C5.
    if (damaged)
        block[100] ^= 0x01;
    return block;
}

std::optional<std::vector<GyxPacket>> SimulatedBootloader::handle(const GyxPacket& command, Clock::time_point now)
{
    if (m_mode == Mode::restarting && now >= m_restartEnd)
        m_mode = m_restartInto;
    const Mode current = mode(now);
    if (command.fields.empty())
        return std::nullopt;
    const GyxField& field = command.fields.front();
    const bool enter = command.descriptorSet == baseSet && field.descriptor == enterBootloader;

    // An empty list, unlike std::nullopt, keeps the application from answering.
    if (current == Mode::restarting || current == Mode::console)
        return std::vector<GyxPacket>{};
    if (current == Mode::gyx)
    {
        if (enter)
            return std::vector<GyxPacket>{ack(baseSet, enterBootloader)};
        // The bootloader reports the device's identity as the application does.
        if (command.descriptorSet == baseSet && field.descriptor == deviceInformation)
            return std::nullopt;
        // Answers for the processor whose bootloader runs, even if another communication mode was
        // set since. Without a given hardware id the command reaches the set test below and gets
        // no reply.
        if (command.descriptorSet == baseSet && field.descriptor == readFirmwareInfo && m_options.hardwareIdGiven)
        {
            Bytes data{0x01};
            const Bytes block = firmwareInfoBlock(hardwareIdOf(m_bootloaderMode), m_options.firmwareInfoDamage);
            data.insert(data.end(), block.begin(), block.end());
            return std::vector<GyxPacket>{ackWith(baseSet, readFirmwareInfo, GyxField{firmwareInfoField, data})};
        }
        if (command.descriptorSet != bootloaderSet)
            return std::vector<GyxPacket>{}; // the bootloader knows no other set
        return bootloaderCommand(field.descriptor, field.data, now);
    }

    // The application, which refuses what the command line tells it to.
    const auto id = static_cast<std::uint16_t>((command.descriptorSet << 8) | field.descriptor);
    // Configured refusals for these two commands come before their normal handling. Set 0x01 and
    // descriptor 0x7B form the key 0x017B.
    if (const auto nack = m_device.nack.find(id);
        nack != m_device.nack.end() && command.descriptorSet == baseSet &&
        (field.descriptor == readFirmwareInfo || field.descriptor == enterBootloader))
        return std::vector<GyxPacket>{ack(baseSet, field.descriptor, nack->second)};
    if (command.descriptorSet == baseSet && field.descriptor == readFirmwareInfo)
    {
        if (field.data != Bytes{0xFF, 0xFF, 0xFF, 0xFC, 0x01})
            return std::vector<GyxPacket>{ack(baseSet, readFirmwareInfo, invalidParameter)};
        Bytes data{0x01};
        const Bytes block = firmwareInfoBlock(hardwareIdOf(m_processorMode), m_options.firmwareInfoDamage);
        data.insert(data.end(), block.begin(), block.end());
        return std::vector<GyxPacket>{ackWith(baseSet, readFirmwareInfo, GyxField{firmwareInfoField, data})};
    }
    if (command.descriptorSet == bootloaderSet && field.descriptor == 0x01 &&
        m_options.kind == BootloaderOptions::Kind::gyx)
    {
        // Unlocking from the application also lands in the bootloader.
        std::vector<GyxPacket> replies = bootloaderCommand(field.descriptor, field.data, now);
        // The second byte of the acknowledgement is its code, so a refused request leaves the
        // application running.
        if (replies.front().fields[0].data[1] == 0)
        {
            m_mode = Mode::gyx;
            m_bootloaderMode = m_processorMode;
        }
        return replies;
    }
    if (enter && m_options.kind == BootloaderOptions::Kind::gyx)
    {
        // The size is tested first because u32At() reads four bytes unchecked. Four FF bytes pass
        // as well as the guard word.
        if (field.data.size() != 4 || (u32At(field.data, 0) != 0xFFFFFFFF && u32At(field.data, 0) != enterGuardWord))
            return std::vector<GyxPacket>{ack(baseSet, enterBootloader, invalidParameter)};
        m_mode = Mode::gyx;
        // Fixed at entry, so a later setCommunicationMode() does not redirect the download to
        // another processor.
        m_bootloaderMode = m_processorMode;
        return std::vector<GyxPacket>{ack(baseSet, enterBootloader)};
    }
    return std::nullopt;
}

// Runs in the GYX bootloader and, for descriptor 0x01, from the application too. Refusal codes are
// 3 for bad data, 4 for a block without a download and 1 for an unknown descriptor.
std::vector<GyxPacket> SimulatedBootloader::bootloaderCommand(std::uint8_t descriptor, const Bytes& data,
                                                              Clock::time_point now)
{
    auto refuse = [descriptor](std::uint8_t code)
    { return std::vector<GyxPacket>{ack(bootloaderSet, descriptor, code)}; };
    auto accept = [descriptor] { return std::vector<GyxPacket>{ack(bootloaderSet, descriptor)}; };
    switch (descriptor)
    {
    case 0x01: // Lock/Unlock Bootloader
        if (data.size() != 5 || data[0] > 1 || u32At(data, 1) != unlockGuardWord)
            return refuse(invalidParameter);
        return accept();
    case 0x02: // Get Bootloader Info
    {
        // A count, then two 32-byte lines: 65 bytes in all.
        Bytes info{2};
        for (const std::string& text : {"Firmware Updater " + m_options.version, "Core: " + coreOf(m_bootloaderMode)})
        {
            const Bytes entry = line(text);
            info.insert(info.end(), entry.begin(), entry.end());
        }
        return {ackWith(bootloaderSet, descriptor, GyxField{0x82, info})};
    }
    case 0x04: // Run Application Firmware
        if (data.size() != 4 || u32At(data, 0) != allDevice)
            return refuse(invalidParameter);
        // The acknowledgement is still returned by this call; commands after it meet the silent
        // restart.
        restart(now, Mode::application);
        return accept();
    case 0x0C: // Get Bootloader Status
    {
        Bytes status;
        if (m_options.status)
            status.push_back(*m_options.status);
        return {ackWith(bootloaderSet, descriptor, GyxField{0x8C, status})};
    }
    case 0x0D: // Initialize Download
        if (data.size() != 12 || u32At(data, 0) != allDevice || u32At(data, 8) != 0 || u32At(data, 4) > largestImage)
            return refuse(invalidParameter);
        // The buffer has its full size at once, filled with zeros, so blocks may come in any order
        // and a range that was not sent stays zero. An earlier download is discarded.
        m_download = Bytes(u32At(data, 4), 0);
        return accept();
    case 0x0F: // Send File Block
    {
        if (data.size() < 5 || data[4] != 0xFF)
            return refuse(invalidParameter);
        const std::uint32_t address = u32At(data, 0);
        const Bytes block(data.begin() + 5, data.end());
        // Tested before the check for a download, so an abort is accepted even when nothing is in
        // progress.
        if (address == abortAddress && block.empty())
        {
            m_download.reset();
            return accept();
        }
        if (!m_download)
            return refuse(notAllowed);
        if (address == m_download->size() && block.empty())
        {
            writeImage(*m_download);
            m_download.reset();
            return accept();
        }
        // The address is compared first so that the subtraction cannot wrap. With 1000 bytes
        // announced, address 900 takes up to 100 bytes; 101 are refused.
        if (block.empty() || address > m_download->size() || block.size() > m_download->size() - address)
            return refuse(invalidParameter);
        std::copy(block.begin(), block.end(), m_download->begin() + address);
        // Counts stored blocks across downloads until the single power cut has happened. With a
        // value of 3, the third block gets no reply and the restart drops the download.
        if (m_options.powerCutAfter && !m_powerCut && ++m_blocks == *m_options.powerCutAfter)
        {
            // The power goes before the block is acknowledged; the processor comes back in its bootloader.
            m_powerCut = true;
            restart(now, Mode::gyx);
            return {};
        }
        return accept();
    }
    default:
        return refuse(1);
    }
}

std::vector<Bytes> SimulatedBootloader::receiveConsole(const std::uint8_t* bytes, std::size_t count,
                                                       Clock::time_point now)
{
    std::vector<Bytes> out;
    // During a transfer the whole read goes to the receiver, so a '1' or '2' inside the file is
    // not taken for a menu key.
    if (m_receiver)
    {
        Bytes answer = m_receiver->receive(bytes, count);
        if (!answer.empty())
            out.push_back(std::move(answer));
        // The file is written before the receiver that provides it is reset; a cancelled transfer
        // writes nothing.
        if (m_receiver->state() == YModemReceiver::State::done)
            writeImage(m_receiver->file());
        if (m_receiver->state() == YModemReceiver::State::done ||
            m_receiver->state() == YModemReceiver::State::cancelled)
            m_receiver.reset();
        return out;
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        const char key = static_cast<char>(bytes[i]);
        const std::string text = menuText(key);
        if (!text.empty())
            out.emplace_back(text.begin(), text.end());
        if (key == '1')
        {
            // Must be set before the nested call below, which then takes the transfer branch and
            // goes no deeper.
            m_receiver.emplace(m_options.cancelTransfer);
            out.push_back(YModemReceiver::start());
            // What follows in this read belongs to the transfer.
            std::vector<Bytes> rest = receiveConsole(bytes + i + 1, count - i - 1, now);
            out.insert(out.end(), rest.begin(), rest.end());
            return out;
        }
        if (key == '2')
        {
            restart(now, Mode::application);
            // Keys that follow '2' in the same read are dropped.
            return out;
        }
    }
    return out;
}

std::string SimulatedBootloader::menuText(char key)
{
    switch (key)
    {
    case 'A':
        // Shown for the first 'A' alone; the next one gets the banner and prompt.
        if (m_options.consoleAborted && !m_abortedShown)
        {
            m_abortedShown = true;
            return "\r\nAborted\r\n";
        }
        return "\r\nQuennix Sim Firmware Updater " + m_options.version + "\r\nCore: " + m_options.core + "\r\n>> ";
    case '0':
        return "\r\nModel Name: " + m_device.modelName + "\r\nModel Number: " + m_device.modelNumber +
               "\r\nSerial Number: " + m_device.serialNumber + "\r\nLot Number: " + m_device.lotNumber +
               "\r\nOptions: " + m_device.deviceOptions + "\r\n>> ";
    case '1':
        return "\r\nWaiting for file...\r\n";
    case '2':
        return "\r\nRunning...\r\n";
    default:
        return {};
    }
}

namespace
{

// Written aside and renamed, so that a reader never sees half an image.
void writeFile(const std::string& path, const Bytes& image)
{
    const std::string partial = path + ".part";
    {
        // The inner scope closes and flushes the stream before the rename.
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    std::rename(partial.c_str(), path.c_str());
}

// The version the first "QNXFW M.m.p" text of an image names, as the device reports it (M x 1000 + m x 100
// + p).
std::optional<std::uint16_t> imageVersion(const Bytes& image)
{
    // "QNXFW 1.2.05" gives 1 x 1000 + 2 x 100 + 5 = 1205.
    static const std::regex version("QNXFW ([0-9]{1,2})\\.([0-9])\\.([0-9]{1,2})");
    const std::string text(image.begin(), image.end());
    std::smatch match;
    if (!std::regex_search(text, match, version))
        return std::nullopt;
    return static_cast<std::uint16_t>(std::stoi(match[1]) * 1000 + std::stoi(match[2]) * 100 + std::stoi(match[3]));
}

} // namespace

std::string SimulatedBootloader::coreOf(std::uint8_t mode) const
{
    if (m_options.modeHardwareIds.empty())
        return m_options.core;
    // The top byte is masked off, so 0x02000001 is matched as 0x000001. Without ids per mode, the
    // configured core name was returned above.
    switch (hardwareIdOf(mode) & 0x00FFFFFF)
    {
    case 0x000001:
        return m_device.modelNumber.rfind(ey7Base, 0) == 0 ? "COMS" : "IMU";
    case 0x000002:
    case 0x000004:
        return "IMU";
    default:
        return "NAV";
    }
}

void SimulatedBootloader::writeImage(const Bytes& image)
{
    if (!m_options.imageOut.empty())
        writeFile(m_options.imageOut, image);
    const std::uint32_t id = hardwareIdOf(m_bootloaderMode);
    if (!m_options.imagesOut.empty())
    {
        char name[16];
        std::snprintf(name, sizeof name, "%08X.bin", id);
        writeFile(m_options.imagesOut + "/" + name, image);
    }
    // An image that names no version leaves m_flashed as it was.
    if (const std::optional<std::uint16_t> version = imageVersion(image))
        m_flashed.emplace(m_bootloaderMode, *version);
}

} // namespace devsim
